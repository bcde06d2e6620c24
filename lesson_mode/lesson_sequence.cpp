// The lesson mode's sequence, made of the program's start, number entry,
// insertion and drawing, and the mode's own operations.
#include "lesson_mode/lesson_sequence.h"

#include "display/exit_hint.h"
#include "display/screen.h"
#include "display/tree_draw.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "shell/number_entry.h"
#include "shell/program.h"
#include "steps/steps.h"

std::string_view PromptFor(Operation operation) {
    switch (operation) {
        case Operation::kInsert: return kPromptText;
        case Operation::kDelete: return kDeletePromptText;
        case Operation::kSearch: return kSearchPromptText;
        case Operation::kTraverse: return kTraversePromptText;
    }
    // Reached only by a value outside the enum.
    return kPromptText;
}

void RunOperation(Operation operation, int16_t value) {
    switch (operation) {
        case Operation::kInsert:
            // The first number has no tree to go into, so its node is made and planted here and
            // the picture drawn before the step is told; later numbers go through InsertNumber.
            if (root == nullptr) {
                root = NewNode();
                PlantRoot(static_cast<int8_t>(value));
                DrawExitHint();
                DrawTree(root);
                TellStep([&] {
                    Step s;
                    s.kind = StepKind::kRootPlanted;
                    s.number = value;
                    s.node = root;
                    s.tree = root;
                    return s;
                });
            } else {
                InsertNumber(static_cast<int8_t>(value));
            }
            return;
        case Operation::kDelete: DeleteShown(root, activePage, value); return;
        case Operation::kSearch: SearchShown(root, activePage, value); return;
        case Operation::kTraverse:
            // Another number, such as 7, does nothing here, and the sequence goes on to its next
            // prompt.
            if (value >= 1 && value <= 4) TraverseShown(root, activePage, static_cast<Traversal>(value));
            return;
    }
}

void LessonSequence(OperationSource& operations) {
    StartGraphics(graphDriver, graphMode);
    // The empty fill is in effect for the number entry, as after the
    // classic intro.
    SetFillStyle(kEmptyFill, kBlack);
    DrawExitHint();
    if (root != nullptr) DrawTree(root);
    ContinueLessons(operations);
}

void ContinueLessons(OperationSource& operations) {
    running = true;
    while (running) {
        const Operation operation = operations.Next();
        TellStep([&] {
            Step s;
            s.kind = StepKind::kOperation;
            // The cast carries over the position alone, so both enums must keep the same order.
            s.operation = static_cast<StepOperation>(operation);
            return s;
        });
        // Kept at full width until the cancel test, before the narrowing to int8_t. A cancelled
        // entry goes back to the source for an operation, which is told as a new step.
        const int16_t read = ReadNumber(PromptFor(operation), [&] { return operations.Changed(operation); });
        if (read == kEntryCancelled) continue;
        number = static_cast<int8_t>(read);
        // Zero ends the sequence and never reaches RunOperation; the continue leads to the loop's
        // test, which then fails.
        if (number == 0) {
            running = false;
            continue;
        }
        RunOperation(operation, number);
    }
    // The end is told while the graphics are still open. Halt must not return, since this function
    // is declared noreturn.
    TellStep([] {
        Step s;
        s.kind = StepKind::kEnd;
        s.end = StepEnd::kZeros;
        return s;
    });
    CloseGraph();
    Halt(0);
}
