#include "backends/window/x11_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

bool HasWindowManager(Display* display) {
    // A window manager that follows the desktop conventions names its check
    // window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    bool managed = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success)
        managed = type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return managed;
}

// Whether the server offers direct rendering (DRI2, DRI3 or NVIDIA's GLX),
// from its list of extensions: one round trip.
bool HasDirectRendering(Display* display) {
    int count = 0;
    char** names = XListExtensions(display, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = std::strcmp(names[i], "DRI3") == 0 || std::strcmp(names[i], "DRI2") == 0 ||
                std::strcmp(names[i], "NV-GLX") == 0;
    if (names != nullptr) XFreeExtensionList(names);
    return found;
}

// A server that is resetting because its last client just left refuses
// the first connection that follows; the next one waits for the reset.
Display* Connect() {
    constexpr int kTries = 3;
    Display* display = nullptr;
    for (int i = 0; i < kTries && display == nullptr; ++i) display = XOpenDisplay(nullptr);
    return display;
}

// Shared between the caller and the connecting thread, which may outlive
// the caller's wait when the server never answers.
struct Probe {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;  // the caller stopped waiting: the thread closes what it opened
    Display* display = nullptr;
    X11Facts facts;
};

}  // namespace

void X11Hold::Release() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
    display_ = nullptr;
}

X11Reach ProbeX11(int timeoutMs, X11Facts* facts, X11Hold* hold) {
    auto probe = std::make_shared<Probe>();
    // Xlib's connection setup waits for the server without a time limit: a
    // server that takes the connection and never answers (a stopped one)
    // would hold the program for ever. The wait is done on a thread of its
    // own, left behind if it does not come back in time.
    std::thread([probe] {
        X11Facts found;
        Display* display = Connect();
        if (display != nullptr) {
            found.windowManager = HasWindowManager(display);
            found.directRendering = HasDirectRendering(display);
            found.screenWidth = DisplayWidth(display, DefaultScreen(display));
            found.screenHeight = DisplayHeight(display, DefaultScreen(display));
        }
        const std::lock_guard<std::mutex> lock(probe->mutex);
        if (probe->abandoned) {
            if (display != nullptr) XCloseDisplay(display);
            return;
        }
        probe->finished = true;
        probe->display = display;
        probe->facts = found;
        probe->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(probe->mutex);
    if (!probe->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return probe->finished; })) {
        probe->abandoned = true;
        return X11Reach::kSilent;
    }
    if (probe->display == nullptr) return X11Reach::kRefused;
    hold->Release();
    hold->display_ = probe->display;
    *facts = probe->facts;
    return X11Reach::kAnswered;
}

namespace {

XErrorHandler xlibHandler = nullptr;  // the one in place before ours
bool guarded = false;
bool tearingDown = false;

int GuardedError(Display* display, XErrorEvent* error) {
    if (tearingDown && (error->error_code == BadWindow || error->error_code == BadDrawable)) return 0;
    return xlibHandler != nullptr ? xlibHandler(display, error) : 0;
}

}  // namespace

void X11GuardErrors() {
    if (guarded) return;
    xlibHandler = XSetErrorHandler(GuardedError);
    guarded = true;
    tearingDown = false;
}

void X11BeginTeardown() { tearingDown = guarded; }

void X11EndTeardown() {
    if (!guarded) return;
    XSetErrorHandler(xlibHandler);
    xlibHandler = nullptr;
    guarded = false;
    tearingDown = false;
}

bool X11HasWindowManager(void* display) { return HasWindowManager(static_cast<Display*>(display)); }

void* X11WatchScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    // Added to what SDL's connection already asks of the root window.
    XWindowAttributes attributes;
    long mask = 0;
    if (XGetWindowAttributes(display, root, &attributes) != 0) mask = attributes.your_event_mask;
    XSelectInput(display, root, mask | StructureNotifyMask);
    XFlush(display);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return display;
}

bool X11ScreenResized(void* display, const SDL_Event& event, int* width, int* height) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != ConfigureNotify || x.xconfigure.window != DefaultRootWindow(static_cast<Display*>(display)))
        return false;
    *width = x.xconfigure.width;
    *height = x.xconfigure.height;
    return true;
}

namespace {

bool XWindowOf(SDL_Window* window, Window* xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    *xWindow = info.info.x11.window;
    return true;
}

}  // namespace

bool X11WindowSize(void* display, SDL_Window* window, int* width, int* height) {
    Window xWindow = 0;
    XWindowAttributes attributes;
    if (!XWindowOf(window, &xWindow) || XGetWindowAttributes(static_cast<Display*>(display), xWindow, &attributes) == 0)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

void X11PlaceWindow(void* display, SDL_Window* window, int x, int y, int width, int height) {
    Window xWindow = 0;
    if (!XWindowOf(window, &xWindow) || width <= 0 || height <= 0) return;
    auto* connection = static_cast<Display*>(display);
    XMoveResizeWindow(connection, xWindow, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(connection);
}

bool X11SharesMemory(void* display) {
    auto* connection = static_cast<Display*>(display);
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (XQueryExtension(connection, "MIT-SHM", &opcode, &event, &error) == 0) return false;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(ConnectionNumber(connection), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    switch (peer.ss_family) {
        case AF_UNIX: return true;
        case AF_INET: {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
            return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        }
        case AF_INET6: {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
            return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
        }
        default: return false;
    }
}
