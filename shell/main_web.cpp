// The demonstration in a web page.
#include "platform/backend.h"
#include "platform/web_backend.h"
#include "shell/program.h"

int main() {
    WebBackend page;
    UseBackend(&page);
    MainSequence();
}
