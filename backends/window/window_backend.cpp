#include "backends/window/window_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/graph.h"
#include "platform/palette.h"
#include "backends/window/sdl_keys.h"
#include "hostkit/window_keys.h"
#if AVL_HAVE_X11
#include "backends/window/x11_probe.h"
#endif

namespace {

// How long an X server may take to answer a new connection. A live one
// answers in milliseconds, also across a network; one that takes the
// connection and says nothing (a stopped server) counts as no display.
constexpr int kX11AnswerTimeoutMs = 3000;
// How long events read from the queue count as all there are (see Wait).
constexpr int64_t kFreshEventsUs = 2000;
constexpr int64_t kNeverRead = INT64_MIN / 2;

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

// What the X display of the environment told before SDL started on it.
struct DisplayFacts {
    bool x11Tried = false;   // DISPLAY named an X server, and SDL would take it
    bool x11Usable = false;  // and it answered in time
#if AVL_HAVE_X11
    X11Facts x11;
    X11Hold connection;  // closed once SDL has its own
#endif
};

DisplayFacts LookAtDisplay() {
    DisplayFacts facts;
#if AVL_HAVE_X11
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool x11Driver = driver == nullptr || driver[0] == 0 || std::strcmp(driver, "x11") == 0;
    if (x11Driver && EnvSet("DISPLAY")) {
        facts.x11Tried = true;
        facts.x11Usable = ProbeX11(kX11AnswerTimeoutMs, &facts.x11, &facts.connection) == X11Reach::kAnswered;
    }
#endif
    return facts;
}

// Starts SDL's video on a real display, or gives false. Where displays are
// named by the environment, only the ones named are tried, so that a
// machine without one fails at once instead of falling back on the console
// or an invisible driver.
bool StartVideo(const DisplayFacts& facts) {
    if (EnvSet("SDL_VIDEODRIVER")) {
        if (facts.x11Tried && !facts.x11Usable) return false;
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
    const char* candidates[2];
    int count = 0;
    if (EnvSet("DISPLAY") && (!facts.x11Tried || facts.x11Usable)) candidates[count++] = "x11";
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

bool OnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// OpenGL's name for the renderer that draws, when the SDL renderer is an
// OpenGL one (its context is current once it is made).
const char* OpenGlRendererName(const char* rendererName) {
    if (rendererName == nullptr || std::strncmp(rendererName, "opengl", 6) != 0) return nullptr;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return nullptr;
    constexpr unsigned int kGlRenderer = 0x1F01;
    return reinterpret_cast<const char*>(getString(kGlRenderer));
}

// The columns of the picture that each pixel of a row of destWidth shows.
void MapColumns(std::vector<uint16_t>& columns, int destWidth) {
    columns.resize(static_cast<std::size_t>(destWidth));
    for (int x = 0; x < destWidth; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<uint16_t>(NearestSource(x, destWidth, kScreenWidth));
}

// The rows of the picture that differ between two pictures, as one band
// first .. end - 1 (empty when first == end).
struct RowBand {
    int first = 0;
    int end = kScreenHeight;
    bool Empty() const { return first >= end; }
};

RowBand ChangedRows(const uint8_t* before, const uint8_t* after) {
    RowBand band;
    auto same = [&](int y) {
        const std::ptrdiff_t at = std::ptrdiff_t{y} * kScreenWidth;
        return std::memcmp(before + at, after + at, kScreenWidth) == 0;
    };
    while (band.first < band.end && same(band.first)) ++band.first;
    while (band.end > band.first && same(band.end - 1)) --band.end;
    return band;
}

// Scales the rows of the band into the fit rectangle of the surface: each
// picture row is converted through the palette once, at the scaled width,
// and copied to the further screen rows that repeat it. Gives the band of
// the fit rectangle's rows it wrote (those showing the picture's band).
template <typename Pixel>
RowBand ScaleInto(const uint8_t* picture, RowBand band, const std::array<uint32_t, 16>& mapped,
                  const std::vector<uint16_t>& columns, const FitRect& fit, uint8_t* pixels, int pitch) {
    std::array<Pixel, 16> colours;
    for (std::size_t i = 0; i < 16; ++i) colours[i] = static_cast<Pixel>(mapped[i]);
    const std::size_t rowBytes = static_cast<std::size_t>(fit.w) * sizeof(Pixel);
    const Pixel* previous = nullptr;
    int previousSource = -1;
    RowBand written{fit.h, fit.h};
    for (int y = 0; y < fit.h; ++y) {
        // The source rows grow with y, so the rows written are one band.
        const int source = NearestSource(y, fit.h, kScreenHeight);
        if (source < band.first) continue;
        if (source >= band.end) break;
        if (written.first == fit.h) written.first = y;
        written.end = y + 1;
        auto* row = reinterpret_cast<Pixel*>(pixels + std::ptrdiff_t{fit.y + y} * pitch) + fit.x;
        if (source == previousSource) {
            std::memcpy(row, previous, rowBytes);
        } else {
            const uint8_t* line = picture + std::ptrdiff_t{source} * kScreenWidth;
            for (int x = 0; x < fit.w; ++x) row[x] = colours[line[columns[static_cast<std::size_t>(x)]] & 15];
            previousSource = source;
        }
        previous = row;
    }
    return written;
}

// The bars of a width x height area around the fit rectangle (two at most:
// left and right, or above and below); gives their number.
int Bars(int width, int height, const FitRect& fit, SDL_Rect bars[4]) {
    int n = 0;
    if (fit.x > 0) bars[n++] = SDL_Rect{0, 0, fit.x, height};
    if (fit.x + fit.w < width) bars[n++] = SDL_Rect{fit.x + fit.w, 0, width - fit.x - fit.w, height};
    if (fit.y > 0) bars[n++] = SDL_Rect{0, 0, width, fit.y};
    if (fit.y + fit.h < height) bars[n++] = SDL_Rect{0, fit.y + fit.h, width, height - fit.y - fit.h};
    return n;
}

}  // namespace

struct WindowBackend::State {
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    PresentPath path = PresentPath::kWindowSurface;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    KeyTranslator translator;
    std::array<uint32_t, 16> argb{};
    // The picture last shown, kept so that it can be put back whenever the
    // window is exposed, resized or its renderer loses its textures.
    std::array<uint8_t, kPagePixels> shown{};
    // The rows of shown that the last new picture changed, and those not
    // yet in the window surface (more than the last picture's where a
    // present could not reach the surface): all that a present converts
    // and updates, unless the surface was made anew.
    RowBand changed;
    RowBand unconverted;
    bool anyShown = false;
    bool fullScreen = true;
    // No window manager: full screen is the window at the screen's size.
    bool unmanaged = false;
    bool onX11 = false;
    void* x11Display = nullptr;  // SDL's own connection
    SDL_Rect screen{};           // the screen as last reported
    SDL_Rect windowed{};         // where the window goes when it leaves full screen
    bool closeRequested = false;
    bool presentDue = false;
    // The window surface is new (the window was resized): it holds nothing yet.
    bool surfaceFresh = true;
    // Each new picture updates whole rows of the window surface, not only
    // the 4:3 rectangle's part of them: through shared memory the X server
    // copies whole rows for less than the rectangle's (make bench measures
    // both).
    bool updateWhole = false;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    // The window surface's palette colours and column map, and what they
    // were made for.
    std::array<uint32_t, 16> mapped{};
    uint32_t mappedFormat = 0;
    std::vector<uint16_t> columns;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    // When the event queue was last read to its end (NowUs), kNeverRead
    // when it may hold events not yet handled.
    int64_t eventsReadUs = kNeverRead;

    bool MakeRenderer();
    bool MakeTexture();
    void Upload(RowBand rows = RowBand{});
    void Present(bool newPicture);
    void PresentOnSurface(bool newPicture, bool repaint);
    void PresentWithRenderer();
    void PlaceWindowed();
    void ToggleFullScreen();
    void ApplyFullScreen();
    void ScreenResized(int width, int height);
    void Handle(const SDL_Event& event, KeyQueue& keys);
    void Release();
};

// Makes what the chosen path presents with; a renderer that proves to be
// drawn on the CPU, or none at all, gives way to the window surface.
bool WindowBackend::State::MakeRenderer() {
    if (path != PresentPath::kWindowSurface) {
        renderer = SDL_CreateRenderer(window, -1, path == PresentPath::kRenderer ? 0 : SDL_RENDERER_ACCELERATED);
        if (renderer != nullptr && path == PresentPath::kRendererIfAccelerated) {
            SDL_RendererInfo info;
            if (SDL_GetRendererInfo(renderer, &info) != 0 ||
                RendererIsSoftware(info.name, (info.flags & SDL_RENDERER_ACCELERATED) != 0,
                                   OpenGlRendererName(info.name))) {
                SDL_DestroyRenderer(renderer);
                renderer = nullptr;
            }
        }
        if (renderer != nullptr) {
            path = PresentPath::kRenderer;
            return MakeTexture();
        }
    }
    // The window surface, in memory shared with the display server: SDL
    // would otherwise put it behind a renderer of its own.
    path = PresentPath::kWindowSurface;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return false;
    if (surface->format->BytesPerPixel != 3) return true;
    // Three bytes a pixel is left to SDL's own renderer.
    renderer = SDL_CreateRenderer(window, -1, 0);
    path = PresentPath::kRenderer;
    return renderer != nullptr && MakeTexture();
}

bool WindowBackend::State::MakeTexture() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                kScreenHeight);
    if (texture == nullptr) return false;
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return true;
}

void WindowBackend::State::Upload(RowBand rows) {
    if (texture == nullptr) return;
    // Every new picture is one upload, an unchanged one of a single row.
    if (rows.Empty()) rows = RowBand{0, 1};
    void* memory = nullptr;
    int pitch = 0;
    const SDL_Rect area{0, rows.first, kScreenWidth, rows.end - rows.first};
    if (SDL_LockTexture(texture, &area, &memory, &pitch) != 0) return;
    const uint8_t* source = shown.data() + std::ptrdiff_t{rows.first} * kScreenWidth;
    for (int y = rows.first; y < rows.end; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + std::ptrdiff_t{y - rows.first} * pitch);
        for (int x = 0; x < kScreenWidth; ++x) row[x] = argb[source[x] & 15];
        source += kScreenWidth;
    }
    SDL_UnlockTexture(texture);
}

