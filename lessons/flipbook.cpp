#include "lessons/flipbook.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "i18n/words.h"
#include "lessons/png.h"
// The page itself, lessons/flipbook.html, embedded by the build: the part
// before the marked line and the part after it.
#include "lessons/flipbook_page.h"

namespace {

// The sheets' index for a pixel that a frame leaves as it was.
constexpr uint8_t kClear = 16;

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            // Also keeps "</script>" and the like out of the page's script.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

}  // namespace

std::vector<uint8_t> EncodeSheet(const uint8_t* pixels, int width, int height, const PaletteColor* palette) {
    // The sheet's own palette: the indices it uses, in their order, the
    // clear one (the highest) last and transparent. Most sheets use 16 or
    // fewer, and then take 4 bits a pixel instead of 8.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bool used[kClear + 1] = {};
    for (std::size_t i = 0; i < count; ++i) used[pixels[i] <= kClear ? pixels[i] : kClear] = true;
    uint8_t entry[kClear + 1] = {};
    std::vector<uint8_t> colours;
    std::vector<uint8_t> alpha;
    int entries = 0;
    for (int i = 0; i <= kClear; ++i) {
        if (!used[i]) continue;
        entry[i] = static_cast<uint8_t>(entries++);
        if (i == kClear) {
            colours.insert(colours.end(), {0, 0, 0});
            alpha.resize(static_cast<std::size_t>(entries), 255);
            alpha.back() = 0;
        } else {
            colours.insert(colours.end(), {palette[i].r, palette[i].g, palette[i].b});
        }
    }
    const bool nibbles = entries <= 16;
    const std::size_t row = nibbles ? (static_cast<std::size_t>(width) + 1) / 2 : static_cast<std::size_t>(width);
    std::vector<uint8_t> raw((row + 1) * static_cast<std::size_t>(height), 0);  // each row unfiltered
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        uint8_t* to = &raw[static_cast<std::size_t>(y) * (row + 1) + 1];
        for (int x = 0; x < width; ++x) {
            const uint8_t e = entry[from[x] <= kClear ? from[x] : kClear];
            if (!nibbles) to[x] = e;
            else to[x / 2] = static_cast<uint8_t>(to[x / 2] | (x % 2 == 0 ? e << 4 : e));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // Level 9: the sheets are most of the page's bytes, written once.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) std::abort();
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {static_cast<uint8_t>(nibbles ? 4 : 8), 3, 0, 0, 0});  // palette indices
    Chunk(out, "IHDR", header);
    Chunk(out, "PLTE", colours);
    if (!alpha.empty()) Chunk(out, "tRNS", alpha);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

FlipbookWriter::FlipbookWriter(const std::string& dir, PictureSize size, const PaletteColor* palette)
    : page_(dir + "/index.html"), size_(size), palette_(palette) {
    page_.Write(TrPage(kFlipbookHead));
    page_.Write("size(" + std::to_string(size.width) + "," + std::to_string(size.height) + ");\n");
    sheet_.assign(static_cast<std::size_t>(size.width) * kSheetRows, kClear);
}

int FlipbookWriter::Word(const std::string& text) {
    const auto [at, added] = words_.emplace(text, static_cast<int>(words_.size()));
    if (added) page_.Write("W(" + Json(text) + ");\n");
    return at->second;
}

void FlipbookWriter::FlushSheet() {
    const int rows = shelfY_ + shelfHeight_;
    if (rows == 0) return;
    // Each sheet closes a script of its own: the browser runs what it has
    // read so far, and draws, before it reads on.
    page_.Write("S(\"" + Base64(EncodeSheet(sheet_.data(), size_.width, rows, palette_)) +
                "\");\n</script>\n<script>\n");
    ++sheets_;
    std::fill(sheet_.begin(), sheet_.end(), kClear);
    shelfX_ = shelfY_ = shelfHeight_ = 0;
}

void FlipbookWriter::Add(const uint8_t* pixels, int64_t atCs, const std::string& name, const std::string& event,
                         const std::string& caption) {
    const int w = size_.width;
    const int h = size_.height;
    const bool whole = first_ || framesSinceWhole_ >= kWholeEvery ||
                       areaSinceWhole_ >= static_cast<int64_t>(kWholeAfterAreas) * w * h;
    int left = 0, top = 0, right = w - 1, bottom = h - 1;
    if (!whole) {
        left = w, top = h, right = -1, bottom = -1;
        for (int y = 0; y < h; ++y) {
            const uint8_t* now = pixels + static_cast<std::size_t>(y) * w;
            const uint8_t* was = shown_.data() + static_cast<std::size_t>(y) * w;
            if (std::memcmp(now, was, static_cast<std::size_t>(w)) == 0) continue;
            int x0 = 0, x1 = w - 1;
            while (now[x0] == was[x0]) ++x0;
            while (now[x1] == was[x1]) --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = y;
        }
    }
    const int rw = right - left + 1;
    const int rh = bottom - top + 1;
    int sx = 0, sy = 0;
    if (rw > 0) {
        if (shelfX_ + rw > w) {  // the next shelf down
            shelfY_ += shelfHeight_;
            shelfX_ = shelfHeight_ = 0;
        }
        if (shelfY_ + rh > kSheetRows) FlushSheet();
        sx = shelfX_;
        sy = shelfY_;
        for (int y = 0; y < rh; ++y) {
            uint8_t* to = &sheet_[static_cast<std::size_t>(sy + y) * w + sx];
            const std::size_t at = static_cast<std::size_t>(top + y) * w + left;
            if (whole) {
                std::memcpy(to, pixels + at, static_cast<std::size_t>(rw));
                continue;
            }
            // What stays as it was is left clear, as in the GIF: long runs pack small.
            for (int x = 0; x < rw; ++x) to[x] = pixels[at + x] == shown_[at + x] ? kClear : pixels[at + x];
        }
        shelfX_ += rw;
        shelfHeight_ = std::max(shelfHeight_, rh);
    }
    const int e = Word(event);
    const int c = Word(caption);
    const auto n = [](int64_t v) { return std::to_string(v) + ","; };
    page_.Write("F(" + n(atCs) + n(e) + n(c) + Json(name) + "," + n(rw > 0 ? sheets_ : -1) + n(sx) + n(sy) +
                n(rw > 0 ? left : 0) + n(rw > 0 ? top : 0) + n(std::max(rw, 0)) + n(std::max(rh, 0)) +
                (whole ? "1" : "0") + ");\n");
    if (whole) {
        areaSinceWhole_ = 0;
        framesSinceWhole_ = 0;
    } else {
        areaSinceWhole_ += static_cast<int64_t>(std::max(rw, 0)) * std::max(rh, 0);
        ++framesSinceWhole_;
    }
    shown_.assign(pixels, pixels + static_cast<std::size_t>(w) * h);
    // The first picture goes out on a sheet of its own, so the page can
    // draw it as soon as it has read that far.
    if (first_) FlushSheet();
    first_ = false;
}

void FlipbookWriter::Finish(int64_t holdCs) {
    FlushSheet();
    page_.Write("finalHold = " + std::to_string(holdCs) + ";\n");
    page_.Write(TrPage(kFlipbookTail));
    page_.Commit();
}
