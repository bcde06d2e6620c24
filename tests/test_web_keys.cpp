// The browser's key-downs, as the page describes them, through the window's
// key translation: the codes they give, and whether the page must keep
// the browser from acting on them too.
#include <gtest/gtest.h>

#include <string>

#include "hostkit/web_keys.h"

namespace {

struct Case {
    const char* what;
    BrowserKey key;
    std::string codes;
    int bits;  // the kBrowserKey bits
};

BrowserKey Key(std::string_view key, std::string_view code) { return BrowserKey{key, code}; }
BrowserKey With(BrowserKey key, bool BrowserKey::*flag) {
    key.*flag = true;
    return key;
}

constexpr int kTyped = kBrowserKeyTaken | kBrowserKeyQueued;

}  // namespace

TEST(WebKeys, KeyDownsGiveTheWindowsCodes) {
    const std::string scan = std::string(1, '\0');
    const Case cases[] = {
        {"a letter", Key("a", "KeyA"), "a", kTyped},
        {"a capital", With(Key("A", "KeyA"), &BrowserKey::shift), "A", kTyped},
        {"space", Key(" ", "Space"), " ", kTyped},
        {"a shifted digit", With(Key("%", "Digit5"), &BrowserKey::shift), "%", kTyped},
        {"Enter", Key("Enter", "Enter"), "\r", kTyped},
        {"the keypad's Enter", Key("Enter", "NumpadEnter"), "\r", kTyped},
        {"Esc", Key("Escape", "Escape"), "\x1b", kTyped},
        {"Shift+Tab", With(Key("Tab", "Tab"), &BrowserKey::shift), scan + "\x0f", kTyped},
        {"F5", Key("F5", "F5"), scan + "\x3f", kTyped},
        {"F12", Key("F12", "F12"), scan + "\x86", kTyped},
        {"Delete", Key("Delete", "Delete"), scan + "\x53", kTyped},
        {"Latin-1 from a foreign layout", Key("\xc3\xa9", "Digit2"), "\xe9", kTyped},
        // Ctrl and Alt by the letter the layout types, or by the key's place.
        {"Ctrl+a", With(Key("a", "KeyA"), &BrowserKey::ctrl), "\x01", kTyped},
        {"Ctrl with a Cyrillic layout", With(Key("\xd1\x84", "KeyA"), &BrowserKey::ctrl), "\x01", kTyped},
        {"Alt+x", With(Key("x", "KeyX"), &BrowserKey::alt), scan + "\x2d", kTyped},
        {"Alt+1", With(Key("1", "Digit1"), &BrowserKey::alt), scan + "\x78", kTyped},
        {"Alt+0", With(Key("0", "Digit0"), &BrowserKey::alt), scan + "\x81", kTyped},
        // AltGr types characters, as the browser reports it on Linux (AltGraph
        // alone) and on Windows (Ctrl and Alt besides).
        {"AltGr+q", With(Key("@", "KeyQ"), &BrowserKey::altGraph), "@", kTyped},
        {"AltGr+q on Windows",
         With(With(With(Key("@", "KeyQ"), &BrowserKey::altGraph), &BrowserKey::ctrl), &BrowserKey::alt), "@", kTyped},
        // The keypad: the browser names its keys as cursor keys when Num Lock is
        // off; a digit it types means Num Lock is on, whatever the lock's state
        // says (some systems have none).
        {"the keypad's 4 without Num Lock", Key("ArrowLeft", "Numpad4"), scan + "\x4b", kTyped},
        {"the keypad's 4 with Num Lock", With(Key("4", "Numpad4"), &BrowserKey::numLock), "4", kTyped},
        {"the keypad's 4, lock unknown", Key("4", "Numpad4"), "4", kTyped},
        {"the keypad's comma", Key(",", "NumpadDecimal"), ",", kTyped},
        {"the keypad's Delete", Key("Delete", "NumpadDecimal"), scan + "\x53", kTyped},
        // Taken, but no code: a character beyond the 8-bit set.
        {"the euro sign", Key("\xe2\x82\xac", "KeyE"), "", kBrowserKeyTaken},
        {"a Cyrillic letter", Key("\xd1\x84", "KeyA"), "", kBrowserKeyTaken},
        // The page's own key.
        {"Alt+Enter", With(Key("Enter", "Enter"), &BrowserKey::alt), "", kBrowserKeyTaken | kBrowserKeyFullScreen},
        // The browser's and the system's keys.
        {"Ctrl+1 (a tab)", With(Key("1", "Digit1"), &BrowserKey::ctrl), "", 0},
        {"Ctrl+plus (zoom)", With(Key("+", "Equal"), &BrowserKey::ctrl), "", 0},
        {"Alt+F4", With(Key("F4", "F4"), &BrowserKey::alt), "", 0},
        {"Meta+a", With(Key("a", "KeyA"), &BrowserKey::meta), "", 0},
        {"Shift alone", With(Key("Shift", "ShiftLeft"), &BrowserKey::shift), "", 0},
        {"a dead key", Key("Dead", "BracketLeft"), "", 0},
        {"F13", Key("F13", "F13"), "", 0},
        {"the keypad's 5 without Num Lock", Key("Clear", "Numpad5"), "", 0},
    };
    for (const Case& c : cases) {
        KeyTranslator translator;
        KeyQueue keys;
        const int bits = TranslateBrowserKey(translator, c.key, keys);
        EXPECT_EQ(std::string(keys.begin(), keys.end()), c.codes) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
    }
}

// A held key repeats its codes, except the page's own full-screen key,
// which would flip the page back and forth.
TEST(WebKeys, HeldKeysRepeatButFullScreenDoesNot) {
    KeyTranslator translator;
    KeyQueue keys;
    BrowserKey held = With(Key("5", "Digit5"), &BrowserKey::repeat);
    EXPECT_EQ(TranslateBrowserKey(translator, held, keys), kTyped);
    EXPECT_EQ(TranslateBrowserKey(translator, held, keys), kTyped);
    EXPECT_EQ(std::string(keys.begin(), keys.end()), "55");
    BrowserKey full = With(With(Key("Enter", "Enter"), &BrowserKey::alt), &BrowserKey::repeat);
    EXPECT_EQ(TranslateBrowserKey(translator, full, keys) & kBrowserKeyFullScreen, 0);
}
