// What a run of the program does, as typed events.
//
// The reader sits above the program and joins two things: the steps the
// program tells (steps/steps.h), which say what it did, and the pictures
// the backend is about to show, which say what the user saw. Each picture
// is named after the steps told since the one before; a step that changed
// no pixel (a leaf linked below the bottom of the screen) still has its
// event, told with the picture already there. The program never calls the
// reader. Everything that tells a run in words or steps (frames.tsv, the
// transcript, the captions, the key frames, the flipbook, the page's
// narration and lesson tools) reads these events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "events/vocabulary.h"
#include "hostkit/backend.h"
#include "platform/inspect.h"
#include "steps/steps.h"

// The kinds of event (events/vocabulary.h): kIntro, kPrompt, kEcho,
// kWrongInput, kComparison, kPathLink, kNewLeaf, kRedraw, kPreView,
// kGlideFrame, kSettled, kEnd, and kPicture for a picture that is none of
// them.
enum class EventKind {
#define AVL_EVENT_KIND_ID(id, name, fields) k##id,
    AVL_EVENT_KINDS(AVL_EVENT_KIND_ID)
#undef AVL_EVENT_KIND_ID
};

// The way the walk goes on from a comparison: '<' left, '>' right, '=' it
// stops at the equal key.
enum class Direction { kLeft, kRight, kStop };

// kUnrecognised is a raised node that is none of the four shapes: a fault
// to report.
enum class RotationKind {
#define AVL_ROTATION_KIND_ID(id, name) k##id,
    AVL_ROTATION_KINDS(AVL_ROTATION_KIND_ID)
#undef AVL_ROTATION_KIND_ID
};

// The operation an event belongs to: insertion in the classic program and
// the lesson mode's insert, or one of the mode's others.
enum class LessonOperation {
#define AVL_OPERATION_KIND_ID(id, name) k##id,
    AVL_OPERATION_KINDS(AVL_OPERATION_KIND_ID)
#undef AVL_OPERATION_KIND_ID
};

enum class EndHow {
#define AVL_END_KIND_ID(id, name) k##id,
    AVL_END_KINDS(AVL_END_KIND_ID)
#undef AVL_END_KIND_ID
};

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

// A text the program wrote, as its step told it.
struct ScreenText {
    int x;
    int y;
    TextPlace place;
    std::string text;
};

// One rotation as the rebalance made it: kind; unbalanced, the key of the
// node whose balance factor left -1..+1; balance, that node's balance
// factor as the rotation began; risen, the key of the node that took its
// place; heavyBalance, the balance factor of its heavier child, which chose
// between a single and a double rotation.
struct RotationMade {
#define AVL_ROTATION_FIELD(field, type) type field;
    AVL_ROTATION_FIELDS(AVL_ROTATION_FIELD)
#undef AVL_ROTATION_FIELD
};

// One node as the program holds it at the event: key; parent, the parent's
// key, 0 for the root; leftChild, the parent's left child (false for the
// root); homeX and levelY, the settled place; drawX and drawY, the draw
// point, which moves during the glide; height, the node's own height
// field, 0 for a leaf; balance, the program's BalanceFactor; settled, false
// for the node a rotation just raised.
struct NodeState {
#define AVL_NODE_FIELD(field, type) type field;
    AVL_NODE_FIELDS(AVL_NODE_FIELD)
#undef AVL_NODE_FIELD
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
    bool rotationComing = false;  // redraw: the rebalance rotates (told before it does)
    // pre-view and settled: the rotations made for the number; on settled
    // always given, and empty when there was no rotation.
    std::vector<RotationMade> rotations;
    EndHow endHow = EndHow::kZeros;  // end
    // The lesson mode's operation at work; insert for the classic program.
    LessonOperation operation = LessonOperation::kInsert;
    // visit: the keys visited so far, this one last (key; frame of frames).
    std::vector<int> visited;
    // The texts the steps of this picture wrote, in the order written (one
    // below the screen too): the intro's, the prompt, an echo, "Wrong
    // input", the exit hint the first time, the comparison box, a new
    // node's key.
    std::vector<ScreenText> texts;
    // The tree as the program holds it, root first, then preorder (left
    // before right): on new leaf, redraw, pre-view, glide frames and
    // settled; empty on the others. Where the picture drew the tree at its
    // home points (new leaf, redraw, settled) the draw point is the home
    // point; on the pre-view and the glide it is the node's draw point. The
    // heights are those the program holds: at the new leaf and the redraw
    // the path's as the new leaf made them, so a node out of balance stands
    // at +2 or -2.
    std::vector<NodeState> nodes;
};

// The names frames.tsv and the flipbook use: "comparison box", "new leaf",
// "glide frame 3/25", ...
std::string EventName(const ProgramEvent& event);
std::string RotationName(RotationKind kind);  // "single left", "double right-left", ...
// The kind's own name, without the frame numbers: "comparison box",
// "glide frame", ...
const char* KindName(EventKind kind);
const char* EndName(EndHow how);  // "00", "Esc", "the window closed"
const char* OperationName(LessonOperation operation);  // "insert", "delete", ...

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnEvent(const ProgramEvent& event) = 0;
};

// Turns a run into events as it goes. Set it as the step listener
// (SetStepListener), tell it of each picture just before the backend shows
// it (or let a ReadingBackend do so), and call Finish when the run is over;
// it tells sink of every event in order, as it happens.
class EventReader final : public StepListener {
public:
    explicit EventReader(EventSink& sink);
    ~EventReader() override;

    void OnStep(const Step& step) override;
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
