// The intro: ten red bars that fly from a wall into two block letters, and
// the text screen over the final picture.
#pragma once

#include <cstdint>

#include "platform/graph.h"

struct IntroBar {
    double length;  // the long side, in horizontal pixels
    double x;       // anchor corner
    double y;       // in vertical units: pixels after scaling by aspect
    double angle;   // radians, counter-clockwise; 0: long side to the right
};

// Lengths of the ten bars, in units of 20 pixels.
extern const int16_t barUnits[10];

// The bar's outline in pixels: anchor, far end of the long side, opposite
// corner, far end of the short side, and the anchor again to close it.
void BarPoints(IntroBar bar, PointType (&points)[5]);

// Draws one bar as a filled, outlined polygon on the active page.
void DrawBar(IntroBar bar);

// The ten bars stacked as a wall of three rows from (40, 260), unturned.
void BuildWall(IntroBar (&bars)[10]);

// What one frame adds to one field of one bar.
struct BarStep {
    int16_t bar;
    double IntroBar::*field;
    double step;
};

// A run of frames that move the same bars by the same steps.
struct IntroPhase {
    int16_t frames;
    int16_t stepCount;
    BarStep steps[6];
};

// The seven phases, in the order they play.
extern const IntroPhase introPhases[7];

// One frame's motion: every step of the phase added once.
void StepBars(IntroBar (&bars)[10], const IntroPhase& phase);

// Draws one whole frame on the other page and shows it.
void DrawIntroFrame(const IntroBar (&bars)[10]);

// The 147 frames with their waits; returns with the last frame on the page
// that is both active and shown.
void PlayIntroAnimation();
// The same on bars that the caller keeps; they end as the last frame shows
// them.
void PlayIntroAnimation(IntroBar (&bars)[10]);

// The six lines of text over the final picture, then a wait for a key.
void ShowIntroText();

// The animation, a key, the text, a key.
void RunIntro();
