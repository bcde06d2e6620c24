#include "hostkit/window_keys.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

void PushScan(KeyQueue& keys, uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
}

// PC scan codes of the letters a..z, for Alt+letter.
constexpr std::array<uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The PC scan code of a key that has no character code, or 0.
uint8_t ScanOfKeyWithoutCharacter(const KeyPress& key) {
    switch (key.name) {
        case KeyName::kFunction:
            if (key.function >= 1 && key.function <= 10) return static_cast<uint8_t>(58 + key.function);
            if (key.function == 11) return 133;
            if (key.function == 12) return 134;
            return 0;
        case KeyName::kHome: return 71;
        case KeyName::kUp: return 72;
        case KeyName::kPageUp: return 73;
        case KeyName::kLeft: return 75;
        case KeyName::kRight: return 77;
        case KeyName::kEnd: return 79;
        case KeyName::kDown: return 80;
        case KeyName::kPageDown: return 81;
        case KeyName::kInsert: return 82;
        case KeyName::kDelete: return 83;
        default: break;
    }
    // With Num Lock on the keypad types digits, which arrive as text.
    if ((key.mods & kModNumLock) != 0) return 0;
    if (key.name == KeyName::kKeypadPeriod) return 83;
    if (key.name != KeyName::kKeypadDigit) return 0;
    // The keypad's digits are the cursor block's keys: 7 Home, 8 Up, 9 PgUp,
    // 4 Left, 6 Right, 1 End, 2 Down, 3 PgDn, 0 Ins; 5 has no code.
    constexpr std::array<uint8_t, 10> kKeypadScan = {82, 79, 80, 81, 75, 0, 77, 71, 72, 73};
    return key.digit >= 0 && key.digit <= 9 ? kKeypadScan[static_cast<std::size_t>(key.digit)] : 0;
}

// Queues the codes of a key-down, if it has any; every other key types
// its character as text.
void KeyDownCodes(const KeyPress& key, KeyQueue& keys) {
    const bool ctrl = (key.mods & kModCtrl) != 0;
    const bool anyAlt = (key.mods & (kModLeftAlt | kModRightAlt)) != 0;
    // Ctrl together with Alt is AltGr on some systems, and right Alt is
    // AltGr on many layouts: both type characters, so only left Alt alone
    // makes Alt codes.
    const bool alt = (key.mods & kModLeftAlt) != 0 && !ctrl;
    const bool ctrlOnly = ctrl && !anyAlt;
    switch (key.name) {
        case KeyName::kEnter: keys.push_back(13); return;
        case KeyName::kEscape: keys.push_back(27); return;
        case KeyName::kBackspace: keys.push_back(8); return;
        case KeyName::kTab:
            if ((key.mods & kModShift) != 0) PushScan(keys, 15);
            else keys.push_back(9);
            return;
        default: break;
    }
    if (const uint8_t scan = ScanOfKeyWithoutCharacter(key); scan != 0) {
        PushScan(keys, scan);
        return;
    }
    if (ctrlOnly || alt) {
        if (key.letter >= 'a' && key.letter <= 'z') {
            if (ctrlOnly) keys.push_back(static_cast<uint8_t>(key.letter - 'a' + 1));
            else PushScan(keys, kLetterScan[static_cast<std::size_t>(key.letter - 'a')]);
            return;
        }
        if (alt && key.rowDigit >= '0' && key.rowDigit <= '9') {
            // Alt+1 .. Alt+9, Alt+0: 120 .. 129
            PushScan(keys, static_cast<uint8_t>(key.rowDigit == '0' ? 129 : 120 + (key.rowDigit - '1')));
            return;
        }
    }
}

}  // namespace

