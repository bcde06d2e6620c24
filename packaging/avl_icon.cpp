// avl-icon SIZE FILE: the desktop icon, a SIZE x SIZE RGB PNG of a small
// tree as the program draws it.
//
// The program is run headless on 1 to 31 typed in level order, which fills
// five levels without a single rotation; the picture it shows at the next
// prompt is cropped to one three-level subtree and scaled to the icon. The
// crop is 168 x 123 screen pixels, which is square on the 4:3 screen, so
// the icon shows the tree in the proportions of the window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graph.h"
#include "platform/palette.h"
#include "lessons/png.h"
#include "lessons/session.h"

namespace {

// Two keys past the intro, then every number as two keystrokes.
constexpr char kKeys[] =
    "  "
    "16"
    "0824"
    "04122028"
    "0206101418222630"
    "1\r030507091113151719212325272931";

// The subtree of 12: 12 at (241, 110), 10 and 14 below it, 9 to 15 at the
// bottom, with a little of the link that comes down from 8.
// Its nodes fill x 171 to 308 and y 103 to 217; the neighbouring leaves 7
// and 17 end at 152 and begin at 329.
constexpr int kCropX = 156;
constexpr int kCropY = 99;
constexpr int kCropWidth = 168;
constexpr int kCropHeight = 123;

// Resamples n source samples (stride apart, three channels each) onto m
// by averaging each target's share of the source: the thin links stay
// visible as fainter lines instead of vanishing between samples.
void Box(const float* in, int n, int stride, float* out, int m, int outStride) {
    const double scale = static_cast<double>(n) / m;
    for (int i = 0; i < m; ++i) {
        const double from = i * scale;
        const double to = (i + 1) * scale;
        double sum[3] = {0, 0, 0};
        for (int s = static_cast<int>(from); s < n && s < to; ++s) {
            const double weight = std::min<double>(s + 1, to) - std::max<double>(s, from);
            for (int c = 0; c < 3; ++c) sum[c] += weight * in[s * stride + c];
        }
        for (int c = 0; c < 3; ++c) out[i * outStride + c] = static_cast<float>(sum[c] / scale);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 16 || std::atoi(argv[1]) > 1024) {
        std::fprintf(stderr, "usage: avl-icon SIZE FILE   (SIZE from 16 to 1024)\n");
        return 64;
    }
    const int size = std::atoi(argv[1]);
    SessionOptions options;
    options.keys = Keys(kKeys);
    options.logCalls = false;
    options.keepFrames = false;
    const SessionResult result = RunSession(options);
    // The keys run out at the prompt that follows the last number.
    if (!result.keysRanOut || result.frames.empty()) {
        std::fprintf(stderr, "avl-icon: the session did not reach the prompt after the last number\n");
        return 1;
    }
    const std::vector<uint8_t>& page = result.frames.back().pixels;

    std::vector<float> crop(static_cast<std::size_t>(kCropWidth) * kCropHeight * 3);
    for (int y = 0; y < kCropHeight; ++y)
        for (int x = 0; x < kCropWidth; ++x) {
            const PaletteColor& c = kPalette[page[(kCropY + y) * kScreenWidth + kCropX + x] & 15];
            float* p = &crop[(static_cast<std::size_t>(y) * kCropWidth + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    std::vector<float> rows(static_cast<std::size_t>(size) * kCropHeight * 3);
    for (int y = 0; y < kCropHeight; ++y)
        Box(&crop[static_cast<std::size_t>(y) * kCropWidth * 3], kCropWidth, 3,
            &rows[static_cast<std::size_t>(y) * size * 3], size, 3);
    std::vector<float> icon(static_cast<std::size_t>(size) * size * 3);
    for (int x = 0; x < size; ++x) Box(&rows[x * 3], kCropHeight, size * 3, &icon[x * 3], size, size * 3);

    std::vector<uint8_t> rgb(icon.size());
    for (std::size_t i = 0; i < icon.size(); ++i)
        rgb[i] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, icon[i] + 0.5f)));
    if (!WriteRgbPng(argv[2], rgb.data(), size, size)) {
        std::fprintf(stderr, "avl-icon: cannot write %s\n", argv[2]);
        return 73;
    }
    return 0;
}
