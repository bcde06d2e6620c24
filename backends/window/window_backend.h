// The real window: SDL2, full-screen, the shown page scaled to the largest
// centred 4:3 rectangle, keys from the keyboard.
#pragma once

#include <memory>

#include "hostkit/backend.h"

class WindowBackend final : public Backend {
public:
    WindowBackend();
    ~WindowBackend() override;

    bool Open() override;
    void Show(const uint8_t* pixels, ShowCause cause) override;
    void Close() override;
    int64_t NowUs() override;
    bool Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) override;
    void ErrorLine(const char* line) override;
    [[noreturn]] void Exit(int code) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};
