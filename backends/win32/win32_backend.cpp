// The window is a borderless popup over the whole monitor (Windows' own
// full screen: the shell hides the taskbar behind a window of the
// monitor's size), or, after Alt+Enter, a framed 4:3 window. The picture
// is scaled on the CPU, with the same nearest-neighbour sampling as every
// other window, into a 32-bit device-independent bitmap of the 4:3
// rectangle's size, and copied to the window by GDI: a new picture only the
// rows it changed, a paint that Windows asks for the whole rectangle and
// the black bars around it.
#include "backends/win32/win32_backend.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE  // the wide-character names, IDC_ARROW among them
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/win32_keys.h"
#include "hostkit/window_keys.h"
#include "platform/graph.h"
#include "platform/palette.h"

namespace {

constexpr wchar_t kWindowClass[] = L"AVLTreeDemonstration";
constexpr wchar_t kTitle[] = L"AVL tree";
constexpr DWORD kFullScreenStyle = WS_POPUP;
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;

// Full screen in the screen's own pixels: without this Windows scales a
// window that does not say it knows the screen's DPI, and the picture
// would be blurred twice.
void BeDpiAware() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2; before Windows 10, the
    // system-wide awareness of Vista.
    if (setContext != nullptr && setContext(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return;
    SetProcessDPIAware();
}

RECT MonitorOf(HWND window) {
    HMONITOR monitor = window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                                         : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int Width(const RECT& r) { return static_cast<int>(r.right - r.left); }
int Height(const RECT& r) { return static_cast<int>(r.bottom - r.top); }

bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

Win32Key KeyOf(WPARAM wParam, LPARAM lParam) {
    Win32Key key;
    key.vk = static_cast<unsigned>(wParam);
    key.repeat = (lParam & (LPARAM{1} << 30)) != 0;
    key.shift = KeyHeld(VK_SHIFT);
    key.ctrl = KeyHeld(VK_CONTROL);
    key.leftAlt = KeyHeld(VK_LMENU);
    key.rightAlt = KeyHeld(VK_RMENU);
    key.system = KeyHeld(VK_LWIN) || KeyHeld(VK_RWIN);
    key.numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    return key;
}

// Writes all of text to handle; false when it cannot.
bool WriteAll(HANDLE handle, const std::string& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace

struct Win32Backend::State {
    HINSTANCE instance = nullptr;
    bool classRegistered = false;
    HWND window = nullptr;
    bool timerPeriodSet = false;
    KeyTranslator translator;
    Utf16Chars chars;
    // Keys that the window procedure took, until the wait hands them over.
    KeyQueue pending;
    std::array<uint8_t, kPagePixels> shown{};
    bool anyShown = false;
    bool fullScreen = true;
    bool closeRequested = false;
    RECT screen{};    // the monitor, as last seen
    RECT windowed{};  // the client area out of full screen, on the screen
    // The picture scaled to the 4:3 rectangle, in a bitmap GDI copies from.
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    uint32_t* bits = nullptr;
    int bitsWidth = 0;
    int bitsHeight = 0;
    // The rows of shown, first .. end - 1, not yet in the bitmap; a new
    // bitmap needs them all.
    int staleFirst = 0;
    int staleEnd = kScreenHeight;
    std::vector<uint16_t> columns;
    std::array<uint32_t, 16> colours{};
    LARGE_INTEGER frequency{};
    LARGE_INTEGER epoch{};

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool MakeBitmap(int width, int height);
    void Scale();
    void Paint(HDC dc, bool withBars, int firstRow = 0, int endRow = kScreenHeight);
    void PlaceWindowed();
    void ApplyFullScreen();
    void ScreenChanged();
    void Pump();
    void WaitUntilOnScreen();
    void Release();
};

bool Win32Backend::State::MakeBitmap(int width, int height) {
    if (bitmap != nullptr && width == bitsWidth && height == bitsHeight) return true;
    if (memory == nullptr) memory = CreateCompatibleDC(nullptr);
    if (memory == nullptr) return false;
    if (bitmap != nullptr) {
        SelectObject(memory, previousBitmap);
        DeleteObject(bitmap);
        bitmap = nullptr;
        bits = nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* memoryBits = nullptr;
    bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &memoryBits, nullptr, 0);
    if (bitmap == nullptr) return false;
    bits = static_cast<uint32_t*>(memoryBits);
    previousBitmap = SelectObject(memory, bitmap);
    bitsWidth = width;
    bitsHeight = height;
    staleFirst = 0;
    staleEnd = kScreenHeight;
    columns.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<uint16_t>(NearestSource(x, width, kScreenWidth));
    return true;
}

// The bitmap's rows that show picture rows first .. end - 1: as y grows its
// source row does too, so they are one band, top .. bottom - 1.
struct Rows {
    int top;
    int bottom;
};
Rows RowsShowing(int first, int end, int height) {
    Rows rows{0, 0};
    while (rows.top < height && NearestSource(rows.top, height, kScreenHeight) < first) ++rows.top;
    rows.bottom = rows.top;
    while (rows.bottom < height && NearestSource(rows.bottom, height, kScreenHeight) < end) ++rows.bottom;
    return rows;
}

// Each stale row of the picture is converted through the palette once, at
// the scaled width, and copied to the further rows that repeat it.
void Win32Backend::State::Scale() {
    if (staleFirst >= staleEnd) return;
    GdiFlush();  // GDI is done reading the bitmap
    const std::size_t rowPixels = static_cast<std::size_t>(bitsWidth);
    const Rows rows = RowsShowing(staleFirst, staleEnd, bitsHeight);
    const uint32_t* previous = nullptr;
    int previousSource = -1;
    for (int y = rows.top; y < rows.bottom; ++y) {
        uint32_t* row = bits + static_cast<std::size_t>(y) * rowPixels;
        const int source = NearestSource(y, bitsHeight, kScreenHeight);
        if (source == previousSource) {
            std::memcpy(row, previous, rowPixels * sizeof(uint32_t));
        } else {
            const uint8_t* line = shown.data() + std::ptrdiff_t{source} * kScreenWidth;
            for (std::size_t x = 0; x < rowPixels; ++x) row[x] = colours[line[columns[x]] & 15];
            previousSource = source;
        }
        previous = row;
    }
    staleFirst = staleEnd = 0;
}

// Copies the bitmap's rows showing picture rows firstRow .. endRow - 1 to
// the window (a paint that Windows asked for copies all of them, with the
// bars).
void Win32Backend::State::Paint(HDC dc, bool withBars, int firstRow, int endRow) {
    RECT client{};
    GetClientRect(window, &client);
    const FitRect fit = FitFourByThree(Width(client), Height(client));
    if (withBars) {
        auto* black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT bars[4] = {
            {0, 0, fit.x, client.bottom},
            {fit.x + fit.w, 0, client.right, client.bottom},
            {fit.x, 0, fit.x + fit.w, fit.y},
            {fit.x, fit.y + fit.h, fit.x + fit.w, client.bottom},
        };
        for (const RECT& bar : bars)
            if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
        if (!anyShown) {
            const RECT inside{fit.x, fit.y, fit.x + fit.w, fit.y + fit.h};
            FillRect(dc, &inside, black);
        }
    }
    if (!anyShown || fit.w <= 0 || fit.h <= 0) return;
    // A bitmap made anew for a new size goes to the window whole.
    if (bitmap == nullptr || fit.w != bitsWidth || fit.h != bitsHeight) {
        firstRow = 0;
        endRow = kScreenHeight;
    }
    if (!MakeBitmap(fit.w, fit.h)) return;
    Scale();
    const Rows rows = RowsShowing(firstRow, endRow, fit.h);
    if (rows.bottom <= rows.top) return;
    BitBlt(dc, fit.x, fit.y + rows.top, fit.w, rows.bottom - rows.top, memory, 0, rows.top, SRCCOPY);
    GdiFlush();
}

// The window out of full screen: a 4:3 window three quarters as high as
// the screen, in its middle.
void Win32Backend::State::PlaceWindowed() {
    const int height = Height(screen) >= 480 ? Height(screen) * 3 / 4 : 525;
    const int width = height * 4 / 3;
    const int x = static_cast<int>(screen.left) + (Width(screen) - width) / 2;
    const int y = static_cast<int>(screen.top) + (Height(screen) - height) / 2;
    windowed = RECT{x, y, x + width, y + height};
}

void Win32Backend::State::ApplyFullScreen() {
    RECT place = fullScreen ? screen : windowed;
    const DWORD style = fullScreen ? kFullScreenStyle : kWindowedStyle;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style | WS_VISIBLE));
    if (!fullScreen) AdjustWindowRectEx(&place, style, FALSE, 0);
    SetWindowPos(window, HWND_TOP, place.left, place.top, Width(place), Height(place),
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    InvalidateRect(window, nullptr, FALSE);
}

// A projector plugged in, or the resolution changed: full screen follows
// the monitor, and the window that Alt+Enter leaves it for is placed anew.
void Win32Backend::State::ScreenChanged() {
    const RECT now = MonitorOf(window);
    if (EqualRect(&now, &screen)) return;
    screen = now;
    PlaceWindowed();
    if (fullScreen) ApplyFullScreen();
}

LRESULT CALLBACK Win32Backend::State::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr || state->window != window) return DefWindowProcW(window, message, wParam, lParam);
    return state->Handle(message, wParam, lParam);
}

LRESULT Win32Backend::State::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: closeRequested = true; return 0;
        case WM_ERASEBKGND: return 1;  // the paint covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc != nullptr) Paint(dc, true);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SIZE: InvalidateRect(window, nullptr, FALSE); return 0;
        case WM_DISPLAYCHANGE: ScreenChanged(); return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(fullScreen ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = POINT{320, 240};
            return 0;
        }
        case WM_SYSCOMMAND:
            // F10 and Alt alone would enter a menu that the window does not
            // have; those keys are the program's.
            if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR: {
            const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            const Win32Key key = down ? KeyOf(wParam, lParam) : Win32Key{};
            switch (FeedWin32Message(translator, chars, message, key, static_cast<uint16_t>(wParam), pending)) {
                case KeyOutcome::kToggleFullScreen:
                    fullScreen = !fullScreen;
                    ApplyFullScreen();
                    break;
                case KeyOutcome::kClose: closeRequested = true; break;
                case KeyOutcome::kNothing: break;
            }
            // Handled here, so that Windows makes no menu of them and no
            // beep for a character without a menu.
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32Backend::State::Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            closeRequested = true;
            continue;
        }
        TranslateMessage(&message);  // posts the WM_CHAR of a key-down
        DispatchMessageW(&message);
    }
}

