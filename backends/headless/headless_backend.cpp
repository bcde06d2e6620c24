#include "backends/headless/headless_backend.h"

#include <algorithm>
#include <cstring>

#include "platform/graph.h"

HeadlessBackend::HeadlessBackend(std::vector<ScriptedKey> keys, bool hasDisplay, int64_t closeAtUs)
    : script_(std::move(keys)), hasDisplay_(hasDisplay), closeAtUs_(closeAtUs) {
    // Keys are pressed in script order; a key stamped earlier than the one
    // before it is pressed together with it.
    for (std::size_t i = 1; i < script_.size(); ++i)
        script_[i].atUs = std::max(script_[i].atUs, script_[i - 1].atUs);
}

bool HeadlessBackend::Open() { return hasDisplay_; }

void HeadlessBackend::Show(const uint8_t* pixels, ShowCause cause) {
    // A wait that finds the screen unchanged since the last picture adds
    // nothing; every page flip is kept, even of an identical page.
    const bool flip = cause == ShowCause::kSetVisualPage;
    if (!flip && !captures_.empty() && std::memcmp(captures_.back().pixels.data(), pixels, kPagePixels) == 0)
        return;
    if (!keepAll_ && !captures_.empty()) {
        Capture& last = captures_.back();
        last.pixels.assign(pixels, pixels + kPagePixels);
        last.timeUs = clockUs_;
        last.cause = cause;
    } else {
        captures_.push_back(Capture{std::vector<uint8_t>(pixels, pixels + kPagePixels), clockUs_, cause});
    }
    if (sink_) sink_(captures_.back());
}

void HeadlessBackend::Close() { closed_ = true; }

void HeadlessBackend::DeliverDueKeys(KeyQueue& keys) {
    while (next_ < script_.size() && script_[next_].atUs <= clockUs_) keys.push_back(script_[next_++].code);
}

bool HeadlessBackend::Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) {
    DeliverDueKeys(keys);
    if (clockUs_ >= closeAtUs_) return false;
    if (untilKey && !keys.empty()) return true;
    const bool keysLeft = next_ < script_.size();
    // Nobody will type again and nobody will close the window: the session is over.
    if (untilKey && !keysLeft && closeAtUs_ == kForever) throw KeysExhausted{};
    // The next thing that can happen: a key press (if we wait for one), the
    // window's close, or the deadline.
    int64_t wake = std::min(deadlineUs, closeAtUs_);
    if (untilKey && keysLeft) wake = std::min(wake, script_[next_].atUs);
    clockUs_ = std::max(clockUs_, wake);
    DeliverDueKeys(keys);
    return clockUs_ < closeAtUs_;
}

void HeadlessBackend::ErrorLine(const char* line) {
    errorText_ += line;
    errorText_ += '\n';
}

void HeadlessBackend::Exit(int code) { throw ProgramEnded{code}; }
