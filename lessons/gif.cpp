/*
 * Turns timed palette-index pictures into a looping GIF through giflib, and reads a GIF back into
 * composed frames. A picture given to Add waits in current_ until a later, different one settles
 * how long it lasted; Put then cuts that time into delays a frame can carry, and PutFrame writes
 * what differs from shown_. Finish writes the waiting picture, closes the GIF and commits the
 * file, so it comes last.
 */
#include "lessons/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/palette.h"

// giflib calls this with its output; UserData is the GifWriter given to EGifOpen. An exception
// must not pass through giflib's C code, so the reason is kept and 0 returned, which giflib
// reports as a failed write; Check or Finish then throws again.
int GifOutput(GifFileType* gif, const uint8_t* bytes, int length) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    try {
        self->out_.Write(bytes, static_cast<std::size_t>(length));
    } catch (const WriteError& e) {
        if (self->writeError_.empty()) self->writeError_ = e.reason;
        return 0;
    }
    return length;
}

namespace {
int OutputThunk(GifFileType* gif, const GifByteType* bytes, int length) { return GifOutput(gif, bytes, length); }

// The longest delay one frame can carry.
constexpr int64_t kMaxDelayCs = 65535;
// The transparent index: a pixel of a frame that the frame leaves as it was.
constexpr int kUnchanged = 16;
}  // namespace

GifWriter::GifWriter(const std::string& path, int width, int height, const PaletteColor* palette)
    : out_(path), width_(width), height_(height) {
    int error = 0;
    gif_ = EGifOpen(this, OutputThunk, &error);
    if (gif_ == nullptr) throw WriteError{path, GifErrorString(error)};
    // Extensions belong to GIF89a, and the version is written with the screen descriptor, so it is
    // set before that.
    EGifSetGifVersion(gif_, true);
    // The 16 colours keep their indices; index 16 stands for "unchanged"
    // inside a frame's rectangle, and the rest only fill the table to 32.
    GifColorType colors[32] = {};
    for (int i = 0; i < 16; ++i) colors[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
    // Colour tables come in powers of two, and indices 0 to 16 are one too many for 16 entries.
    ColorMapObject* map = GifMakeMapObject(32, colors);
    const int status = EGifPutScreenDesc(gif_, width, height, 4, 0, map);
    // Freed before the status is judged, since Check may throw.
    GifFreeMapObject(map);
    Check(status);
    // Loop for ever: the application extension that browsers and viewers read.
    static const char kApp[] = "NETSCAPE2.0";
    static const uint8_t kLoop[] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(gif_, 11, kApp));
    Check(EGifPutExtensionBlock(gif_, 3, kLoop));
    Check(EGifPutExtensionTrailer(gif_));
}