void WindowBackend::State::Present(bool newPicture) {
    const bool repaint = presentDue;
    presentDue = false;
    if (path == PresentPath::kWindowSurface) PresentOnSurface(newPicture, repaint);
    else PresentWithRenderer();
}

void WindowBackend::State::PresentOnSurface(bool newPicture, bool repaint) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    const FitRect fit = FitFourByThree(surface->w, surface->h);
    if (fit.w <= 0 || fit.h <= 0) return;
    bool fresh = surfaceFresh || surface->w != surfaceWidth || surface->h != surfaceHeight;
    surfaceWidth = surface->w;
    surfaceHeight = surface->h;
    SDL_Rect areas[5];
    int count = 0;
    if (fresh || newPicture) {
        if (surface->format->format != mappedFormat) {
            for (std::size_t i = 0; i < 16; ++i)
                mapped[i] = SDL_MapRGB(surface->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
            mappedFormat = surface->format->format;
            fresh = true;
        }
        if (static_cast<int>(columns.size()) != fit.w) MapColumns(columns, fit.w);
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        // A surface made anew holds nothing: the whole picture goes in.
        const RowBand rows = fresh ? RowBand{} : unconverted;
        unconverted = RowBand{0, 0};
        auto* pixels = static_cast<uint8_t*>(surface->pixels);
        RowBand written{0, 0};
        switch (surface->format->BytesPerPixel) {
            case 4: written = ScaleInto<uint32_t>(shown.data(), rows, mapped, columns, fit, pixels, surface->pitch); break;
            case 2: written = ScaleInto<uint16_t>(shown.data(), rows, mapped, columns, fit, pixels, surface->pitch); break;
            case 1: written = ScaleInto<uint8_t>(shown.data(), rows, mapped, columns, fit, pixels, surface->pitch); break;
            default: break;
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        // The screen needs the whole picture again after an expose.
        if (repaint || fresh) written = RowBand{0, fit.h};
        if (!written.Empty()) {
            // Whole rows where the X server copies those for less (from shared
            // memory), else only the rectangle's part of them.
            areas[count++] = updateWhole ? SDL_Rect{0, fit.y + written.first, surface->w, written.end - written.first}
                                         : SDL_Rect{fit.x, fit.y + written.first, fit.w, written.end - written.first};
        }
    }
    if (fresh || repaint) {
        // The bars keep their black in the surface until it is made anew;
        // the screen needs them again after an expose.
        const int bars = Bars(surface->w, surface->h, fit, areas + count);
        if (fresh && bars > 0) SDL_FillRects(surface, areas + count, bars, SDL_MapRGB(surface->format, 0, 0, 0));
        count += bars;
        surfaceFresh = false;
    }
    // A new picture updates the rows it changed (none when it changed
    // nothing: the update still marks the picture as shown); the window put
    // back after an expose or a resize is updated whole.
    if (newPicture) SDL_UpdateWindowSurfaceRects(window, areas, count);
    else SDL_UpdateWindowSurface(window);
}

void WindowBackend::State::PresentWithRenderer() {
    int width = 0;
    int height = 0;
    // The drawable size, in real pixels also on HiDPI screens.
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
    SDL_RenderSetViewport(renderer, nullptr);
    const FitRect fit = FitFourByThree(width, height);
    // The picture covers the rest of the window, so only the bars need
    // their black; what the previous frame left there is undefined.
    SDL_Rect bars[4];
    if (const int n = Bars(width, height, fit, bars); n > 0) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderFillRects(renderer, bars, n);
    }
    const SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
    if (texture != nullptr) SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
}

