// The rebalance presentation, the last stage of every insertion.
#pragma once

#include <cstdint>

#include "avl/node.h"

// t is the root slot; page is the active-page variable, changed by every
// flip; key is the number just typed, which is in the tree.
void ShowRebalance(Node*& t, int8_t& page, int16_t key);
