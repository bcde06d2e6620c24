// What the window needs to know from the X server beyond what SDL tells:
// whether the server answers at all, whether a window manager runs (desktop
// full screen on X11 is a request to the window manager; without one the
// window keeps its size while SDL draws as if it had the whole screen, so
// such a window is given the screen's size itself), whether OpenGL there
// can only be software, and when the screen takes a new size (SDL keeps the
// size it saw at start).
#pragma once

struct X11Facts {
    bool windowManager = false;
    // The server offers direct rendering (DRI2, DRI3 or NVIDIA's GLX):
    // without it every OpenGL client draws on the CPU.
    bool directRendering = false;
    int screenWidth = 0;
    int screenHeight = 0;
};

enum class X11Reach {
    kAnswered,  // facts filled in
    kRefused,   // no server there, or it turned the connection down
    kSilent,    // the connection was taken but no answer came in time
};

// The probe's connection, kept open until SDL has one of its own: an X
// server whose last client leaves resets itself, and turns away a
// connection that comes in the moment it does so.
class X11Hold {
public:
    X11Hold() = default;
    X11Hold(X11Hold&& other) noexcept : display_(other.display_) { other.display_ = nullptr; }
    X11Hold& operator=(X11Hold&&) = delete;
    ~X11Hold() { Release(); }
    void Release();

private:
    friend X11Reach ProbeX11(int timeoutMs, X11Facts* facts, X11Hold* hold);
    void* display_ = nullptr;
};

// Connects to the X display of the environment on a connection of its own,
// waiting at most timeoutMs for the server to answer. An answered
// connection stays open in *hold.
X11Reach ProbeX11(int timeoutMs, X11Facts* facts, X11Hold* hold);

struct SDL_Window;
union SDL_Event;

// Has the screen's size changes (the root window's) reported among SDL's
// events for the window, and gives SDL's own connection to the server (a
// Display*), or null when the window is not on X11.
void* X11WatchScreen(SDL_Window* window);

// When the SDL event is the X server's report of the screen's new size,
// gives that size.
bool X11ScreenResized(void* display, const SDL_Event& event, int* width, int* height);

// True when a window manager that follows the desktop conventions runs
// (display: SDL's connection).
bool X11HasWindowManager(void* display);

// The window's size as the X server has it (SDL's may lag behind a change
// it has not read yet).
bool X11WindowSize(void* display, SDL_Window* window, int* width, int* height);

// Asks for the window at x, y with the size width x height: a request that
// a window manager grants as its own (it redirects the window's
// configuration), moving its frame with it.
void X11PlaceWindow(void* display, SDL_Window* window, int x, int y, int width, int height);

// True when SDL's window surface reaches the server through shared memory:
// the server offers MIT-SHM and the connection is local (a Unix socket, or
// TCP on this machine's loopback). Otherwise SDL sends every update's
// pixels over the connection.
bool X11SharesMemory(void* display);

// X errors go through a handler of the program's from before SDL starts on
// X11 to after SDL_Quit. SDL keeps the handler it finds, hands every error
// on to it and puts it back before it closes its connections, so this one
// sees them all. It hands each on to Xlib's own (which ends the program
// with 1), except while the window is taken down: then an error about a
// window or a drawable that is already gone (BadWindow, BadDrawable) is
// dropped. SDL wakes its own wait with an event sent to the window on a
// second connection of its, after every key that comes during the wait; a
// key that ends the program destroys the window on the first, and the
// server may carry out the two in either order, so the event can find the
// window gone. That error is read when SDL closes the second connection.
void X11GuardErrors();     // before SDL_InitSubSystem(SDL_INIT_VIDEO)
void X11BeginTeardown();   // before the window is destroyed
void X11EndTeardown();     // after SDL_Quit
