// The intro: the wall the bars start as, the corners of one bar, the seven
// phases and the letters they end as, the frames as shown, the text over
// the final picture, the two waits for a key, and the way into the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "intro/intro.h"
#include "hostkit/backend.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "backends/headless/headless_backend.h"
#include "platform/inspect.h"
#include "shell/program.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

// The value the animation's angle steps are fractions of.
constexpr double kPi = 3.1415926;
constexpr double kTolerance = 1e-6;

double Degrees(double d) { return d * kPi / 180.0; }

// The surface started as the program starts it, for calling the intro's
// operations one at a time.
class IntroOnSurface : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        ResetProgramState();
        backend_ = std::make_unique<HeadlessBackend>(std::vector<ScriptedKey>{});
        UseBackend(backend_.get());
        SetCallLog(&log_);
        StartGraphics(graphDriver, graphMode);
        log_.clear();
    }
    void TearDown() override {
        SetCallLog(nullptr);
        UseBackend(nullptr);
    }

    std::unique_ptr<HeadlessBackend> backend_;
    std::vector<LoggedCall> log_;
};

struct BarState {
    double length;
    double x;
    double y;
    double angleDegrees;
};

void ExpectBar(const IntroBar& bar, const BarState& want, int index) {
    SCOPED_TRACE("bar " + std::to_string(index));
    EXPECT_DOUBLE_EQ(bar.length, want.length);
    EXPECT_NEAR(bar.x, want.x, kTolerance);
    EXPECT_NEAR(bar.y, want.y, kTolerance);
    EXPECT_NEAR(bar.angle, Degrees(want.angleDegrees), kTolerance);
}

// Where the letters stand after the last phase.
const BarState kFinalPicture[10] = {
    {20, 66, 156, 0},   {120, 60, 140, 0},  {60, 90, 138, 90},   {40, 280, 98, 0},  {60, 97, 69, 70},
    {120, 142, 138, 90}, {60, 312, 37, 250}, {160, 325, 174, 90}, {60, 250, 170, 70}, {20, 150, 157, 0},
};

std::vector<Capture> Flips(const SessionResult& run) {
    std::vector<Capture> flips;
    for (const Capture& c : run.frames)
        if (c.cause == ShowCause::kSetVisualPage) flips.push_back(c);
    return flips;
}

TEST(IntroWall, TenBarsInThreeRowsThatEachFillFortyToTwoEighty) {
    IntroBar bars[10];
    BuildWall(bars);
    const BarState want[10] = {
        {20, 40, 260, 0},  {120, 60, 260, 0}, {60, 180, 260, 0}, {40, 240, 260, 0},  {60, 40, 277, 0},
        {120, 100, 277, 0}, {60, 220, 277, 0}, {160, 40, 294, 0}, {60, 200, 294, 0}, {20, 260, 294, 0},
    };
    for (int i = 0; i < 10; ++i) ExpectBar(bars[i], want[i], i);
}

TEST_F(IntroOnSurface, BarCornersAtRestUprightAndTurned) {
    const double a = aspect;
    ASSERT_DOUBLE_EQ(a, 7000.0 / 9600.0);
    struct Case {
        const char* what;
        IntroBar bar;
        PointType want[4];
    };
    const Case cases[] = {
        // Unturned: P0 at the top left, 20 wide, 14 units high.
        {"wall corner", {20, 40, 260, 0}, {{40, 190}, {60, 190}, {60, 200}, {40, 200}}},
        // A quarter turn: stands above its anchor, 14 pixels wide to the right.
        {"bar 2 after phase 1", {60, 90, 138, kPi / 2}, {{90, 101}, {90, 57}, {104, 57}, {104, 101}}},
        // Bar 2 two frames into phase 1. The far corner lands on 231 only
        // because the long side is rounded (59.09 to 59) before it is added,
        // and on 182 only because the short side (13.79) is not.
        {"bar 2 turned 10 degrees", {60, 170, 260 - 2 * 61.0 / 9, 2 * kPi / 36},
         {{170, 180}, {229, 172}, {231, 182}, {172, 190}}},
        // Seven frames in: the far corner's y is 139 only with the long side's
        // rise rounded to 34 pixels before the sum is scaled.
        {"bar 2 turned 35 degrees", {60, 145, 260 - 7 * 61.0 / 9, 7 * kPi / 36},
         {{145, 155}, {194, 130}, {202, 139}, {153, 163}}},
        // Past a half turn the long side points left and down.
        {"bar 6 at the end", {60, 312, 37, Degrees(250)}, {{312, 27}, {291, 68}, {278, 64}, {299, 23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointType p[5];
        BarPoints(c.bar, p);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p[i].x, c.want[i].x) << "P" << i;
            EXPECT_EQ(p[i].y, c.want[i].y) << "P" << i;
        }
        EXPECT_EQ(p[4].x, p[0].x);
        EXPECT_EQ(p[4].y, p[0].y);
    }
}

TEST_F(IntroOnSurface, DrawBarFillsSolidRedAndKeepsTheOutlineColour) {
    SetColor(9);
    DrawBar(IntroBar{20, 40, 260, 0});
    const std::vector<LoggedCall> fills = CallsNamed(log_, "SetFillStyle");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args, (std::vector<int>{1, 4}));
    const std::vector<LoggedCall> polys = CallsNamed(log_, "FillPoly");
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].args, (std::vector<int>{5}));
    EXPECT_EQ(CurrentPen().color, 9);
    EXPECT_EQ(CallsNamed(log_, "SetColor").size(), 1u) << "DrawBar must not set the colour";
}

