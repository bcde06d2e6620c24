// The window of the web build: the shown page goes into the page's
// <canvas>, keys come from the page's keyboard events and keypad, what the
// screen says goes to the page's narration, and every wait hands control
// back to the browser.
#pragma once

#include <memory>

#include "hostkit/backend.h"
#include "lesson_mode/lesson_sequence.h"

class WebBackend final : public Backend {
public:
    WebBackend();
    ~WebBackend() override;

    bool Open() override;
    void Show(const uint8_t* pixels, ShowCause cause) override;
    void Close() override;
    int64_t NowUs() override;
    bool Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) override;
    void ErrorLine(const char* line) override;
    [[noreturn]] void Exit(int code) override;

    // Whether the page's link names lesson operations (#ops=10,-10,?20,in).
    // When it does, their keys are queued and Operations() names them in
    // turn; the page then starts in the lesson mode, with no intro.
    bool LinkedOperations();
    // The operations for the lesson sequence: those of the link, then the
    // page's choice in its Lesson tools.
    OperationSource& Operations();

    // Also what the page's own calls (the pace, the picture reviewed, the
    // colours) reach.
    struct State;

private:
    std::unique_ptr<State> state_;
};
