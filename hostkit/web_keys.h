// A browser's key-down (a KeyboardEvent) in the terms of the window's key
// translation, so that the page gives the same codes as the window from the
// same translator. Free of the browser, so that it can be tested without one.
#pragma once

#include <string_view>

#include "hostkit/window_keys.h"

// What the page reads of a KeyboardEvent.
struct BrowserKey {
    std::string_view key;   // e.key: "a", "%", "Enter", "ArrowLeft", "F5", ...
    std::string_view code;  // e.code, the key's place: "KeyA", "Digit5", "Numpad4", ...
    bool shift = false;
    bool ctrl = false;
    bool alt = false;       // e.altKey
    bool altGraph = false;  // e.getModifierState("AltGraph")
    bool meta = false;
    bool numLock = false;   // e.getModifierState("NumLock")
    bool repeat = false;
};

KeyPress DescribeBrowserKey(const BrowserKey& key);

// The text the key types: its key value when that is one character, else
// nothing ("Enter", "Shift" and the other named values type no text).
std::string_view BrowserKeyText(std::string_view key);

// What a browser key-down did.
enum : int {
    kBrowserKeyTaken = 1,       // the program's key: the browser must not act on it too
    kBrowserKeyFullScreen = 2,  // the page's own key for full screen
    kBrowserKeyQueued = 4,      // codes went into the key queue
};

// Runs a browser key-down through the translator, appending its codes to
// keys; gives the kBrowserKey bits.
int TranslateBrowserKey(KeyTranslator& translator, const BrowserKey& key, KeyQueue& keys);
