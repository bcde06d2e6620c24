// Drawing the tree on the active page: at home points (the settled picture)
// or at draw points (the frames of a rebalance).
#pragma once

#include "avl/node.h"

// t must hold a node. Draws the subtree at home points, links yellow, and
// settles every node but t's own. Leaves colour 1 and the empty fill in 0.
void DrawTree(Node*& t);

// t must hold a node. Draws the subtree at draw points; the link into a node
// that is not settled is light cyan. Changes nothing in the tree. Leaves the
// same settings as DrawTree.
void DrawTreeMoving(Node*& t);
