// The floor that the Windows window's figures are held against: the least a
// Win32 program does to put a 640 x 350 picture of 16 colours full screen,
// as GDI itself offers it: the picture as an 8-bit device-independent
// bitmap with the 16 colours as its colour table, stretched by
// StretchDIBits into the largest centred 4:3 rectangle of a popup window
// over the whole monitor, whose black background is Windows' to paint.
// None of the program's code is used, only the size of its picture, its
// palette and its frame period.
//
//   floor_win32 frame-period   prints the frame period in microseconds
//   floor_win32 show N         N pictures back to back; prints one JSON
//                              line: CPU of the process (GetProcessTimes)
//                              and wall time per picture
//   floor_win32 paced N        N pictures one frame period apart, then
//                              waits until it is closed or a key comes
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
#include <vector>

#include "platform/graph.h"
#include "platform/palette.h"

namespace {

struct Picture {
    BITMAPINFOHEADER header;
    RGBQUAD colours[16];
};

Picture g_info{};
std::vector<uint8_t> g_pages[2];
HWND g_window = nullptr;
bool g_done = false;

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
    g_info.header.biSize = sizeof g_info.header;
    g_info.header.biWidth = kScreenWidth;
    g_info.header.biHeight = -kScreenHeight;  // top row first
    g_info.header.biPlanes = 1;
    g_info.header.biBitCount = 8;
    g_info.header.biCompression = BI_RGB;
    g_info.header.biClrUsed = 16;
    for (int i = 0; i < 16; ++i)
        g_info.colours[i] = RGBQUAD{kPalette[i].b, kPalette[i].g, kPalette[i].r, 0};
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

void Present(int which) {
    RECT client;
    GetClientRect(g_window, &client);
    int w = client.right;
    int h = client.bottom;
    if (w * 3 > h * 4) w = h * 4 / 3;
    else h = w * 3 / 4;
    HDC dc = GetDC(g_window);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, (client.right - w) / 2, (client.bottom - h) / 2, w, h, 0, 0, kScreenWidth, kScreenHeight,
                  g_pages[which].data(), reinterpret_cast<const BITMAPINFO*>(&g_info), DIB_RGB_COLORS, SRCCOPY);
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
        Present(0);
        const double cpu0 = CpuSeconds();
        LARGE_INTEGER wall0;
        QueryPerformanceCounter(&wall0);
        for (int i = 0; i < count; ++i) {
            Pump();
            Present(i & 1);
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
        Present(i & 1);
    }
    while (!g_done) {
        Pump();
        if (!g_done) MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    timeEndPeriod(1);
    return 0;
}