// The window out of full screen: a 4:3 window three quarters as high as
// the screen, in its middle.
void WindowBackend::State::PlaceWindowed() {
    const int height = screen.h >= 480 ? screen.h * 3 / 4 : 525;
    const int width = height * 4 / 3;
    windowed = SDL_Rect{screen.x + (screen.w - width) / 2, screen.y + (screen.h - height) / 2, width, height};
}

void WindowBackend::State::ApplyFullScreen() {
    if (!unmanaged) {
        SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
#if AVL_HAVE_X11
        // SDL asks for the screen it saw at its start; on a single screen
        // that has changed since, the window is asked for the screen as it
        // is now, after SDL's own request.
        if (SDL_Rect known{}; fullScreen && onX11 && x11Display != nullptr && SDL_GetNumVideoDisplays() == 1 &&
                              SDL_GetDisplayBounds(0, &known) == 0 && (known.w != screen.w || known.h != screen.h))
            X11PlaceWindow(x11Display, window, screen.x, screen.y, screen.w, screen.h);
#endif
        if (!fullScreen) {
            // SDL's own idea of the window's place dates from its start, and
            // the screen may have changed since.
            SDL_SetWindowSize(window, windowed.w, windowed.h);
            SDL_SetWindowPosition(window, windowed.x, windowed.y);
        }
        return;
    }
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) SDL_SetWindowFullscreen(window, 0);
    const SDL_Rect place = fullScreen ? screen : windowed;
    SDL_SetWindowSize(window, place.w, place.h);
    SDL_SetWindowPosition(window, place.x, place.y);
}

