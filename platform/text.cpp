// Text in the built-in 8 x 8 font.
//
// Character k of the text has its cell at (x + 8 k, y). Only the set
// pixels of its glyph are written, in the pen colour; the cell's other
// pixels keep what was there. A code without a glyph (anything but 13 and
// 32 to 126) draws nothing and still takes its cell, so the characters
// after it stay where they would be.
//
// Only the characters whose cells meet the canvas are visited, and each of
// them is trimmed to the canvas row by row and column by column.
#include <algorithm>
#include <cstdint>

#include "platform/canvas.h"
#include "platform/font8x8.h"
#include "platform/raster.h"

namespace gfx {

void DrawText(Canvas c, const Pen& pen, int x, int y, std::string_view text) {
    if (c.width <= 0 || c.height <= 0 || text.empty()) return;
    const int64_t top = y;
    const int rowFirst = static_cast<int>(std::max<int64_t>(0, -top));
    const int rowLast = static_cast<int>(std::min<int64_t>(kGlyphRows - 1, c.height - 1 - top));
    if (rowFirst > rowLast) return;

    // Cells k with x + 8 k + 7 >= 0 and x + 8 k <= width - 1.
    const int64_t left = x;
    const int64_t count = static_cast<int64_t>(text.size());
    if (left > c.width - 1) return;
    const int64_t kFirst = std::max<int64_t>(0, CeilDiv<int64_t>(-(left + kCellWidth - 1), kCellWidth));
    const int64_t kLast = std::min<int64_t>(count - 1, FloorDiv<int64_t>(c.width - 1 - left, kCellWidth));

    for (int64_t k = kFirst; k <= kLast; ++k) {
        const uint8_t* glyph = GlyphRows(static_cast<unsigned char>(text[static_cast<size_t>(k)]));
        if (glyph == nullptr) continue;
        const int64_t cellX = left + kCellWidth * k;
        const int colFirst = static_cast<int>(std::max<int64_t>(0, -cellX));
        const int colLast = static_cast<int>(std::min<int64_t>(kCellWidth - 1, c.width - 1 - cellX));
        for (int r = rowFirst; r <= rowLast; ++r) {
            const uint8_t bits = glyph[r];
            if (bits == 0) continue;
            uint8_t* row = c.pixels + (top + r) * c.stride;
            for (int col = colFirst; col <= colLast; ++col)
                if ((bits & (0x80u >> col)) != 0) row[cellX + col] = pen.color;
        }
    }
}

}  // namespace gfx
