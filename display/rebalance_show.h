// The rebalance presentation, the last stage of every insertion, in pieces
// that a sequence with another fix-up of the path (a deletion's) calls the
// same way: after the fix-up, PresentNewShape shows the tree in its new
// shape, with the pre-view and the glide when the shape changed.
#pragma once

#include <cstdint>

#include "avl/node.h"

// A rotation's glide to the new places takes this many page flips; the
// settled tree is the flip after them.
inline constexpr uint8_t kGlideFrames = 25;

// t is the root slot; page is the active-page variable, changed by every
// flip; key is the number just typed, which is in the tree. Rebalances the
// path to key and presents the result.
void ShowRebalance(Node*& t, int8_t& page, int16_t key);

// After a fix-up of the tree in t (the root slot) that relinked nodes or not
// (reshaped): lays the tree out anew from where each node is shown now and,
// when reshaped, shows the pre-view and the glide; then the settled tree.
// number is the one the fix-up was for, as the told steps name it.
void PresentNewShape(Node*& t, int8_t& page, bool reshaped, int16_t number);

// The pieces of PresentNewShape. The new structure's links dotted over the
// picture on the screen, held; t's draw points are where the nodes stand.
void ShowPreView(Node*& t, int16_t number);
// The kGlideFrames flips that carry the draw points home.
void GlideHome(Node*& t, int8_t& page, int16_t number);
// The tree at home on the next page, shown.
void ShowSettled(Node*& t, int8_t& page, int16_t number);
