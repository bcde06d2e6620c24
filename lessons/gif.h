// Animated GIF files of palette-index pictures, through giflib: the 16
// colours are the GIF's global palette, each frame holds only the
// rectangle that changed since the one before, and the animation loops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lessons/out_files.h"
#include "platform/palette.h"



class GifWriter {
public:
    // Opens the file (under a temporary name until Finish); throws
    // WriteError. The palette gives the 16 indices their colours.
    GifWriter(const std::string& path, int width, int height, const PaletteColor* palette = kPalette);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // The picture shown from centisecond atCs on; times never go back. A
    // picture replaced at the same centisecond is never seen, and one equal
    // to the picture before only lengthens it.
    void Add(const uint8_t* pixels, int64_t atCs);
    // Shows the last picture for holdCs and completes the file.
    void Finish(int64_t holdCs);

private:
    void Put(const std::vector<uint8_t>& pixels, int64_t delayCs);
    void PutFrame(const std::vector<uint8_t>& pixels, int delayCs, bool whole);
    void Check(int status);

    OutFile out_;
    int width_;
    int height_;
    struct GifFileType* gif_ = nullptr;
    std::vector<uint8_t> shown_;    // what the animation shows after the frames written
    std::vector<uint8_t> current_;  // the picture waiting for its delay
    int64_t currentCs_ = -1;
    std::string writeError_;  // the first failed write's reason
    friend int GifOutput(struct GifFileType*, const uint8_t*, int);
};

// A GIF read back, each frame composed over the ones before it.
struct GifFrame {
    std::vector<uint8_t> pixels;  // palette indices, width * height
    int delayCs;
    int left, top, width, height;  // the rectangle the frame stored
};

// False when the file cannot be read as a GIF. palette gets r, g, b per entry.
bool ReadGif(const std::string& path, int& width, int& height, std::vector<GifFrame>& frames,
             std::vector<uint8_t>* palette = nullptr, bool* loops = nullptr);
