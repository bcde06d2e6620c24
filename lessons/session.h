// Runs the whole program headless, from start to exit, in this process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "lessons/keys.h"
#include "lesson_mode/lesson_sequence.h"
#include "platform/inspect.h"

struct SessionOptions {
    std::vector<ScriptedKey> keys;
    bool hasDisplay = true;
    int64_t closeAtUs = kForever;  // the user closes the window then
    bool logCalls = true;
    bool keepFrames = true;        // false: only the last picture is kept
    // Set: the lesson mode's sequence runs instead of the classic one,
    // asking it for each prompt's operation.
    OperationSource* operations = nullptr;
};

struct SessionResult {
    int exitCode = -1;        // 2 when the keys ran out while the program waited for one
    bool keysRanOut = false;
    std::vector<Capture> frames;
    std::vector<LoggedCall> calls;
    int64_t endUs = 0;        // virtual time when the program ended
    std::string errorText;    // what went to the text screen
    bool graphicsClosed = false;
};

struct ProgramOutcome {
    int exitCode = -1;  // 2 when the keys ran out while the program waited for one
    bool keysRanOut = false;
};

// Runs the whole program from a clean start on the backend, recording its
// calls into log when one is given.
// With operations, the lesson mode's sequence runs instead of the classic.
ProgramOutcome RunProgram(Backend& backend, std::vector<LoggedCall>* log, OperationSource* operations = nullptr);

// After a run the program's globals (root, activePage, ...) and the pages
// are left as the program left them, for inspection; the next run resets
// them.
SessionResult RunSession(const SessionOptions& options);

// Keys as typed (lessons/keys.h), one code each, all typed ahead. False on
// a malformed escape.
bool ParseKeys(std::string_view typed, std::vector<ScriptedKey>& keys, std::string* error = nullptr);

// The same, for tests where the script is known to be well formed.
std::vector<ScriptedKey> Keys(std::string_view typed);
