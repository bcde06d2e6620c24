// The flipbook's page read back as a browser would: its sheets decoded and
// its frames' rectangles drawn one over the other compose, frame by frame,
// exactly the pictures the same run writes as files; and it stays small.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lessons/flipbook.h"
#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/png.h"
#include "platform/palette.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Scratch;
using testing_support::Contents;

// Each character adds six bits, and a byte goes out once eight or more are waiting. Characters
// outside the alphabet are skipped, '=' padding among them, and bits left over at the end are
// dropped: "TWE=" gives 18 bits, so the bytes 'M' and 'a' and two spare bits.
std::vector<uint8_t> FromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        if (v < 0) continue;
        // Bits already written out are never cleared. They drift off the top of the unsigned word,
        // and the cast below keeps just the eight that are wanted.
        bits = bits << 6 | static_cast<uint32_t>(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// PNG stores its numbers with the highest byte first, whatever the machine's own order.
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// A sheet's PNG decoded as a browser would, to what each pixel shows: the
// index of the palette colour it has, or 16 where it is transparent. Only
// what the sheets may be: palette indices of 4 or 8 bits, unfiltered rows.
bool ReadSheet(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, int& width, int& height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return false;
    int depth = 0;
    std::vector<uint8_t> colours, alpha, packed;
    width = height = 0;
    // A chunk is a 4-byte length, a 4-byte type, its data and a 4-byte checksum, hence 12 bytes
    // beside the data. The condition makes the length and type readable, and the check on the
    // length then covers the data. The checksum is stepped over, not verified.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = Get32(&file[at]);
        if (at + 12 + length > file.size()) return false;
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR" && length == 13) {
            width = static_cast<int>(Get32(data));
            height = static_cast<int>(Get32(data + 4));
            depth = data[8];
            // Byte 9 is the colour type, where 3 means palette indices, and byte 12 is the
            // interlace method, where 0 means rows in plain order. The unpacking below relies on
            // both.
            if ((depth != 4 && depth != 8) || data[9] != 3 || data[12] != 0) return false;
        } else if (type == "PLTE") {
            colours.assign(data, data + length);
        } else if (type == "tRNS") {
            alpha.assign(data, data + length);
        } else if (type == "IDAT") {
            // PNG may split one zlib stream over several IDAT chunks, so they are joined before
            // anything is inflated.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    // A file without a usable IHDR still has zero sizes and is refused here. The upper limit
    // bounds the buffers allocated below.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || colours.size() % 3 != 0) return false;
    // What each palette entry shows.
    std::vector<uint8_t> shows;
    for (std::size_t e = 0; e < colours.size() / 3; ++e) {
        // tRNS may be shorter than the palette; entries past its end are opaque. The colour of a
        // fully transparent entry is ignored, since it never shows.
        if (e < alpha.size() && alpha[e] == 0) {
            shows.push_back(16);
            continue;
        }
        // An entry is either clear or solid: a half-transparent one would show a blend that no
        // palette index stands for.
        if (e < alpha.size() && alpha[e] != 255) return false;
        const auto* c = &colours[e * 3];
        const auto* p = std::find_if(std::begin(kPalette), std::end(kPalette),
                                     [&](const PaletteColor& k) { return k.r == c[0] && k.g == c[1] && k.b == c[2]; });
        if (p == std::end(kPalette)) return false;
        shows.push_back(static_cast<uint8_t>(p - std::begin(kPalette)));
    }
    // At 4 bits two pixels share a byte, and an odd width rounds up: 641 pixels take 321 bytes.
    const std::size_t row = depth == 4 ? (static_cast<std::size_t>(width) + 1) / 2 : static_cast<std::size_t>(width);
    // Each row has one more byte in front, its filter type.
    std::vector<uint8_t> raw((row + 1) * static_cast<std::size_t>(height));
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // The inflated size must match exactly: too much data makes uncompress fail, too little shows
    // in rawSize.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return false;
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = &raw[static_cast<std::size_t>(y) * (row + 1)];
        if (line[0] != 0) return false;
        for (int x = 0; x < width; ++x) {
            // The left pixel of a pair is in the high half of its byte: x = 5 reads the low half
            // of line[3], after the filter byte and the pairs 0-1 and 2-3.
            const int e = depth == 4 ? (line[1 + x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15 : line[1 + x];
            if (static_cast<std::size_t>(e) >= shows.size()) return false;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                shows[static_cast<std::size_t>(e)];
        }
    }
    return true;
}

// The w by h rectangle at (sx, sy) of the sheet goes to (x, y) of the picture. A negative sheet
// means that there is nothing to draw.
struct PageFrame {
    std::string name;
    int sheet, sx, sy, x, y, w, h;
    bool whole;
};

struct Page {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> sheets;  // indices, width wide
    std::vector<PageFrame> frames;
};

// The page's data lines, as its script takes them.
Page ReadPage(const std::string& html) {
    Page page;
    std::istringstream lines(html);
    std::string line;
    while (std::getline(lines, line)) {
        // A call is recognised only at the very start of a line; all other lines of the page are
        // passed over.
        if (line.rfind("size(", 0) == 0) {
            std::sscanf(line.c_str(), "size(%d,%d);", &page.width, &page.height);
        } else if (line.rfind("S(\"", 0) == 0) {
            // Six characters are not data: S(" in front and "); behind.
            const std::vector<uint8_t> png = FromBase64(line.substr(3, line.size() - 6));
            std::vector<uint8_t> pixels;
            int w = 0, h = 0;
            EXPECT_TRUE(ReadSheet(png, pixels, w, h)) << "sheet " << page.sheets.size();
            EXPECT_EQ(w, page.width);
            EXPECT_LE(h, FlipbookWriter::kSheetRows);
            // Added even when decoding failed, so that later sheets keep the numbers by which the
            // frames name them.
            page.sheets.push_back(pixels);
        } else if (line.rfind("F(", 0) == 0) {
            std::vector<std::string> fields;
            // Splitting at commas needs a picture name without one. The count check below guards
            // the indices up to 11.
            std::istringstream parts(line.substr(2, line.size() - 4));
            std::string field;
            while (std::getline(parts, field, ',')) fields.push_back(field);
            EXPECT_EQ(fields.size(), 12u) << line;
            if (fields.size() != 12) continue;
            const auto n = [&](int i) { return std::stoi(fields[i]); };
            page.frames.push_back(PageFrame{fields[3].substr(1, fields[3].size() - 2), n(4), n(5), n(6), n(7), n(8),
                                            n(9), n(10), n(11) == 1});
        }
    }
    return page;
}

TEST(Flipbook, ItsFramesComposeThePicturesOfTheRun) {
    for (const bool keyFrames : {false, true}) {
        SCOPED_TRACE(keyFrames ? "the slides" : "every picture");
        Scratch s;
        OutputOptions o;
        o.dir = s / "pictures";
        o.flipbook = s / "book";
        // The canvas is compared with the pictures pixel for pixel, so both must be the same size.
        o.dirSize = o.size;
        // Both outputs get the same choice of frames, because each frame of the page is looked up
        // by name among the pictures.
        o.keyFramesOnly = keyFrames;
        o.flipbookKeyFrames = keyFrames;
        std::filesystem::create_directory(o.dir);
        std::filesystem::create_directory(o.flipbook);
        {
            LessonOutputs outputs(o);
            // Long enough for more than one whole picture and one sheet.
            RunLesson(Keys("  10203040506070809005152535455565758595019998\\e"), outputs);
            outputs.Finish();
        }
        const Page page = ReadPage(Contents(s / "book/index.html"));
        ASSERT_EQ(page.width, 640);
        ASSERT_EQ(page.height, 480);
        ASSERT_FALSE(page.frames.empty());
        if (!keyFrames) {
            EXPECT_GT(page.sheets.size(), 1u);
            EXPECT_GT(std::count_if(page.frames.begin(), page.frames.end(), [](const PageFrame& f) { return f.whole; }),
                      1);
        }
        EXPECT_TRUE(page.frames.front().whole);
        // 255 is no palette index, so a pixel that the first frame fails to cover cannot pass for
        // a drawn one. The canvas is carried from frame to frame, as each may draw only what
        // changed.
        std::vector<uint8_t> canvas(static_cast<std::size_t>(page.width) * page.height, 255);
        int compared = 0;
        for (const PageFrame& f : page.frames) {
            // A frame without a sheet leaves the canvas alone, yet is still compared with its
            // picture.
            if (f.sheet >= 0) {
                ASSERT_LT(static_cast<std::size_t>(f.sheet), page.sheets.size());
                const std::vector<uint8_t>& sheet = page.sheets[f.sheet];
                for (int y = 0; y < f.h; ++y)
                    for (int x = 0; x < f.w; ++x) {
                        const uint8_t v = sheet[static_cast<std::size_t>(f.sy + y) * page.width + f.sx + x];
                        // 16 keeps the pixel beneath, which a whole picture may not rely on.
                        ASSERT_TRUE(v < 16 || (v == 16 && !f.whole)) << f.name;
                        if (v != 16) canvas[static_cast<std::size_t>(f.y + y) * page.width + f.x + x] = v;
                    }
            }
            std::vector<uint8_t> expected;
            int w = 0, h = 0;
            ASSERT_TRUE(ReadIndexedPng(s / ("pictures/" + f.name), expected, w, h)) << f.name;
            ASSERT_EQ(canvas, expected) << f.name;
            ++compared;
        }
        // Keeps the test from passing on a run that yielded only a few frames.
        EXPECT_GT(compared, keyFrames ? 40 : 300);
    }
}

// A long session's flipbook weighs no more than twice its GIF.
TEST(Flipbook, ALongSessionsPageIsWithinTwiceItsGif) {
    // A fixed seed and a plain remainder give the same keys on every run and with every standard
    // library, which the library's distributions do not promise.
    std::mt19937 random(21);
    std::string keys = "  ";
    for (int i = 0; i < 150; ++i) {
        // From 1 to 99, typed as two digits (7 becomes "07"), so the pair 00 comes only at the
        // end.
        const int n = 1 + static_cast<int>(random() % 99);
        keys += std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
    }
    keys += "00";
    Scratch s;
    OutputOptions o;
    o.gif = s / "session.gif";
    o.flipbook = s / "book";
    std::filesystem::create_directory(o.flipbook);
    {
        LessonOutputs outputs(o);
        RunLesson(Keys(keys), outputs);
        outputs.Finish();
    }
    const auto gif = std::filesystem::file_size(o.gif);
    const auto page = std::filesystem::file_size(s / "book/index.html");
    // A floor under the GIF's size, so that the ratio below is judged on a session of real length.
    EXPECT_GT(gif, 500000u) << "a long session";
    EXPECT_LE(page, 2 * gif) << "flipbook " << page << " bytes, GIF " << gif;
}

}  // namespace

// A sheet comes back as it went, at 4 bits a pixel while it uses 16 values
// or fewer, at 8 once it uses all 17; odd widths keep their last column.
TEST(Flipbook, EachSheetDecodesToItsOwnPixels) {
    // With top 16 and values 3 a sheet uses 16, 15 and 14, where 16 is clear; with top 15 it has
    // no clear pixel. Every case needs at least as many pixels as values, as the one column's 20
    // for 17.
    struct Case {
        const char* what;
        int width, height, top, values;  // values: how many of top, top - 1, ... it uses
        int depth;
    };
    const Case cases[] = {
        {"left as it was throughout", 7, 3, 16, 1, 4},
        {"two colours and clear, odd width", 641, 5, 16, 3, 4},
        {"fifteen colours and clear", 640, 9, 16, 16, 4},
        {"sixteen colours, no clear", 33, 4, 15, 16, 4},
        {"every colour and clear", 640, 9, 16, 17, 8},
        {"one column", 1, 20, 16, 17, 8},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        // Values from the top down, each at least once.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(c.top - (i < static_cast<std::size_t>(c.values) ? i : random() % c.values));
        const std::vector<uint8_t> png = EncodeSheet(pixels.data(), c.width, c.height, kPalette);
        ASSERT_GT(png.size(), 25u);
        // The bit depth is byte 24: 8 bytes of signature, 8 of chunk length and type, then 4 each
        // of width and height.
        EXPECT_EQ(png[24], c.depth);
        std::vector<uint8_t> back;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadSheet(png, back, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(back, pixels);
    }
}
