// libFuzzer target for the drawing surface.
//
// Each input is read as a sequence of surface calls. Every call is made
// twice: once through the graphics API (graph.h, on a headless backend),
// and once directly on the gfx primitives, on two 640 x 350 pages that sit
// inside larger buffers whose margins hold guard bytes. The settings are
// turned into a pen, and the 16-bit arguments into ints, the way graph.cpp
// turns them, so after every call:
//   - no guard byte round either guarded page has changed;
//   - the page just drawn on holds palette indices 0..15 only;
//   - both pages of the API's surface equal the guarded pages byte for byte
//     (a write that strays from one of the API's pages into the other,
//     which lie side by side in one array, shows here);
//   - the API's active page and pen agree with the mirrored ones;
//   - neither the API call nor the primitive took longer than kCallBoundMs.
// Any breach prints what was called and traps, so libFuzzer keeps the input.
//
// Input format, one call after another until the bytes run out:
//   op byte (taken modulo the number of operations), then its arguments.
//   A 16-bit argument is a tag byte and then:
//     tag % 4 == 0: one byte choosing one of kEdgeValues;
//     tag % 4 == 1: two bytes, a value in -192..831, around the screen;
//     otherwise:    two bytes, any 16-bit value, little-endian.
//   FillPoly: a count byte (0..64 points), then x and y of each point.
//   OutTextXY: x, y, a length byte (0..63), then that many codes, any byte.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "hostkit/backend.h"
#include "platform/canvas.h"
#include "platform/graph.h"
#include "backends/headless/headless_backend.h"
#include "platform/inspect.h"

namespace {

// Generous against the slowest call seen (well under 5 ms with sanitizers):
// a primitive that walked an unclipped shape of 16-bit size (a billion
// pixels for the largest ellipse) would take seconds. It bounds the call's
// own CPU time, which a loaded machine that sets the thread aside does not
// add to; but the kernel's work for the thread (page faults while memory is
// reclaimed for the builds beside it) does, and has cost a 2-page clear
// over 50 ms on a busy machine, so the bound leaves room for that too.
constexpr double kCallBoundMs = 500.0;

constexpr int kMargin = 64;  // guard pixels on each side of a page
constexpr uint8_t kGuard = 0xA5;
constexpr int kStride = kScreenWidth + 2 * kMargin;
constexpr int kRows = kScreenHeight + 2 * kMargin;

const int16_t kEdgeValues[] = {-32768, -32767, -1000, -641, -351, -8, -2, -1, 0,  1,    2,     7,
                               319,    349,    350,   351,  639,  640, 641, 1000, 16384, 32766, 32767};

struct GuardedPage {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(std::size_t{kStride} * kRows, kGuard);

    uint8_t* origin() { return buffer.data() + std::size_t{kMargin} * kStride + kMargin; }
    gfx::Canvas canvas() { return gfx::Canvas{origin(), kScreenWidth, kScreenHeight, kStride}; }

    void Reset() {
        std::memset(buffer.data(), kGuard, buffer.size());
        for (int y = 0; y < kScreenHeight; ++y) std::memset(origin() + y * kStride, 0, kScreenWidth);
    }

    // The margins are contiguous runs: the rows above, each row's right
    // margin joined to the next row's left margin, and the rows below.
    bool GuardsIntact() const {
        static const std::vector<uint8_t> guard(std::size_t{kStride} * kMargin + kMargin, kGuard);
        const uint8_t* b = buffer.data();
        const std::size_t band = std::size_t{kStride} * kMargin;
        if (std::memcmp(b, guard.data(), band + kMargin) != 0) return false;
        for (int y = 0; y < kScreenHeight; ++y) {
            const uint8_t* right = b + std::size_t(kMargin + y) * kStride + kMargin + kScreenWidth;
            if (std::memcmp(right, guard.data(), 2 * kMargin) != 0) return false;
        }
        return std::memcmp(b + std::size_t(kMargin + kScreenHeight) * kStride, guard.data(), band) == 0;
    }

    bool OnlyPaletteIndices() {
        static_assert(kScreenWidth % 8 == 0);
        uint64_t high = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            const uint8_t* row = origin() + y * kStride;
            for (int x = 0; x < kScreenWidth; x += 8) {
                uint64_t word;
                std::memcpy(&word, row + x, sizeof word);
                high |= word;
            }
        }
        return (high & 0xF0F0F0F0F0F0F0F0u) == 0;
    }

