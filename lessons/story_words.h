// The words a lesson tells a number's story in, shared by the transcript,
// the worksheet's answers and the captions, so that they say the same.
#pragma once

#include <string>
#include <vector>

#include "events/events.h"
#include "lessons/lesson.h"

// The transcript's sentences for the steps of a number, which the captions
// say as they are shown:
std::string RootWords(int number);                   // "10 is the root."
// "25 > 15: move right"; at the equal key insertion's words, or a lesson
// mode's deletion or search finding its number.
std::string CompareWords(const Comparison& c, LessonOperation operation = LessonOperation::kInsert);
std::string LeafWords(int number, int parent, bool leftChild);  // "New leaf 25, the right child of 20."
std::string WrongKeyWords(const std::string& key);   // "Wrong input: 'x' is not accepted."
std::string RotationSentence(const Rotation& r);     // "Rotation: single left at 15, ... 20 rises."
// "After rebalancing, along the path: ...", in the tree's order after a
// rotation; for the root "Height and balance factor: ...".
std::string PathSentence(const NumberStory& story);
std::string EndSentence(const std::string& how);     // "The session ends: Esc."

// "10 (height 0, balance factor 0), 20 (height 1, balance factor 0)".
std::string PathWords(const std::vector<PathFact>& path);

// The search path's nodes as the tree now stands: from the root down, and
// left to right on a level. After a rotation the walk's order would put a
// node before the one that has risen above it.
std::vector<PathFact> PathInTreeOrder(const NumberStory& story);

// "single left at 10, whose balance factor was +2; 20 rises".
std::string RotationWords(const Rotation& r);

// The subtree under key written key(left, right), "-" for an empty side;
// a node below depth levels that has children is written key(…).
std::string SubtreeWords(const std::vector<NodeState>& tree, int key, int depth = 3);

// The tree as it stood before the rotations: the tree before the number
// with the number linked as its new leaf.
std::vector<NodeState> TreeWithLeaf(const std::vector<NodeState>& before, const NumberStory& story);

// The rotation as a line a student can copy: the subtree at the unbalanced
// node before it and at the risen node after it, "10(-, 20(-, 30)) becomes 20(10, 30)".
// Every node the rotation moves is written in both halves, however deep, so
// "…" only ever stands for a part that stays as it was.
std::string RotationBeforeAfter(const std::vector<NodeState>& before, const NumberStory& story, const Rotation& r);

// The lesson mode's words beside insertion's.
std::string PromptWords(LessonOperation operation);  // "Type a number from 1 to 99, or 00 to end"
std::string NotFoundWords(int number);               // "27 is not in the tree."
std::string FoundWords(int number);                  // "Found 35."
std::string SuccessorWords(int number, int successor);
std::string RemovalWords(int number, int successor);
std::string OrderName(int order);                    // "in-order", "pre-order", ...
std::string VisitWords(int order, const std::vector<int>& visited);
