// The real window's share of the work: putting a page on the screen, and
// how long its pauses really last. It needs a display (tools/measure_window.py
// starts one under Xvfb); without one every benchmark reports an error.
//
// The presentation is measured through the window backend itself, on the
// path it chooses (SDL_RENDER_DRIVER forces one, as for the program), so
// the figure holds everything from the page to the present. Its CPU time is
// the whole process's, every thread's: a renderer may draw on threads of
// its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "hostkit/backend.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "backends/window/window_backend.h"

namespace {

WindowBackend* window = nullptr;
bool graphicsStarted = false;

// The surface on the real window, started once for the whole run.
bool StartWindow() {
    if (graphicsStarted) return true;
    static WindowBackend backend;
    window = &backend;
    UseBackend(window);
    int16_t driver = 0;
    int16_t mode = 0;
    InitGraph(driver, mode, "");
    if (driver < 0) return false;
    SetGraphMode(1);
    graphicsStarted = true;
    return true;
}

double FramePeriodSeconds() { return static_cast<double>(kFramePeriodUs) * 1e-6; }

// A page with every colour in bands, so each row holds many colour changes.
std::vector<uint8_t> BandedPage(uint8_t shift) {
    std::vector<uint8_t> page(std::size_t{kScreenWidth} * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            page[std::size_t(y) * kScreenWidth + x] = static_cast<uint8_t>(((x / 8) + (y / 8) + shift) & 15);
    return page;
}

// One page shown by the window, two different pages in turn as a glide
// shows them.
void BM_WindowShowPage(benchmark::State& state) {
    if (!StartWindow()) {
        state.SkipWithError("no display");
        return;
    }
    const std::vector<uint8_t> pages[2] = {BandedPage(0), BandedPage(1)};
    int which = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        window->Show(pages[which].data(), ShowCause::kSetVisualPage);
        which ^= 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_fraction"] = seconds / static_cast<double>(state.iterations()) / FramePeriodSeconds();
}
// A fixed count, so that the display server's own work over the run can be
// shared out per picture.
BENCHMARK(BM_WindowShowPage)->Iterations(200)->MeasureProcessCPUTime()->UseRealTime()->Unit(
    benchmark::kMicrosecond);

// Delay(ms) on the real window, as the program calls it. error_ms is how
// much longer than asked it lasted; the CPU column shows what waiting cost.
void BM_WindowDelay(benchmark::State& state) {
    if (!StartWindow()) {
        state.SkipWithError("no display");
        return;
    }
    const auto ms = static_cast<uint16_t>(state.range(0));
    double worstMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        Delay(ms);
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        totalMs += took;
        if (took - ms > worstMs) worstMs = took - ms;
    }
    state.counters["error_ms"] = totalMs / static_cast<double>(state.iterations()) - ms;
    state.counters["worst_error_ms"] = worstMs;
}
BENCHMARK(BM_WindowDelay)->Arg(1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowDelay)->Arg(1000)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
