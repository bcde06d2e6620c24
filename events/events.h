// What a run of the program does, as typed events.
//
// The reader sits above the program: it hears the surface's calls through
// the call listener, is told of every picture the backend shows, and reads
// the program's globals and nodes at those moments. The program never calls
// it. Everything that tells a run in words or steps (frames.tsv, the
// transcript, the captions, the key frames, the flipbook, the page's
// narration and learning panels) reads these events; nothing else infers
// them.
//
// An event comes from what the program did, not from which pixels changed:
// a leaf linked below the bottom of the screen has its new-leaf event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class EventKind {
    kIntro,       // a picture of the intro (bars, the text screen)
    kPrompt,      // the entry line asks for a number
    kEcho,        // a typed key written back on the entry line
    kWrongInput,  // a key refused with "Wrong input"
    kComparison,  // the walk compares the number with a node's key
    kPathLink,    // a thick link of the search path, drawn on its own
    kNewLeaf,     // the number linked as a new leaf (or planted as the root)
    kRedraw,      // the tree drawn afresh on the other page after the walk
    kPreView,     // the new links drawn dotted over the old picture
    kGlideFrame,  // frame k of n of the glide
    kSettled,     // the settled tree after a number
    kEnd,         // the program ends ("00" or Esc)
    kPicture,     // a picture that is none of the above
};

enum class RotationKind { kSingleLeft, kSingleRight, kDoubleLeftRight, kDoubleRightLeft };

struct RotationEvent {
    RotationKind kind;
    int unbalanced;  // key of the node whose balance factor left -1..+1
    int balance;     // that node's balance factor as the rotation began
    int risen;       // key of the node that took its place
};

// One node as the program holds it at the event: its key, its place on the
// screen and its height fields, read from the program's own node.
struct NodeState {
    int key;
    int parent;      // key of the parent; 0 for the root
    bool leftChild;
    int homeX;       // HomeX: the settled place
    int levelY;
    int drawX;       // the draw point, which moves during the glide
    int drawY;
    int height;      // the node's own height field: 0 for a leaf
    int balance;     // the program's BalanceFactor
};

struct ProgramEvent {
    EventKind kind = EventKind::kPicture;
    int64_t timeUs = 0;   // the backend's clock when it happened
    int picture = 0;      // 1-based index of the picture that shows it; for
                          // an event that changes no picture (a leaf below the
                          // screen), the picture on the screen at that moment
    int number = 0;       // the number being inserted (comparison .. settled)
    int key = 0;          // comparison: the node's key; new leaf: the parent's
                          // key (0 for the root); echo, wrong input: the code
    char sign = 0;        // comparison: '<', '>' or '='
    bool leftChild = false;  // new leaf: linked as its parent's left child
    int frame = 0;        // glide frame k ...
    int frames = 0;       // ... of n
    std::vector<RotationEvent> rotations;  // pre-view and settled
    std::string endHow;   // end: "00" or "Esc"
    std::vector<std::string> texts;  // the texts that became visible with it
    std::vector<NodeState> nodes;    // the tree as the program holds it: on new
                                     // leaf, redraw, pre-view, glide frames
                                     // and settled; root first, then preorder
};

// The names frames.tsv and the flipbook use: "comparison box", "new leaf",
// "glide frame 3/25", ...
std::string EventName(const ProgramEvent& event);
std::string RotationName(RotationKind kind);  // "single left", "double right-left", ...

// Why a picture reached the screen: a page flip, or the wait that showed
// what had been drawn on the visible page.
enum class ShowCause { kSetVisualPage, kDelay, kReadKey, kKeyPressed, kCloseGraph };

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnEvent(const ProgramEvent& event) = 0;
};

// Turns a run into events as it goes. Set it as the call listener (or feed
// it the calls), and tell it of each picture just before the backend shows
// it and of the run's end; it reads the program's globals (root, number)
// at those moments and tells sink of every event in order.
class EventReader;
