// The colours avl-frames gives the pictures' 16 indices: the screen's own,
// or a palette for paper. Only the colour table changes; every picture
// keeps its indices, so a printed picture is the screen's, pixel for pixel.
#pragma once

#include <string>

#include "platform/palette.h"

// For paper: the black background white, white text black, and the colours
// the tree is drawn in (the yellow bodies and links, the blue keys, the
// light cyan of the pre-view, the light magenta of the path, the intro's
// red) dark enough to show on white and apart from each other in grey.
extern const PaletteColor kPrintPalette[16];

// screen or print; false for any other name.
bool ParsePalette(const std::string& name, const PaletteColor*& palette);

// The grey a colour prints as, 0 (black) to 255 (white): ITU-R BT.601 luma.
int GreyOf(const PaletteColor& c);
