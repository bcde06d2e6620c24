// The floor that the window's figures are held against: the least an SDL2
// program does to put a 640 x 350 picture of 16 colours full screen on a
// display without a GPU. It keeps its own table of the 16 colours in the
// window surface's pixels, converts each source row that changed once
// through it, at the scaled width, straight into the window surface (memory
// shared with the X server), copies that row to the screen rows that repeat
// it, and updates only those rows of the window. None of the program's code
// is used, only the size of its picture, its palette, its frame period and
// which rows each of the intro's pictures changes (bench/intro_rows.h).
//
//   floor_window frame-period            prints the frame period in microseconds
//   floor_window show N [UPDATE]         N pictures back to back, each changing
//                                        every row; prints one JSON line: CPU
//                                        of the whole process (all threads)
//                                        and wall time per picture
//   floor_window paced N [UPDATE]        N pictures one frame period apart,
//                                        changing the rows the intro's do,
//                                        then waits until it is closed or
//                                        signalled
//
// UPDATE is what each picture updates: "rect" the changed rows of the 4:3
// rectangle only (the default), "whole" those rows across the whole window.
// A new surface (the first, or one resized) is converted and updated whole.
// tools/measure_window.py runs it beside the program on the same display.
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "bench/intro_rows.h"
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
std::vector<uint8_t> BandedPage(int shift) {
    std::vector<uint8_t> page(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            page[static_cast<std::size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>(((x / 8) + (y / 8) + shift) & 15);
    return page;
}

struct Floor {
    SDL_Window* window = nullptr;
    std::vector<uint8_t> pages[2];
    bool whole = false;
    uint32_t table[16] = {};
    uint32_t tableFormat = 0;
    std::vector<int> columns;  // the source column of each screen column
    int surfaceWidth = 0;
    int surfaceHeight = 0;

    bool Open() {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kScreenWidth,
                                  kScreenHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (window == nullptr) return false;
        pages[0] = BandedPage(0);
        pages[1] = BandedPage(1);
        return true;
    }

    // Shows pages[which] where its rows first .. end - 1 differ from the
    // picture on the screen.
    void Present(int which, int first, int end) {
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        if (screen == nullptr || screen->format->BytesPerPixel != 4) return;
        int w = screen->w;
        int h = screen->h;
        if (w * 3 > h * 4) w = h * 4 / 3;
        else h = w * 3 / 4;
        const SDL_Rect fit{(screen->w - w) / 2, (screen->h - h) / 2, w, h};
        if (screen->format->format != tableFormat) {
            for (int i = 0; i < 16; ++i) table[i] = SDL_MapRGB(screen->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
            tableFormat = screen->format->format;
        }
        if (screen->w != surfaceWidth || screen->h != surfaceHeight) {
            // A new surface: black bars once, the column map for its width,
            // and every row.
            SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
            columns.resize(static_cast<std::size_t>(w));
            for (int x = 0; x < w; ++x) columns[static_cast<std::size_t>(x)] = x * kScreenWidth / w;
            surfaceWidth = screen->w;
            surfaceHeight = screen->h;
            first = 0;
            end = kScreenHeight;
        }
        // The screen rows showing source rows first .. end - 1.
        const int top = (first * h + kScreenHeight - 1) / kScreenHeight;
        const int bottom = (end * h + kScreenHeight - 1) / kScreenHeight;
        const uint8_t* picture = pages[which].data();
        auto* base = static_cast<uint8_t*>(screen->pixels);
        const uint32_t* previous = nullptr;
        int previousSource = -1;
        for (int y = top; y < bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(base + static_cast<std::ptrdiff_t>(fit.y + y) * screen->pitch) + fit.x;
            const int source = y * kScreenHeight / h;
            if (source == previousSource) {
                std::memcpy(row, previous, static_cast<std::size_t>(w) * 4);
            } else {
                const uint8_t* line = picture + static_cast<std::ptrdiff_t>(source) * kScreenWidth;
                for (int x = 0; x < w; ++x) row[x] = table[line[columns[static_cast<std::size_t>(x)]] & 15];
                previousSource = source;
            }
            previous = row;
        }
        const SDL_Rect rows = whole ? SDL_Rect{0, fit.y + top, screen->w, bottom - top}
                                    : SDL_Rect{fit.x, fit.y + top, w, bottom - top};
        SDL_UpdateWindowSurfaceRects(window, &rows, bottom > top ? 1 : 0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "frame-period") == 0) {
        std::printf("%lld\n", static_cast<long long>(kFramePeriodUs));
        return 0;
    }
    const bool known = argc >= 3 && argc <= 4 && (std::strcmp(argv[1], "show") == 0 || std::strcmp(argv[1], "paced") == 0) &&
                       (argc == 3 || std::strcmp(argv[3], "rect") == 0 || std::strcmp(argv[3], "whole") == 0);
    if (!known) {
        std::fputs("usage: floor_window frame-period | show N [rect|whole] | paced N [rect|whole]\n", stderr);
        return 64;
    }
    const int count = std::atoi(argv[2]);
    Floor floor;
    floor.whole = argc == 4 && std::strcmp(argv[3], "whole") == 0;
    if (!floor.Open()) {
        std::fprintf(stderr, "floor_window: %s\n", SDL_GetError());
        return 1;
    }
    if (std::strcmp(argv[1], "show") == 0) {
        floor.Present(0, 0, kScreenHeight);
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) floor.Present(i & 1, 0, kScreenHeight);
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
        const auto& rows = kIntroRows[static_cast<std::size_t>(i) % std::size(kIntroRows)];
        floor.Present(i & 1, rows[0], rows[1]);
    }
    for (SDL_Event event; SDL_WaitEvent(&event) != 0;)
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) break;
    SDL_Quit();
    return 0;
}
