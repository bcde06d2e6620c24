// The demonstration in a window on Windows.
#include "hostkit/backend.h"
#include "backends/win32/win32_backend.h"
#include "shell/program.h"

int main() {
    Win32Backend window;
    UseBackend(&window);
    MainSequence();
}
