// Two-keystroke number entry at the bottom of the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Asks for a number and gives 0 to 99: two digits, or one digit and Enter
// or space. Esc ends the program. Relies on the empty fill being in effect;
// leaves the colour at 11.
int16_t ReadNumber();

// The same with another prompt on the entry row (at most 40 characters, so
// that it ends before the echo).
int16_t ReadNumber(std::string_view prompt);

// What ReadNumber gives when cancelled said so before a number was begun.
inline constexpr int16_t kEntryCancelled = -1;
// A code no key translates to: a host queues it to wake a number entry
// that may be cancelled, which takes it for no key and asks cancelled.
inline constexpr uint8_t kEntryWakeKey = 0x1F;

// The same with a check, asked before each key of a number not yet begun:
// when it says true the entry ends with kEntryCancelled and the entry row
// as it stands (the caller asks again with its own prompt).
int16_t ReadNumber(std::string_view prompt, const std::function<bool()>& cancelled);

// When ok is false: "Wrong input" until a key is waiting, then clears it.
void ShowWrongInput(bool ok);

// Esc ends the program at once.
void CheckEscape(uint8_t ch);
