// A canvas inside a larger buffer whose margin holds a guard byte, so that
// a primitive writing outside its canvas shows up as a damaged guard.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"

class GuardedCanvas {
public:
    static constexpr int kMargin = 24;
    static constexpr uint8_t kGuard = 0xA5;  // not a palette index

    GuardedCanvas(int width, int height, uint8_t paper = 0)
        : width_(width), height_(height), stride_(width + 2 * kMargin),
          buffer_(static_cast<size_t>(stride_) * (height + 2 * kMargin), kGuard) {
        Clear(paper);
    }

    gfx::Canvas canvas() { return gfx::Canvas{origin(), width_, height_, stride_}; }
    int width() const { return width_; }
    int height() const { return height_; }

    void Clear(uint8_t paper) {
        for (int y = 0; y < height_; ++y) std::memset(&at(0, y), paper, static_cast<size_t>(width_));
    }

    uint8_t& at(int x, int y) { return origin()[y * stride_ + x]; }
    uint8_t at(int x, int y) const { return buffer_[static_cast<size_t>(y + kMargin) * stride_ + x + kMargin]; }

    bool GuardsIntact() const {
        for (int y = -kMargin; y < height_ + kMargin; ++y) {
            const bool inside = y >= 0 && y < height_;
            for (int x = -kMargin; x < width_ + kMargin; ++x) {
                if (inside && x == 0) x = width_;  // skip the canvas itself
                if (at(x, y) != kGuard) return false;
            }
        }
        return true;
    }

    // The pixels of one colour, in row order.
    std::vector<std::pair<int, int>> PixelsOf(uint8_t color) const {
        std::vector<std::pair<int, int>> found;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y) == color) found.emplace_back(x, y);
        return found;
    }

    // The canvas as text, '.' for paper 0 and a hex digit for the rest.
    std::string Dump() const {
        std::string text;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) text += at(x, y) == 0 ? '.' : "0123456789ABCDEF"[at(x, y) & 15];
            text += '\n';
        }
        return text;
    }

private:
    uint8_t* origin() { return buffer_.data() + static_cast<size_t>(kMargin) * stride_ + kMargin; }

    int width_;
    int height_;
    int stride_;
    std::vector<uint8_t> buffer_;
};
