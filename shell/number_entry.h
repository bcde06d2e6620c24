// Two-keystroke number entry at the bottom of the screen.
#pragma once

#include <cstdint>
#include <string_view>

// Asks for a number and gives 0 to 99: two digits, or one digit and Enter
// or space. Esc ends the program. Relies on the empty fill being in effect;
// leaves the colour at 11.
int16_t ReadNumber();

// The same with another prompt on the entry row (at most 40 characters, so
// that it ends before the echo).
int16_t ReadNumber(std::string_view prompt);

// When ok is false: "Wrong input" until a key is waiting, then clears it.
void ShowWrongInput(bool ok);

// Esc ends the program at once.
void CheckEscape(uint8_t ch);
