// The Windows window's keyboard messages through the window's key
// translation, in the order Windows sends them (a key-down, then the
// character that TranslateMessage makes of it, if any), checked without
// Windows: each key gives the codes it gives in the SDL window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hostkit/win32_keys.h"
#include "tests/support/key_cases.h"

namespace {

// Virtual-key codes as Windows numbers them.
enum : unsigned {
    kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kShift = 0x10, kControl = 0x11, kMenu = 0x12,
    kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25,
    kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E, kNumpad0 = 0x60,
    kDecimal = 0x6E, kF1 = 0x70, kF4 = 0x73, kF10 = 0x79, kF11 = 0x7A, kF12 = 0x7B, kOem7 = 0xDE,
    kOem6 = 0xDD, kPacket = 0xE7,
};

struct Message {
    unsigned message;
    Win32Key key;
    uint16_t unit;
};

// Modifiers held with a key.
enum : unsigned { kS = 1, kC = 2, kLA = 4, kRA = 8, kWin = 16, kNum = 32, kRepeat = 64 };

Win32Key KeyWith(unsigned vk, unsigned held) {
    Win32Key key;
    key.vk = vk;
    key.shift = (held & kS) != 0;
    key.ctrl = (held & kC) != 0;
    key.leftAlt = (held & kLA) != 0;
    key.rightAlt = (held & kRA) != 0;
    key.system = (held & kWin) != 0;
    key.numLock = (held & kNum) != 0;
    key.repeat = (held & kRepeat) != 0;
    return key;
}

// A key-down; with left Alt held (and no Ctrl) Windows sends it as a
// system key-down, as it does F10.
Message Down(unsigned vk, unsigned held = 0) {
    const bool system = ((held & (kLA | kRA)) != 0 && (held & kC) == 0) || vk == kF10;
    return Message{system ? kWin32SysKeyDown : kWin32KeyDown, KeyWith(vk, held), 0};
}
Message Up(unsigned vk, bool system = false) {
    return Message{system ? kWin32SysKeyUp : kWin32KeyUp, KeyWith(vk, 0), 0};
}
Message Char(uint16_t unit) { return Message{kWin32Char, Win32Key{}, unit}; }
Message SysChar(uint16_t unit) { return Message{kWin32SysChar, Win32Key{}, unit}; }

struct Typed {
    std::string codes;
    std::vector<KeyOutcome> outcomes;  // the ones other than kNothing
};

Typed Feed(const std::vector<Message>& messages) {
    KeyTranslator translator;
    Utf16Chars chars;
    KeyQueue keys;
    Typed typed;
    for (const Message& m : messages) {
        const KeyOutcome outcome = FeedWin32Message(translator, chars, m.message, m.key, m.unit, keys);
        if (outcome != KeyOutcome::kNothing) typed.outcomes.push_back(outcome);
    }
    typed.codes.assign(keys.begin(), keys.end());
    return typed;
}

using testing_support::Codes;

struct Case {
    const char* name;
    std::vector<Message> messages;
    std::string codes;
};

}  // namespace

TEST(Win32Keys, EachKeyGivesTheWindowsCodesOnce) {
    const std::vector<Case> cases = {
        // Without Num Lock the keypad's keys come as the cursor keys, its 5
        // as VK_CLEAR.
        {"keypad without num lock moves", {Down(kUp), Down(kClear), Down(kDelete)}, Codes({0, 72, 0, 83})},
        {"keypad digit, lock state unread", {Down(kNumpad0 + 3), Char('3')}, "3"},
        {"keypad period with num lock", {Down(kDecimal, kNum), Char('.')}, "."},
        {"right alt alone types", {Down('Q', kRA), SysChar('q')}, "q"},
        {"a dead key, then its letter", {Down(kOem6), Up(kOem6), Down('E'), Char(0xE9)}, Codes({0xE9})},
        // Alt and the keypad's digits type a character by its number; it
        // comes once Alt is let go.
        {"alt and a number on the keypad",
         {Down(kMenu, kLA), Down(kNumpad0, kLA | kNum), Up(kNumpad0, true), Down(kNumpad0 + 2, kLA | kNum),
          Up(kNumpad0 + 2, true), Down(kNumpad0 + 3, kLA | kNum), Up(kNumpad0 + 3, true),
          Down(kNumpad0 + 3, kLA | kNum), Up(kNumpad0 + 3, true), Up(kMenu, true), Char(0xE9)},
         Codes({0xE9})},
        // A character outside the Basic Multilingual Plane comes as two
        // units; it has no 8-bit code, and the next character is whole.
        {"an emoji, then a letter", {Char(0xD83D), Char(0xDE00), Down('C'), Char('c')}, "c"},
        {"a lone trailing surrogate", {Char(0xDE00), Char('d')}, "d"},
        // Characters that input tools send with SendInput come behind a
        // VK_PACKET key-down.
        {"an injected character", {Down(kReturn), Char('\r'), Up(kReturn), Down(kPacket), Char('5')}, Codes({13, '5'})},
    };
    for (const Case& c : cases) {
        const Typed typed = Feed(c.messages);
        EXPECT_EQ(typed.codes, c.codes) << c.name;
        EXPECT_TRUE(typed.outcomes.empty()) << c.name;
    }
}

