// The two-keystroke number entry, and the ways the program ends from it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/console.h"
#include "platform/graph.h"
#include "backends/headless/headless_backend.h"
#include "display/screen.h"
#include "platform/inspect.h"
#include "shell/number_entry.h"
#include "shell/program.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

// ReadNumber on its own, on a started surface with the empty fill in
// effect, as the start-up sequence leaves it.
struct Entry {
    int value = -1;      // what ReadNumber gave, or -1 when the program ended
    int exitCode = -1;   // the code it ended with, or -1
    std::vector<LoggedCall> calls;
    std::vector<Capture> frames;
    std::vector<uint8_t> pageAfter;
};

Entry RunEntry(std::string_view typed) {
    Entry entry;
    HeadlessBackend backend(Keys(typed));
    StartSurface(backend, &entry.calls);
    SetFillStyle(0, 0);
    try {
        entry.value = ReadNumber();
    } catch (const ProgramEnded& ended) {
        entry.exitCode = ended.code;
    } catch (const KeysExhausted&) {
    }
    SetCallLog(nullptr);
    entry.frames = backend.captures();
    entry.pageAfter.assign(PagePixels(0), PagePixels(0) + kScreenWidth * kScreenHeight);
    return entry;
}

int WrongInputs(const std::vector<LoggedCall>& calls) {
    int n = 0;
    for (const LoggedCall& c : CallsNamed(calls, "OutTextXY")) n += c.text == kWrongInputText;
    return n;
}

// An entry that may be cancelled: cancelled is asked before each key of a
// number not yet begun; the wake key is no key, and a digit typed holds the
// entry to its number.
TEST(NumberEntry, ACancelledEntryEndsOnlyBeforeItsFirstDigit) {
    const std::string wake(1, static_cast<char>(kEntryWakeKey));
    const struct {
        std::string typed;
        int cancelAfterKeys;  // cancelled says true once this many keys were read
        int value;
        int wrongInputs;
    } cases[] = {
        {wake + "42", 1, kEntryCancelled, 0},    // woken, and cancelled
        {wake + "42", 99, 42, 0},                // woken for nothing: the wake key is skipped
        {"4" + wake + "2", 1, 42, 0},            // one digit in: the number goes on
        {"x" + wake + "7\r", 2, kEntryCancelled, 1},  // after "Wrong input", still no digit
    };
    for (const auto& c : cases) {
        HeadlessBackend backend(Keys(c.typed));
        std::vector<LoggedCall> calls;
        StartSurface(backend, &calls);
        SetFillStyle(0, 0);
        const int value = ReadNumber("Delete a number from 1 to 99", [&] {
            return static_cast<int>(CallsNamed(calls, "ReadKey").size()) >= c.cancelAfterKeys;
        });
        SetCallLog(nullptr);
        EXPECT_EQ(value, c.value) << c.typed;
        EXPECT_EQ(WrongInputs(calls), c.wrongInputs) << c.typed;
    }
}

