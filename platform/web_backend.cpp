// Every wait hands control back to the browser (Asyncify unwinds the
// program's stack and rewinds it when the wait is over), so the page stays
// alive while the program runs as one straight-line thread.
//
// The page (index.html) owns the keyboard translation and the look of the
// canvas: it listens for keys from the moment it loads, so keys typed while
// the program is still loading wait in its queue like any typed ahead. This
// file reaches the page through the one global object `avlPage`.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/graph.h"
#include "platform/palette.h"
#include "platform/web_backend.h"

namespace {

// Waits until ms milliseconds have passed (ms < 0: no time limit) or, when
// untilKey, until the page has a key queued. The wait is a real return to
// the browser's event loop; a key event cuts it short through avlPage.wake.
// The program can end inside the rewind (Exit throws ExitStatus up through
// it), which is the normal end of the run and not an error of the page.
EM_JS(void, avl_wait_js, (double ms, int untilKey), {
    Asyncify.handleSleep(function(wakeUp) {
        var done = false;
        var timer = 0;
        function resume() {
            if (done) return;
            done = true;
            if (timer) clearTimeout(timer);
            avlPage.wake = null;
            try {
                wakeUp();
            } catch (e) {
                if (!(e instanceof ExitStatus)) throw e;
            }
        }
        if (untilKey && avlPage.keys.length > 0) {
            setTimeout(resume, 0);
            return;
        }
        if (ms >= 0) timer = setTimeout(resume, ms);
        if (untilKey) avlPage.wake = resume;
    });
});

// Takes the oldest queued key code, or gives -1.
EM_JS(int, avl_next_key_js, (), {
    return avlPage.keys.length > 0 ? avlPage.keys.shift() : -1;
});

EM_JS(int, avl_open_js, (), {
    return typeof avlPage == "object" && avlPage.open() ? 1 : 0;
});

// rgba: bytes bytes of R, G, B, A; hash and cause describe the picture for
// the page's frame log.
EM_JS(void, avl_show_js, (const uint8_t* rgba, int bytes, uint32_t hash, double timeMs, const char* cause), {
    avlPage.show(HEAPU8.subarray(rgba, rgba + bytes), hash >>> 0, timeMs, UTF8ToString(cause));
});

EM_JS(void, avl_close_js, (), { avlPage.close(); });

EM_JS(void, avl_error_line_js, (const char* line), { avlPage.errorLine(UTF8ToString(line)); });

EM_JS(void, avl_exit_js, (int code), { avlPage.exit(code); });

// FNV-1a over the palette indices: the same picture gives the same number
// here and in any tool that reads the headless pictures back.
uint32_t PictureHash(const uint8_t* pixels) {
    uint32_t hash = 2166136261u;
    for (int i = 0; i < kPagePixels; ++i) {
        hash ^= pixels[i];
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

struct WebBackend::State {
    bool open = false;
    double epochMs = 0;
    std::array<uint32_t, 16> rgba{};      // each palette colour as the canvas's R, G, B, A bytes
    std::array<uint32_t, kPagePixels> picture{};
};

WebBackend::WebBackend() : state_(std::make_unique<State>()) {
    state_->epochMs = emscripten_get_now();
    for (std::size_t i = 0; i < 16; ++i) {
        const uint8_t bytes[4] = {kPalette[i].r, kPalette[i].g, kPalette[i].b, 0xFF};
        std::memcpy(&state_->rgba[i], bytes, 4);
    }
}

WebBackend::~WebBackend() = default;

bool WebBackend::Open() {
    state_->open = avl_open_js() != 0;
    return state_->open;
}

void WebBackend::Show(const uint8_t* pixels, const char* cause) {
    State& s = *state_;
    if (!s.open) return;
    for (int i = 0; i < kPagePixels; ++i) s.picture[i] = s.rgba[pixels[i] & 15];
    avl_show_js(reinterpret_cast<const uint8_t*>(s.picture.data()), kPagePixels * 4, PictureHash(pixels),
                static_cast<double>(NowUs()) / 1000.0, cause);
}

void WebBackend::Close() {
    if (!state_->open) return;
    state_->open = false;
    avl_close_js();
}

int64_t WebBackend::NowUs() { return static_cast<int64_t>((emscripten_get_now() - state_->epochMs) * 1000.0); }

bool WebBackend::Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) {
    for (;;) {
        for (int code = avl_next_key_js(); code >= 0; code = avl_next_key_js()) keys.push_back(static_cast<uint8_t>(code));
        // Without a surface nobody can see a prompt: a wait for a key would
        // never end.
        if (untilKey && !state_->open) return false;
        if (untilKey && !keys.empty()) return true;
        double ms = -1;
        if (deadlineUs != kForever) {
            const int64_t left = deadlineUs - NowUs();
            if (left <= 0) return true;
            // Rounded up: a wake never comes early, so a short remainder
            // does not spin.
            ms = static_cast<double>((left + 999) / 1000);
        }
        avl_wait_js(ms, untilKey ? 1 : 0);
    }
}

void WebBackend::ErrorLine(const char* line) { avl_error_line_js(line); }

void WebBackend::Exit(int code) {
    Close();
    avl_exit_js(code);
    // Unwinds the whole program; nothing of it runs again.
    emscripten_force_exit(code);
}
