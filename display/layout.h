// Screen places of the nodes: the halving slot layout, and the draw points
// that glide from old places to new ones.
#pragma once

#include <cstdint>

#include "avl/node.h"

// t must hold a node whose slot and level are set; hands slots and levels
// down to every other node of the subtree.
void LayoutSlots(Node*& t);

// Puts every draw point of the subtree on its home point.
void SnapToSlots(Node*& t);

// Moves every draw point of the subtree 1/k of the way home (k >= 1),
// dividing with truncation toward zero.
void GlideStep(Node*& t, uint8_t k);
