#include "platform/window_backend.h"

#include <SDL.h>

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
#include "platform/sdl_keys.h"
#include "platform/window_keys.h"
#if AVL_HAVE_X11
#include "platform/x11_probe.h"
#endif

namespace {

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

// True when the display is X11 and no window manager runs on it (see
// x11_probe.h). Builds without Xlib know no such case.
bool UnmanagedX11() {
#if AVL_HAVE_X11
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0 && X11WithoutWindowManager();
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
    std::array<uint8_t, kPagePixels> shown{};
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
    const FitRect fit = FitFourByThree(width, height);
    const SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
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
    switch (FeedKeyEvent(translator, event, keys)) {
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
    s.unmanaged = UnmanagedX11();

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
    std::memcpy(s.shown.data(), pixels, kPagePixels);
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
