// Asks the X server whether a window manager runs on it. Desktop full
// screen on X11 is a request to the window manager; without one the window
// keeps its size while SDL draws as if it had the whole screen, and the
// picture comes out cut, so such a window is given the screen's size itself.
#pragma once

// True when the X display of the environment can be reached and no window
// manager that follows the desktop conventions runs on it.
bool X11WithoutWindowManager();
