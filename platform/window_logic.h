// The parts of the window that need no display: how keyboard events become
// the program's key codes, and where the picture goes in the window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/backend.h"

// What a keyboard event asks of the window besides key codes.
enum class KeyOutcome { kNothing, kToggleFullScreen, kClose };

// Turns keyboard events, fed in the order SDL delivers them, into key
// codes: a key's 8-bit character code, or 0 and then its PC scan code for
// a key without one. A key's codes come either from its key-down event
// (Enter, Esc, Backspace, Tab, cursor and function keys, Ctrl and Alt
// combinations) or from the text input that follows it (every printable
// character, as the layout and Shift make it), never from both, so each
// key is queued exactly once and in typing order.
class KeyTranslator {
public:
    KeyOutcome Feed(const SDL_Event& event, KeyQueue& keys);

private:
    // Whether the text input events that follow the last key-down are that
    // key's codes. Text always comes after the key-down that typed it and
    // before the next key-down.
    bool textWanted_ = true;
};

// The codes that typed text gives: ASCII 32..126 and Latin-1 160..255 as
// one code each; every other character has no 8-bit code and gives none.
std::string TextCodes(const char* utf8);

// The largest 4:3 rectangle centred in a drawable of width x height pixels.
SDL_Rect FitFourByThree(int width, int height);
