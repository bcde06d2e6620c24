// The flipbook: one page, DIR/index.html, that steps through a session and
// opens from disk with no network. The pictures travel inside it, small:
// each frame is only the rectangle that changed since the one before, and
// the rectangles of many frames are packed side by side into one PNG sheet,
// written into the page as a data: address. Every so often a frame is the
// whole picture, so that the page reaches any moment by drawing from the
// last whole one on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lessons/out_files.h"
#include "lessons/scale.h"
#include "platform/palette.h"

class FlipbookWriter {
public:
    // Opens dir/index.html under a temporary name; throws WriteError.
    FlipbookWriter(const std::string& dir, PictureSize size, const PaletteColor* palette);
    FlipbookWriter(const FlipbookWriter&) = delete;
    FlipbookWriter& operator=(const FlipbookWriter&) = delete;

    // The picture (size.width x size.height indices) shown from atCs on,
    // named as the run names it, with its event and caption.
    void Add(const uint8_t* pixels, int64_t atCs, const std::string& name, const std::string& event,
             const std::string& caption);
    // The last picture stays holdCs; completes the page. Throws WriteError.
    void Finish(int64_t holdCs);

    // A whole picture at least once in this many frames ...
    static constexpr int kWholeEvery = 300;
    // ... and before the rectangles since the last whole one cover this
    // many whole pictures: reaching a moment draws no more than that.
    static constexpr int kWholeAfterAreas = 60;
    static constexpr int kSheetRows = 2048;

private:
    void FlushSheet();
    int Word(const std::string& text);

    OutFile page_;
    PictureSize size_;
    const PaletteColor* palette_;
    std::vector<uint8_t> shown_;  // what the frames so far compose
    std::vector<uint8_t> sheet_;  // the sheet being packed
    int sheets_ = 0;              // sheets written
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    int64_t areaSinceWhole_ = 0;
    int framesSinceWhole_ = 0;
    bool first_ = true;
    std::map<std::string, int> words_;
};

// RFC 4648 base64, for data: addresses.
std::string Base64(const std::vector<uint8_t>& bytes);

// A sheet of width x height indices (the 16 colours, and 16 for a pixel
// left as it was) as a PNG that a browser draws with those pixels
// transparent: 4 bits a pixel where the sheet uses 16 values or fewer.
std::vector<uint8_t> EncodeSheet(const uint8_t* pixels, int width, int height, const PaletteColor* palette);
