/*
 * Writes the fixed exit text on the active page, then reports it as a step.
 */
#include "display/exit_hint.h"

#include "display/screen.h"
#include "platform/colors.h"
#include "platform/graph.h"
#include "steps/steps.h"

void DrawExitHint() {
    SetColor(kYellow);
    OutTextXY(kExitHintX, kExitHintY, kExitHintText);
    // Told on every call, though the event reader records the text only the first time.
    TellStep([] {
        Step s;
        s.kind = StepKind::kExitHint;
        s.text = kExitHintText;
        return s;
    });
}
