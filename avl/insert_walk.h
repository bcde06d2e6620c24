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

// The box's upper row alone, in light cyan over a cleared box (the empty
// fill must be in effect): the number, the sign and the node's key. Leaves
// the colour light cyan.
void DrawStepBox(std::string_view numberText, std::string_view keyText, char sign);

// The path link from the parent's home point to the child's, light magenta
// in the line style that the caller has set (thick during a walk).
void DrawPathLink(const Node& n, const Node& m);
