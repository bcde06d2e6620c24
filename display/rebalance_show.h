// The rebalance presentation, the last stage of every insertion, in pieces
// that a sequence with another fix-up of the path (a deletion's) calls the
// same way: after the fix-up, PresentRebalance shows the tree in its new
// shape, with the pre-view and the glide when the shape changed.
#pragma once

#include <cstdint>

#include "avl/node.h"

// A rotation's glide to the new places takes this many page flips; the
// settled tree is the flip after them.
inline constexpr uint8_t kGlideFrames = 25;

// t is the root slot; page is the active-page variable, changed by every
// flip; key is the number just typed, which is in the tree.
void ShowRebalance(Node*& t, int8_t& page, int16_t key);

// The presentation alone, after t's shape was fixed up (its slots still the
// old ones): the new layout, and when rotated the dotted pre-view and the
// glide; it ends with the settled tree on a fresh page. t must hold a node.
void PresentRebalance(Node*& t, int8_t& page, bool rotated);

// The pieces of PresentRebalance, in its order. The new structure's links
// dotted over the picture on the screen, held; t's draw points are where
// the nodes stand.
void ShowPreView(Node*& t);
// The kGlideFrames flips that carry the draw points home.
void GlideHome(Node*& t, int8_t& page);
// The tree at home on the next page, shown.
void ShowSettled(Node*& t, int8_t& page);

// Makes the hidden page the active one (page changes), cleared, with the
// exit hint; it shows only when the caller makes it visible.
void FlipPage(int8_t& page);
