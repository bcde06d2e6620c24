// The demonstration in a web page.
#include "hostkit/backend.h"
#include "backends/web/web_backend.h"
#include "lesson_mode/lesson_sequence.h"
#include "shell/program.h"

int main() {
    WebBackend page;
    UseBackend(&page);
    // A link with lesson operations opens the lesson mode; the page
    // otherwise opens as the classic program.
    if (page.LinkedOperations()) LessonSequence(page.Operations());
    MainSequence();
}
