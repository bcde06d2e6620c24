// Pictures as a 4:3 screen shows them: the 640 x 350 page stretched to a
// 4:3 rectangle, each destination pixel taking the source pixel under its
// centre, with the window's own sampling (NearestSource).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PictureSize {
    int width;
    int height;
};

// raw: the page as it is; 4:3 and 4:3x2: as a 640 x 480 or 1280 x 960 screen shows it.
bool ParseScale(const std::string& text, PictureSize& size);

// Nearest-neighbour resampling of a srcWidth x srcHeight picture.
void ScalePicture(const uint8_t* src, int srcWidth, int srcHeight, PictureSize to, std::vector<uint8_t>& out);
