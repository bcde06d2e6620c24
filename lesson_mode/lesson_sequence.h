// The lesson mode's sequence: the classic program's pieces, one operation
// at a time, each named in its own prompt. It runs beside the classic
// main sequence, never inside it: the window's program is the classic one.
#pragma once

#include <cstdint>
#include <string_view>

#include "lesson_mode/operations.h"

// In the order of the told steps' StepOperation.
enum class Operation { kInsert, kDelete, kSearch, kTraverse };

// The prompts, on the entry row where the classic prompt stands. Insertion
// keeps the classic prompt.
inline constexpr char kDeletePromptText[] = "Delete a number from 1 to 99";
inline constexpr char kSearchPromptText[] = "Find a number from 1 to 99";
inline constexpr char kTraversePromptText[] = "Visit: 1 in 2 pre 3 post 4 level";

std::string_view PromptFor(Operation operation);

// Where the sequence learns which operation the next number is for: the
// page's choice, or avl-frames' list. Asked once before each prompt.
class OperationSource {
public:
    virtual ~OperationSource() = default;
    virtual Operation Next() = 0;
    // Asked while the prompt for `asked` waits for a number not yet begun:
    // true when the operation is no longer the one to ask for, and the
    // prompt is to be asked again (the page's choice changed).
    virtual bool Changed(Operation) { return false; }
};

// Starts the graphics and, with no intro, shows the tree that root holds
// (it may be empty: the first number inserted is then planted as the
// root); then, until "00" or Esc, reads a number for the operation the
// source names and carries it out. A traversal reads the order's digit
// (1 to 4; another number asks again). Ends the program with exit code 0,
// as the classic sequence does.
[[noreturn]] void LessonSequence(OperationSource& operations);

// The same from a screen that already shows the tree root holds, with the
// graphics started and the empty fill in effect: the page's classic program
// handing over at a prompt.
[[noreturn]] void ContinueLessons(OperationSource& operations);

// One operation on the tree that root holds, shown: what the sequence does
// with a number read at its prompt (not 0).
void RunOperation(Operation operation, int16_t value);
