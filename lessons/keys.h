// The one grammar of typed keys that avl-frames, the tests and the scripts
// share: every character is the code of itself, except the escapes
//   \r Enter (13)   \e Esc (27)   \t Tab (9)   \b Backspace (8)
//   \\ a backslash  \xHH any code, two hex digits
// Scripts get the codes through `avl-frames --print-codes KEYS`, one
// decimal code a line, so that none of them parses the escapes itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The codes of typed, in order. False on a malformed escape, with the
// reason in error when one is given; codes then holds nothing useful.
bool ParseKeyCodes(std::string_view typed, std::vector<uint8_t>& codes, std::string* error = nullptr);
