// The demonstration in a real window.
#include "hostkit/backend.h"
#include "backends/window/window_backend.h"
#include "shell/program.h"

int main() {
    WindowBackend window;
    UseBackend(&window);
    MainSequence();
}
