// The program's own account of what it does: each of its functions tells
// one listener of the step it takes, when it takes it, with typed fields.
//
// The seam is as narrow as the backend's: one listener, set from outside
// (the event reader, a test), or none. With none, telling a step costs a
// null check and builds nothing, so the classic window runs as it always
// did. A told step never calls the surface: the pictures, texts, timings
// and the call log are the same with or without a listener.
//
// A step is told when the program's state shows it: a comparison before
// its box is held, a link once the leaf hangs in the tree, the heights once
// the walk has brought the path up to date (so a node out of balance is
// told at +2 or -2 before any rotation), a rotation once it is made.
#pragma once

#include <cstdint>
#include <string_view>

struct Node;

enum class StepKind {
    // The intro.
    kIntroFrame,   // frame k of n of the bars, about to be drawn and shown
    kIntroText,    // the intro's text stands over its last frame (lines)
    // The number entry.
    kPrompt,       // the entry line asks for a number (text)
    kEcho,         // a key taken and written back (key: its code, text: the keys so far,
                   // frame: 1 or 2, the key's place on the entry line)
    kWrongInput,   // a key refused: "Wrong input" is about to show (code, text)
    kNumberTaken,  // the entry gave its number (number; 0 ends the program)
    kExitHint,     // "00 - Exit" drawn at the top right
    // The insertion of one number.
    kCompare,      // the walk compares the number with a node's key (number, key, way)
    kPathLink,     // the walk goes on down a thick link (number, key: the child's)
    kRootPlanted,  // the first number planted as the root (number, tree)
    kLinked,       // the number linked as a new leaf (number, key: the parent's, leftChild, node)
    kHeights,      // the heights along the path are up to date (number, tree)
    kChoice,       // a node out of balance and the rotation it takes (node, key, balance,
                   // heavyBalance, rotation)
    kRotated,      // that rotation made (key, balance, heavyBalance, rotation, risen, node:
                   // the risen one, with the heights after)
    kRebalanced,   // the path's fix-up is over (number, rotated, tree)
    // The presentation of a changed tree.
    kPreView,      // the new links stand dotted over the old picture (number, tree)
    kGlideFrame,   // frame k of n of the glide is drawn and about to be shown (tree)
    kSettled,      // the tree at home, about to be shown (number, tree)
    // The end.
    kEnd,          // the program ends (end)
    // Room for sequences other than the insertion's; the classic one tells
    // none of these.
    kOperation,    // the lesson mode's next prompt is for an operation (operation)
    kNotFound,     // a walk ends at an empty link: the number is not there (number, key: the
                   // last node's, 0 in an empty tree)
    kFound,        // a search found its number and rings it (number, node)
    kSuccessor,    // a deletion's walk reached the in-order successor (number, key, node)
    kUnlinked,     // a node taken out of the tree (number: the key deleted; key: the one
                   // whose node went, the successor's when it gave its key; tree)
    kVisited,      // a traversal visits a node (number: the order, 1 in, 2 pre, 3 post,
                   // 4 level; key; frame: its place in the order, frames: how many it
                   // visits; node, tree)
};

// What the lesson mode's prompt asks a number for.
enum class StepOperation { kInsert, kDelete, kSearch, kTraverse };

// The way a walk goes on from a comparison.
enum class StepWay { kLeft, kRight, kStop };

enum class StepRotation { kSingleLeft, kSingleRight, kDoubleLeftRight, kDoubleRightLeft };

enum class StepEnd { kZeros, kEsc };

// One line of a text the program wrote, where it stands.
struct StepLine {
    int16_t x;
    int16_t y;
    std::string_view text;
};

// Every field has its zero; a kind fills the ones its comment names. The
// pointers are the program's own records, valid while the step is told.
struct Step {
    StepKind kind = StepKind::kPrompt;
    int number = 0;            // the number at work
    int key = 0;               // a node's key, or a key's code
    StepWay way = StepWay::kStop;
    bool leftChild = false;
    int balance = 0;           // the node out of balance, its balance factor
    int heavyBalance = 0;      // ... and that of its heavier child
    StepRotation rotation = StepRotation::kSingleLeft;
    int risen = 0;             // the key of the node that rose
    bool rotated = false;
    int frame = 0;             // frame k ...
    int frames = 0;            // ... of n
    StepEnd end = StepEnd::kZeros;
    StepOperation operation = StepOperation::kInsert;
    std::string_view text;     // the text the step wrote, or the keys typed so far
    const StepLine* lines = nullptr;
    int lineCount = 0;
    const Node* node = nullptr;  // the node the step is about
    const Node* tree = nullptr;  // the whole tree, root first, where the step has it
};

class StepListener {
public:
    virtual ~StepListener() = default;
    virtual void OnStep(const Step& step) = 0;
};

// Starts telling listener of every step; null stops.
void SetStepListener(StepListener* listener);

namespace steps_detail {
extern StepListener* listener;
}

// Whether anyone hears the steps: the program builds a step only then.
inline bool StepsHeard() { return steps_detail::listener != nullptr; }

// Tells the listener of the step that make builds; make runs only when
// there is a listener.
template <class Make>
inline void TellStep(Make&& make) {
    if (steps_detail::listener != nullptr) steps_detail::listener->OnStep(make());
}
