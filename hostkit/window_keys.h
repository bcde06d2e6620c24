// The parts of the window that need no display: how keyboard events become
// the program's key codes, and where the picture goes in the window. Free
// of SDL, so that they can be tested, and used by the page, without a
// screen; sdl_keys.h describes SDL's events in these terms.
#pragma once

#include <cstdint>
#include <string>

#include "hostkit/backend.h"

// The keys that the translation tells apart; every other key is kOther and
// types whatever text follows it.
enum class KeyName : uint8_t {
    kOther,
    kEnter,     // either Enter key
    kEscape,
    kBackspace,
    kTab,
    kFunction,  // F1 .. F12, numbered in KeyPress::function
    kHome,
    kUp,
    kPageUp,
    kLeft,
    kRight,
    kEnd,
    kDown,
    kPageDown,
    kInsert,
    kDelete,
    kKeypadDigit,   // 0 .. 9 on the keypad, in KeyPress::digit
    kKeypadPeriod,
};

// Modifier keys held with a key.
enum : uint8_t {
    kModShift = 1,
    kModCtrl = 2,
    kModLeftAlt = 4,
    kModRightAlt = 8,
    kModSystem = 16,  // the Windows or Command key
    kModNumLock = 32,
};

// One key going down, as the keyboard reports it.
struct KeyPress {
    KeyName name = KeyName::kOther;
    int function = 0;  // 1 .. 12 for kFunction
    int digit = 0;     // 0 .. 9 for kKeypadDigit
    // 'a' .. 'z' when the key stands for a letter: the layout's letter, or
    // on a layout without Latin letters the letter at the key's place.
    char letter = 0;
    // '0' .. '9' when the key is one of the digit row's keys.
    char rowDigit = 0;
    uint8_t mods = 0;
    bool repeat = false;  // held down, repeating
};

// What a keyboard event asks of the window besides key codes.
enum class KeyOutcome { kNothing, kToggleFullScreen, kClose };

// Turns keyboard events, fed in the order they happen, into key codes: a
// key's 8-bit character code, or 0 and then its PC scan code for a key
// without one. A key's codes come either from its key-down (Enter, Esc,
// Backspace, Tab, cursor and function keys, Ctrl and Alt combinations) or
// from the text input that follows it (every printable character, as the
// layout and Shift make it), never from both, so each key is queued
// exactly once and in typing order. Text that no key-down of its own
// announced (characters that remote-desktop tools and input injectors put
// on spare keycodes, which give no key-down) is taken like any other.
class KeyTranslator {
public:
    KeyOutcome Down(const KeyPress& key, KeyQueue& keys);
    // Any key going up.
    void Up();
    // Typed text: that of the last key that went down, or text on its own.
    void Text(const char* utf8, KeyQueue& keys);
    // Whether text that comes now is queued: not the text that a Ctrl, Alt
    // or system-key combination, the last key-down, sends itself.
    bool WantsText() const { return !dropNextText_; }

private:
    // The last key-down made its codes itself, or was a combination that
    // types nothing, and the text it also typed has not come yet. A key's
    // text comes right after its key-down, before any other key event, so
    // the first event after it ends the claim either way.
    bool dropNextText_ = false;
};

// The codes that typed text gives: ASCII 32..126 and Latin-1 160..255 as
// one code each; every other character has no 8-bit code and gives none.
std::string TextCodes(const char* utf8);

struct FitRect {
    int x;
    int y;
    int w;
    int h;
};

// The largest 4:3 rectangle centred in a drawable of width x height pixels.
FitRect FitFourByThree(int width, int height);

// Nearest-neighbour scaling by pixel centres: the source pixel, of
// sourceSize, that destination pixel dest of destSize shows.
inline int NearestSource(int dest, int destSize, int sourceSize) {
    return static_cast<int>((int64_t{2} * dest + 1) * sourceSize / (int64_t{2} * destSize));
}

// How the window puts pictures on the screen.
enum class PresentPath {
    // Through the window's own surface: the picture scaled on the CPU into
    // memory shared with the display, then shown. Nearest the floor of the
    // machine when drawing would be done on the CPU anyway.
    kWindowSurface,
    // Through SDL's renderer: the picture uploaded as a texture that the GPU
    // scales.
    kRenderer,
    // SDL's accelerated renderer, if it proves to be drawn by a GPU; the
    // window surface otherwise.
    kRendererIfAccelerated,
};

// The path, from SDL's render-driver hint (SDL_RENDER_DRIVER, or null when
// unset) and from what the display offers. "software" asks for the window
// surface, which is what SDL's software renderer presents through; any
// other driver named asks for that renderer. Unset, a display whose OpenGL
// can only be software (an X server without direct rendering) takes the
// window surface without trying OpenGL, and any other display tries the
// accelerated renderer.
PresentPath ChoosePresentPath(const char* renderDriverHint, bool displayHasOnlySoftwareOpenGl);

// Whether a renderer that SDL made draws on the CPU: SDL's software
// renderer, one that SDL does not call accelerated, or OpenGL on a software
// rasteriser (glRenderer is OpenGL's GL_RENDERER string, or null).
bool RendererIsSoftware(const char* rendererName, bool accelerated, const char* glRenderer);