// Under wine the X server maps the window some frames after ShowWindow has
// returned, and what is drawn before that never reaches the screen: the
// first picture, and its hold, would be lost. So Open waits until the
// window is really on the screen: a near-black pixel goes into its corner
// and the screen is read back until it shows there (a second at most, for
// a screen that cannot be read); then the corner is black again.
void Win32Backend::State::WaitUntilOnScreen() {
    constexpr COLORREF kProbe = RGB(8, 8, 8);  // exact at 15, 16 and 24 bits a pixel
    HDC screenDc = GetDC(nullptr);
    if (screenDc == nullptr) return;
    HBRUSH probe = CreateSolidBrush(kProbe);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (;;) {
        // Painted as a pattern, as the bars are (a picture is only ever
        // copied), and left for the window's own flush: wine puts its whole
        // surface on the screen once the window is mapped.
        if (HDC dc = GetDC(window); dc != nullptr && probe != nullptr) {
            const HGDIOBJ before = SelectObject(dc, probe);
            PatBlt(dc, 0, 0, 1, 1, PATCOPY);
            SelectObject(dc, before);
            ReleaseDC(window, dc);
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        Pump();  // wine handles the X server's events here; a paint blackens the corner again
        if (window == nullptr || closeRequested) break;
        POINT corner{0, 0};
        ClientToScreen(window, &corner);
        if (GetPixel(screenDc, corner.x, corner.y) == kProbe) break;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (now.QuadPart - start.QuadPart > frequency.QuadPart) break;
    }
    ReleaseDC(nullptr, screenDc);
    if (probe != nullptr) DeleteObject(probe);
    if (window == nullptr) return;
    if (HDC dc = GetDC(window); dc != nullptr) {
        PatBlt(dc, 0, 0, 1, 1, BLACKNESS);
        GdiFlush();
        ReleaseDC(window, dc);
    }
}

void Win32Backend::State::Release() {
    if (window != nullptr) {
        HWND gone = window;
        window = nullptr;
        DestroyWindow(gone);
    }
    if (memory != nullptr) {
        if (bitmap != nullptr) SelectObject(memory, previousBitmap);
        DeleteDC(memory);
        memory = nullptr;
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    bitmap = nullptr;
    bits = nullptr;
    bitsWidth = 0;
    bitsHeight = 0;
    if (classRegistered) UnregisterClassW(kWindowClass, instance);
    classRegistered = false;
    if (timerPeriodSet) timeEndPeriod(1);
    timerPeriodSet = false;
}

Win32Backend::Win32Backend() : state_(std::make_unique<State>()) {
    for (std::size_t i = 0; i < 16; ++i)
        state_->colours[i] = (uint32_t{kPalette[i].r} << 16) | (uint32_t{kPalette[i].g} << 8) | kPalette[i].b;
    QueryPerformanceFrequency(&state_->frequency);
    QueryPerformanceCounter(&state_->epoch);
}

Win32Backend::~Win32Backend() { state_->Release(); }

bool Win32Backend::Open() {
    State& s = *state_;
    if (s.window != nullptr) return true;
    BeDpiAware();
    s.instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &State::Procedure;
    windowClass.hInstance = s.instance;
    windowClass.hIcon = LoadIconW(s.instance, MAKEINTRESOURCEW(1));
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0) return false;
    s.classRegistered = true;

    s.screen = MonitorOf(nullptr);
    s.PlaceWindowed();
    s.shown.fill(0);
    s.anyShown = false;
    s.staleFirst = 0;
    s.staleEnd = kScreenHeight;
    s.fullScreen = true;
    s.closeRequested = false;
    s.translator = KeyTranslator{};
    s.chars = Utf16Chars{};
    s.pending.clear();
    // The window procedure knows the state from the first message on.
    s.window = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, kTitle, kFullScreenStyle, s.screen.left, s.screen.top,
                               Width(s.screen), Height(s.screen), nullptr, nullptr, s.instance, &s);
    if (s.window == nullptr) {
        s.Release();
        return false;
    }
    // Waits are timed to the millisecond, not to the scheduler's default
    // tick of 15.6 ms, so that every frame keeps its period.
    s.timerPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
    ShowWindow(s.window, SW_SHOW);
    SetForegroundWindow(s.window);
    UpdateWindow(s.window);
    s.WaitUntilOnScreen();
    return true;
}

