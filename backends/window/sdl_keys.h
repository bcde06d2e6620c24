// SDL's keyboard events in the terms of the window's key translation. Only
// SDL's types and constants are used here, no SDL function, so the
// translation can be tested without SDL's video or a display.
#pragma once

#include <SDL.h>

#include "hostkit/window_keys.h"

inline KeyPress KeyPressOf(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& key = event.keysym;
    KeyPress press;
    press.repeat = event.repeat != 0;
    if ((key.mod & KMOD_SHIFT) != 0) press.mods |= kModShift;
    if ((key.mod & KMOD_CTRL) != 0) press.mods |= kModCtrl;
    if ((key.mod & KMOD_LALT) != 0) press.mods |= kModLeftAlt;
    if ((key.mod & KMOD_RALT) != 0) press.mods |= kModRightAlt;
    if ((key.mod & KMOD_GUI) != 0) press.mods |= kModSystem;
    if ((key.mod & KMOD_NUM) != 0) press.mods |= kModNumLock;
    // The layout's letter first; a layout without Latin letters falls back
    // on the key's place.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) press.letter = static_cast<char>(key.sym);
    else if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        press.letter = static_cast<char>('a' + (key.scancode - SDL_SCANCODE_A));
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) press.rowDigit = static_cast<char>(key.sym);
    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F12) {
        press.name = KeyName::kFunction;
        press.function = static_cast<int>(key.sym - SDLK_F1) + 1;
        return press;
    }
    if (key.sym >= SDLK_KP_1 && key.sym <= SDLK_KP_9) {
        press.name = KeyName::kKeypadDigit;
        press.digit = static_cast<int>(key.sym - SDLK_KP_1) + 1;
        return press;
    }
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: press.name = KeyName::kEnter; break;
        case SDLK_ESCAPE: press.name = KeyName::kEscape; break;
        case SDLK_BACKSPACE: press.name = KeyName::kBackspace; break;
        case SDLK_TAB: press.name = KeyName::kTab; break;
        case SDLK_HOME: press.name = KeyName::kHome; break;
        case SDLK_UP: press.name = KeyName::kUp; break;
        case SDLK_PAGEUP: press.name = KeyName::kPageUp; break;
        case SDLK_LEFT: press.name = KeyName::kLeft; break;
        case SDLK_RIGHT: press.name = KeyName::kRight; break;
        case SDLK_END: press.name = KeyName::kEnd; break;
        case SDLK_DOWN: press.name = KeyName::kDown; break;
        case SDLK_PAGEDOWN: press.name = KeyName::kPageDown; break;
        case SDLK_INSERT: press.name = KeyName::kInsert; break;
        case SDLK_DELETE: press.name = KeyName::kDelete; break;
        case SDLK_KP_0: press.name = KeyName::kKeypadDigit; press.digit = 0; break;
        case SDLK_KP_PERIOD: press.name = KeyName::kKeypadPeriod; break;
        default: break;
    }
    return press;
}

// Feeds one SDL event to the translation; events other than keys and text
// do nothing.
inline KeyOutcome FeedKeyEvent(KeyTranslator& translator, const SDL_Event& event, KeyQueue& keys) {
    if (event.type == SDL_TEXTINPUT) {
        translator.Text(event.text.text, keys);
        return KeyOutcome::kNothing;
    }
    if (event.type == SDL_KEYUP) {
        translator.Up();
        return KeyOutcome::kNothing;
    }
    if (event.type != SDL_KEYDOWN) return KeyOutcome::kNothing;
    return translator.Down(KeyPressOf(event.key), keys);
}