// Each phase moves only its own bars, and they end where the letters need
// them; steps accumulate frame after frame.
TEST(IntroPhases, EachPhaseCarriesItsBarsToTheirPlaces) {
    struct Moved {
        int bar;
        BarState end;
    };
    const std::vector<std::vector<Moved>> phases = {
        {{2, {60, 90, 138, 90}}},
        {{1, {120, 60, 140, 0}}},
        {{3, {40, 280, 98, 0}}, {0, {20, 66, 156, 0}}},
        {{6, {60, 312, 37, 250}}},
        {{5, {120, 142, 138, 90}}},
        {{4, {60, 97, 69, 70}}, {8, {60, 250, 170, 70}}},
        {{9, {20, 150, 157, 0}}, {7, {160, 325, 174, 90}}},
    };
    const int frames[7] = {18, 20, 16, 24, 24, 24, 20};
    IntroBar bars[10];
    BuildWall(bars);
    for (int p = 0; p < 7; ++p) {
        SCOPED_TRACE("phase " + std::to_string(p + 1));
        EXPECT_EQ(introPhases[p].frames, frames[p]);
        IntroBar before[10];
        std::copy(std::begin(bars), std::end(bars), before);
        for (int f = 0; f < introPhases[p].frames; ++f) StepBars(bars, introPhases[p]);
        for (int i = 0; i < 10; ++i) {
            const auto moved = std::find_if(phases[p].begin(), phases[p].end(), [i](const Moved& m) { return m.bar == i; });
            if (moved != phases[p].end()) {
                ExpectBar(bars[i], moved->end, i);
            } else {
                SCOPED_TRACE("bar " + std::to_string(i) + " stays");
                EXPECT_EQ(bars[i].length, before[i].length);
                EXPECT_EQ(bars[i].x, before[i].x);
                EXPECT_EQ(bars[i].y, before[i].y);
                EXPECT_EQ(bars[i].angle, before[i].angle);
            }
        }
    }
}

TEST_F(IntroOnSurface, AnimationEndsAsTheTwoLettersOnPageOne) {
    IntroBar bars[10];
    PlayIntroAnimation(bars);
    for (int i = 0; i < 10; ++i) ExpectBar(bars[i], kFinalPicture[i], i);
    EXPECT_EQ(activePage, 1);
    EXPECT_EQ(ActivePageIndex(), 1);
    EXPECT_EQ(VisualPageIndex(), 1);
    // Left behind: solid red fill, the colour and lines untouched.
    const gfx::Pen pen = CurrentPen();
    EXPECT_EQ(pen.fillPattern, gfx::FillPattern::kSolid);
    EXPECT_EQ(pen.fillColor, kRed);
    EXPECT_EQ(pen.color, kWhite);
    EXPECT_EQ(pen.lineStyle, gfx::LineStyle::kSolid);
    EXPECT_EQ(pen.thickness, gfx::LineWidth::kNormal);
    // Nothing in the animation reads the keyboard.
    EXPECT_EQ(FindCall(log_, "ReadKey"), -1);
    EXPECT_EQ(FindCall(log_, "KeyPressed"), -1);
}

