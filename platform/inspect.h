// What tests and tools may see of the platform layer beyond the program's
// own operations: the pages, the pen, the call log, and a reset between
// whole runs of the program in one process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

struct LoggedCall {
    int64_t timeUs;     // backend clock when the call was made
    std::string name;   // the operation's name, e.g. "Line"
    std::vector<int> args;
    std::string text;   // the text of OutTextXY
};

// Starts recording every surface and console call into log; null stops.
void SetCallLog(std::vector<LoggedCall>* log);

// Back to the state at process start: no graphics, empty key buffer, no
// records, no frame shown yet. Records handed out before are released.
void ResetPlatform();

const uint8_t* PagePixels(int page);  // kPagePixels bytes
int ActivePageIndex();
int VisualPageIndex();
gfx::Pen CurrentPen();