// After Finish gif_ is null and nothing is closed here. Otherwise closing still writes through
// GifOutput, while out_ is alive, and no Commit follows.
GifWriter::~GifWriter() {
    if (gif_ != nullptr) {
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
}

void GifWriter::Check(int status) {
    if (status == GIF_OK) return;
    // The reason kept by GifOutput goes first, since giflib knows only that the write failed.
    throw WriteError{out_.path(), !writeError_.empty() ? writeError_ : GifErrorString(gif_->Error)};
}

// With A at 0, B at 50, B again at 70 and C at 90, A is written for 50 and B for 40: the repeated
// B returns early and leaves currentCs_ at 50. C then waits for the next change or Finish.
void GifWriter::Add(const uint8_t* pixels, int64_t atCs) {
    const std::size_t size = static_cast<std::size_t>(width_) * height_;
    if (currentCs_ >= 0 && atCs > currentCs_) {
        if (std::memcmp(current_.data(), pixels, size) == 0) return;
        Put(current_, atCs - currentCs_);
        currentCs_ = atCs;
    } else if (currentCs_ < 0) {
        currentCs_ = atCs;
    }
    current_.assign(pixels, pixels + size);
}

void GifWriter::Finish(int64_t holdCs) {
    // With no picture added, no frame is written; a hold of 0 becomes 1.
    if (currentCs_ >= 0) Put(current_, std::max<int64_t>(holdCs, 1));
    int error = 0;
    const int status = EGifCloseFile(gif_, &error);
    // Cleared before the throw below, so that the destructor does not close it again.
    gif_ = nullptr;
    if (status != GIF_OK)
        throw WriteError{out_.path(), !writeError_.empty() ? writeError_ : GifErrorString(error)};
    out_.Commit();
}

// Only the first frame of the file is whole, while shown_ is still empty. A delay of 100000
// becomes frames of 65535 and 34465; one of exactly 65535 stays a single frame.
void GifWriter::Put(const std::vector<uint8_t>& pixels, int64_t delayCs) {
    PutFrame(pixels, static_cast<int>(std::min(delayCs, kMaxDelayCs)), shown_.empty());
    // A longer hold goes on in frames that change nothing.
    for (delayCs -= kMaxDelayCs; delayCs > 0; delayCs -= kMaxDelayCs)
        PutFrame(pixels, static_cast<int>(std::min(delayCs, kMaxDelayCs)), false);
}

void GifWriter::PutFrame(const std::vector<uint8_t>& pixels, int delayCs, bool whole) {
    int left = 0, top = 0, right = width_ - 1, bottom = height_ - 1;
    if (!whole) {
        // The smallest rectangle holding every changed pixel; one pixel when
        // nothing changed, since a frame needs an image.
        left = width_;
        right = -1;
        top = height_;
        bottom = -1;
        for (int y = 0; y < height_; ++y) {
            const uint8_t* a = &pixels[static_cast<std::size_t>(y) * width_];
            const uint8_t* b = &shown_[static_cast<std::size_t>(y) * width_];
            // Skipping equal rows also lets the two searches below go without a bound: each is
            // sure to meet a differing pixel.
            if (std::memcmp(a, b, width_) == 0) continue;
            top = std::min(top, y);
            bottom = y;
            int x0 = 0;
            while (a[x0] == b[x0]) ++x0;
            int x1 = width_ - 1;
            while (a[x1] == b[x1]) --x1;
            left = std::min(left, x0);
            // Changes only at (10, 5) and (20, 8) give left 10 and top 5, 11 wide and 4 high.
            right = std::max(right, x1);
        }
        if (right < 0) left = right = top = bottom = 0;
    }
    // Each frame stays in place for the next to draw over, which partial rectangles depend on. The
    // extension applies to the image after it, so it is written first.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delayCs, whole ? NO_TRANSPARENT_COLOR : kUnchanged};
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension));
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    Check(EGifPutImageDesc(gif_, left, top, w, h, false, nullptr));
    std::vector<GifPixelType> row(static_cast<std::size_t>(w));
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* now = &pixels[static_cast<std::size_t>(y) * width_ + left];
        std::memcpy(row.data(), now, row.size());
        // Unchanged pixels are see-through: long runs of one code, which
        // the compression packs into almost nothing.
        if (!whole) {
            const uint8_t* before = &shown_[static_cast<std::size_t>(y) * width_ + left];
            for (int x = 0; x < w; ++x)
                if (now[x] == before[x]) row[x] = kUnchanged;
        }
        Check(EGifPutLine(gif_, row.data(), w));
    }
    // Pixels left see-through were equal already, so the animation now shows exactly this picture.
    shown_ = pixels;
}

// When the file cannot be opened or decoded, the caller's variables keep their values.
bool ReadGif(const std::string& path, int& width, int& height, std::vector<GifFrame>& frames,
             std::vector<uint8_t>* palette, bool* loops) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK;
    if (ok) {
        width = gif->SWidth;
        height = gif->SHeight;
        if (palette != nullptr && gif->SColorMap != nullptr) {
            palette->clear();
            for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
                const GifColorType& c = gif->SColorMap->Colors[i];
                palette->insert(palette->end(), {c.Red, c.Green, c.Blue});
            }
        }
        if (loops != nullptr) {
            *loops = false;
            // giflib stores the extensions found before the first image with that image, so the
            // loop block is looked for there.
            for (int e = 0; gif->ImageCount > 0 && e < gif->SavedImages[0].ExtensionBlockCount; ++e) {
                const ExtensionBlock& b = gif->SavedImages[0].ExtensionBlocks[e];
                if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                    std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
                    *loops = true;
            }
        }
        std::vector<uint8_t> canvas(static_cast<std::size_t>(width) * height, 0);
        frames.clear();
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            // These values hold for a frame without a control block; no pixel code equals
            // NO_TRANSPARENT_COLOR.
            GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            DGifSavedExtensionToGCB(gif, i, &gcb);
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const int cx = d.Left + x;
                    const int cy = d.Top + y;
                    const int code = image.RasterBits[y * d.Width + x];
                    // Pixels outside the canvas are dropped, and transparent ones keep what
                    // earlier frames drew.
                    if (cx < width && cy < height && code != gcb.TransparentColor)
                        canvas[static_cast<std::size_t>(cy) * width + cx] = static_cast<uint8_t>(code);
                }
            frames.push_back(GifFrame{canvas, gcb.DelayTime, d.Left, d.Top, d.Width, d.Height});
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}