// Every frame: the other page made active, cleared, ten bars, then shown;
// 100 ms after the first frame and 1 ms after each of the 146 others.
TEST_F(IntroOnSurface, OneHundredFortySevenWholeFramesOnAlternatePages) {
    PlayIntroAnimation();
    std::size_t at = 0;
    auto next = [&](const char* name) -> const LoggedCall& {
        static const LoggedCall none{};
        if (at >= log_.size() || log_[at].name != name) {
            ADD_FAILURE() << "call " << at << ": expected " << name << ", got "
                          << (at < log_.size() ? log_[at].name : std::string("the end"));
            return none;
        }
        return log_[at++];
    };
    for (int frame = 0; frame < 147 && !HasFailure(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        const int page = frame % 2 == 0 ? 1 : 0;
        EXPECT_EQ(next("SetActivePage").args, std::vector<int>{page});
        next("ClearViewPort");
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(next("SetFillStyle").args, (std::vector<int>{1, 4}));
            EXPECT_EQ(next("FillPoly").args, std::vector<int>{5});
        }
        EXPECT_EQ(next("SetVisualPage").args, std::vector<int>{page});
        EXPECT_EQ(next("Delay").args, std::vector<int>{frame == 0 ? 100 : 1});
    }
    EXPECT_EQ(at, log_.size()) << "calls after the last frame's wait";
    // At 30 pictures a second the 147 frames take about five seconds.
    const std::vector<Capture>& shown = backend_->captures();
    ASSERT_EQ(shown.size(), 147u);
    EXPECT_GT(shown.back().timeUs, 146 * kFramePeriodUs);
    EXPECT_LT(shown.back().timeUs, 5000000);
}

// The first picture: three rows of bars from x 40 to 280, tops at
// round(260a) = 190, round(277a) = 202, round(294a) = 214, bottoms at
// round(274a) = 200, round(291a) = 212, round(308a) = 225, with a = 35/48.
TEST(IntroPictures, FirstFrameIsTheWallOutlinedInWhite) {
    const SessionResult run = RunTyped("");
    const std::vector<Capture> flips = Flips(run);
    ASSERT_EQ(flips.size(), 147u);
    const std::vector<uint8_t>& first = flips.front().pixels;
    struct Row {
        int top;
        int bottom;
        std::vector<int> edges;  // x of every bar's left side, and the row's right end
    };
    const Row rows[3] = {
        {190, 200, {40, 60, 180, 240, 280}},
        {202, 212, {40, 100, 220, 280}},
        {214, 225, {40, 200, 260, 280}},
    };
    int wallPixels = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("row from y " + std::to_string(row.top));
        EXPECT_TRUE(AllColor(first, 40, row.top, 280, row.top, kWhite)) << Dump(first.data(), 36, row.top - 2, 70, row.top + 2);
        EXPECT_TRUE(AllColor(first, 40, row.bottom, 280, row.bottom, kWhite));
        for (std::size_t e = 0; e < row.edges.size(); ++e) {
            const int x = row.edges[e];
            EXPECT_TRUE(AllColor(first, x, row.top, x, row.bottom, kWhite)) << "edge at x " << x;
            if (e + 1 < row.edges.size()) {
                EXPECT_TRUE(AllColor(first, x + 1, row.top + 1, row.edges[e + 1] - 1, row.bottom - 1, kRed))
                    << "inside the bar from x " << x << Dump(first.data(), x - 2, row.top - 1, x + 12, row.bottom + 1);
            }
        }
        wallPixels += (280 - 40 + 1) * (row.bottom - row.top + 1);
    }
    // The 3-unit gaps between rows stay black, and so does all else.
    EXPECT_TRUE(AllColor(first, 40, 201, 280, 201, 0));
    EXPECT_TRUE(AllColor(first, 40, 213, 280, 213, 0));
    EXPECT_EQ(CountColor(first, 0, 0, 639, 349, 0), kScreenWidth * kScreenHeight - wallPixels);
}

