// The platform layer as the program relies on it: settings and pages,
// frame pacing, what reaches the screen and when, the key buffer and the
// virtual clock, the close path, and the failed start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "platform/graph.h"
#include "backends/headless/headless_backend.h"
#include "platform/inspect.h"
#include "tests/support/test_support.h"
#include "lessons/png.h"

using namespace testing_support;

namespace {

class Platform : public ::testing::Test {
protected:
    void Start(std::vector<ScriptedKey> keys = {}, int64_t closeAtUs = kForever) {
        backend_ = std::make_unique<HeadlessBackend>(std::move(keys), true, closeAtUs);
        StartSurface(*backend_, &log_);
    }
    void TearDown() override { SetCallLog(nullptr); }

    const std::vector<Capture>& captures() const { return backend_->captures(); }

    std::unique_ptr<HeadlessBackend> backend_;
    std::vector<LoggedCall> log_;
};

TEST_F(Platform, DefaultsAfterSetGraphMode) {
    Start();
    // Disturb every setting, then enter the mode again.
    SetColor(3);
    SetFillStyle(0, 9);
    SetLineStyle(1, 0, 3);
    SetActivePage(1);
    Bar(0, 0, 639, 349);
    SetGraphMode(1);
    const gfx::Pen pen = CurrentPen();
    EXPECT_EQ(pen.color, 15);
    EXPECT_EQ(pen.background, 0);
    EXPECT_EQ(pen.fillPattern, gfx::FillPattern::kSolid);
    EXPECT_EQ(pen.fillColor, 15);
    EXPECT_EQ(pen.lineStyle, gfx::LineStyle::kSolid);
    EXPECT_EQ(pen.thickness, gfx::LineWidth::kNormal);
    EXPECT_EQ(ActivePageIndex(), 0);
    EXPECT_EQ(VisualPageIndex(), 0);
    EXPECT_TRUE(AllColor(PagePixels(0), 0, 0, 639, 349, 0));
    EXPECT_TRUE(AllColor(PagePixels(1), 0, 0, 639, 349, 0));
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 349);
}

TEST_F(Platform, AspectRatioIsThePixelShapeAtFourByThree) {
    Start();
    uint16_t xasp = 0;
    uint16_t yasp = 0;
    GetAspectRatio(xasp, yasp);
    EXPECT_DOUBLE_EQ(static_cast<double>(xasp) / yasp, 4.0 * 350 / (3.0 * 640));
}

TEST_F(Platform, PagesAreSeparateAndOnlyTheActiveOneIsDrawnOn) {
    Start();
    SetFillStyle(1, 4);
    SetActivePage(1);
    Bar(10, 10, 20, 20);
    EXPECT_EQ(PixelAt(PagePixels(1), 15, 15), 4);
    EXPECT_EQ(PixelAt(PagePixels(0), 15, 15), 0);
    SetActivePage(2);  // not a page: ignored
    EXPECT_EQ(ActivePageIndex(), 1);
    ClearViewPort();
    EXPECT_TRUE(AllColor(PagePixels(1), 0, 0, 639, 349, 0));
    // Clearing leaves the fill settings alone.
    EXPECT_EQ(CurrentPen().fillPattern, gfx::FillPattern::kSolid);
    EXPECT_EQ(CurrentPen().fillColor, 4);
}

TEST_F(Platform, BarClipsAtEveryEdgeAndTheEmptyFillPaintsTheBackground) {
    Start();
    SetFillStyle(1, 14);
    Bar(-32768, -32768, 32767, 32767);
    EXPECT_TRUE(AllColor(PagePixels(0), 0, 0, 639, 349, 14));
    SetFillStyle(0, 14);  // the colour does not matter to the empty fill
    Bar(630, 340, 640, 360);
    EXPECT_TRUE(AllColor(PagePixels(0), 630, 340, 639, 349, 0));
    EXPECT_EQ(PixelAt(PagePixels(0), 629, 345), 14);
    EXPECT_EQ(PixelAt(PagePixels(0), 635, 339), 14);
    Bar(5, 5, 1, 1);  // corners in either order, both included
    EXPECT_TRUE(AllColor(PagePixels(0), 1, 1, 5, 5, 0));
    EXPECT_EQ(PixelAt(PagePixels(0), 6, 3), 14);
    EXPECT_EQ(PixelAt(PagePixels(0), 0, 3), 14);
}

