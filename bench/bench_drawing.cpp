// How long the program's pictures take to draw, against the frame period.
//
// Every picture runs on a backend that shows nothing and whose clock moves
// only when the program waits, so the figures are drawing alone: no pause,
// no copy of a shown page. Each benchmark also reports frame_fraction, the
// time of one iteration over the 1/30 s frame period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "avl/insert_walk.h"
#include "avl/node.h"
#include "avl/rebalance.h"
#include "display/exit_hint.h"
#include "display/layout.h"
#include "display/rebalance_show.h"
#include "display/screen.h"
#include "display/tree_draw.h"
#include "intro/intro.h"
#include "hostkit/backend.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/inspect.h"
#include "platform/styles.h"
#include "shell/program.h"

namespace {

// Shows nothing; time passes only in waits, and at once.
class SilentBackend final : public Backend {
public:
    bool Open() override { return true; }
    void Show(const uint8_t* pixels, ShowCause) override { benchmark::DoNotOptimize(pixels); }
    void Close() override {}
    int64_t NowUs() override { return clockUs_; }
    bool Wait(int64_t deadlineUs, bool untilKey, KeyQueue&) override {
        // Nothing here types: a wait for a key alone would never end.
        if (untilKey && deadlineUs == kForever) {
            std::fputs("bench: the program waited for a key\n", stderr);
            std::abort();
        }
        if (deadlineUs > clockUs_) clockUs_ = deadlineUs;
        return true;
    }
    void ErrorLine(const char* line) override { std::fprintf(stderr, "%s\n", line); }
    [[noreturn]] void Exit(int code) override {
        std::fprintf(stderr, "bench: the program ended with code %d\n", code);
        std::abort();
    }

private:
    int64_t clockUs_ = 0;
};

SilentBackend silent;

// A fresh surface in mode 1 and a fresh program state.
void StartSurface() {
    ResetPlatform();
    ResetProgramState();
    UseBackend(&silent);
    StartGraphics(graphDriver, graphMode);
}

// Times the loop with the steady clock and reports it as a share of the
// frame period.
class FrameShare {
public:
    explicit FrameShare(benchmark::State& state) : state_(state), start_(std::chrono::steady_clock::now()) {}
    ~FrameShare() {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double iterations = static_cast<double>(state_.iterations());
        if (iterations > 0)
            state_.counters["frame_fraction"] = seconds / iterations / (static_cast<double>(kFramePeriodUs) * 1e-6);
    }
    FrameShare(const FrameShare&) = delete;
    FrameShare& operator=(const FrameShare&) = delete;

private:
    benchmark::State& state_;
    std::chrono::steady_clock::time_point start_;
};

// The root as the start-up sequence makes it.
void MakeRoot(int key) {
    root = NewNode();
    PlantRoot(static_cast<int8_t>(key));
}

// 1 to 99 typed in order: the full tree of the largest session, settled.
void BuildFullTree() {
    StartSurface();
    MakeRoot(1);
    for (int key = 2; key <= 99; ++key) InsertNumber(static_cast<int8_t>(key));
}

void CountNodes(Node* n, int& count) {
    if (n == nullptr) return;
    ++count;
    CountNodes(n->left, count);
    CountNodes(n->right, count);
}

void CheckFullTree(benchmark::State& state) {
    int count = 0;
    CountNodes(root, count);
    if (count != 99) state.SkipWithError(("the tree holds " + std::to_string(count) + " nodes, not 99").c_str());
}

void BM_ClearViewPort(benchmark::State& state) {
    StartSurface();
    FrameShare share(state);
    for (auto _ : state) {
        ClearViewPort();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearViewPort);

void BM_DrawTree99(benchmark::State& state) {
    BuildFullTree();
    CheckFullTree(state);
    FrameShare share(state);
    for (auto _ : state) {
        DrawTree(root);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTree99);

struct DrawPoint {
    Node* node;
    int16_t x;
    int16_t y;
};

void KeepDrawPoints(Node* n, std::vector<DrawPoint>& points) {
    if (n == nullptr) return;
    points.push_back(DrawPoint{n, n->drawX, n->drawY});
    KeepDrawPoints(n->left, points);
    KeepDrawPoints(n->right, points);
}

// One frame of the glide of a 99-node tree, exactly as the rebalance
// presentation draws it: the step, the flip with its clearing and exit
// hint, the tree at its draw points, and the page shown. The frames run
// k = 25 down to 1 and then start over from the old places.
void BM_GlideFrame99(benchmark::State& state) {
    StartSurface();
    MakeRoot(1);
    for (int key = 2; key <= 98; ++key) InsertNumber(static_cast<int8_t>(key));
    // The steps of the presentation before its pre-view, for the 99th key.
    SetLineStyle(kSolidLine, kNoLinePattern, kThickLine);
    InsertWalk(root, 99);
    SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
    bool noRotation = true;
    RebalancePath(root, 99, noRotation);
    SnapToSlots(root);
    PlaceAtRoot(*root);
    LayoutSlots(root);
    CheckFullTree(state);
    if (noRotation) state.SkipWithError("the 99th key made no rotation, so nothing would glide");

    std::vector<DrawPoint> oldPlaces;
    KeepDrawPoints(root, oldPlaces);
    uint8_t k = 25;
    FrameShare share(state);
    for (auto _ : state) {
        if (k == 25)
            for (const DrawPoint& p : oldPlaces) {
                p.node->drawX = p.x;
                p.node->drawY = p.y;
            }
        GlideStep(root, k);
        activePage = static_cast<int8_t>((activePage + 1) % 2);
        SetActivePage(activePage);
        ClearViewPort();
        DrawExitHint();
        DrawTreeMoving(root);
        SetVisualPage(activePage);
        k = k == 1 ? 25 : static_cast<uint8_t>(k - 1);
    }
}
BENCHMARK(BM_GlideFrame99);

// An intro frame: the wall (arg 0) or the two letters of the last frame,
// where most bars are turned (arg 1).
void BM_IntroFrame(benchmark::State& state) {
    StartSurface();
    IntroBar bars[10];
    BuildWall(bars);
    if (state.range(0) == 1)
        for (const IntroPhase& phase : introPhases)
            for (int f = 0; f < phase.frames; ++f) StepBars(bars, phase);
    FrameShare share(state);
    for (auto _ : state) DrawIntroFrame(bars);
}
BENCHMARK(BM_IntroFrame)->ArgName("letters")->Arg(0)->Arg(1);

void BM_OutTextXYLine(benchmark::State& state) {
    StartSurface();
    // A whole screen line of 80 characters, every cell with ink.
    std::string line;
    while (line.size() < 80) line += std::string(kPromptText) + ". ";
    line.resize(80);
    SetColor(kLightCyan);
    FrameShare share(state);
    for (auto _ : state) {
        OutTextXY(kEntryLeft, kEntryRow, line);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OutTextXYLine);

// A line corner to corner across the whole screen: thick (arg 0), as the
// walk draws its path, or dotted (arg 1), as the pre-view draws.
void BM_LineAcross(benchmark::State& state) {
    StartSurface();
    SetColor(kLightMagenta);
    if (state.range(0) == 0) SetLineStyle(kSolidLine, kNoLinePattern, kThickLine);
    else SetLineStyle(kDottedLine, kNoLinePattern, kThinLine);
    FrameShare share(state);
    for (auto _ : state) {
        Line(0, 0, 639, 349);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LineAcross)->ArgName("dotted")->Arg(0)->Arg(1);

// The longest bar, turned 70 degrees, filled red and outlined white.
void BM_FillPolyTurnedBar(benchmark::State& state) {
    StartSurface();
    const IntroBar bar{160, 250, 330, 7 * 3.1415926 / 18};
    PointType points[5];
    BarPoints(bar, points);
    SetFillStyle(kSolidFill, kRed);
    FrameShare share(state);
    for (auto _ : state) {
        FillPoly(5, points);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillPolyTurnedBar);

}  // namespace

BENCHMARK_MAIN();
