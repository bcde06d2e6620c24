#include "hostkit/web_keys.h"

#include <array>
#include <cstddef>
#include <string>

namespace {

struct NamedKey {
    std::string_view key;
    KeyName name;
};

constexpr std::array<NamedKey, 14> kNamedKeys = {{
    {"Enter", KeyName::kEnter},
    {"Escape", KeyName::kEscape},
    {"Backspace", KeyName::kBackspace},
    {"Tab", KeyName::kTab},
    {"Home", KeyName::kHome},
    {"ArrowUp", KeyName::kUp},
    {"PageUp", KeyName::kPageUp},
    {"ArrowLeft", KeyName::kLeft},
    {"ArrowRight", KeyName::kRight},
    {"End", KeyName::kEnd},
    {"ArrowDown", KeyName::kDown},
    {"PageDown", KeyName::kPageDown},
    {"Insert", KeyName::kInsert},
    {"Delete", KeyName::kDelete},
}};

// 1 .. 12 for "F1" .. "F12", else 0.
int FunctionNumber(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
    int n = 0;
    for (std::size_t i = 1; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return 0;
        n = n * 10 + (key[i] - '0');
    }
    return n >= 1 && n <= 12 && key[1] != '0' ? n : 0;
}

// Whether a key value is one character: a UTF-8 sequence of one code point.
bool IsOneCharacter(std::string_view key) {
    if (key.empty()) return false;
    const auto lead = static_cast<unsigned char>(key[0]);
    std::size_t length = 1;
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    return key.size() == length;
}

}  // namespace

KeyPress DescribeBrowserKey(const BrowserKey& key) {
    KeyPress press;
    press.repeat = key.repeat;
    if (key.shift) press.mods |= kModShift;
    if (key.ctrl) press.mods |= kModCtrl;
    // The browser tells AltGr apart from Alt, as the right Alt key that
    // types characters.
    if (key.altGraph) press.mods |= kModRightAlt;
    else if (key.alt) press.mods |= kModLeftAlt;
    if (key.meta) press.mods |= kModSystem;
    if (key.numLock) press.mods |= kModNumLock;

    for (const NamedKey& named : kNamedKeys)
        if (key.key == named.key) press.name = named.name;
    if (const int f = FunctionNumber(key.key); f != 0) {
        press.name = KeyName::kFunction;
        press.function = f;
    }
    // The keypad's keys: the browser has already applied Num Lock, and
    // names them as cursor keys when it is off; a keypad key that types a
    // character does so because Num Lock is on, whatever the browser says
    // of the lock itself.
    if (press.name == KeyName::kOther && key.code.size() == 7 && key.code.substr(0, 6) == "Numpad" &&
        key.code[6] >= '0' && key.code[6] <= '9') {
        press.name = KeyName::kKeypadDigit;
        press.digit = key.code[6] - '0';
        if (IsOneCharacter(key.key)) press.mods |= kModNumLock;
    } else if (press.name == KeyName::kOther && key.code == "NumpadDecimal") {
        press.name = KeyName::kKeypadPeriod;
        if (IsOneCharacter(key.key)) press.mods |= kModNumLock;
    }

    if (key.key.size() == 1 && key.key[0] >= 'a' && key.key[0] <= 'z') press.letter = key.key[0];
    else if (key.key.size() == 1 && key.key[0] >= 'A' && key.key[0] <= 'Z') press.letter = static_cast<char>(key.key[0] - 'A' + 'a');
    else if (key.code.size() == 4 && key.code.substr(0, 3) == "Key" && key.code[3] >= 'A' && key.code[3] <= 'Z')
        press.letter = static_cast<char>(key.code[3] - 'A' + 'a');
    if (key.code.size() == 6 && key.code.substr(0, 5) == "Digit" && key.code[5] >= '0' && key.code[5] <= '9')
        press.rowDigit = key.code[5];
    return press;
}

std::string_view BrowserKeyText(std::string_view key) { return IsOneCharacter(key) ? key : std::string_view{}; }

int TranslateBrowserKey(KeyTranslator& translator, const BrowserKey& key, KeyQueue& keys) {
    const std::size_t before = keys.size();
    const KeyOutcome outcome = translator.Down(DescribeBrowserKey(key), keys);
    if (outcome == KeyOutcome::kToggleFullScreen) return kBrowserKeyTaken | kBrowserKeyFullScreen;
    // Alt+F4 and its like are the system's in a browser.
    if (outcome != KeyOutcome::kNothing) return 0;
    const std::string_view text = BrowserKeyText(key.key);
    // A key that made no codes but types a character is the program's even
    // when that character has no code: it types it, and gives nothing.
    const bool typesText = !text.empty() && translator.WantsText();
    if (typesText) translator.Text(std::string(text).c_str(), keys);
    int result = keys.size() > before || typesText ? kBrowserKeyTaken : 0;
    if (keys.size() > before) result |= kBrowserKeyQueued;
    return result;
}
