#include "lessons/palette.h"

// Greys of the colours the program draws with, from the paper down:
// background 255, bodies and links 136, intro bars 98, pre-view links 77,
// path links 53, keys 29, text 0.
const PaletteColor kPrintPalette[16] = {
    {0xFF, 0xFF, 0xFF},  // black: the background
    {0x10, 0x10, 0x80},  // blue: the keys
    {0x00, 0x60, 0x00},  // green
    {0x00, 0x60, 0x60},  // cyan
    {0xD8, 0x30, 0x30},  // red: the intro's bars
    {0x60, 0x00, 0x60},  // magenta
    {0x70, 0x40, 0x00},  // brown
    {0x50, 0x50, 0x50},  // light grey
    {0x90, 0x90, 0x90},  // dark grey
    {0x20, 0x30, 0xA0},  // light blue
    {0x10, 0x70, 0x10},  // light green
    {0x00, 0x6E, 0x6E},  // light cyan: the entry line, the pre-view's links
    {0xA0, 0x20, 0x20},  // light red
    {0x80, 0x00, 0x80},  // light magenta: the path
    {0xC8, 0x82, 0x00},  // yellow: the bodies and links
    {0x00, 0x00, 0x00},  // white: text
};

bool ParsePalette(const std::string& name, const PaletteColor*& palette) {
    if (name == "screen") palette = kPalette;
    else if (name == "print") palette = kPrintPalette;
    else return false;
    return true;
}

int GreyOf(const PaletteColor& c) { return (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000; }
