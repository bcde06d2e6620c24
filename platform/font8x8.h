// The built-in 8 x 8 font.
#pragma once

#include <cstdint>

namespace gfx {

inline constexpr int kGlyphRows = 8;
inline constexpr int kCellWidth = 8;

// The eight rows of the glyph of code, top row first, bit 7 the leftmost
// pixel; null for codes that have no glyph. Codes 32 to 126 and 13 (Enter)
// have one.
const uint8_t* GlyphRows(unsigned char code);

}  // namespace gfx