    bool SameAs(const uint8_t* page) {
        for (int y = 0; y < kScreenHeight; ++y)
            if (std::memcmp(origin() + y * kStride, page + y * kScreenWidth, kScreenWidth) != 0) return false;
        return true;
    }
};

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Raw16() {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | (Byte() << 8));
    }
    int16_t Arg() {
        const uint8_t tag = Byte();
        switch (tag % 4) {
            case 0: return kEdgeValues[Byte() % (sizeof kEdgeValues / sizeof kEdgeValues[0])];
            case 1: return static_cast<int16_t>(Raw16() % 1024 - 192);
            default: return static_cast<int16_t>(Raw16());
        }
    }
    uint16_t UArg() { return static_cast<uint16_t>(Arg()); }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

enum Op : uint8_t {
    kSetColor,
    kSetFillStyle,
    kSetLineStyle,
    kLine,
    kBar,
    kFillEllipse,
    kFillPoly,
    kOutText,
    kSetActivePage,
    kSetVisualPage,
    kClearViewPort,
    kClearDevice,
    kOpCount
};

const char* const kOpNames[kOpCount] = {"SetColor",   "SetFillStyle", "SetLineStyle",  "Line",
                                        "Bar",        "FillEllipse",  "FillPoly",      "OutTextXY",
                                        "SetActivePage", "SetVisualPage", "ClearViewPort", "ClearDevice"};