void Win32Backend::Show(const uint8_t* pixels, ShowCause /*cause*/) {
    State& s = *state_;
    // Only the rows that differ from the picture on the screen are copied,
    // converted and put on the screen; the first picture is new throughout.
    int first = 0;
    int end = kScreenHeight;
    if (s.anyShown) {
        auto same = [&](int y) {
            const std::ptrdiff_t at = std::ptrdiff_t{y} * kScreenWidth;
            return std::memcmp(s.shown.data() + at, pixels + at, kScreenWidth) == 0;
        };
        while (first < end && same(first)) ++first;
        while (end > first && same(end - 1)) --end;
    }
    if (first < end) {
        const std::ptrdiff_t at = std::ptrdiff_t{first} * kScreenWidth;
        std::memcpy(s.shown.data() + at, pixels + at, static_cast<std::size_t>(end - first) * kScreenWidth);
        if (s.staleFirst >= s.staleEnd) {
            s.staleFirst = first;
            s.staleEnd = end;
        } else {
            s.staleFirst = std::min(s.staleFirst, first);
            s.staleEnd = std::max(s.staleEnd, end);
        }
    }
    s.anyShown = true;
    if (s.window == nullptr) return;
    if (HDC dc = GetDC(s.window); dc != nullptr) {
        s.Paint(dc, false, first, end);
        ReleaseDC(s.window, dc);
    }
}

