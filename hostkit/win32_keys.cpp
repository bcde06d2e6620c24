#include "hostkit/win32_keys.h"

namespace {

// Win32's virtual-key codes that the translation tells apart.
enum : unsigned {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkEscape = 0x1B,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVk0 = 0x30,
    kVk9 = 0x39,
    kVkA = 0x41,
    kVkZ = 0x5A,
    kVkNumpad0 = 0x60,
    kVkNumpad9 = 0x69,
    kVkDecimal = 0x6E,
    kVkF1 = 0x70,
    kVkF12 = 0x7B,
};

}  // namespace

KeyPress DescribeWin32Key(const Win32Key& key) {
    KeyPress press;
    press.repeat = key.repeat;
    if (key.shift) press.mods |= kModShift;
    if (key.ctrl) press.mods |= kModCtrl;
    if (key.leftAlt) press.mods |= kModLeftAlt;
    if (key.rightAlt) press.mods |= kModRightAlt;
    if (key.system) press.mods |= kModSystem;
    if (key.numLock) press.mods |= kModNumLock;
    // The letter keys' codes follow the layout where it has Latin letters,
    // and the key's place where it has none, as the translation wants.
    if (key.vk >= kVkA && key.vk <= kVkZ) press.letter = static_cast<char>('a' + (key.vk - kVkA));
    if (key.vk >= kVk0 && key.vk <= kVk9) press.rowDigit = static_cast<char>('0' + (key.vk - kVk0));
    if (key.vk >= kVkF1 && key.vk <= kVkF12) {
        press.name = KeyName::kFunction;
        press.function = static_cast<int>(key.vk - kVkF1) + 1;
        return press;
    }
    // The keypad's digits have codes of their own only while Num Lock is on
    // (with it off they come as the cursor keys they stand for, which give
    // the same codes), so one of them means the lock is on.
    if (key.vk >= kVkNumpad0 && key.vk <= kVkNumpad9) {
        press.name = KeyName::kKeypadDigit;
        press.digit = static_cast<int>(key.vk - kVkNumpad0);
        press.mods |= kModNumLock;
        return press;
    }
    switch (key.vk) {
        case kVkReturn: press.name = KeyName::kEnter; break;  // the keypad's Enter too
        case kVkEscape: press.name = KeyName::kEscape; break;
        case kVkBack: press.name = KeyName::kBackspace; break;
        case kVkTab: press.name = KeyName::kTab; break;
        case kVkHome: press.name = KeyName::kHome; break;
        case kVkUp: press.name = KeyName::kUp; break;
        case kVkPrior: press.name = KeyName::kPageUp; break;
        case kVkLeft: press.name = KeyName::kLeft; break;
        case kVkRight: press.name = KeyName::kRight; break;
        case kVkEnd: press.name = KeyName::kEnd; break;
        case kVkDown: press.name = KeyName::kDown; break;
        case kVkNext: press.name = KeyName::kPageDown; break;
        case kVkInsert: press.name = KeyName::kInsert; break;
        case kVkDelete: press.name = KeyName::kDelete; break;
        case kVkDecimal:
            press.name = KeyName::kKeypadPeriod;
            press.mods |= kModNumLock;
            break;
        default: break;
    }
    return press;
}

std::string Utf16Chars::Feed(uint16_t unit) {
    uint32_t point = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        lead_ = unit;
        return {};
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (lead_ == 0) return {};
        point = 0x10000 + ((uint32_t{lead_} - 0xD800) << 10) + (unit - 0xDC00);
    }
    lead_ = 0;
    std::string utf8;
    if (point < 0x80) {
        utf8 += static_cast<char>(point);
    } else if (point < 0x800) {
        utf8 += static_cast<char>(0xC0 | (point >> 6));
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (point >> 12));
        utf8 += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (point >> 18));
        utf8 += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    }
    return utf8;
}

KeyOutcome FeedWin32Message(KeyTranslator& translator, Utf16Chars& chars, unsigned message, const Win32Key& key,
                            uint16_t unit, KeyQueue& keys) {
    switch (message) {
        case kWin32KeyDown:
        case kWin32SysKeyDown: return translator.Down(DescribeWin32Key(key), keys);
        case kWin32KeyUp:
        case kWin32SysKeyUp: translator.Up(); return KeyOutcome::kNothing;
        // A character typed with Alt held comes as a system character; the
        // translation drops it where the combination was the key's own.
        case kWin32Char:
        case kWin32SysChar:
            if (const std::string text = chars.Feed(unit); !text.empty()) translator.Text(text.c_str(), keys);
            return KeyOutcome::kNothing;
        default: return KeyOutcome::kNothing;
    }
}