void WindowBackend::State::ToggleFullScreen() {
    fullScreen = !fullScreen;
#if AVL_HAVE_X11
    // A window manager may have come (or gone) since the start: full screen
    // is then its to grant, and the window wants its frame when windowed.
    if (onX11 && x11Display != nullptr) {
        const bool wasUnmanaged = unmanaged;
        unmanaged = !X11HasWindowManager(x11Display);
        if (wasUnmanaged && !unmanaged) SDL_SetWindowBordered(window, SDL_TRUE);
    }
#endif
    ApplyFullScreen();
    SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
    presentDue = true;
}

void WindowBackend::State::ScreenResized(int width, int height) {
    if (width == screen.w && height == screen.h) return;
    [[maybe_unused]] const SDL_Rect before = screen;  // read only where X11 is there
    screen = SDL_Rect{0, 0, width, height};
    PlaceWindowed();
    // Without a window manager the window follows the screen here. A window
    // manager refits its full-screen windows when RandR tells it of a new
    // size, but not every one does when the server's screen changes under
    // it (a nested server's or a remote desktop's window resized): a window
    // left at the old screen's size is fitted to the new one. A window of
    // any other size (full screen on one monitor of several) is the
    // manager's.
    if (fullScreen && unmanaged) ApplyFullScreen();
#if AVL_HAVE_X11
    else if (int w = 0, h = 0; fullScreen && onX11 && x11Display != nullptr &&
                               X11WindowSize(x11Display, window, &w, &h) && w == before.w && h == before.h)
        X11PlaceWindow(x11Display, window, 0, 0, width, height);
#endif
    presentDue = true;
}

