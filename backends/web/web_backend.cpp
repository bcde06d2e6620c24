// Every wait hands control back to the browser (Asyncify unwinds the
// program's stack and rewinds it when the wait is over), so the page stays
// alive while the program runs as one straight-line thread.
//
// The page (index.html) owns the look of the canvas and listens for keys
// from the moment it loads; it describes each key-down, and each tap on its
// keypad, to avl_key_down below, which translates it as the window does.
// Keys that come before the module runs wait in the page, in order, and
// are described once it runs. The event reader (events/events.h) hears
// the surface's calls and each picture; the narration (page/narration.h)
// phrases its events, and the page says them. This file
// reaches the page through the one global object `avlPage`.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "events/events.h"

#include "platform/graph.h"
#include "platform/inspect.h"
#include "platform/palette.h"
#include "backends/web/web_backend.h"
#include "backends/web/web_keys.h"
#include "page/narration.h"

namespace {

// Waits until ms milliseconds have passed (ms < 0: no time limit) or, when
// untilKey, until a key comes. The wait is a real return to the browser's
// event loop; a key cuts it short through avlPage.wake. The program can end
// inside the rewind (Exit throws ExitStatus up through it), which is the
// normal end of the run and not an error of the page.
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
        if (ms >= 0) timer = setTimeout(resume, ms);
        if (untilKey) avlPage.wake = resume;
    });
});

EM_JS(int, avl_open_js, (int width, int height), {
    return typeof avlPage == "object" && avlPage.open(width, height) ? 1 : 0;
});

// rgba: bytes bytes of R, G, B, A; hash and cause describe the picture for
// the page's frame log.
EM_JS(void, avl_show_js, (const uint8_t* rgba, int bytes, uint32_t hash, double timeMs, const char* cause), {
    avlPage.show(HEAPU8.subarray(rgba, rgba + bytes), hash >>> 0, timeMs, UTF8ToString(cause));
});

EM_JS(void, avl_close_js, (), { avlPage.close(); });

EM_JS(void, avl_error_line_js, (const char* line), { avlPage.errorLine(UTF8ToString(line)); });

EM_JS(void, avl_exit_js, (int code), { avlPage.exit(code); });

EM_JS(void, avl_say_js, (const char* sentence), { avlPage.say(UTF8ToString(sentence)); });

// What the program did, for scripts around the page: "pre-view" when a
// rebalance is shown.
EM_JS(void, avl_event_js, (const char* kind), { avlPage.event(UTF8ToString(kind)); });

EM_JS(void, avl_number_js, (int number), { avlPage.number(number); });

EM_JS(void, avl_stage_js, (const char* stage), { avlPage.stage(UTF8ToString(stage)); });

// The codes a key gave, for the page's log of every code typed.
EM_JS(void, avl_typed_js, (const uint8_t* codes, int count), {
    for (var i = 0; i < count; ++i) avlPage.typed.push(HEAPU8[codes + i]);
});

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

// Keys come whenever the page has them, also before the program starts and
// while it waits or draws: translated as they come, they wait here, in
// order, for the program's next wait to take them.
KeyTranslator translator;
KeyQueue typedKeys;

// Where the page writes a key's e.key and e.code, as NUL-terminated UTF-8,
// before it calls avl_key_down. (The runtime's ccall, which would pass
// strings itself, takes any call made while the program waits for one
// that waits.)
constexpr std::size_t kKeyTextRoom = 64;
char keyTexts[2][kKeyTextRoom];

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* avl_key_texts() { return keyTexts[0]; }

// One key-down or keypad tap, as the page describes it, with e.key and
// e.code in keyTexts; gives the kBrowserKey bits, so that the page knows
// whether the key was the program's.
extern "C" EMSCRIPTEN_KEEPALIVE int avl_key_down(int shift, int ctrl, int alt, int altGraph, int meta, int numLock,
                                                 int repeat) {
    keyTexts[0][kKeyTextRoom - 1] = '\0';
    keyTexts[1][kKeyTextRoom - 1] = '\0';
    const BrowserKey press{keyTexts[0], keyTexts[1], shift != 0,   ctrl != 0,  alt != 0,
                           altGraph != 0, meta != 0,   numLock != 0, repeat != 0};
    const std::size_t before = typedKeys.size();
    const int result = TranslateBrowserKey(translator, press, typedKeys);
    // A key gives at most two codes.
    std::array<uint8_t, 8> codes{};
    int count = 0;
    for (std::size_t i = before; i < typedKeys.size() && count < static_cast<int>(codes.size()); ++i)
        codes[static_cast<std::size_t>(count++)] = typedKeys[i];
    if (count > 0) avl_typed_js(codes.data(), count);
    return result;
}

struct WebBackend::State {
    bool open = false;
    bool promptTold = false;
    double epochMs = 0;
    ScreenNarrator narrator;
    EventReader reader{narrator};
    std::array<uint32_t, 16> rgba{};      // each palette colour as the canvas's R, G, B, A bytes
    std::array<uint32_t, kPagePixels> picture{};

    void Tell();
};

WebBackend::WebBackend() : state_(std::make_unique<State>()) {
    state_->epochMs = emscripten_get_now();
    for (std::size_t i = 0; i < 16; ++i) {
        const uint8_t bytes[4] = {kPalette[i].r, kPalette[i].g, kPalette[i].b, 0xFF};
        std::memcpy(&state_->rgba[i], bytes, 4);
    }
    SetCallListener(&state_->reader);
}

WebBackend::~WebBackend() { SetCallListener(nullptr); }

bool WebBackend::Open() {
    state_->open = avl_open_js(kScreenWidth, kScreenHeight) != 0;
    return state_->open;
}

// What the narration has to say since it was last asked, and the stage.
void WebBackend::State::Tell() {
    for (const std::string& sentence : narrator.TakeSentences()) avl_say_js(sentence.c_str());
    for (const int number : narrator.TakeNumbers()) avl_number_js(number);
    if (narrator.TakePreView()) avl_event_js("pre-view");
    if (narrator.promptSeen() && !promptTold) {
        promptTold = true;
        avl_stage_js("numbers");
    }
}

void WebBackend::Show(const uint8_t* pixels, ShowCause cause) {
    State& s = *state_;
    if (!s.open) return;
    for (int i = 0; i < kPagePixels; ++i) s.picture[i] = s.rgba[pixels[i] & 15];
    avl_show_js(reinterpret_cast<const uint8_t*>(s.picture.data()), kPagePixels * 4, PictureHash(pixels),
                static_cast<double>(NowUs()) / 1000.0, ShowCauseName(cause));
    s.reader.OnShow(pixels, cause);
    s.Tell();
}

void WebBackend::Close() {
    if (!state_->open) return;
    state_->open = false;
    avl_close_js();
}

int64_t WebBackend::NowUs() { return static_cast<int64_t>((emscripten_get_now() - state_->epochMs) * 1000.0); }

bool WebBackend::Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) {
    if (state_->open) state_->Tell();  // what the program did without a picture
    for (;;) {
        keys.insert(keys.end(), typedKeys.begin(), typedKeys.end());
        typedKeys.clear();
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
