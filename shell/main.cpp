// The demonstration in a real window.
#include "platform/backend.h"
#include "platform/window_backend.h"
#include "shell/program.h"

int main() {
    WindowBackend window;
    UseBackend(&window);
    MainSequence();
}
