// A session seen as a lesson: every picture the program shows, named in
// plain words (a comparison box, the pre-view, a glide frame, ...), and,
// for every number, what happened to the tree, read from the program's own
// nodes while it runs headless in this process.
//
// The words come from the event reader (events/events.h): each picture is
// named after its event, and each number's story is gathered from its
// events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "events/events.h"
#include "lessons/session.h"

struct LessonOp;

struct Shot {
    int index = 0;           // 1-based, in the order shown
    int64_t timeUs = 0;      // virtual time at which it was shown
    // The event that names the picture, as the reader told it (the call
    // that showed it is its cause); its pixels are left null, the picture
    // is `pixels` below. Its name (EventName) is made only where a text is
    // written.
    ProgramEvent event;
    bool intro = false;
    std::string caption;     // what the picture shows, in words
    std::string keyName;     // for a picture a slide needs, its file name without
                             // the number and extension; empty for the others
    const uint8_t* pixels = nullptr;  // kScreenWidth * kScreenHeight palette indices
};

struct Comparison {
    int number;
    int key;
    Direction direction;  // the way the walk goes on from the node
};

// A rotation as the rebalance made it: its kind, the node out of balance
// with its balance factor, the node that rose.
using Rotation = RotationMade;

struct PathFact {
    int key;
    int height;   // the node's own height field: 0 for a leaf
    int balance;  // the program's balance factor: height(right) - height(left)
};

struct NumberStory {
    int number = 0;
    bool root = false;                    // the first number, planted as the root
    std::vector<std::string> wrongKeys;   // refused while it was typed, as shown in words
    std::vector<Comparison> comparisons;  // in the order the boxes were shown
    bool duplicate = false;               // the walk stopped at the equal key
    int parent = 0;                       // of the new leaf
    bool leftChild = false;
    std::vector<Rotation> rotations;
    std::vector<PathFact> path;           // the search path, after rebalancing
    std::vector<NodeState> tree;          // the whole tree after the number, read from
                                          // the program's nodes: root first, then preorder
    // The lesson mode's operations beside insertion.
    LessonOperation operation = LessonOperation::kInsert;
    bool notFound = false;                // deletion, search: the number is not in the tree
    bool found = false;                   // search: found and ringed
    int successor = 0;                    // deletion of a node with two children: the
                                          // in-order successor whose key took its place
    bool removed = false;                 // deletion: a node was taken out
    int order = 0;                        // traversal: 1 in-order, 2 pre, 3 post, 4 level
    std::vector<int> visited;             // traversal: the keys in the order visited
};

class LessonListener {
public:
    virtual ~LessonListener() = default;
    // Every picture, in order, as soon as what it is is known.
    virtual void Picture(const Shot& shot) = 0;
    // A step that changed nothing on the screen (a leaf linked below its
    // bottom): its words and time, with the index of the picture already
    // shown and no pixels.
    virtual void Unshown(const Shot& /*shot*/) {}
    // A number's whole story, after its settled picture.
    virtual void Story(const NumberStory& story) = 0;
    // The session is over: how it ended, and keys refused after the last number.
    virtual void End(const std::string& how, const std::vector<std::string>& wrongKeys) = 0;
};

// The balance factor as text: +2, 0, -1.
std::string SignedText(int value);

// How a refused key is named: 'x', Enter, Tab, code 200.
std::string KeyInWords(int code);

// Runs the whole program on the keys, headless, holding only the last
// picture, and tells the listener about each picture and each number as it
// goes. Exceptions thrown by the listener end the run and pass through.
// With operations, the lesson mode's sequence runs them, the keys being
// those OpsKeys gives.
ProgramOutcome RunLesson(const std::vector<ScriptedKey>& keys, LessonListener& listener,
                         const std::vector<LessonOp>* operations = nullptr);
