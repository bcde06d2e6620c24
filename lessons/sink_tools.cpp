/*
 * Scales and encodes pictures for the sinks, reusing one scaling buffer and one PNG encoder.
 */
#include "lessons/lesson_sink.h"

#include <cstdio>

#include "lessons/out_files.h"
#include "platform/graph.h"

const uint8_t* SinkTools::Scaled(const Shot& shot, PictureSize size) {
    // At the screen's own size the shot's pixels are returned uncopied; otherwise the result lasts
    // until the next scaling.
    if (size.width == kScreenWidth && size.height == kScreenHeight) return shot.pixels;
    ScalePicture(shot.pixels, kScreenWidth, kScreenHeight, size, scaled_);
    return scaled_.data();
}

void SinkTools::WritePicture(const std::string& path, const Shot& shot, PictureSize size) {
    WriteWholeFile(path, png_.Encode(Scaled(shot, size), size.width, size.height, options_.palette));
}

std::string PictureFileName(int index) {
    char name[32];
    // Pads to four digits, 7 giving 0007.png; larger numbers just grow longer.
    std::snprintf(name, sizeof name, "%04d.png", index);
    return name;
}
