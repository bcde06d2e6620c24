// The insertion walk: puts one number into the tree while showing the
// search on the visible page.
#pragma once

#include <cstdint>
#include <string_view>

#include "avl/node.h"

// t must hold a node. Links a new leaf for a number not yet in the tree.
void InsertWalk(Node*& t, int16_t number);

// The comparison box at the top left, held for one second. sign is '>',
// '<' or '='.
void ShowStep(std::string_view numberText, std::string_view keyText, char sign);
