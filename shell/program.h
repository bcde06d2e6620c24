// The program shell: global state, the graphics start and the main
// sequence.
#pragma once

#include <cstdint>

#include "avl/node.h"

// Global state; all of it zero, false or null when the program starts.
extern int8_t activePage;    // the page drawn on; after every finished picture also the one shown
extern double aspect;        // xasp / yasp of the surface, read by the intro
extern int16_t graphDriver;
extern int16_t graphMode;
extern int8_t number;        // the number just typed, 0 to 99
extern bool running;
extern Node* root;           // the root slot; never null once the first number is in

void StartGraphics(int16_t& driver, int16_t& mode);

// Fills in the node that root holds as the tree's first node, with the key.
void PlantRoot(int8_t key);

// One pass of the main loop for a number other than 0: the walk with thick
// path links, the pause, the redraw on the other page, the rebalance.
void InsertNumber(int8_t key);

// The program: intro, the first number, then one pass of the main loop per
// number typed. Never returns; ends the program with exit code 0.
[[noreturn]] void MainSequence();

// Back to the state at program start, for running the program again in the
// same process (the headless sessions of tests and tools).
void ResetProgramState();
