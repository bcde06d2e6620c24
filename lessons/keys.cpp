/*
 * Decodes typed text into key codes in one left-to-right pass that stops at the first malformed
 * escape.
 */
#include "lessons/keys.h"

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Lies outside 0 to 15, so a caller can tell a bad digit by its sign.
    return -1;
}
}  // namespace

bool ParseKeyCodes(std::string_view typed, std::vector<uint8_t>& codes, std::string* error) {
    codes.clear();
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c != '\\') {
            codes.push_back(static_cast<uint8_t>(c));
            continue;
        }
        // Steps onto the character after the backslash; the loop's own increment then moves past
        // it.
        if (++i == typed.size()) {
            if (error) *error = "a lone backslash at the end";
            return false;
        }
        switch (typed[i]) {
            case 'r': codes.push_back(13); break;
            case 'e': codes.push_back(27); break;
            case 't': codes.push_back(9); break;
            case 'b': codes.push_back(8); break;
            case '\\': codes.push_back('\\'); break;
            case 'x': {
                // Each digit has its own bounds check, so \x4 at the end leaves lo at -1 and
                // fails. For \x1B, hi is 1 and lo is 11, giving 27, the same code as \e.
                const int hi = i + 1 < typed.size() ? HexValue(typed[i + 1]) : -1;
                const int lo = i + 2 < typed.size() ? HexValue(typed[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    if (error) *error = "\\x needs two hex digits";
                    return false;
                }
                codes.push_back(static_cast<uint8_t>(hi * 16 + lo));
                i += 2;
                break;
            }
            default:
                if (error) *error = std::string("unknown escape \\") + typed[i];
                return false;
        }
    }
    return true;
}
