// The seam between the platform layer and a screen.
//
// A backend is seven functions: open and close a display, show one picture,
// tell the time, wait while handling its events (and so deliver keys), write
// a line on the text screen, and end the process. Everything else (the two pages, the primitives, the key
// buffer, frame pacing, the close-window path) is shared code above this
// interface, so the window, the headless test backend and any later one
// behave alike by construction.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>

using KeyQueue = std::deque<uint8_t>;

constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

// Why a picture reaches the screen: a page flip, or the wait (or the end of
// graphics) that showed what had been drawn on the visible page.
enum class ShowCause { kSetVisualPage, kDelay, kReadKey, kKeyPressed, kCloseGraph };

// The cause as the call's name: "SetVisualPage", "Delay", ...
constexpr const char* ShowCauseName(ShowCause cause) {
    switch (cause) {
        case ShowCause::kSetVisualPage: return "SetVisualPage";
        case ShowCause::kDelay: return "Delay";
        case ShowCause::kReadKey: return "ReadKey";
        case ShowCause::kKeyPressed: return "KeyPressed";
        case ShowCause::kCloseGraph: return "CloseGraph";
    }
    return "?";
}

class Backend {
public:
    virtual ~Backend() = default;

    // Opens the display; false when there is none to be had.
    virtual bool Open() = 0;

    // Puts a 640 x 350 picture of palette indices on the screen at once.
    // cause tells the call that showed it: a page flip, or the wait that
    // flushed a drawn visible page.
    virtual void Show(const uint8_t* pixels, ShowCause cause) = 0;

    // Gives the display back.
    virtual void Close() = 0;

    // A monotonic clock, in microseconds.
    virtual int64_t NowUs() = 0;

    // Handles events until deadlineUs, or, when untilKey, until keys is not
    // empty, whichever comes first; new key codes are appended to keys in
    // the order typed. Returns false as soon as the user has asked to close
    // the window. Waiting must not burn the CPU.
    virtual bool Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) = 0;

    // Writes one line on the text screen (standard error for these
    // backends).
    virtual void ErrorLine(const char* line) = 0;

    // Ends the process with the code; no further program code runs.
    [[noreturn]] virtual void Exit(int code) = 0;
};

// A backend that passes every call on to another one: tools and tests that
// watch a run override only the calls they look at.
class ForwardingBackend : public Backend {
public:
    explicit ForwardingBackend(Backend& inner) : inner_(inner) {}

    bool Open() override { return inner_.Open(); }
    void Show(const uint8_t* pixels, ShowCause cause) override { inner_.Show(pixels, cause); }
    void Close() override { inner_.Close(); }
    int64_t NowUs() override { return inner_.NowUs(); }
    bool Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) override {
        return inner_.Wait(deadlineUs, untilKey, keys);
    }
    void ErrorLine(const char* line) override { inner_.ErrorLine(line); }
    [[noreturn]] void Exit(int code) override {
        inner_.Exit(code);
        std::abort();  // an Exit that returned is a build fault
    }

private:
    Backend& inner_;
};

// The backend in use; set once before the program starts.
void UseBackend(Backend* backend);
Backend& CurrentBackend();