[[noreturn]] void Fail(const char* what, int op, int index, const int* args, int nargs) {
    std::fprintf(stderr, "fuzz_surface: %s after call %d, %s(", what, index, kOpNames[op]);
    for (int i = 0; i < nargs; ++i) std::fprintf(stderr, "%s%d", i ? ", " : "", args[i]);
    std::fprintf(stderr, ")\n");
    __builtin_trap();
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The slowest call so far, told at exit when FUZZ_SURFACE_SLOWEST is set,
// to see how much room the bound leaves.
struct Slowest {
    double ms = 0;
    int op = 0;
    ~Slowest() {
        if (std::getenv("FUZZ_SURFACE_SLOWEST") != nullptr)
            std::fprintf(stderr, "fuzz_surface: slowest call %.3f ms (%s)\n", ms, kOpNames[op]);
    }
} slowest;

// Times one call; breaching the bound fails the input.
template <typename F>
void Timed(F&& call, const char* side, int op, int index, const int* args, int nargs) {
    const double start = ThreadCpuMs();
    call();
    const double ms = ThreadCpuMs() - start;
    if (ms > slowest.ms) slowest.ms = ms, slowest.op = op;
    if (ms > kCallBoundMs) {
        std::fprintf(stderr, "fuzz_surface: %s call over %.0f ms\n", side, kCallBoundMs);
        Fail("slow call", op, index, args, nargs);
    }
}

GuardedPage pages[2];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ResetPlatform();
    HeadlessBackend backend({});
    backend.KeepAllCaptures(false);
    UseBackend(&backend);
    int16_t driver = 0;
    int16_t mode = 0;
    InitGraph(driver, mode, "");
    SetGraphMode(1);

    for (GuardedPage& p : pages) p.Reset();
    gfx::Pen pen;
    int active = 0;

    Reader in(data, size);
    std::vector<PointType> apiPoints;
    std::vector<gfx::Point> points;
    std::vector<char> text;
    for (int index = 0; !in.empty(); ++index) {
        const int op = in.Byte() % kOpCount;
        int args[4] = {};
        int nargs = 0;
        auto api = [&](auto call) { Timed(call, "API", op, index, args, nargs); };
        auto prim = [&](auto call) { Timed(call, "primitive", op, index, args, nargs); };
        const gfx::Canvas canvas = pages[active].canvas();
        bool drew = true;

        switch (op) {
            case kSetColor: {
                const uint16_t color = in.UArg();
                args[nargs++] = color;
                api([&] { SetColor(color); });
                pen.color = color & 15;
                drew = false;
                break;
            }
            case kSetFillStyle: {
                const uint16_t pattern = in.UArg(), color = in.UArg();
                args[nargs++] = pattern;
                args[nargs++] = color;
                api([&] { SetFillStyle(pattern, color); });
                pen.fillPattern = pattern == 0 ? gfx::FillPattern::kEmpty : gfx::FillPattern::kSolid;
                pen.fillColor = color & 15;
                drew = false;
                break;
            }
            case kSetLineStyle: {
                const uint16_t style = in.UArg(), pattern = in.UArg(), thickness = in.UArg();
                args[nargs++] = style;
                args[nargs++] = pattern;
                args[nargs++] = thickness;
                api([&] { SetLineStyle(style, pattern, thickness); });
                pen.lineStyle = style == 1 ? gfx::LineStyle::kDotted : gfx::LineStyle::kSolid;
                pen.thickness = thickness == 3 ? gfx::LineWidth::kThick : gfx::LineWidth::kNormal;
                drew = false;
                break;
            }
            case kLine:
            case kBar: {
                const int16_t x1 = in.Arg(), y1 = in.Arg(), x2 = in.Arg(), y2 = in.Arg();
                args[0] = x1, args[1] = y1, args[2] = x2, args[3] = y2, nargs = 4;
                if (op == kLine) {
                    api([&] { Line(x1, y1, x2, y2); });
                    prim([&] { gfx::DrawLine(canvas, pen, x1, y1, x2, y2); });
                } else {
                    api([&] { Bar(x1, y1, x2, y2); });
                    prim([&] { gfx::FillRect(canvas, pen, x1, y1, x2, y2); });
                }
                break;
            }
            case kFillEllipse: {
                const int16_t x = in.Arg(), y = in.Arg();
                const uint16_t rx = in.UArg(), ry = in.UArg();
                args[0] = x, args[1] = y, args[2] = rx, args[3] = ry, nargs = 4;
                api([&] { FillEllipse(x, y, rx, ry); });
                prim([&] { gfx::FillEllipse(canvas, pen, x, y, rx, ry); });
                break;
            }
            case kFillPoly: {
                const int n = in.Byte() % 65;
                apiPoints.clear();
                points.clear();
                for (int i = 0; i < n; ++i) {
                    const int16_t x = in.Arg(), y = in.Arg();
                    apiPoints.push_back(PointType{x, y});
                    points.push_back(gfx::Point{x, y});
                }
                args[nargs++] = n;
                api([&] { FillPoly(static_cast<uint16_t>(n), apiPoints.data()); });
                if (n > 0) prim([&] { gfx::FillPolygon(canvas, pen, points.data(), n); });
                break;
            }
            case kOutText: {
                const int16_t x = in.Arg(), y = in.Arg();
                const int length = in.Byte() % 64;
                text.clear();
                for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(in.Byte()));
                const std::string_view s(text.data(), text.size());
                args[0] = x, args[1] = y, args[2] = length, nargs = 3;
                api([&] { OutTextXY(x, y, s); });
                prim([&] { gfx::DrawText(canvas, pen, x, y, s); });
                break;
            }
            case kSetActivePage:
            case kSetVisualPage: {
                const uint16_t page = in.UArg();
                args[nargs++] = page;
                if (op == kSetActivePage) {
                    api([&] { SetActivePage(page); });
                    if (page <= 1) active = page;
                } else {
                    api([&] { SetVisualPage(page); });
                }
                drew = false;
                break;
            }
            case kClearViewPort:
            case kClearDevice:
                if (op == kClearViewPort)
                    api([&] { ClearViewPort(); });
                else
                    api([&] { ClearDevice(); });
                prim([&] { gfx::Clear(canvas, pen.background); });
                break;
        }

        for (const GuardedPage& p : pages)
            if (!p.GuardsIntact()) Fail("guard byte changed", op, index, args, nargs);
        if (drew && !pages[active].OnlyPaletteIndices()) Fail("non-palette pixel", op, index, args, nargs);
        for (int p = 0; p < 2; ++p)
            if (!pages[p].SameAs(PagePixels(p))) Fail("API page differs from the primitives'", op, index, args, nargs);
        const gfx::Pen now = CurrentPen();
        if (ActivePageIndex() != active || now.color != pen.color || now.fillPattern != pen.fillPattern ||
            now.fillColor != pen.fillColor || now.lineStyle != pen.lineStyle || now.thickness != pen.thickness ||
            now.background != pen.background)
            Fail("API settings differ from the mirrored ones", op, index, args, nargs);
    }
    UseBackend(nullptr);
    return 0;
}
