/* A measurement aid, loaded into the demonstration with LD_PRELOAD by
 * tools/measure_window.py and never part of the program: it notes the
 * monotonic time of every texture upload ("U", a new picture) and every
 * present ("P") that the window makes, one line each, in the file named by
 * AVL_PRESENT_TRACE. Without that variable it only passes the calls on.
 *
 *   cc -shared -fPIC -O2 tools/present_trace.c -o present_trace.so -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*PresentFn)(void *);
typedef void (*UnlockFn)(void *);

static int traceFd = -2; /* -2: not opened yet; -1: no trace wanted */

static void Note(char what) {
    if (traceFd == -2) {
        const char *path = getenv("AVL_PRESENT_TRACE");
        traceFd = path != NULL && path[0] != 0 ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    if (traceFd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[48];
    const int n = snprintf(line, sizeof line, "%c %lld\n", what, (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (n > 0 && write(traceFd, line, (size_t)n) < 0) traceFd = -1;
}

void SDL_RenderPresent(void *renderer) {
    static PresentFn real = NULL;
    if (real == NULL) real = (PresentFn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    Note('P');
}

void SDL_UnlockTexture(void *texture) {
    static UnlockFn real = NULL;
    if (real == NULL) real = (UnlockFn)dlsym(RTLD_NEXT, "SDL_UnlockTexture");
    real(texture);
    Note('U');
}
