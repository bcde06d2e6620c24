/*
 * Opens a short-lived X connection of its own and reads one root window property; an unreachable
 * display gives false, just as a managed one does.
 */
#include "platform/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool X11WithoutWindowManager() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    bool managed = false;
    // A window manager that follows the desktop conventions names its check
    // window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // The lookup creates no atom, so None means no client has yet used the name and no manager can
    // have set it.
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
}