void Win32Backend::Close() { state_->Release(); }

int64_t Win32Backend::NowUs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart - state_->epoch.QuadPart;
    const int64_t perSecond = state_->frequency.QuadPart;
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

bool Win32Backend::Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) {
    State& s = *state_;
    if (s.window == nullptr) {
        // Without a window nobody can type or close anything: a wait for a
        // key would never end.
        if (untilKey) return false;
        if (deadlineUs != kForever) {
            const int64_t left = deadlineUs - NowUs();
            if (left > 0) Sleep(static_cast<DWORD>(std::min<int64_t>((left + 999) / 1000, INT_MAX)));
        }
        return true;
    }
    for (;;) {
        s.Pump();
        keys.insert(keys.end(), s.pending.begin(), s.pending.end());
        s.pending.clear();
        if (s.closeRequested) return false;
        if (untilKey && !keys.empty()) return true;
        const int64_t left = deadlineUs == kForever ? kForever : deadlineUs - NowUs();
        if (left <= 0) return true;
        // Sleeps until a message comes or the time is up; rounding up means
        // a wake never comes early, so a short remainder does not spin.
        const DWORD ms = left == kForever ? INFINITE
                                          : static_cast<DWORD>(std::min<int64_t>((left + 999) / 1000, INT_MAX));
        MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void Win32Backend::ErrorLine(const char* line) {
    const std::string text = std::string(line) + "\r\n";
    // Standard error where the program was given one (a console program's
    // redirection, or a parent that passed its handles), else the console
    // of the command line that started it; a program started from the
    // desktop has neither, and says it in a message box. A handle that
    // nobody reads any more loses the line, and the exit code stays.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        WriteAll(error, text);
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        const bool written = WriteAll(console, text);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (written) return;
    }
    std::wstring wide(std::strlen(line) + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, line, -1, wide.data(), static_cast<int>(wide.size()));
    if (length <= 0) wide.assign(L"Graphics error");
    MessageBoxW(nullptr, wide.c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void Win32Backend::Exit(int code) {
    state_->Release();
    std::exit(code);
}
