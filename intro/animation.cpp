// The ten bars: the wall they start as, how one is drawn, and the seven
// phases that carry them into two block letters.
#include <cmath>

#include "intro/intro.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "shell/program.h"
#include "steps/steps.h"

const int16_t barUnits[10] = {1, 6, 3, 2, 3, 6, 3, 8, 3, 1};

namespace {

// The angle steps are fractions of this value exactly, so the turns end
// where the letters were designed to stand.
constexpr double kPi = 3.1415926;

// Every bar's short side, in the same units as its long side.
constexpr double kShortSide = 14.0;

// Halves go away from zero.
int16_t Rounded(double v) { return static_cast<int16_t>(std::round(v)); }

}  // namespace

void BarPoints(IntroBar bar, PointType (&points)[5]) {
    const double c = std::cos(bar.angle);
    const double s = std::sin(bar.angle);
    const double a = aspect;
    // The long side is snapped to whole pixels before it is added, so bars
    // that share an edge at angle 0 meet without a gap; the short side is not.
    const double dx = Rounded(bar.length * c);
    const double dy = -static_cast<double>(Rounded(bar.length * s));
    // Only the finished y sums are scaled: y is in vertical units, x in pixels.
    points[0] = PointType{Rounded(bar.x), Rounded(bar.y * a)};
    points[1] = PointType{Rounded(bar.x + dx), Rounded((bar.y + dy) * a)};
    points[2] = PointType{Rounded(kShortSide * s + bar.x + dx), Rounded((kShortSide * c + bar.y + dy) * a)};
    points[3] = PointType{Rounded(kShortSide * s + bar.x), Rounded((kShortSide * c + bar.y) * a)};
    points[4] = points[0];
}

void DrawBar(IntroBar bar) {
    PointType points[5];
    BarPoints(bar, points);
    // The outline keeps the drawing colour as it stands: white, during the intro.
    SetFillStyle(kSolidFill, kRed);
    FillPoly(5, points);
}

void BuildWall(IntroBar (&bars)[10]) {
    double x = 40.0;
    double y = 260.0;
    for (int i = 0; i < 10; ++i) {
        bars[i].length = 20.0 * barUnits[i];
        bars[i].x = x;
        x += bars[i].length;
        bars[i].y = y;
        bars[i].angle = 0.0;
        // Each row fills 40 to 280 exactly; 17 units apart leaves a 3-unit
        // gap below the 14-unit bars.
        if (x >= 280.0) {
            y += 17.0;
            x = 40.0;
        }
    }
}

const IntroPhase introPhases[7] = {
    // Bar 2 rises up and to the left and turns upright.
    {18, 3, {{2, &IntroBar::x, -5.0}, {2, &IntroBar::y, -61.0 / 9.0}, {2, &IntroBar::angle, kPi / 36.0}}},
    // The long bar 1 rises straight up.
    {20, 1, {{1, &IntroBar::y, -6.0}}},
    // The two ends of the top row rise.
    {16, 4, {{3, &IntroBar::x, 2.5}, {3, &IntroBar::y, -10.125}, {0, &IntroBar::x, 1.625}, {0, &IntroBar::y, -6.5}}},
    // Bar 6 flies up and to the right, turning 250 degrees.
    {24, 3, {{6, &IntroBar::x, 23.0 / 6.0}, {6, &IntroBar::y, -10.0}, {6, &IntroBar::angle, 25.0 * kPi / 432.0}}},
    // Bar 5 rises and turns upright.
    {24, 3, {{5, &IntroBar::x, 1.75}, {5, &IntroBar::y, -139.0 / 24.0}, {5, &IntroBar::angle, kPi / 48.0}}},
    // Bars 4 and 8 rise, turning 70 degrees.
    {24,
     6,
     {{4, &IntroBar::x, 2.375},
      {4, &IntroBar::y, -26.0 / 3.0},
      {4, &IntroBar::angle, 7.0 * kPi / 432.0},
      {8, &IntroBar::x, 25.0 / 12.0},
      {8, &IntroBar::y, -31.0 / 6.0},
      {8, &IntroBar::angle, 7.0 * kPi / 432.0}}},
    // Bar 9 moves left and up; the longest bar, 7, flies far right and turns upright.
    {20,
     5,
     {{9, &IntroBar::x, -5.5},
      {9, &IntroBar::y, -6.85},
      {7, &IntroBar::x, 14.25},
      {7, &IntroBar::y, -6.0},
      {7, &IntroBar::angle, kPi / 40.0}}},
};

void StepBars(IntroBar (&bars)[10], const IntroPhase& phase) {
    for (int i = 0; i < phase.stepCount; ++i) {
        const BarStep& s = phase.steps[i];
        bars[s.bar].*s.field += s.step;
    }
}

void DrawIntroFrame(const IntroBar (&bars)[10]) {
    // Drawn whole on the hidden page and only then shown, so nothing flickers.
    activePage = static_cast<int8_t>(1 - activePage);
    SetActivePage(activePage);
    ClearViewPort();
    for (const IntroBar& bar : bars) DrawBar(bar);
    SetVisualPage(activePage);
}

namespace {

// The wall, then one frame per frame of every phase.
int IntroFrames() {
    int frames = 1;
    for (const IntroPhase& phase : introPhases) frames += phase.frames;
    return frames;
}

void TellFrame(int frame) {
    TellStep([&] {
        Step s;
        s.kind = StepKind::kIntroFrame;
        s.frame = frame;
        s.frames = IntroFrames();
        return s;
    });
}

}  // namespace

void PlayIntroAnimation(IntroBar (&bars)[10]) {
    BuildWall(bars);
    int shown = 0;
    TellFrame(++shown);
    DrawIntroFrame(bars);
    Delay(100);
    // Steps accumulate frame after frame; no value is recomputed from its start.
    for (const IntroPhase& phase : introPhases) {
        for (int frame = 0; frame < phase.frames; ++frame) {
            StepBars(bars, phase);
            TellFrame(++shown);
            DrawIntroFrame(bars);
            Delay(1);
        }
    }
}

void PlayIntroAnimation() {
    IntroBar bars[10];
    PlayIntroAnimation(bars);
}
