/*
 * Turns a scale's name into a picture size, and resamples palette indices to such a size by
 * picking source pixels without blending, so the result holds only indices the source had.
 */
#include "lessons/scale.h"

#include <cstring>

#include "hostkit/window_keys.h"

bool ParseScale(const std::string& text, PictureSize& size) {
    if (text == "raw") size = {640, 350};
    else if (text == "4:3") size = {640, 480};
    else if (text == "4:3x2") size = {1280, 960};
    else return false;
    return true;
}

void ScalePicture(const uint8_t* src, int srcWidth, int srcHeight, PictureSize to, std::vector<uint8_t>& out) {
    // This may move out's storage, so src must not point into it.
    out.resize(static_cast<std::size_t>(to.width) * to.height);
    std::vector<int> column(static_cast<std::size_t>(to.width));
    // The source column depends on x alone, so it is worked out once for all rows.
    for (int x = 0; x < to.width; ++x) column[x] = NearestSource(x, to.width, srcWidth);
    for (int y = 0; y < to.height; ++y) {
        const int sy = NearestSource(y, to.height, srcHeight);
        uint8_t* row = &out[static_cast<std::size_t>(y) * to.width];
        // Rows that take the same source row are copies of the first.
        if (y > 0 && sy == NearestSource(y - 1, to.height, srcHeight)) {
            std::memcpy(row, row - to.width, static_cast<std::size_t>(to.width));
            continue;
        }
        const uint8_t* from = src + static_cast<std::size_t>(sy) * srcWidth;
        for (int x = 0; x < to.width; ++x) row[x] = from[column[x]];
    }
}
