// The one vocabulary of what a run does: every kind of event with its id,
// its name (as frames.tsv, the flipbook, the lessons and the page spell
// it) and the fields it fills; the fields of a node as events carry it; the
// names of the rotations. EventName, the page's JSON and the page's
// event_vocabulary.js (generated from this file at build time by
// page/event_vocabulary.cmake) all read these lists, so a name is spelled
// here once.
//
// Each list is an X-macro: a row is X(Id, "name", "fields"), with the fields
// separated by blanks. The generator reads the rows as they stand, one a
// line, so keep each row on its own line and its strings plain.
#pragma once

// Kinds of event, in the order a run meets them.
#define AVL_EVENT_KINDS(X)                                            \
    X(Intro, "intro", "")                                             \
    X(Prompt, "prompt", "")                                           \
    X(Echo, "echo", "key typed")                                      \
    X(WrongInput, "wrong input", "key")                               \
    X(Comparison, "comparison box", "number key way")                 \
    X(PathLink, "path link", "number")                                \
    X(NewLeaf, "new leaf", "number key leftChild root nodes")         \
    X(Redraw, "redraw", "number rotationComing nodes")                \
    X(PreView, "pre-view", "number rotations nodes")                  \
    X(GlideFrame, "glide frame", "number frame frames nodes")         \
    X(Settled, "settled", "number rotations nodes")                   \
    X(End, "end", "endHow")                                           \
    X(NotFound, "not found", "operation number key")                  \
    X(Found, "found", "operation number nodes")                       \
    X(Successor, "successor", "operation number key")                 \
    X(Removal, "removal", "operation number key nodes")               \
    X(Visit, "visit", "operation key frame frames visited nodes")     \
    X(Picture, "picture", "")

// A node as an event carries it: X(field, C++ type).
#define AVL_NODE_FIELDS(X) \
    X(key, int)            \
    X(parent, int)         \
    X(leftChild, bool)     \
    X(homeX, int)          \
    X(levelY, int)         \
    X(drawX, int)          \
    X(drawY, int)          \
    X(height, int)         \
    X(balance, int)        \
    X(settled, bool)

// A rotation as an event carries it: X(field, C++ type).
#define AVL_ROTATION_FIELDS(X) \
    X(kind, RotationKind)      \
    X(unbalanced, int)         \
    X(balance, int)            \
    X(risen, int)              \
    X(heavyBalance, int)

// The rotations' names: X(Id, "name").
#define AVL_ROTATION_KINDS(X)                  \
    X(SingleLeft, "single left")               \
    X(SingleRight, "single right")             \
    X(DoubleLeftRight, "double left-right")    \
    X(DoubleRightLeft, "double right-left")    \
    X(Unrecognised, "rotation")

// How a run ends: X(Id, "name").
#define AVL_END_KINDS(X)    \
    X(Zeros, "00")          \
    X(Esc, "Esc")           \
    X(WindowClosed, "the window closed")

// What the lesson mode's prompt asks a number for: X(Id, "name"). The
// classic program inserts only.
#define AVL_OPERATION_KINDS(X) \
    X(Insert, "insert")         \
    X(Delete, "delete")         \
    X(Search, "search")         \
    X(Traverse, "traverse")
