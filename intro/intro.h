// The intro: ten red bars that fly from a wall into two block letters, and
// the text screen over the final picture.
#pragma once

#include <cstdint>

struct IntroBar {
    double length;  // the long side, in horizontal pixels
    double x;       // anchor corner
    double y;       // in vertical units: pixels after scaling by aspect
    double angle;   // radians, counter-clockwise; 0: long side to the right
};

// Lengths of the ten bars, in units of 20 pixels.
extern const int16_t barUnits[10];

// Draws one bar as a filled, outlined polygon on the active page.
void DrawBar(IntroBar bar);

// Draws one whole frame on the other page and shows it.
void DrawIntroFrame(const IntroBar (&bars)[10]);

// The 147 frames with their waits; returns with the last frame on the page
// that is both active and shown.
void PlayIntroAnimation();

// The six lines of text over the final picture, then a wait for a key.
void ShowIntroText();

// The animation, a key, the text, a key.
void RunIntro();
