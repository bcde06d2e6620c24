// Rebalancing along one search path by single and double rotations.
#pragma once

#include <cstdint>

#include "avl/node.h"

// number must be in t. Updates heights from its node up and rotates every
// node whose balance reached +2 or -2; sets noRotation to false when it
// rotates, and never to true.
void RebalancePath(Node*& t, int16_t number, bool& noRotation);

// number must be in t. Brings the stored heights on the path from number's
// node up to t's up to date, bottom-up, and rotates nothing: the tree's
// figures as the new leaf made them, before any rebalance.
void UpdatePathHeights(Node*& t, int16_t number);

// t holds a node of balance +2 or -2 whose subtrees hold current heights.
// Stores the new top node into t and marks it not settled.
void Rotate(Node*& t);

// The four rotations, each storing the new top node into t and bringing
// the heights of the nodes it moved up to date; they leave settled alone.
// t's subtrees must hold current heights and have the shape each names:
// RotateLeft a right child, RotateRightLeft a right child with a left
// child, and their mirrors.
void RotateLeft(Node*& t);
void RotateRight(Node*& t);
void RotateRightLeft(Node*& t);
void RotateLeftRight(Node*& t);