TEST(IntroPictures, LastFrameIsTheFinalPictureAlone) {
    const SessionResult run = RunTyped("");
    const std::vector<Capture> flips = Flips(run);
    ASSERT_EQ(flips.size(), 147u);
    const std::vector<uint8_t>& last = flips.back().pixels;
    // Samples: the base (bar 1) and the second letter's upright (bar 7).
    EXPECT_TRUE(AllColor(last, 61, 103, 179, 111, kRed)) << Dump(last.data(), 56, 100, 80, 114);
    EXPECT_TRUE(AllColor(last, 60, 102, 180, 102, kWhite));
    EXPECT_TRUE(AllColor(last, 326, 11, 338, 126, kRed));
    EXPECT_TRUE(AllColor(last, 325, 10, 325, 127, kWhite));
    EXPECT_TRUE(AllColor(last, 339, 10, 339, 127, kWhite));
    // Nothing of the wall is left: the letters are all there is.
    EXPECT_TRUE(AllColor(last, 0, 190, 639, 349, 0));

    // The same picture drawn from the table of where the letters stand.
    ResetPlatform();
    ResetProgramState();
    HeadlessBackend backend({});
    UseBackend(&backend);
    StartGraphics(graphDriver, graphMode);
    for (const BarState& b : kFinalPicture) DrawBar(IntroBar{b.length, b.x, b.y, Degrees(b.angleDegrees)});
    const std::vector<uint8_t> expected(PagePixels(0), PagePixels(0) + kScreenWidth * kScreenHeight);
    UseBackend(nullptr);
    ASSERT_GT(CountColor(expected, 0, 0, 639, 349, kRed), 0) << "the polygon primitive draws nothing";
    EXPECT_TRUE(last == expected);
}

struct TextLine {
    int y;
    const char* text;
    std::size_t length;
};
const TextLine kTextLines[6] = {
    {170, "   This program demonstrates the process of", 43},
    {182, "construction of AVL-tree, i.e. a binary tree,", 45},
    {194, "that is \"corrected\" in its development as it was", 48},
    {206, "proposed by G.M.Adelson-Velsky and E.M.Landis.", 46},
    {220, "   Send your proposals and objections to its", 44},
    {232, "author - Orlena Quistral (Tesk-Varn, gr. 15).", 45},
};

// The six lines come after the first key and before the second, drawn
// straight over the final picture: no clearing, no page change.
TEST(IntroText, SixLinesBetweenTheTwoKeysWithNothingErased) {
    const SessionResult run = RunTyped("");
    const int lastFlip = [&] {
        int found = -1;
        for (int i = 0; i < static_cast<int>(run.calls.size()); ++i)
            if (run.calls[i].name == "SetVisualPage") found = i;
        return found;
    }();
    const int firstKey = FindCall(run.calls, "ReadKey", lastFlip);
    ASSERT_GE(firstKey, 0);
    const int secondKey = FindCall(run.calls, "ReadKey", firstKey + 1);
    ASSERT_GE(secondKey, 0);
    std::vector<LoggedCall> between(run.calls.begin() + firstKey + 1, run.calls.begin() + secondKey);
    ASSERT_EQ(between.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(between[i].name, "OutTextXY");
        EXPECT_EQ(between[i].args, (std::vector<int>{80, kTextLines[i].y}));
        EXPECT_EQ(between[i].text, kTextLines[i].text);
        EXPECT_EQ(between[i].text.size(), kTextLines[i].length);
    }
    const std::vector<LoggedCall> intro(run.calls.begin(), run.calls.begin() + secondKey);
    EXPECT_EQ(FindCall(intro, "SetColor"), -1) << "the text is in the default white";

    // The picture at the second wait: the final frame with white text on it.
    const std::vector<Capture> flips = Flips(run);
    ASSERT_EQ(flips.size(), 147u);
    const std::vector<uint8_t>& last = flips.back().pixels;
    const auto withText = std::find_if(run.frames.begin(), run.frames.end(), [](const Capture& c) { return c.cause == ShowCause::kReadKey; });
    ASSERT_NE(withText, run.frames.end()) << "the text never reached the screen";
    const std::vector<uint8_t>& shown = withText->pixels;
    auto inLine = [](int x, int y) {
        for (const TextLine& line : kTextLines)
            if (y >= line.y && y < line.y + 8 && x >= 80 && x < 80 + 8 * static_cast<int>(line.length)) return true;
        return false;
    };
    int added = 0;
    int changedElsewhere = 0;
    int changedToOther = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint8_t before = PixelAt(last, x, y);
            const uint8_t after = PixelAt(shown, x, y);
            if (before == after) continue;
            if (!inLine(x, y)) ++changedElsewhere;
            else if (after != kWhite) ++changedToOther;
            else ++added;
        }
    EXPECT_EQ(changedElsewhere, 0);
    EXPECT_EQ(changedToOther, 0);
    // The letters end above y 128, so the whole of them stays; every line shows.
    EXPECT_GT(added, 0);
    for (const TextLine& line : kTextLines)
        EXPECT_GT(CountColor(shown, 80, line.y, 80 + 8 * static_cast<int>(line.length) - 1, line.y + 7, kWhite), 0)
            << "line at y " << line.y;
}

