// The demonstration in a web page.
#include "hostkit/backend.h"
#include "backends/web/web_backend.h"
#include "shell/program.h"

int main() {
    WebBackend page;
    UseBackend(&page);
    MainSequence();
}