void WindowBackend::State::Handle(const SDL_Event& event, KeyQueue& keys) {
    switch (event.type) {
        case SDL_QUIT: closeRequested = true; return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closeRequested = true; break;
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    surfaceFresh = true;
                    presentDue = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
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
            if (renderer != nullptr && MakeTexture()) Upload();
            presentDue = true;
            return;
#if AVL_HAVE_X11
        case SDL_SYSWMEVENT:
            if (int width = 0, height = 0;
                x11Display != nullptr && X11ScreenResized(x11Display, event, &width, &height))
                ScreenResized(width, height);
            return;
#endif
        default: break;
    }
    switch (FeedKeyEvent(translator, event, keys)) {
        case KeyOutcome::kToggleFullScreen: ToggleFullScreen(); break;
        case KeyOutcome::kClose: closeRequested = true; break;
        case KeyOutcome::kNothing: break;
    }
}

void WindowBackend::State::Release() {
#if AVL_HAVE_X11
    // From here on an error about a window already gone is SDL's teardown
    // meeting itself (see X11GuardErrors): Esc's exit code stays 0.
    X11BeginTeardown();
#endif
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    x11Display = nullptr;
    if (videoStarted) {
        SDL_StopTextInput();
        SDL_Quit();
        videoStarted = false;
    }
#if AVL_HAVE_X11
    X11EndTeardown();
#endif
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
    // Ctrl+C and SIGTERM end the program at once, wherever it is, also while
    // a display keeps it waiting: SDL would only queue them as a close that
    // nobody reads then.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    DisplayFacts facts = LookAtDisplay();
#if AVL_HAVE_X11
    // Only where the server answered: one that did not (a stopped server)
    // may leave the probe's XOpenDisplay holding Xlib's lock for good, and
    // setting the error handler would wait on it forever. SDL opens no X
    // connection then.
    if (facts.x11Usable) X11GuardErrors();
#endif
    const bool started = StartVideo(facts);
#if AVL_HAVE_X11
    facts.connection.Release();
#endif
    if (!started) {
        SDL_Quit();
#if AVL_HAVE_X11
        X11EndTeardown();
#endif
        return false;
    }
    s.videoStarted = true;
    if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        s.Release();
        return false;
    }
    s.onX11 = OnX11();
    bool onlySoftwareOpenGl = false;
    s.screen = SDL_Rect{0, 0, 700, 525};
    SDL_GetDisplayBounds(0, &s.screen);
#if AVL_HAVE_X11
    if (s.onX11 && facts.x11Usable) {
        s.unmanaged = !facts.x11.windowManager;
        onlySoftwareOpenGl = !facts.x11.directRendering;
    }
