// Console and run-time services: the keyboard, pauses, records that live
// for the whole run, and ending the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Waits for a keystroke and gives its code. Keys typed earlier come first,
// in the order typed. A key without a character code gives 0, and on the
// next call its scan code.
uint8_t ReadKey();

// True when a code is waiting; takes nothing. May wait a few milliseconds
// for events when none is queued, so that a polling loop does not spin.
bool KeyPressed();

// Blocks for ms milliseconds; keys typed meanwhile wait in the buffer.
void Delay(uint16_t ms);

// Ends the program with the code. No further program code runs.
[[noreturn]] void Halt(int code);

// Storage for one record that lives until the program ends: never freed,
// never moved. Records come zeroed.
void* AllocateRecord(std::size_t size, std::size_t align);

template <typename T>
T* NewRecord() {
    return new (AllocateRecord(sizeof(T), alignof(T))) T{};
}
