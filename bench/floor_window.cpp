// The floor that the window's figures are held against: the least an SDL2
// program can do to put a 640 x 350 picture of 16 colours full screen, as
// SDL itself offers it. Through the window surface in memory shared with the
// X server: the picture converted by SDL to the screen's pixels, scaled by
// SDL into the largest centred 4:3 rectangle, the window updated. None of
// the program's code is used, only the size of its picture, its palette and
// its frame period.
//
//   floor_window frame-period        prints the frame period in microseconds
//   floor_window show N              N pictures back to back; prints one JSON
//                                    line: CPU of the whole process (all
//                                    threads) and wall time per picture
//   floor_window paced N             N pictures one frame period apart, then
//                                    waits until it is closed or signalled
//
// tools/measure_window.py runs it beside the program on the same display.
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/graph.h"
#include "platform/palette.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A page with every colour in bands, so each row holds many colour changes.
SDL_Surface* BandedPage(int shift) {
    SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 8, SDL_PIXELFORMAT_INDEX8);
    if (page == nullptr) return nullptr;
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = SDL_Color{kPalette[i].r, kPalette[i].g, kPalette[i].b, 255};
    SDL_SetPaletteColors(page->format->palette, colours, 0, 16);
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row = static_cast<uint8_t*>(page->pixels) + y * page->pitch;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = static_cast<uint8_t>(((x / 8) + (y / 8) + shift) & 15);
    }
    return page;
}

struct Floor {
    SDL_Window* window = nullptr;
    SDL_Surface* pages[2] = {nullptr, nullptr};
    SDL_Surface* converted = nullptr;  // a page in the screen's pixels

    bool Open() {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kScreenWidth,
                                  kScreenHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (window == nullptr) return false;
        pages[0] = BandedPage(0);
        pages[1] = BandedPage(1);
        return pages[0] != nullptr && pages[1] != nullptr;
    }

    void Present(int which) {
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        if (screen == nullptr) return;
        if (converted == nullptr || converted->format->format != screen->format->format) {
            SDL_FreeSurface(converted);
            converted = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, screen->format->format);
        }
        int w = screen->w;
        int h = screen->h;
        if (w * 3 > h * 4) w = h * 4 / 3;
        else h = w * 3 / 4;
        SDL_Rect fit{(screen->w - w) / 2, (screen->h - h) / 2, w, h};
        SDL_BlitSurface(pages[which], nullptr, converted, nullptr);
        SDL_BlitScaled(converted, nullptr, screen, &fit);
        SDL_UpdateWindowSurface(window);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "frame-period") == 0) {
        std::printf("%lld\n", static_cast<long long>(kFramePeriodUs));
        return 0;
    }
    if (argc != 3 || (std::strcmp(argv[1], "show") != 0 && std::strcmp(argv[1], "paced") != 0)) {
        std::fputs("usage: floor_window frame-period | show N | paced N\n", stderr);
        return 64;
    }
    const int count = std::atoi(argv[2]);
    Floor floor;
    if (!floor.Open()) {
        std::fprintf(stderr, "floor_window: %s\n", SDL_GetError());
        return 1;
    }
    if (std::strcmp(argv[1], "show") == 0) {
        floor.Present(0);
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) floor.Present(i & 1);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = CpuSeconds() - cpu0;
        std::printf("{\"pictures\": %d, \"cpu_ms_per_picture\": %.4f, \"wall_ms_per_picture\": %.4f}\n", count,
                    1e3 * cpu / count, 1e3 * wall / count);
        SDL_Quit();
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t{i} * kFramePeriodUs));
        SDL_PumpEvents();
        floor.Present(i & 1);
    }
    for (SDL_Event event; SDL_WaitEvent(&event) != 0;)
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) break;
    SDL_Quit();
    return 0;
}
