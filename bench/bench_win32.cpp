// The Windows window's share of the work, beside its floor
// (bench/floor_win32.cpp): pictures put on the screen back to back through
// the Win32 backend itself, from the page to the copy on the screen, with
// its messages handled between them as its waits handle them.
//
//   bench_win32 show N   N pictures, two different pages in turn as a glide
//                        shows them; prints one JSON line: CPU of the process
//                        (GetProcessTimes) and wall time per picture
//
// tools/measure_wine.py runs it under wine on the floor's display.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backends/win32/win32_backend.h"
#include "platform/graph.h"

namespace {

// The floor's pages: every colour in bands, many colour changes a row.
std::vector<uint8_t> BandedPage(int shift) {
    std::vector<uint8_t> page(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            page[static_cast<std::size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>(((x / 8) + (y / 8) + shift) & 15);
    return page;
}

double CpuSeconds() {
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& f) {
        return static_cast<double>((uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "show") != 0) {
        std::fputs("usage: bench_win32 show N\n", stderr);
        return 64;
    }
    const int count = std::atoi(argv[2]);
    Win32Backend window;
    if (!window.Open()) {
        std::fputs("bench_win32: no window\n", stderr);
        return 1;
    }
    const std::vector<uint8_t> pages[2] = {BandedPage(0), BandedPage(1)};
    KeyQueue keys;
    window.Wait(window.NowUs(), false, keys);
    window.Show(pages[0].data(), ShowCause::kSetVisualPage);
    const double cpu0 = CpuSeconds();
    const int64_t wall0 = window.NowUs();
    for (int i = 0; i < count; ++i) {
        window.Wait(window.NowUs(), false, keys);
        window.Show(pages[i & 1].data(), ShowCause::kSetVisualPage);
    }
    const double wall = static_cast<double>(window.NowUs() - wall0) * 1e-6;
    const double cpu = CpuSeconds() - cpu0;
    std::printf("{\"pictures\": %d, \"cpu_ms_per_picture\": %.4f, \"wall_ms_per_picture\": %.4f}\n", count,
                1e3 * cpu / count, 1e3 * wall / count);
    std::fflush(stdout);
    window.Close();
    return 0;
}
