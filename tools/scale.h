// Pictures as a 4:3 screen shows them: the 640 x 350 page stretched to a
// 4:3 rectangle, each destination pixel taking the source pixel under its
// centre, as the window samples the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The source pixel (row or column) that destination pixel dest of destSize
// shows, of srcSize: the one under the destination pixel's centre.
inline int NearestSourcePixel(int dest, int destSize, int srcSize) {
    return static_cast<int>((2LL * dest + 1) * srcSize / (2LL * destSize));
}

struct PictureSize {
    int width;
    int height;
};

// raw: the page as it is; 4:3 and 4:3x2: as a 640 x 480 or 1280 x 960 screen shows it.
bool ParseScale(const std::string& text, PictureSize& size);

// Nearest-neighbour resampling of a srcWidth x srcHeight picture.
void ScalePicture(const uint8_t* src, int srcWidth, int srcHeight, PictureSize to, std::vector<uint8_t>& out);
