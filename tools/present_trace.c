/* A measurement aid, loaded into the demonstration (and into the floor,
 * bench/floor_window.cpp) with LD_PRELOAD by tools/measure_window.py and
 * never part of the program: it notes the monotonic time of every new
 * picture ("U") and of every present ("P"), one line each, in the file named
 * by AVL_PRESENT_TRACE. Through the renderer a new picture is a texture
 * upload and a present follows; through the window surface it is an update
 * of listed parts of the window (what it changed, or all of it as one part),
 * while a repaint (after an expose or a resize) updates the whole window. A present after a "U" shows
 * a new picture; one without puts the last one back. Without that variable
 * it only passes the calls on.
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

typedef void (*VoidFn)(void *);
typedef int (*UpdateFn)(void *);
typedef int (*UpdateRectsFn)(void *, const void *, int);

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
    static VoidFn real = NULL;
    if (real == NULL) real = (VoidFn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    Note('P');
}

void SDL_UnlockTexture(void *texture) {
    static VoidFn real = NULL;
    if (real == NULL) real = (VoidFn)dlsym(RTLD_NEXT, "SDL_UnlockTexture");
    real(texture);
    Note('U');
}

int SDL_UpdateWindowSurface(void *window) {
    static UpdateFn real = NULL;
    if (real == NULL) real = (UpdateFn)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = real(window);
    Note('P');
    return result;
}

int SDL_UpdateWindowSurfaceRects(void *window, const void *rects, int count) {
    static UpdateRectsFn real = NULL;
    if (real == NULL) real = (UpdateRectsFn)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    Note('U');
    Note('P');
    return result;
}
