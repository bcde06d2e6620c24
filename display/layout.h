// Screen places of the nodes: the halving slot layout, and the draw points
// that glide from old places to new ones.
#pragma once

#include <cstdint>

#include "avl/node.h"

// The root's slot leaves this margin at both sides of the screen, on the
// level line kRootLevelY; every level below is kLevelStep lower.
inline constexpr int16_t kRootMargin = 5;
inline constexpr int16_t kRootLevelY = 10;
inline constexpr int16_t kLevelStep = 50;

// Gives n the root's slot and level: kRootMargin to GetMaxX() - kRootMargin.
void PlaceAtRoot(Node& n);

// Gives child the right (left) half of parent's slot, which it shares at
// parent's home column, one level below parent.
void PlaceInRightHalf(const Node& parent, Node& child);
void PlaceInLeftHalf(const Node& parent, Node& child);

// t must hold a node whose slot and level are set; hands slots and levels
// down to every other node of the subtree.
void LayoutSlots(Node*& t);

// Puts every draw point of the subtree on its home point.
void SnapToSlots(Node*& t);

// Moves every draw point of the subtree 1/k of the way home (k >= 1),
// dividing with truncation toward zero.
void GlideStep(Node*& t, uint8_t k);
