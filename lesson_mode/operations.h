// The lesson mode's operations beside insertion: deletion, search and the
// four traversals. They are made of the program's own pieces (the
// comparison box, the path links, the layout, the tree drawing, the
// rotations and the rebalance presentation), so every step looks and is
// paced as insertion's steps are. The classic program never calls them.
#pragma once

#include <cstdint>
#include <vector>

#include "avl/node.h"

// The texts the mode writes beside the program's own: in the comparison
// box's lower row, where "Move Left" stands during a walk.
inline constexpr char kNotFoundText[] = "Not found";
inline constexpr char kSuccessorText[] = "Successor";

// The ring around a node that a search found, and around each node a
// traversal has visited.
inline constexpr uint8_t kFoundColour = 11;    // light cyan, as the box
inline constexpr uint8_t kVisitedColour = 10;  // light green

enum class Traversal { kInOrder = 1, kPreOrder = 2, kPostOrder = 3, kLevelOrder = 4 };

// Takes number out of the tree held by root, the textbook way, showing each
// step on the screen: the walk to it with the comparison boxes and the path
// links ("Not found" in the box at an empty link, and nothing changes); a
// leaf is removed, a node with one child is replaced by it, and a node with
// two children takes the key of its in-order successor, whose walk is
// shown, and the successor's node is removed instead. The tree is drawn
// afresh without it, gliding to its new layout; then the heights are
// brought up to date from the removed node's parent up to the root, and
// each node found out of balance is rotated as it is met, each rotation
// with its dotted pre-view and its glide. page is the active-page
// variable. False when number was not in the tree. root may be empty, and
// is empty after the last node is taken.
bool DeleteShown(Node*& root, int8_t& page, int16_t number);

// The rotation deletion makes at t, whose balance factor is +2 or -2: a
// single rotation when the heavy child leans the same way or not at all,
// else a double one. (Insertion never meets a balanced heavy child; after
// a deletion a double rotation there would leave the tree out of balance.)
// Marks the new top not settled, as the program's rotation does.
void RotateAfterDeletion(Node*& t);

// The walk to number with the comparison boxes and the path links; the
// node found is ringed in kFoundColour, else the box says "Not found" at
// the empty link. Then, after the program's pause, the tree is drawn afresh
// on the other page. True when found.
bool SearchShown(Node*& root, int8_t& page, int16_t number);

// The keys in the order the traversal visits them.
std::vector<int> VisitOrder(Node* root, Traversal order);

// Rings each node in its turn, held as long as a comparison box, and keeps
// the rings of the nodes already visited; then the tree is drawn afresh.
void TraverseShown(Node*& root, int8_t& page, Traversal order);
