#include "platform/window_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>  // brings Xlib where SDL has its X11 driver

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/graph.h"
#include "platform/palette.h"
#include "platform/window_logic.h"

// ---------------------------------------------------------------------------
// Keyboard

namespace {

void Push(KeyQueue& keys, uint8_t code) { keys.push_back(code); }

void PushScan(KeyQueue& keys, uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
}

// PC scan codes of the letters a..z, for Alt+letter.
constexpr std::array<uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The letter a key stands for, 'a'..'z', or 0. The layout's letter comes
// first; a layout without Latin letters falls back on the key's place.
char LetterOf(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return static_cast<char>(key.sym);
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (key.scancode - SDL_SCANCODE_A));
    return 0;
}

// The PC scan code of a key that has no character code, or 0.
uint8_t ScanOfKeyWithoutCharacter(const SDL_Keysym& key) {
    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) return static_cast<uint8_t>(59 + (key.sym - SDLK_F1));
    switch (key.sym) {
        case SDLK_F11: return 133;
        case SDLK_F12: return 134;
        case SDLK_HOME: return 71;
        case SDLK_UP: return 72;
        case SDLK_PAGEUP: return 73;
        case SDLK_LEFT: return 75;
        case SDLK_RIGHT: return 77;
        case SDLK_END: return 79;
        case SDLK_DOWN: return 80;
        case SDLK_PAGEDOWN: return 81;
        case SDLK_INSERT: return 82;
        case SDLK_DELETE: return 83;
        default: break;
    }
    // With Num Lock on the keypad types digits, which arrive as text.
    if ((key.mod & KMOD_NUM) != 0) return 0;
    switch (key.sym) {
        case SDLK_KP_7: return 71;
        case SDLK_KP_8: return 72;
        case SDLK_KP_9: return 73;
        case SDLK_KP_4: return 75;
        case SDLK_KP_6: return 77;
        case SDLK_KP_1: return 79;
        case SDLK_KP_2: return 80;
        case SDLK_KP_3: return 81;
        case SDLK_KP_0: return 82;
        case SDLK_KP_PERIOD: return 83;
        default: return 0;
    }
}

// Queues the codes of a key-down; true when it queued any.
bool KeyDownCodes(const SDL_Keysym& key, KeyQueue& keys) {
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool anyAlt = (key.mod & KMOD_ALT) != 0;
    // Ctrl together with Alt is AltGr on some systems, and right Alt is
    // AltGr on many layouts: both type characters, so only left Alt alone
    // makes Alt codes.
    const bool alt = (key.mod & KMOD_LALT) != 0 && !ctrl;
    const bool ctrlOnly = ctrl && !anyAlt;
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: Push(keys, 13); return true;
        case SDLK_ESCAPE: Push(keys, 27); return true;
        case SDLK_BACKSPACE: Push(keys, 8); return true;
        case SDLK_TAB:
            if ((key.mod & KMOD_SHIFT) != 0) PushScan(keys, 15);
            else Push(keys, 9);
            return true;
        default: break;
    }
    if (const uint8_t scan = ScanOfKeyWithoutCharacter(key); scan != 0) {
        PushScan(keys, scan);
        return true;
    }
    if (ctrlOnly || alt) {
        if (const char letter = LetterOf(key); letter != 0) {
            if (ctrlOnly) Push(keys, static_cast<uint8_t>(letter - 'a' + 1));
            else PushScan(keys, kLetterScan[static_cast<std::size_t>(letter - 'a')]);
            return true;
        }
        if (alt && key.sym >= SDLK_0 && key.sym <= SDLK_9) {
            // Alt+1 .. Alt+9, Alt+0: 120 .. 129
            PushScan(keys, static_cast<uint8_t>(key.sym == SDLK_0 ? 129 : 120 + (key.sym - SDLK_1)));
            return true;
        }
    }
    return false;
}

}  // namespace

KeyOutcome KeyTranslator::Feed(const SDL_Event& event, KeyQueue& keys) {
    if (event.type == SDL_TEXTINPUT) {
        if (textWanted_)
            for (char c : TextCodes(event.text.text)) keys.push_back(static_cast<uint8_t>(c));
        return KeyOutcome::kNothing;
    }
    if (event.type != SDL_KEYDOWN) return KeyOutcome::kNothing;
    const SDL_Keysym& key = event.key.keysym;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool anyAlt = (key.mod & KMOD_ALT) != 0;
    // The window's own keys never reach the program, nor does their text.
    textWanted_ = false;
    if (anyAlt && !ctrl && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER)) {
        // A held Alt+Enter would flip the window back and forth.
        return event.key.repeat != 0 ? KeyOutcome::kNothing : KeyOutcome::kToggleFullScreen;
    }
    if (anyAlt && !ctrl && key.sym == SDLK_F4) return KeyOutcome::kClose;
    if (KeyDownCodes(key, keys)) return KeyOutcome::kNothing;
    // A key that made no codes of its own types its character as text,
    // unless a Ctrl, Alt or system-key combination is held.
    const bool ctrlOnly = ctrl && !anyAlt;
    const bool leftAltOnly = (key.mod & KMOD_LALT) != 0 && !ctrl;
    textWanted_ = !ctrlOnly && !leftAltOnly && (key.mod & KMOD_GUI) == 0;
    return KeyOutcome::kNothing;
}

