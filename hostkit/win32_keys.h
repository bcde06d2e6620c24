// Win32's keyboard messages in the terms of the window's key translation,
// so that the Windows build gives the same codes as the SDL window and the
// page from the same translator. Free of <windows.h>: the message numbers
// and virtual-key codes below are Win32's own, fixed by its ABI, so the
// translation can be tested on any system.
#pragma once

#include <cstdint>
#include <string>

#include "hostkit/window_keys.h"

// The keyboard messages that the translation reads (WM_KEYDOWN, ...).
enum : unsigned {
    kWin32KeyDown = 0x0100,
    kWin32KeyUp = 0x0101,
    kWin32Char = 0x0102,
    kWin32SysKeyDown = 0x0104,
    kWin32SysKeyUp = 0x0105,
    kWin32SysChar = 0x0106,
};

// One key-down message: its virtual-key code (wParam), the bits of lParam
// that matter, and the modifiers held as GetKeyState reports them when the
// message is handled.
struct Win32Key {
    unsigned vk = 0;
    bool repeat = false;    // lParam bit 30: the key was down already
    bool shift = false;
    bool ctrl = false;
    bool leftAlt = false;   // VK_LMENU
    bool rightAlt = false;  // VK_RMENU; AltGr comes as left Ctrl with it
    bool system = false;    // either Windows key
    bool numLock = false;   // the lock's toggle
};

KeyPress DescribeWin32Key(const Win32Key& key);

// The UTF-8 of WM_CHAR's UTF-16 code units: a character outside the Basic
// Multilingual Plane comes as two messages, a surrogate pair.
class Utf16Chars {
public:
    // The character that this unit completes, as UTF-8, or "" (a leading
    // surrogate waiting for its pair, or a lone trailing one).
    std::string Feed(uint16_t unit);

private:
    uint16_t lead_ = 0;
};

// Feeds one keyboard message to the translation: a key-down or system
// key-down with its description, a key-up, or a character (unit is its
// wParam). Other messages do nothing.
KeyOutcome FeedWin32Message(KeyTranslator& translator, Utf16Chars& chars, unsigned message, const Win32Key& key,
                            uint16_t unit, KeyQueue& keys);
