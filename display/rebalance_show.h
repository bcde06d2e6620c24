// The rebalance presentation, the last stage of every insertion.
#pragma once

#include <cstdint>

#include "avl/node.h"

// A rotation's glide to the new places takes this many page flips; the
// settled tree is the flip after them.
inline constexpr uint8_t kGlideFrames = 25;

// t is the root slot; page is the active-page variable, changed by every
// flip; key is the number just typed, which is in the tree.
void ShowRebalance(Node*& t, int8_t& page, int16_t key);