TEST_F(Platform, PicturesAreShownAtMostOncePerFramePeriod) {
    Start();
    for (int i = 0; i < 4; ++i) {
        SetActivePage(i % 2);
        SetVisualPage(i % 2);
    }
    ASSERT_EQ(captures().size(), 4u);
    for (std::size_t i = 0; i < captures().size(); ++i) {
        EXPECT_EQ(captures()[i].cause, ShowCause::kSetVisualPage);
        EXPECT_EQ(captures()[i].timeUs, static_cast<int64_t>(i) * kFramePeriodUs);
    }
    // A pause longer than the period leaves nothing to wait out.
    Delay(100);
    SetVisualPage(0);
    EXPECT_EQ(captures().back().timeUs, 3 * kFramePeriodUs + 100000);
}

// A screen that takes 4 ms to show a picture and wakes 1 ms late, as a
// real window may.
class SlowScreen final : public Backend {
public:
    bool Open() override { return true; }
    void Show(const uint8_t*, ShowCause) override {
        shownAt.push_back(clock);
        clock += 4000;
    }
    void Close() override {}
    int64_t NowUs() override { return clock; }
    bool Wait(int64_t deadlineUs, bool, KeyQueue&) override {
        clock = std::max(clock, deadlineUs + 1000);
        return true;
    }
    void ErrorLine(const char*) override {}
    [[noreturn]] void Exit(int code) override { throw ProgramEnded{code}; }

    int64_t clock = 0;
    std::vector<int64_t> shownAt;
};

TEST(FramePacing, PicturesKeepToTheirScheduleOnASlowScreen) {
    SlowScreen screen;
    StartSurface(screen);
    for (int i = 0; i < 25; ++i) SetVisualPage(i % 2);
    ASSERT_EQ(screen.shownAt.size(), 25u);
    // Each picture waits for its due time and comes at most the late
    // wake-up after it; the show time and the lateness never pile up.
    for (std::size_t i = 1; i < 25; ++i) {
        const int64_t due = static_cast<int64_t>(i) * kFramePeriodUs;
        EXPECT_GE(screen.shownAt[i], due) << i;
        EXPECT_LE(screen.shownAt[i], due + 1000) << i;
    }
    // A picture more than a period late starts the schedule again.
    Delay(100);
    SetVisualPage(0);
    SetVisualPage(1);
    const int64_t restart = screen.shownAt[25];
    EXPECT_GE(restart, 24 * kFramePeriodUs + 100000);
    EXPECT_GE(screen.shownAt[26], restart + kFramePeriodUs);
    EXPECT_LE(screen.shownAt[26], restart + kFramePeriodUs + 1000);
}

TEST_F(Platform, DrawingOnTheShownPageReachesTheScreenAtTheNextWait) {
    Start({ScriptedKey{'x', 0}});
    // Entering the mode cleared the screen, and that shows at the first wait.
    Delay(1);
    ASSERT_EQ(captures().size(), 1u);
    EXPECT_TRUE(AllColor(captures()[0].pixels, 0, 0, 639, 349, 0));
    SetFillStyle(1, 2);
    SetActivePage(1);  // hidden: nothing to show
    Bar(0, 0, 9, 9);
    Delay(1);
    EXPECT_EQ(captures().size(), 1u);
    SetActivePage(0);  // the shown page
    Bar(0, 0, 9, 9);
    EXPECT_EQ(captures().size(), 1u);  // not yet: no wait has begun
    Delay(5);
    ASSERT_EQ(captures().size(), 2u);
    EXPECT_EQ(captures()[1].cause, ShowCause::kDelay);
    EXPECT_EQ(PixelAt(captures()[1].pixels, 5, 5), 2);
    // A wait with nothing new drawn shows nothing new.
    Bar(0, 0, 9, 9);
    EXPECT_EQ(ReadKey(), 'x');
    EXPECT_EQ(captures().size(), 2u);
}

TEST_F(Platform, KeysComeInOrderAndWaitForTheirTime) {
    Start({ScriptedKey{'1', 0}, ScriptedKey{'2', 0}, ScriptedKey{'3', 500000}, ScriptedKey{'4', 2500000}});
    EXPECT_EQ(ReadKey(), '1');
    EXPECT_EQ(backend_->NowUs(), 0);
    // A key typed during a pause waits in the buffer; the pause runs its course.
    Delay(1000);
    EXPECT_EQ(backend_->NowUs(), 1000000);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), '2');
    EXPECT_EQ(ReadKey(), '3');
    EXPECT_EQ(backend_->NowUs(), 1000000);
    // Now the next key has to be waited for.
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), '4');
    EXPECT_EQ(backend_->NowUs(), 2500000);
    EXPECT_THROW(ReadKey(), KeysExhausted);
}