// When the keys come: each wait takes the next key typed, at once if it
// was typed before (even during the animation), else when it is typed.
TEST(IntroKeys, EachWaitTakesTheNextKeyWhenItComes) {
    constexpr int64_t kLate = 10000000;  // well after the animation
    struct Case {
        const char* what;
        std::vector<ScriptedKey> keys;
    };
    const Case cases[] = {
        {"typed ahead", {{' ', 0}, {' ', 0}}},
        {"typed during the animation", {{'a', 1000000}, {'b', 2000000}}},
        {"first during, second late", {{'a', 1500000}, {'b', kLate}}},
        {"both late", {{'x', kLate}, {'y', kLate + 3000000}}},
        {"one key of two codes", {{0, kLate}, {0x3b, kLate}}},
        {"Esc is any key here", {{27, 0}, {27, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOptions options;
        options.keys = c.keys;
        const SessionResult run = RunSession(options);
        // Both keys went to the intro; the first prompt then finds none.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.keysRanOut);
        const std::vector<Capture> flips = Flips(run);
        ASSERT_EQ(flips.size(), 147u);
        const int64_t animationEnd = flips.back().timeUs + 1000;  // the last frame's 1 ms wait
        const std::vector<LoggedCall> reads = CallsNamed(run.calls, "ReadKey");
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[0].args, std::vector<int>{c.keys[0].code});
        EXPECT_EQ(reads[1].args, std::vector<int>{c.keys[1].code});
        const int64_t firstAt = std::max(animationEnd, c.keys[0].atUs);
        const int64_t secondAt = std::max(firstAt, c.keys[1].atUs);
        EXPECT_EQ(reads[0].timeUs, firstAt);
        EXPECT_EQ(reads[1].timeUs, secondAt);
        for (const LoggedCall& text : CallsNamed(run.calls, "OutTextXY"))
            if (text.args.size() == 2 && text.args[0] == 80) {
                EXPECT_EQ(text.timeUs, firstAt) << text.text;
            }
        const int clear = FindCall(run.calls, "Bar");
        ASSERT_GE(clear, 0);
        EXPECT_EQ(run.calls[clear].timeUs, secondAt);
    }
}

// From the start of the program: the intro, its two keys, then the page
// cleared but for its top row and left column, and the first prompt
// without the exit hint.
TEST(IntroInProgram, TheTreeStartsOnAClearedPageAfterTheIntro) {
    const SessionResult run = RunTyped("");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.keysRanOut);
    const int secondKey = FindCall(run.calls, "ReadKey", FindCall(run.calls, "ReadKey") + 1);
    ASSERT_GE(secondKey, 0);
    ASSERT_GE(run.calls.size(), static_cast<std::size_t>(secondKey + 3));
    EXPECT_EQ(run.calls[secondKey + 1].name, "SetFillStyle");
    EXPECT_EQ(run.calls[secondKey + 1].args, (std::vector<int>{0, 0}));
    EXPECT_EQ(run.calls[secondKey + 2].name, "Bar");
    EXPECT_EQ(run.calls[secondKey + 2].args, (std::vector<int>{1, 1, 640, 350}));
    // The intro left page 1 active and shown, and the tree begins there.
    for (int i = secondKey; i < static_cast<int>(run.calls.size()); ++i) {
        EXPECT_NE(run.calls[i].name, "SetActivePage");
        EXPECT_NE(run.calls[i].name, "SetVisualPage");
    }
    EXPECT_EQ(activePage, 1);
    EXPECT_EQ(VisualPageIndex(), 1);

    ASSERT_FALSE(run.frames.empty());
    const std::vector<uint8_t>& prompt = run.frames.back().pixels;
    EXPECT_EQ(CountColor(prompt, 0, 0, 639, 349, kRed), 0) << "the letters are gone";
    EXPECT_EQ(CountColor(prompt, 0, 0, 639, 349, kWhite), 0) << "the text is gone";
    EXPECT_EQ(CountColor(prompt, 500, 10, 571, 17, 14), 0) << "no exit hint yet";
    EXPECT_GT(CountColor(prompt, 0, 330, 639, 337, 11), 0) << "the prompt";
}

}  // namespace