std::string TextCodes(const char* utf8) {
    std::string codes;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s != 0) {
        const unsigned char lead = *s;
        int length = 1;
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        uint32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        bool whole = lead < 0x80 || lead >= 0xC0;  // a stray continuation byte is no character
        int i = 1;
        for (; i < length; ++i) {
            if ((s[i] & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            point = (point << 6) | (s[i] & 0x3F);
        }
        s += i;
        if (!whole) continue;
        if ((point >= 32 && point <= 126) || (point >= 160 && point <= 255)) codes += static_cast<char>(point);
    }
    return codes;
}

SDL_Rect FitFourByThree(int width, int height) {
    if (width <= 0 || height <= 0) return SDL_Rect{0, 0, 0, 0};
    int w = width;
    int h = height;
    // 64-bit products: a drawable can be large, and the test must be exact.
    if (int64_t{width} * 3 > int64_t{height} * 4) w = static_cast<int>(int64_t{height} * 4 / 3);
    else h = static_cast<int>(int64_t{width} * 3 / 4);
    return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

// ---------------------------------------------------------------------------
// The window

namespace {

constexpr std::size_t kPageBytes = std::size_t{kScreenWidth} * kScreenHeight;

// Video drivers that run without anything on a screen: with them nobody
// would see the program, so they count as no display at all.
bool IsHeadlessDriver(const char* name) {
    return name == nullptr || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
           std::strcmp(name, "evdev") == 0;
}

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0;
}

// Starts SDL's video on a real display, or gives false. Where displays are
// named by the environment, only the ones named are tried, so that a
// machine without one fails at once instead of falling back on the console
// or an invisible driver.
bool StartVideo() {
    if (EnvSet("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
    const char* candidates[2];
    int count = 0;
    if (EnvSet("DISPLAY")) candidates[count++] = "x11";
    if (EnvSet("WAYLAND_DISPLAY")) candidates[count++] = "wayland";
    for (int i = 0; i < count; ++i) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates[i]);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    return false;
#else
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#endif
}

// True when the display is X11 and no window manager runs on it. Desktop
// full-screen on X11 is a request to the window manager; without one the
// window keeps its size while SDL draws as if it had the whole screen, and
// the picture comes out cut. Such a window is given the screen's size
// itself instead.
bool X11WithoutWindowManager() {
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    bool managed = false;
    // A window manager that follows the desktop conventions names its check
    // window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success)
            managed = type == XA_WINDOW && count == 1;
        if (data != nullptr) XFree(data);
    }
    XCloseDisplay(display);
    return !managed;
#else
    return false;
#endif
}

}  // namespace

struct WindowBackend::State {
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    KeyTranslator translator;
    std::array<uint32_t, 16> argb{};
    // The picture last shown, kept so that it can be put back whenever the
    // window is exposed, resized or its renderer loses its textures.
    std::array<uint8_t, kPageBytes> shown{};
    bool fullScreen = true;
    // No window manager: full screen is the window at the screen's size.
    bool unmanaged = false;
    SDL_Rect windowed{};  // where the window goes when it leaves full screen
    bool closeRequested = false;
    bool presentDue = false;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();

    bool MakeTexture();
    void Upload();
    void Present();
    void ToggleFullScreen();
    void ApplyFullScreen();
    void Handle(const SDL_Event& event, KeyQueue& keys);
    void Release();
};

bool WindowBackend::State::MakeTexture() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                kScreenHeight);
    if (texture == nullptr) return false;
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return true;
}

void WindowBackend::State::Upload() {
    if (texture == nullptr) return;
    void* memory = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &memory, &pitch) != 0) return;
    const uint8_t* source = shown.data();
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + std::ptrdiff_t{y} * pitch);
        for (int x = 0; x < kScreenWidth; ++x) row[x] = argb[source[x] & 15];
        source += kScreenWidth;
    }
    SDL_UnlockTexture(texture);
}

void WindowBackend::State::Present() {
    presentDue = false;
    if (renderer == nullptr) return;
    int width = 0;
    int height = 0;
    // The drawable size, in real pixels also on HiDPI screens.
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect target = FitFourByThree(width, height);
    if (texture != nullptr) SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
}