// The keys every window types alike: the same codes as the SDL window
// gives for them (tests/support/key_cases.h).
TEST(Win32Keys, TypesTheKeysEveryWindowTypesAlike) {
    const std::map<std::string, std::vector<Message>> messages = {
        {"letter", {Down('A'), Char('a')}},
        {"shifted letter", {Down(kShift, kS), Down('A', kS), Char('A')}},
        {"shifted digit as the layout has it", {Down('1', kS), Char('!')}},
        {"space comes once", {Down(kSpace), Char(' ')}},
        // Enter, Esc, Backspace and Tab also make a control character.
        {"enter", {Down(kReturn), Char('\r')}},
        {"esc", {Down(kEscape), Char(0x1B)}},
        {"backspace", {Down(kBack), Char(8)}},
        {"tab", {Down(kTab), Char(9)}},
        {"shift tab", {Down(kTab, kS), Char(9)}},
        {"F1", {Down(kF1)}},
        {"F10", {Down(kF10)}},
        {"F11", {Down(kF11)}},
        {"F12", {Down(kF12)}},
        {"cursor block",
         {Down(kHome), Down(kUp), Down(kPrior), Down(kLeft), Down(kRight), Down(kEnd), Down(kDown), Down(kNext),
          Down(kInsert), Down(kDelete)}},
        {"keypad with num lock types", {Down(kNumpad0 + 8, kNum), Char('8')}},
        {"ctrl letter", {Down(kControl, kC), Down('A', kC), Char(1), Down('Z', kC), Char(26)}},
        {"ctrl with a key that has no ctrl code types nothing", {Down('1', kC)}},
        {"alt letter", {Down(kMenu, kLA), Down('Q', kLA), SysChar('q'), Down('M', kLA), SysChar('m')}},
        {"alt digit", {Down('1', kLA), SysChar('1'), Down('0', kLA), SysChar('0')}},
        // AltGr comes as left Ctrl with right Alt, and types.
        {"ctrl with alt is AltGr and types", {Down(kControl, kC), Down(kMenu, kC | kRA), Down('Q', kC | kRA), Char('@')}},
        {"system-key combination types nothing", {Down('E', kWin), Char('e')}},
        {"held key repeats as the system repeats it",
         {Down('X'), Char('x'), Down('X', kRepeat), Char('x'), Down('X', kRepeat), Char('x'), Up('X')}},
        {"non-ASCII character in Latin-1", {Down(kOem7), Char(0xE9)}},
        {"character without an 8-bit code", {Down('E', kC | kRA), Char(0x20AC)}},
    };
    testing_support::ExpectKeysEveryWindowTypes(messages, Feed);
}

// Typing ahead, mixing keys whose codes come from the key-down with keys
// whose codes come from the character: order is kept and nothing that one
// key drops is taken from the next.
TEST(Win32Keys, TypingAheadKeepsOrderAndNothingLeaksToTheNextKey) {
    const Typed typed = Feed({
        Down('4'), Char('4'), Down(kReturn), Char('\r'),           // "4" Enter
        Down('A', kC), Char(1),                                    // Ctrl+A
        Down('B'), Char('b'),                                      // must not be swallowed
        Down('X', kLA), SysChar('x'),                              // Alt+X, its character dropped
        Up(kMenu, true),                                           // Alt released
        Down('5'), Char('5'), Down(kSpace), Char(' '),             // "5" space
        Down(kEscape), Char(0x1B), Down('0'), Char('0'),
    });
    EXPECT_EQ(typed.codes, Codes({'4', 13, 1, 'b', 0, 45, '5', ' ', 27, '0'}));
}

TEST(Win32Keys, WindowKeysNeverReachTheProgram) {
    struct WindowCase {
        const char* name;
        std::vector<Message> messages;
        std::vector<KeyOutcome> outcomes;
    };
    const std::vector<WindowCase> cases = {
        {"alt enter", {Down(kMenu, kLA), Down(kReturn, kLA), SysChar('\r')}, {KeyOutcome::kToggleFullScreen}},
        {"held alt enter toggles once", {Down(kReturn, kLA), SysChar('\r'), Down(kReturn, kLA | kRepeat), SysChar('\r')},
         {KeyOutcome::kToggleFullScreen}},
        {"alt F4", {Down(kMenu, kLA), Down(kF4, kLA)}, {KeyOutcome::kClose}},
    };
    for (const WindowCase& c : cases) {
        const Typed typed = Feed(c.messages);
        EXPECT_EQ(typed.codes, "") << c.name;
        EXPECT_EQ(typed.outcomes, c.outcomes) << c.name;
    }
    // Plain F4 and plain Enter are ordinary keys, and so is what follows
    // the window's own.
    const Typed plain = Feed({Down(kF4), Down(kReturn, kLA), SysChar('\r'), Up(kReturn, true), Up(kMenu, true),
                              Down(kReturn), Char('\r')});
    EXPECT_EQ(plain.codes, Codes({0, 62, 13}));
    EXPECT_EQ(plain.outcomes, std::vector<KeyOutcome>{KeyOutcome::kToggleFullScreen});
}

TEST(Win32Keys, CharactersBecomeUtf8) {
    const struct {
        std::vector<uint16_t> units;
        std::string utf8;
    } cases[] = {
        {{'a'}, "a"},
        {{0xE9}, "\xC3\xA9"},
        {{0x20AC}, "\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDE00}, ""},          // a trailing surrogate without its lead
        {{0xD83D, 'x'}, "x"},    // a lead without its trail is dropped
    };
    for (const auto& c : cases) {
        Utf16Chars chars;
        std::string utf8;
        for (uint16_t unit : c.units) utf8 += chars.Feed(unit);
        EXPECT_EQ(utf8, c.utf8);
    }
}
