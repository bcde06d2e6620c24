// A backend without a screen, for tests and for writing a session's
// pictures to files: keys come from a script, time is a virtual clock that
// only waits advance (so a pause costs no real time), every picture that
// reaches the "screen" is kept, and ending the program unwinds back to the
// caller as an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/backend.h"

struct ScriptedKey {
    uint8_t code;
    int64_t atUs = 0;  // virtual time of the key press; 0 means typed ahead
};

struct Capture {
    std::vector<uint8_t> pixels;  // kPagePixels palette indices
    int64_t timeUs;
    ShowCause cause;              // a page flip, or the wait that flushed it
};

// Thrown by Exit: the program has ended with this code.
struct ProgramEnded {
    int code;
};

// Thrown when the program waits for a key and the script has none left.
struct KeysExhausted {};

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(std::vector<ScriptedKey> keys, bool hasDisplay = true,
                             int64_t closeAtUs = kForever);

    bool Open() override;
    void Show(const uint8_t* pixels, ShowCause cause) override;
    void Close() override;
    int64_t NowUs() override { return clockUs_; }
    bool Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) override;
    void ErrorLine(const char* line) override;
    [[noreturn]] void Exit(int code) override;

    const std::vector<Capture>& captures() const { return captures_; }
    std::vector<Capture> TakeCaptures() { return std::move(captures_); }

    // Long sessions need not keep every picture: with false, only the most
    // recent one is kept (it is still what "changed since" is judged by).
    void KeepAllCaptures(bool keep) { keepAll_ = keep; }
    // Called with every picture as it is kept, so that a tool can write it
    // out at once instead of holding the whole session.
    void SetCaptureSink(std::function<void(const Capture&)> sink) { sink_ = std::move(sink); }
    const std::string& errorText() const { return errorText_; }
    bool closed() const { return closed_; }

private:
    void DeliverDueKeys(KeyQueue& keys);

    std::vector<ScriptedKey> script_;
    std::size_t next_ = 0;  // first script key not yet delivered
    bool hasDisplay_;
    int64_t closeAtUs_;     // the user closes the window at this virtual time
    int64_t clockUs_ = 0;
    bool closed_ = false;
    std::vector<Capture> captures_;
    bool keepAll_ = true;
    std::function<void(const Capture&)> sink_;
    std::string errorText_;
};

namespace headless_detail {
struct OwnScreen {
    explicit OwnScreen(std::vector<ScriptedKey> keys) : screen(std::move(keys)) {}
    HeadlessBackend screen;
};
}  // namespace headless_detail

// A headless run watched by a test or a benchmark: every call goes on to a
// screen of its own (made first, as the base before ForwardingBackend), and
// a watcher overrides only the calls it looks at.
class WatchedHeadless : protected headless_detail::OwnScreen, public ForwardingBackend {
public:
    explicit WatchedHeadless(std::vector<ScriptedKey> keys)
        : OwnScreen(std::move(keys)), ForwardingBackend(screen) {}
};