TEST_F(Platform, PollingForAKeyAdvancesTimeInSmallSteps) {
    Start({ScriptedKey{'k', 475000}});
    int polls = 0;
    while (!KeyPressed()) ++polls;
    EXPECT_EQ(polls, 9);  // 50 ms each
    EXPECT_EQ(backend_->NowUs(), 475000);  // the key ends the wait it falls in
    EXPECT_EQ(ReadKey(), 'k');
    EXPECT_THROW(KeyPressed(), KeysExhausted);
}

TEST_F(Platform, RecordsAreZeroedDistinctAndStay) {
    Start();
    struct Wide {
        double d;
        long long l[7];
    };
    Wide* a = NewRecord<Wide>();
    Wide* b = NewRecord<Wide>();
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(Wide), 0u);
    EXPECT_EQ(a->d, 0.0);
    for (long long v : b->l) EXPECT_EQ(v, 0);
    a->l[6] = 42;
    Wide* c = NewRecord<Wide>();
    EXPECT_EQ(a->l[6], 42);
    EXPECT_EQ(c->l[6], 0);
}

TEST(Sessions, ClosingTheWindowDuringAPauseEndsTheProgramAsEscDoes) {
    SessionOptions options;
    options.keys = Keys("  4213");
    options.closeAtUs = 500000;  // during the pause after the walk of 13
    const SessionResult result = RunSession(options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.keysRanOut);
    EXPECT_TRUE(result.graphicsClosed);
    const int closed = FindCall(result.calls, "WindowClosed");
    ASSERT_GE(closed, 0);
    ASSERT_GE(closed + 3, 0);
    ASSERT_LT(closed + 3, static_cast<int>(result.calls.size()));
    EXPECT_EQ(result.calls[closed + 1].name, "ClearDevice");
    EXPECT_EQ(result.calls[closed + 2].name, "CloseGraph");
    EXPECT_EQ(result.calls[closed + 3].name, "Halt");
    EXPECT_EQ(result.calls[closed + 3].args, std::vector<int>{0});
    EXPECT_EQ(result.endUs, 500000);
}

TEST(Sessions, WithoutADisplayTheProgramEndsWithTheLineAndCodeOne) {
    SessionOptions options;
    options.keys = Keys("  42\r00");
    options.hasDisplay = false;
    const SessionResult result = RunSession(options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errorText, "Graphics error: Graphics not initialized (use InitGraph)\n");
    EXPECT_TRUE(result.frames.empty());
    EXPECT_EQ(result.endUs, 0);
    // It is the first operation after the failed start that ends it.
    ASSERT_GE(result.calls.size(), 2u);
    EXPECT_EQ(result.calls[0].name, "InitGraph");
    EXPECT_EQ(result.calls[1].name, "SetGraphMode");
    EXPECT_EQ(FindCall(result.calls, "ReadKey"), -1);
}

TEST(KeyScripts, EscapesAndMistakes) {
    struct Case {
        const char* typed;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"42", {'4', '2'}},
        {"\\r\\e\\t\\b\\\\", {13, 27, 9, 8, '\\'}},
        {"\\x00\\x3b\\xFF", {0, 59, 255}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedKey> keys;
        ASSERT_TRUE(ParseKeys(c.typed, keys)) << c.typed;
        std::vector<uint8_t> codes;
        for (const ScriptedKey& k : keys) codes.push_back(k.code);
        EXPECT_EQ(codes, c.codes) << c.typed;
    }
    for (const char* bad : {"\\", "\\q", "\\x4", "\\xg0"}) {
        std::vector<ScriptedKey> keys;
        std::string error;
        EXPECT_FALSE(ParseKeys(bad, keys, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(PngFiles, RoundTripKeepsEveryIndex) {
    std::vector<uint8_t> picture(kScreenWidth * kScreenHeight);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
    const std::string path = std::string(AVL_BINARY_DIR) + "/png_round_trip.png";
    ASSERT_TRUE(WriteIndexedPng(path, picture.data(), kScreenWidth, kScreenHeight));
    std::vector<uint8_t> back;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(ReadIndexedPng(path, back, width, height));
    EXPECT_EQ(width, kScreenWidth);
    EXPECT_EQ(height, kScreenHeight);
    EXPECT_EQ(back, picture);
}

}  // namespace
