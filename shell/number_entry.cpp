#include "shell/number_entry.h"

#include <string>

#include "display/screen.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "steps/steps.h"

namespace {
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kSpace = 32;

bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }
}  // namespace

void CheckEscape(uint8_t ch) {
    if (ch != kEsc) return;
    TellStep([] {
        Step s;
        s.kind = StepKind::kEnd;
        s.end = StepEnd::kEsc;
        return s;
    });
    ClearDevice();
    CloseGraph();
    Halt(0);
}

void ShowWrongInput(bool ok) {
    if (ok) return;
    OutTextXY(kWrongInputX, kWrongInputY, kWrongInputText);
    // The key that ends this wait stays in the buffer: it is the next one
    // judged, at the same position.
    while (!KeyPressed()) {
    }
    Bar(kWrongInputClearLeft, kWrongInputClearTop, kWrongInputClearRight, kWrongInputClearBottom);
    // The entry line asks again, as it stood before the wrong key.
    TellStep([] {
        Step s;
        s.kind = StepKind::kPrompt;
        return s;
    });
}

int16_t ReadNumber() { return ReadNumber(kPromptText); }

int16_t ReadNumber(std::string_view prompt) { return ReadNumber(prompt, nullptr); }

int16_t ReadNumber(std::string_view prompt, const std::function<bool()>& cancelled) {
    Bar(kEntryLeft, kEntryClearTop, kEntryClearRight, kEntryClearBottom);
    SetColor(kLightCyan);
    OutTextXY(kEntryLeft, kEntryRow, prompt);
    TellStep([&] {
        Step s;
        s.kind = StepKind::kPrompt;
        s.text = prompt;
        return s;
    });
    std::string text;
    for (int i = 1; i <= 2; ++i) {
        uint8_t ch = 0;
        bool ok = false;
        // Judge first, then Esc, then report: Esc is never a valid key, so
        // it ends the program without "Wrong input" being shown.
        while (!ok) {
            if (cancelled && i == 1 && cancelled()) return kEntryCancelled;
            ch = ReadKey();
            if (cancelled && ch == kEntryWakeKey) continue;
            ok = IsDigit(ch) || ((ch == kEnter || ch == kSpace) && i == 2);
            CheckEscape(ch);
            if (!ok) {
                TellStep([&] {
                    Step s;
                    s.kind = StepKind::kWrongInput;
                    s.key = ch;
                    s.text = kWrongInputText;
                    return s;
                });
            }
            ShowWrongInput(ok);
        }
        OutTextXY(static_cast<int16_t>(kEchoLeft + kEchoStep * i), kEntryRow, std::string(1, static_cast<char>(ch)));
        text += static_cast<char>(ch);
        TellStep([&] {
            Step s;
            s.kind = StepKind::kEcho;
            s.key = ch;
            s.frame = i;
            s.text = text;
            return s;
        });
    }
    if (text[1] == kEnter || text[1] == kSpace) text.erase(1);
    // One or two digits: the conversion cannot fail.
    int16_t value = 0;
    for (char c : text) value = static_cast<int16_t>(value * 10 + (c - '0'));
    Bar(kEntryLeft, kEntryClearTop, kEntryClearRight, kEntryDoneBottom);
    TellStep([&] {
        Step s;
        s.kind = StepKind::kNumberTaken;
        s.number = value;
        return s;
    });
    return value;
}
