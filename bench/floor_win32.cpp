// The floor that the Windows window's figures are held against: the least a
// Win32 program does to put a 640 x 350 picture of 16 colours full screen:
// its own table of the 16 colours as 32-bit pixels, each picture row that
// changed converted once through it into a device-independent bitmap
// section of the largest centred 4:3 rectangle's size (and copied to the
// bitmap rows that repeat it), and only those rows copied by BitBlt to a
// popup window over the whole monitor, whose black background is Windows'
// to paint. None of the program's code is used, only the size of its
// picture, its palette, its frame period and which rows each of the
// intro's pictures changes (bench/intro_rows.h).
//
//   floor_win32 frame-period   prints the frame period in microseconds
//   floor_win32 show N         N pictures back to back, each changing every
//                              row; prints one JSON line: CPU of the process
//                              (GetProcessTimes) and wall time per picture
//   floor_win32 paced N        N pictures one frame period apart, changing
//                              the rows the intro's do, then waits until it
//                              is closed or a key comes
//
// tools/measure_wine.py runs it under wine beside avl-demo.exe.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "bench/intro_rows.h"
#include "platform/graph.h"
#include "platform/palette.h"

namespace {

uint32_t g_table[16] = {};
std::vector<uint8_t> g_pages[2];
HWND g_window = nullptr;
bool g_done = false;
// The bitmap of the 4:3 rectangle, and its column map.
HDC g_memory = nullptr;
HBITMAP g_bitmap = nullptr;
uint32_t* g_bits = nullptr;
int g_bitsWidth = 0;
int g_bitsHeight = 0;
std::vector<int> g_columns;

// A page with every colour in bands, so each row holds many colour changes.
std::vector<uint8_t> BandedPage(int shift) {
    std::vector<uint8_t> page(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            page[static_cast<std::size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>(((x / 8) + (y / 8) + shift) & 15);
    return page;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE || message == WM_KEYDOWN) {
        g_done = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Open() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"floor";
    if (RegisterClassW(&windowClass) == 0) return false;
    g_window = CreateWindowExW(0, L"floor", L"floor", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                               GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    if (g_window == nullptr) return false;
    for (int i = 0; i < 16; ++i)
        g_table[i] = (uint32_t{kPalette[i].r} << 16) | (uint32_t{kPalette[i].g} << 8) | kPalette[i].b;
    g_memory = CreateCompatibleDC(nullptr);
    if (g_memory == nullptr) return false;
    g_pages[0] = BandedPage(0);
    g_pages[1] = BandedPage(1);
    return true;
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool MakeBitmap(int w, int h) {
    if (g_bitmap != nullptr && w == g_bitsWidth && h == g_bitsHeight) return false;
    if (g_bitmap != nullptr) DeleteObject(g_bitmap);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    g_bitmap = CreateDIBSection(g_memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    g_bits = static_cast<uint32_t*>(bits);
    SelectObject(g_memory, g_bitmap);
    g_bitsWidth = w;
    g_bitsHeight = h;
    g_columns.resize(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) g_columns[static_cast<std::size_t>(x)] = x * kScreenWidth / w;
    return true;
}

// Shows pages[which] where its rows first .. end - 1 differ from the
// picture on the screen (all of it in a new bitmap).
void Present(int which, int first, int end) {
    RECT client;
    GetClientRect(g_window, &client);
    int w = client.right;
    int h = client.bottom;
    if (w * 3 > h * 4) w = h * 4 / 3;
    else h = w * 3 / 4;
    if (w <= 0 || h <= 0) return;
    if (MakeBitmap(w, h)) {
        first = 0;
        end = kScreenHeight;
    }
    if (g_bits == nullptr) return;
    // The bitmap rows showing source rows first .. end - 1.
    const int top = (first * h + kScreenHeight - 1) / kScreenHeight;
    const int bottom = (end * h + kScreenHeight - 1) / kScreenHeight;
    GdiFlush();  // GDI is done reading the bitmap
    const uint8_t* picture = g_pages[which].data();
    const uint32_t* previous = nullptr;
    int previousSource = -1;
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = g_bits + static_cast<std::ptrdiff_t>(y) * w;
        const int source = y * kScreenHeight / h;
        if (source == previousSource) {
            std::memcpy(row, previous, static_cast<std::size_t>(w) * 4);
        } else {
            const uint8_t* line = picture + static_cast<std::ptrdiff_t>(source) * kScreenWidth;
            for (int x = 0; x < w; ++x) row[x] = g_table[line[g_columns[static_cast<std::size_t>(x)]] & 15];
            previousSource = source;
        }
        previous = row;
    }
    HDC dc = GetDC(g_window);
    BitBlt(dc, (client.right - w) / 2, (client.bottom - h) / 2 + top, w, bottom - top, g_memory, 0, top, SRCCOPY);
    GdiFlush();
    ReleaseDC(g_window, dc);
}

double Seconds(const LARGE_INTEGER& t, const LARGE_INTEGER& frequency) {
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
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
    if (argc == 2 && std::strcmp(argv[1], "frame-period") == 0) {
        std::printf("%lld\n", static_cast<long long>(kFramePeriodUs));
        return 0;
    }
    if (argc != 3 || (std::strcmp(argv[1], "show") != 0 && std::strcmp(argv[1], "paced") != 0)) {
        std::fputs("usage: floor_win32 frame-period | show N | paced N\n", stderr);
        return 64;
    }
    const int count = std::atoi(argv[2]);
    if (!Open()) {
        std::fputs("floor_win32: no window\n", stderr);
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    if (std::strcmp(argv[1], "show") == 0) {
        Pump();
        Present(0, 0, kScreenHeight);
        const double cpu0 = CpuSeconds();
        LARGE_INTEGER wall0;
        QueryPerformanceCounter(&wall0);
        for (int i = 0; i < count; ++i) {
            Pump();
            Present(i & 1, 0, kScreenHeight);
        }
        LARGE_INTEGER wall1;
        QueryPerformanceCounter(&wall1);
        const double wall = Seconds(wall1, frequency) - Seconds(wall0, frequency);
        const double cpu = CpuSeconds() - cpu0;
        std::printf("{\"pictures\": %d, \"cpu_ms_per_picture\": %.4f, \"wall_ms_per_picture\": %.4f}\n", count,
                    1e3 * cpu / count, 1e3 * wall / count);
        std::fflush(stdout);
        return 0;
    }
    // Paced as the program paces: waits in the message wait, timed to the
    // millisecond.
    timeBeginPeriod(1);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < count && !g_done; ++i) {
        const double due = Seconds(start, frequency) + static_cast<double>(i) * static_cast<double>(kFramePeriodUs) * 1e-6;
        for (;;) {
            Pump();
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            const double left = due - Seconds(now, frequency);
            if (left <= 0 || g_done) break;
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left * 1e3) + 1, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
        }
        const auto& rows = kIntroRows[static_cast<std::size_t>(i) % std::size(kIntroRows)];
        Present(i & 1, rows[0], rows[1]);
    }
    while (!g_done) {
        Pump();
        if (!g_done) MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    timeEndPeriod(1);
    return 0;
}
