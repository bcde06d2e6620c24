/* Preloaded into the demonstration by esc_ending.sh: every event the
 * program sends to a window other than a root window is held back and sent
 * only as the connection it was meant for closes, so that the server carries
 * it out after everything else the program asked for, the window's
 * destruction included. That is the one order of the server's that an
 * ordinary run meets only now and then: SDL wakes its own wait with such an
 * event on a second connection, after each key, and the key that ends the
 * program destroys the window on the first.
 *
 *   cc -shared -fPIC held_send_event.c -o held_send_event.so -ldl
 *   LD_PRELOAD=held_send_event.so avl-demo
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>

typedef Status (*SendEventFn)(Display*, Window, Bool, long, XEvent*);
typedef int (*CloseDisplayFn)(Display*);

enum { kHeldRoom = 256 };
static struct {
    Display* display;
    Window window;
    Bool propagate;
    long mask;
    XEvent event;
} held[kHeldRoom];
static int heldCount;

static SendEventFn RealSendEvent(void) {
    static SendEventFn real;
    if (real == NULL) real = (SendEventFn)dlsym(RTLD_NEXT, "XSendEvent");
    return real;
}

static int IsRoot(Display* display, Window window) {
    for (int i = 0; i < ScreenCount(display); ++i)
        if (RootWindow(display, i) == window) return 1;
    return 0;
}

Status XSendEvent(Display* display, Window window, Bool propagate, long mask, XEvent* event) {
    if (IsRoot(display, window) || heldCount == kHeldRoom) return RealSendEvent()(display, window, propagate, mask, event);
    held[heldCount].display = display;
    held[heldCount].window = window;
    held[heldCount].propagate = propagate;
    held[heldCount].mask = mask;
    held[heldCount].event = *event;
    ++heldCount;
    return 1;
}

int XCloseDisplay(Display* display) {
    static CloseDisplayFn real;
    if (real == NULL) real = (CloseDisplayFn)dlsym(RTLD_NEXT, "XCloseDisplay");
    for (int i = 0; i < heldCount; ++i) {
        if (held[i].display != display) continue;
        RealSendEvent()(display, held[i].window, held[i].propagate, held[i].mask, &held[i].event);
        held[i].display = NULL;
    }
    return real(display);
}