#endif
    s.PlaceWindowed();
    s.path = ChoosePresentPath(SDL_GetHint(SDL_HINT_RENDER_DRIVER), onlySoftwareOpenGl);

    // Made hidden, and shown only once everything is in place, so that a
    // start that fails shows nothing.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (s.unmanaged)
        s.window = SDL_CreateWindow("AVL tree", s.screen.x, s.screen.y, s.screen.w, s.screen.h,
                                    flags | SDL_WINDOW_BORDERLESS);
    else
        s.window = SDL_CreateWindow("AVL tree", s.windowed.x, s.windowed.y, s.windowed.w, s.windowed.h,
                                    flags | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (s.window == nullptr || !s.MakeRenderer()) {
        s.Release();
        return false;
    }
#if AVL_HAVE_X11
    // The screen's size changes come as the X server's own events.
    if (s.onX11) s.x11Display = X11WatchScreen(s.window);
    s.updateWhole = s.x11Display != nullptr && X11SharesMemory(s.x11Display);
#endif
    SDL_SetWindowMinimumSize(s.window, 320, 240);
    s.shown.fill(0);
    s.anyShown = false;
    s.surfaceFresh = true;
    s.fullScreen = true;
    s.closeRequested = false;
    s.translator = KeyTranslator{};
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    SDL_ShowWindow(s.window);
    SDL_RaiseWindow(s.window);
    // Nothing is presented yet: the first picture is the program's own, and
    // a program that waits before drawing shows its cleared page through the
    // wait itself.
    return true;
}

void WindowBackend::Show(const uint8_t* pixels, ShowCause /*cause*/) {
    State& s = *state_;
    // Only the rows that differ from the picture on the screen are copied,
    // converted and updated; the first picture is new throughout.
    s.changed = s.anyShown ? ChangedRows(s.shown.data(), pixels) : RowBand{};
    const std::ptrdiff_t first = std::ptrdiff_t{s.changed.first} * kScreenWidth;
    if (!s.changed.Empty())
        std::memcpy(s.shown.data() + first, pixels + first,
                    static_cast<std::size_t>(s.changed.end - s.changed.first) * kScreenWidth);
    if (s.unconverted.Empty()) s.unconverted = s.changed;
    else if (!s.changed.Empty())
        s.unconverted = RowBand{std::min(s.unconverted.first, s.changed.first), std::max(s.unconverted.end, s.changed.end)};
    s.anyShown = true;
    if (s.path == PresentPath::kRenderer) s.Upload(s.changed);
    s.Present(true);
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
        // Each look at the event queue is a round trip through SDL's video
        // driver. Events that came less than kFreshEventsUs ago are left to
        // the next look, so a short wait just after an event wait (the
        // 1 ms pause after each intro frame) sleeps without one; a close
        // or an expose is still handled within that time.
        if (NowUs() - s.eventsReadUs >= kFreshEventsUs) {
            SDL_PumpEvents();
            s.eventsReadUs = NowUs();
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) s.Handle(event, keys);
        }
        if (s.presentDue && s.anyShown) s.Present(false);
        if (s.closeRequested) return false;
        if (untilKey && !keys.empty()) return true;
        const int64_t left = deadlineUs == kForever ? kForever : deadlineUs - NowUs();
        if (left <= 0) return true;
        if (!untilKey && deadlineUs - s.eventsReadUs < kFreshEventsUs) {
            std::this_thread::sleep_until(s.epoch + std::chrono::microseconds(deadlineUs));
            return true;
        }
        // Sleeps in the event wait itself; rounding up means a wake never
        // comes early, so a short remainder does not spin.
        const bool forever = left == kForever;
        const int64_t ms = forever ? 0 : std::min<int64_t>((left + 999) / 1000, INT_MAX);
        const int got = forever ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, static_cast<int>(ms));
        if (got != 0) {
            s.Handle(event, keys);
            // Others may have come with it: the next turn reads them.
            s.eventsReadUs = kNeverRead;
        } else if (forever) {
            return false;  // the event queue is gone: nothing will ever come
        } else {
            // The wait read the queue until its timeout and found nothing.
            s.eventsReadUs = NowUs();
        }
    }
}

void WindowBackend::ErrorLine(const char* line) {
    // Standard error may be a pipe nobody reads any more: the line is then
    // lost, and the program still ends with its exit code.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void WindowBackend::Exit(int code) {
    state_->Release();
    std::fflush(nullptr);
    std::exit(code);
}
