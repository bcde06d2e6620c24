// Console services: the one key buffer, the pauses, long-lived records, the
// call log and the way out. Every wait goes through WaitOrClose, so a
// closed window is noticed wherever the program waits.
#include "platform/console.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostkit/backend.h"
#include "platform/graph.h"
#include "platform/inspect.h"
#include "platform/runtime.h"

namespace {

// Keys typed and not yet read, oldest first. It grows as needed, so no
// keystroke typed ahead is ever dropped.
KeyQueue keyBuffer;

// How long KeyPressed waits for an event when no key is queued. A key ends
// the wait at once, so this costs no latency; it only sets how often a
// polling loop wakes up when nothing happens.
constexpr int64_t kPollWaitUs = 50000;

std::vector<LoggedCall>* callLog = nullptr;
CallListener* callListener = nullptr;

struct Record {
    void* memory;
    std::size_t align;
};
// Never destroyed: records live until the process ends, and the list must
// still reach them then (or a leak checker would call them lost).
std::vector<Record>& records = *new std::vector<Record>;

Backend* backend = nullptr;

}  // namespace

void UseBackend(Backend* b) { backend = b; }

Backend& CurrentBackend() {
    if (backend == nullptr) std::abort();  // a program without a backend is a build fault
    return *backend;
}

namespace platform_detail {

void LogCall(const char* name, std::initializer_list<int> args, std::string_view text) {
    if (callListener != nullptr) callListener->OnCall(name, args, text);
    if (callLog == nullptr) return;
    callLog->push_back(LoggedCall{CurrentBackend().NowUs(), name, std::vector<int>(args), std::string(text)});
}

void WaitOrClose(long long deadlineUs, bool untilKey) {
    if (!CurrentBackend().Wait(deadlineUs, untilKey, keyBuffer)) EndOnClose();
}

void EndOnClose() {
    LogCall("WindowClosed", {});
    ClearDevice();
    CloseGraph();
    Halt(0);
}

void ResetConsole() {
    keyBuffer.clear();
    for (const Record& r : records) ::operator delete(r.memory, std::align_val_t(r.align));
    records.clear();
}

}  // namespace platform_detail

using platform_detail::LogCall;

uint8_t ReadKey() {
    platform_detail::FlushVisiblePage(ShowCause::kReadKey);
    while (keyBuffer.empty()) platform_detail::WaitOrClose(kForever, true);
    const uint8_t code = keyBuffer.front();
    keyBuffer.pop_front();
    LogCall("ReadKey", {code});
    return code;
}

bool KeyPressed() {
    platform_detail::FlushVisiblePage(ShowCause::kKeyPressed);
    if (keyBuffer.empty()) platform_detail::WaitOrClose(CurrentBackend().NowUs() + kPollWaitUs, true);
    const bool waiting = !keyBuffer.empty();
    LogCall("KeyPressed", {waiting ? 1 : 0});
    return waiting;
}

void Delay(uint16_t ms) {
    LogCall("Delay", {ms});
    platform_detail::FlushVisiblePage(ShowCause::kDelay);
    const int64_t due = CurrentBackend().NowUs() + int64_t{ms} * 1000;
    while (CurrentBackend().NowUs() < due) platform_detail::WaitOrClose(due, false);
}

void Halt(int code) {
    LogCall("Halt", {code});
    CurrentBackend().Exit(code);
    std::abort();  // a backend whose Exit returned is a build fault
}

void* AllocateRecord(std::size_t size, std::size_t align) {
    void* memory = ::operator new(size, std::align_val_t(align));
    std::memset(memory, 0, size);
    records.push_back(Record{memory, align});
    return memory;
}

void SetCallLog(std::vector<LoggedCall>* log) { callLog = log; }
void SetCallListener(CallListener* listener) { callListener = listener; }

void ResetPlatform() {
    platform_detail::ResetGraphics();
    platform_detail::ResetConsole();
}
