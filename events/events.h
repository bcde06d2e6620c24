// What a run of the program does, as typed events.
//
// The reader sits above the program: it hears the surface's calls through
// the call listener, is told of every picture the backend is about to show,
// and reads the program's globals (root, number) and nodes at those
// moments. The program never calls it. Everything that tells a run in words
// or steps (frames.tsv, the transcript, the captions, the key frames, the
// flipbook, the page's narration) reads these events; nothing else infers
// them.
//
// An event comes from what the program did, not from which pixels changed:
// a leaf linked below the bottom of the screen has its new-leaf event, as
// a picture that changed nothing on the screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/backend.h"
#include "platform/inspect.h"

enum class EventKind {
    kIntro,       // a picture of the intro (bars, the text screen)
    kPrompt,      // the entry line asks for a number (also: "Wrong input" cleared)
    kEcho,        // a typed key written back on the entry line
    kWrongInput,  // a key refused with "Wrong input"
    kComparison,  // the walk compares the number with a node's key
    kPathLink,    // a thick link of the search path, shown on its own
    kNewLeaf,     // the number linked as a new leaf, or planted as the root
    kRedraw,      // the tree drawn afresh on the other page after the walk
    kPreView,     // the new links drawn dotted over the old picture
    kGlideFrame,  // frame k of n of the glide
    kSettled,     // the settled tree after a number
    kEnd,         // the program ends ("00", Esc, or the window closed)
    kPicture,     // a picture that is none of the above
};

// The way the walk goes on from a comparison: '<' left, '>' right, '=' it
// stops at the equal key.
enum class Direction { kLeft, kRight, kStop };

enum class RotationKind {
    kSingleLeft,
    kSingleRight,
    kDoubleLeftRight,
    kDoubleRightLeft,
    kUnrecognised,  // a raised node that is none of the four shapes: a fault to report
};

enum class EndHow { kZeros, kEsc, kWindowClosed };

// Where on the screen a text stands (display/screen.h names the places).
enum class TextPlace {
    kBox,        // the comparison box at the top left
    kPrompt,     // the entry row, left of the echo
    kEcho,       // the entry row's echo of the typed keys
    kWrongInput, // "Wrong input"
    kExitHint,   // "00 - Exit"
    kNodeKey,    // a key inside a node (the only blue text)
    kOther,      // anything else: the intro's text
};

struct ScreenText {
    int x;
    int y;
    int colour;
    TextPlace place;
    std::string text;
};

// One rotation as the rebalance made it.
struct RotationMade {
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
    bool leftChild;  // the parent's left child (false for the root)
    int homeX;       // HomeX: the settled place
    int levelY;
    int drawX;       // the draw point, which moves during the glide
    int drawY;
    int height;      // the node's own height field: 0 for a leaf
    int balance;     // the program's BalanceFactor
    bool settled;    // false for the node a rotation just raised
};

struct ProgramEvent {
    EventKind kind = EventKind::kPicture;
    int64_t timeUs = 0;        // the backend's clock when it happened
    // The picture that shows it, 1-based in the order shown. When
    // newPicture is false the event changed nothing on the screen (a leaf
    // linked below its bottom, a wait that showed the same picture again)
    // and this is the picture already there.
    int picture = 0;
    bool newPicture = false;   // exactly one event per picture has it: the
                               // one that names the picture
    ShowCause cause = ShowCause::kDelay;  // how its picture was shown (when
                                          // it came with a show)
    const uint8_t* pixels = nullptr;      // its picture, kPagePixels palette
                                          // indices, valid during OnEvent;
                                          // null without a new picture
    int number = 0;            // the number inserted: comparison to settled,
                               // and new leaf (the root's key for the root)
    // comparison: the node's key; new leaf: the parent's key, 0 for the
    // root; echo, wrong input: the key's code.
    int key = 0;
    Direction direction = Direction::kStop;  // comparison
    bool leftChild = false;    // new leaf: linked as its parent's left child
    bool root = false;         // new leaf: the first number, planted as the root
    std::string typed;         // echo: the keys of this number typed so far
    int frame = 0;             // glide frame k ...
    int frames = 0;            // ... of n
    bool rotationComing = false;  // redraw: the rebalance that follows rotates
    // pre-view and settled: the rotations made for the number; on settled
    // always given, and empty when there was no rotation.
    std::vector<RotationMade> rotations;
    EndHow endHow = EndHow::kZeros;  // end
    // The texts that became visible with this show, in the order drawn
    // (one drawn below the screen too); empty for an event told at a wait
    // that showed nothing.
    std::vector<ScreenText> texts;
    // The tree as the program holds it, root first, then preorder (left
    // before right): on new leaf, redraw, pre-view, glide frames and
    // settled; empty on the others.
    std::vector<NodeState> nodes;
};

// The names frames.tsv and the flipbook use: "comparison box", "new leaf",
// "glide frame 3/25", ...
std::string EventName(const ProgramEvent& event);
std::string RotationName(RotationKind kind);  // "single left", "double right-left", ...

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnEvent(const ProgramEvent& event) = 0;
};

// Turns a run into events as it goes. Set it as the call listener, tell it
// of each picture just before the backend shows it (or let a ReadingBackend
// do so), and call Finish when the run is over; it tells sink of every
// event in order, as it happens.
class EventReader final : public CallListener {
public:
    explicit EventReader(EventSink& sink);
    ~EventReader() override;

    void OnCall(const char* name, std::initializer_list<int> args, std::string_view text) override;
    void OnShow(const uint8_t* pixels, ShowCause cause);
    // Tells of what the run did after its last picture.
    void Finish();

    // Pictures shown so far.
    int pictures() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A backend that tells reader of every picture before passing it on.
class ReadingBackend final : public ForwardingBackend {
public:
    ReadingBackend(Backend& inner, EventReader& reader) : ForwardingBackend(inner), reader_(reader) {}
    void Show(const uint8_t* pixels, ShowCause cause) override {
        reader_.OnShow(pixels, cause);
        ForwardingBackend::Show(pixels, cause);
    }

private:
    EventReader& reader_;
};
