// Drawing the tree on the active page: at home points (the settled picture)
// or at draw points (the frames of a rebalance).
#pragma once

#include <cstdint>

#include "avl/node.h"

// t must hold a node. Draws the subtree at home points, links yellow, and
// settles every node but t's own. Leaves colour blue and the empty fill in
// black.
void DrawTree(Node*& t);

// t must hold a node. Draws the subtree at draw points; the link into a node
// that is not settled is light cyan. Changes nothing in the tree. Leaves the
// same settings as DrawTree.
void DrawTreeMoving(Node*& t);

// The link from a parent whose body is centred on (px, py) to a child
// centred on (cx, cy), in the colour and line style that are set: it starts
// one pixel below the parent's body and ends one pixel above the child's.
void DrawLink(int16_t px, int16_t py, int16_t cx, int16_t cy);

// n's body and key at its home point, drawn again over what is there inside
// a ring of colour, wider than the body: the node a search found or a
// traversal visits. Leaves the same settings as DrawTree.
void DrawNodeMarked(const Node& n, uint8_t colour);