TEST(NumberEntry, KeysGiveTheirValueOrEndTheProgram) {
    struct Case {
        const char* typed;
        int value;        // -1: the program ends with exit code 0
        int wrongInputs;  // times "Wrong input" was shown
    };
    const Case cases[] = {
        {"42", 42, 0},
        {"4\r", 4, 0},
        {"4 ", 4, 0},
        {"07", 7, 0},
        {"05", 5, 0},
        {"00", 0, 0},
        {"0\r", 0, 0},
        {"0 ", 0, 0},
        {"99", 99, 0},
        // Enter or space first, and any key that is no digit, are wrong.
        {"\r42", 42, 1},
        {" 42", 42, 1},
        {"a4b2", 42, 2},
        {"\b\t4Z2", 42, 3},
        {"4\b\r", 4, 1},
        // A key without a character code: 0 is wrong, its scan code is judged
        // as a character (F1 gives 59, ';'; Alt+N gives 49, '1').
        {"\\x00\\x3b5\r", 5, 2},
        {"\\x00\\x31\r", 1, 1},
        // Esc at either position, or ending the wait after "Wrong input".
        {"\\e42", -1, 0},
        {"4\\e2", -1, 0},
        {"a\\e42", -1, 1},
        {"4x\\e", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Entry entry = RunEntry(c.typed);
        EXPECT_EQ(WrongInputs(entry.calls), c.wrongInputs);
        if (c.value >= 0) {
            EXPECT_EQ(entry.value, c.value);
            EXPECT_EQ(entry.exitCode, -1);
            continue;
        }
        EXPECT_EQ(entry.exitCode, 0);
        // Esc clears the screen and closes the surface; the digit typed is lost.
        const int clear = FindCall(entry.calls, "ClearDevice");
        ASSERT_GE(clear, 0);
        ASSERT_EQ(entry.calls.size(), static_cast<std::size_t>(clear + 3));
        EXPECT_EQ(entry.calls[clear + 1].name, "CloseGraph");
        EXPECT_EQ(entry.calls[clear + 2].name, "Halt");
        EXPECT_TRUE(AllColor(entry.pageAfter, 0, 0, 639, 349, 0));
    }
}

TEST(NumberEntry, PromptEchoAndClearingInOrder) {
    const Entry entry = RunEntry("4\r");
    std::vector<std::string> seen;
    for (const LoggedCall& c : entry.calls) {
        if (c.name == "Bar" || c.name == "OutTextXY" || c.name == "SetColor" || c.name == "ReadKey") {
            std::string line = c.name;
            for (int a : c.args) line += " " + std::to_string(a);
            if (!c.text.empty()) line += " '" + c.text + "'";
            seen.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "Bar 0 320 640 340",
        "SetColor 11",
        "OutTextXY 0 330 'Input a number from 1 to 99'",
        "ReadKey 52",
        "OutTextXY 328 330 '4'",
        "ReadKey 13",
        "OutTextXY 336 330 '\r'",
        "Bar 0 320 640 360",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(CurrentPen().color, 11);
    EXPECT_EQ(CurrentPen().fillPattern, gfx::FillPattern::kEmpty);  // as found
}

TEST(NumberEntry, TwoWrongKeysInARow) {
    const Entry entry = RunEntry("ab42");
    // Each wrong key shows the message, waits until a key is waiting without
    // taking it, and clears the message; the waiting key is judged next.
    std::vector<std::string> seen;
    for (const LoggedCall& c : entry.calls) {
        if (c.name == "ReadKey") seen.push_back("read " + std::to_string(c.args[0]));
        if (c.name == "OutTextXY" && c.text == kWrongInputText) seen.push_back("message");
        if (c.name == "KeyPressed") seen.push_back("poll " + std::to_string(c.args[0]));
        if (c.name == "Bar" && c.args == std::vector<int>{0, 310, 120, 328}) seen.push_back("cleared");
    }
    const std::vector<std::string> expected = {"read 97", "message", "poll 1", "cleared", "read 98", "message",
                                               "poll 1",  "cleared", "read 52", "read 50"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(entry.value, 42);
}

TEST(NumberEntry, WrongInputWaitsForTheNextKeyWithoutTakingIt) {
    HeadlessBackend backend({ScriptedKey{'x', 0}, ScriptedKey{'7', 3000000}, ScriptedKey{'\r', 3000000}});
    std::vector<LoggedCall> calls;
    StartSurface(backend, &calls);
    SetFillStyle(0, 0);
    EXPECT_EQ(ReadNumber(), 7);
    SetCallLog(nullptr);
    // The message stays on the screen until the key comes, three seconds on.
    const std::vector<Capture>& frames = backend.captures();
    bool sawMessage = false;
    for (const Capture& f : frames) {
        if (f.timeUs < 3000000 && CountColor(f.pixels, 0, 320, 87, 327, 11) > 0) sawMessage = true;
    }
    EXPECT_TRUE(sawMessage);
    const int cleared = FindCall(calls, "Bar", FindCall(calls, "KeyPressed"));
    ASSERT_GE(cleared, 0);
    EXPECT_EQ(calls[cleared].args, (std::vector<int>{0, 310, 120, 328}));
    EXPECT_EQ(calls[cleared].timeUs, 3000000);
}

TEST(NumberEntry, TextAppearsInLightCyanAtItsPlaces) {
    const Entry entry = RunEntry("a4\r");
    // Frames: the prompt, the prompt with "Wrong input", the prompt again,
    // the prompt with the echo; the keys were typed ahead, so each shows
    // when the entry starts to wait.
    ASSERT_GE(entry.frames.size(), 3u);
    const std::vector<uint8_t>& prompt = entry.frames[0].pixels;
    EXPECT_GT(CountColor(prompt, 0, 330, 215, 337, 11), 50);  // 27 characters
    EXPECT_EQ(CountColor(prompt, 0, 330, 215, 337, 11) + CountColor(prompt, 0, 330, 215, 337, 0), 216 * 8);
    EXPECT_EQ(CountColor(prompt, 0, 0, 639, 349, 11), CountColor(prompt, 0, 330, 215, 337, 11));
    const std::vector<uint8_t>& message = entry.frames[1].pixels;
    EXPECT_GT(CountColor(message, 0, 320, 87, 327, 11), 20);  // "Wrong input", 11 characters
    const std::vector<uint8_t>& cleared = entry.frames[2].pixels;
    EXPECT_EQ(CountColor(cleared, 0, 310, 120, 328, 11), 0);
    const std::vector<uint8_t>& echo = entry.frames.back().pixels;
    EXPECT_GT(CountColor(echo, 328, 330, 335, 337, 11), 5);
    // After the entry, the strip is empty again.
    EXPECT_TRUE(AllColor(entry.pageAfter, 0, 320, 639, 349, 0));
}

TEST(ProgramEnds, ZeroAtAnyPromptClosesTheSurfaceWithoutClearing) {
    for (const char* typed : {"00", "0\r", "0 ", "4200", "420\r", "42170 "}) {
        SCOPED_TRACE(typed);
        const SessionResult result = RunTyped(typed);
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_GE(result.calls.size(), 3u);
        const std::size_t n = result.calls.size();
        EXPECT_EQ(result.calls[n - 3].name, "Bar");  // the entry's final clearing
        EXPECT_EQ(result.calls[n - 2].name, "CloseGraph");
        EXPECT_EQ(result.calls[n - 1].name, "Halt");
        EXPECT_EQ(FindCall(result.calls, "ClearDevice"), -1);
        EXPECT_TRUE(result.graphicsClosed);
    }
}

TEST(ProgramEnds, EscAtTheFirstAndALaterPrompt) {
    for (const char* typed : {"\\e", "4\\e", "42\\e", "421\\e", "42x\\e"}) {
        SCOPED_TRACE(typed);
        const SessionResult result = RunTyped(typed);
        EXPECT_EQ(result.exitCode, 0);
        const std::size_t n = result.calls.size();
        ASSERT_GE(n, 3u);
        EXPECT_EQ(result.calls[n - 3].name, "ClearDevice");
        EXPECT_EQ(result.calls[n - 2].name, "CloseGraph");
        EXPECT_EQ(result.calls[n - 1].name, "Halt");
    }
}

TEST(ProgramEnds, KeysTypedAheadAreTakenInOrderAtTheNextPrompt) {
    SessionOptions options;
    options.keys = Keys("  4213");
    // Typed during the pause after the walk of 13.
    options.keys.push_back(ScriptedKey{'7', 300000});
    options.keys.push_back(ScriptedKey{'\r', 600000});
    options.keys.push_back(ScriptedKey{'0', 700000});
    options.keys.push_back(ScriptedKey{'0', 700000});
    const SessionResult result = RunSession(options);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<int> codes;
    for (const LoggedCall& c : CallsNamed(result.calls, "ReadKey")) codes.push_back(c.args[0]);
    // The intro's two keys, then 42, 13, 7 Enter, 00.
    EXPECT_EQ(codes, (std::vector<int>{' ', ' ', '4', '2', '1', '3', '7', '\r', '0', '0'}));
    // The 7 is read the moment the third prompt is drawn, after the pause.
    std::vector<LoggedCall> prompts;
    for (const LoggedCall& c : CallsNamed(result.calls, "OutTextXY"))
        if (c.text == kPromptText) prompts.push_back(c);
    ASSERT_EQ(prompts.size(), 4u);
    const std::vector<LoggedCall> reads = CallsNamed(result.calls, "ReadKey");
    EXPECT_GE(reads[6].timeUs, 1000000);
    EXPECT_EQ(reads[6].timeUs, prompts[2].timeUs);
}

TEST(ProgramEnds, TheExitHintIsAbsentWhileTheFirstNumberIsAskedFor) {
    const SessionResult result = RunTyped("4");
    EXPECT_TRUE(result.keysRanOut);
    EXPECT_EQ(result.exitCode, 2);
    for (const LoggedCall& c : CallsNamed(result.calls, "OutTextXY")) EXPECT_NE(c.text, kExitHintText);
    ASSERT_FALSE(result.frames.empty());
    EXPECT_TRUE(AllColor(result.frames.back().pixels, 500, 10, 571, 17, 0));
}

}  // namespace
