// The places on the 640 x 350 screen where the program writes its fixed
// texts, and those texts: the comparison box, the number entry with its
// echo and "Wrong input", and the exit hint. The program draws them from
// these names, and whatever reads the screen back (the event reader, the
// tests) finds them by the same names, so a place changes in one line.
#pragma once

#include <cstdint>

// The comparison box at the top left, (kBoxLeft, kBoxTop) to (kBoxRight,
// kBoxBottom), cleared by a Bar before each comparison. Its first
// row holds the number, the sign and the node's key; the row below, the way
// on ("Move Left", "Move Right", or "Stop!").
inline constexpr int16_t kBoxLeft = 0;
inline constexpr int16_t kBoxTop = 0;
inline constexpr int16_t kBoxRight = 80;
inline constexpr int16_t kBoxBottom = 20;
inline constexpr int16_t kBoxNumberX = 0;
inline constexpr int16_t kBoxSignX = 16;
inline constexpr int16_t kBoxKeyX = 25;
inline constexpr int16_t kBoxWayY = 12;
inline constexpr int16_t kBoxStopX = 6;  // "Stop!" stands a little in
inline constexpr char kMoveLeftText[] = "Move Left";
inline constexpr char kMoveRightText[] = "Move Right";
inline constexpr char kStopText[] = "Stop!";

// The number entry at the bottom: the prompt from x kEntryLeft on the row
// kEntryRow, and the echo of the i-th key typed (i = 1, 2) at
// kEchoLeft + kEchoStep * i on the same row.
inline constexpr int16_t kEntryLeft = 0;
inline constexpr int16_t kEntryRow = 330;
inline constexpr int16_t kEchoLeft = 320;
inline constexpr int16_t kEchoStep = 8;
inline constexpr char kPromptText[] = "Input a number from 1 to 99";
// The strip cleared before the prompt is drawn, and the one cleared once
// the number is complete.
inline constexpr int16_t kEntryClearTop = 320;
inline constexpr int16_t kEntryClearBottom = 340;
inline constexpr int16_t kEntryDoneBottom = 360;
inline constexpr int16_t kEntryClearRight = 640;

// "Wrong input", one row above the entry, and the rectangle that clears it
// once the next key is waiting.
inline constexpr int16_t kWrongInputX = 0;
inline constexpr int16_t kWrongInputY = 320;
inline constexpr char kWrongInputText[] = "Wrong input";
inline constexpr int16_t kWrongInputClearLeft = 0;
inline constexpr int16_t kWrongInputClearTop = 310;
inline constexpr int16_t kWrongInputClearRight = 120;
inline constexpr int16_t kWrongInputClearBottom = 328;

// The exit hint at the top right.
inline constexpr int16_t kExitHintX = 500;
inline constexpr int16_t kExitHintY = 10;
inline constexpr char kExitHintText[] = "00 - Exit";