void WindowBackend::State::ApplyFullScreen() {
    if (!unmanaged) {
        SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    SDL_Rect place = windowed;
    if (fullScreen && SDL_GetDisplayBounds(0, &place) != 0) place = windowed;
    SDL_SetWindowSize(window, place.w, place.h);
    SDL_SetWindowPosition(window, place.x, place.y);
}

void WindowBackend::State::ToggleFullScreen() {
    fullScreen = !fullScreen;
    ApplyFullScreen();
    SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
    presentDue = true;
}

void WindowBackend::State::Handle(const SDL_Event& event, KeyQueue& keys) {
    switch (event.type) {
        case SDL_QUIT: closeRequested = true; return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closeRequested = true; break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED: presentDue = true; break;
                default: break;
            }
            return;
        case SDL_RENDER_TARGETS_RESET:
            Upload();
            presentDue = true;
            return;
        case SDL_RENDER_DEVICE_RESET:
            // Every texture is gone with the device.
            texture = nullptr;
            if (MakeTexture()) Upload();
            presentDue = true;
            return;
        default: break;
    }
    switch (translator.Feed(event, keys)) {
        case KeyOutcome::kToggleFullScreen: ToggleFullScreen(); break;
        case KeyOutcome::kClose: closeRequested = true; break;
        case KeyOutcome::kNothing: break;
    }
}

void WindowBackend::State::Release() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    if (videoStarted) {
        SDL_StopTextInput();
        SDL_Quit();
        videoStarted = false;
    }
}

WindowBackend::WindowBackend() : state_(std::make_unique<State>()) {
    for (std::size_t i = 0; i < 16; ++i)
        state_->argb[i] = 0xFF000000u | (uint32_t{kPalette[i].r} << 16) | (uint32_t{kPalette[i].g} << 8) | kPalette[i].b;
}

WindowBackend::~WindowBackend() { state_->Release(); }

bool WindowBackend::Open() {
    State& s = *state_;
    if (s.window != nullptr) return true;
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
    if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return false;
#endif
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    if (!StartVideo()) {
        SDL_Quit();
        return false;
    }
    s.videoStarted = true;
    if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        s.Release();
        return false;
    }

    // The size of the window when Alt+Enter leaves full screen: a 4:3 window
    // three quarters as high as the desktop.
    int height = 525;
    if (SDL_DisplayMode desktop; SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.h >= 480)
        height = desktop.h * 3 / 4;
    const int width = height * 4 / 3;
    SDL_Rect screen{0, 0, width, height};
    SDL_GetDisplayBounds(0, &screen);
    s.windowed = SDL_Rect{screen.x + (screen.w - width) / 2, screen.y + (screen.h - height) / 2, width, height};
    s.unmanaged = X11WithoutWindowManager();

    // Made hidden, and shown only once everything is in place, so that a
    // start that fails shows nothing.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (s.unmanaged)
        s.window = SDL_CreateWindow("AVL tree", screen.x, screen.y, screen.w, screen.h, flags | SDL_WINDOW_BORDERLESS);
    else
        s.window = SDL_CreateWindow("AVL tree", s.windowed.x, s.windowed.y, width, height,
                                    flags | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (s.window != nullptr) {
        s.renderer = SDL_CreateRenderer(s.window, -1, 0);
        if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (s.renderer == nullptr || !s.MakeTexture()) {
        s.Release();
        return false;
    }
    SDL_SetWindowMinimumSize(s.window, 320, 240);
    s.shown.fill(0);
    s.Upload();
    s.fullScreen = true;
    s.closeRequested = false;
    s.translator = KeyTranslator{};
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    SDL_ShowWindow(s.window);
    SDL_RaiseWindow(s.window);
    s.Present();
    return true;
}

void WindowBackend::Show(const uint8_t* pixels, const char* /*cause*/) {
    State& s = *state_;
    std::memcpy(s.shown.data(), pixels, kPageBytes);
    s.Upload();
    s.Present();
}

void WindowBackend::Close() { state_->Release(); }

int64_t WindowBackend::NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - state_->epoch)
        .count();
}

bool WindowBackend::Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) {
    State& s = *state_;
    if (s.window == nullptr) {
        // Without a window nobody can type or close anything: a wait for a
        // key would never end.
        if (untilKey) return false;
        if (deadlineUs != kForever)
            std::this_thread::sleep_until(s.epoch + std::chrono::microseconds(deadlineUs));
        return true;
    }
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) s.Handle(event, keys);
        if (s.presentDue) s.Present();
        if (s.closeRequested) return false;
        if (untilKey && !keys.empty()) return true;
        const int64_t left = deadlineUs == kForever ? kForever : deadlineUs - NowUs();
        if (left <= 0) return true;
        // Sleeps in the event wait itself; rounding up means a wake never
        // comes early, so a short remainder does not spin.
        const bool forever = left == kForever;
        const int64_t ms = forever ? 0 : std::min<int64_t>((left + 999) / 1000, INT_MAX);
        const int got = forever ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, static_cast<int>(ms));
        if (got != 0) s.Handle(event, keys);
        else if (forever) return false;  // the event queue is gone: nothing will ever come
    }
}

void WindowBackend::ErrorLine(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void WindowBackend::Exit(int code) {
    state_->Release();
    std::fflush(nullptr);
    std::exit(code);
}