KeyOutcome KeyTranslator::Down(const KeyPress& key, KeyQueue& keys) {
    const bool ctrl = (key.mods & kModCtrl) != 0;
    const bool anyAlt = (key.mods & (kModLeftAlt | kModRightAlt)) != 0;
    // A Ctrl, Alt or system-key combination types no character, but the
    // system may still send the key's character as text: that text is the
    // key's and goes. Keys whose codes come from the key-down (Enter, Esc,
    // cursor keys, ...) type no printable text, so text after them is a
    // character of its own.
    const bool ctrlOnly = ctrl && !anyAlt;
    const bool leftAltOnly = (key.mods & kModLeftAlt) != 0 && !ctrl;
    dropNextText_ = ctrlOnly || leftAltOnly || (key.mods & kModSystem) != 0;
    // The window's own keys never reach the program, nor does their text.
    if (anyAlt && !ctrl && key.name == KeyName::kEnter) {
        dropNextText_ = true;
        // A held Alt+Enter would flip the window back and forth.
        return key.repeat ? KeyOutcome::kNothing : KeyOutcome::kToggleFullScreen;
    }
    if (anyAlt && !ctrl && key.name == KeyName::kFunction && key.function == 4) {
        dropNextText_ = true;
        return KeyOutcome::kClose;
    }
    KeyDownCodes(key, keys);
    return KeyOutcome::kNothing;
}

void KeyTranslator::Up() { dropNextText_ = false; }

void KeyTranslator::Text(const char* utf8, KeyQueue& keys) {
    if (dropNextText_) {
        dropNextText_ = false;
        return;
    }
    for (char c : TextCodes(utf8)) keys.push_back(static_cast<uint8_t>(c));
}

std::string TextCodes(const char* utf8) {
    std::string codes;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s != 0) {
        const unsigned char lead = *s;
        int length = 1;
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        uint32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        bool whole = lead < 0x80 || lead >= 0xC0;  // a stray continuation byte is no character
        int i = 1;
        for (; i < length; ++i) {
            if ((s[i] & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            point = (point << 6) | (s[i] & 0x3F);
        }
        s += i;
        if (!whole) continue;
        if ((point >= 32 && point <= 126) || (point >= 160 && point <= 255)) codes += static_cast<char>(point);
    }
    return codes;
}

FitRect FitFourByThree(int width, int height) {
    if (width <= 0 || height <= 0) return FitRect{0, 0, 0, 0};
    int w = width;
    int h = height;
    // 64-bit products: a drawable can be large, and the test must be exact.
    if (int64_t{width} * 3 > int64_t{height} * 4) w = static_cast<int>(int64_t{height} * 4 / 3);
    else h = static_cast<int>(int64_t{width} * 3 / 4);
    return FitRect{(width - w) / 2, (height - h) / 2, w, h};
}

namespace {

bool ContainsNoCase(const char* text, const char* word) {
    for (; *text != 0; ++text) {
        std::size_t i = 0;
        while (word[i] != 0 && text[i] != 0 && std::tolower(static_cast<unsigned char>(text[i])) ==
                                                   std::tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (word[i] == 0) return true;
    }
    return false;
}

}  // namespace

PresentPath ChoosePresentPath(const char* renderDriverHint, bool displayHasOnlySoftwareOpenGl) {
    if (renderDriverHint != nullptr && renderDriverHint[0] != 0) {
        return std::strcmp(renderDriverHint, "software") == 0 ? PresentPath::kWindowSurface : PresentPath::kRenderer;
    }
    return displayHasOnlySoftwareOpenGl ? PresentPath::kWindowSurface : PresentPath::kRendererIfAccelerated;
}

bool RendererIsSoftware(const char* rendererName, bool accelerated, const char* glRenderer) {
    if (!accelerated || rendererName == nullptr || std::strcmp(rendererName, "software") == 0) return true;
    if (glRenderer == nullptr) return false;
    // Mesa's rasterisers on the CPU, and Windows' own OpenGL without a
    // driver.
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "GDI Generic"})
        if (ContainsNoCase(glRenderer, word)) return true;
    return false;
}
