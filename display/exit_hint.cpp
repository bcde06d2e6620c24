#include "display/exit_hint.h"

#include "display/screen.h"
#include "platform/colors.h"
#include "platform/graph.h"

void DrawExitHint() {
    SetColor(kYellow);
    OutTextXY(kExitHintX, kExitHintY, kExitHintText);
}
