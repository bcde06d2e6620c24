/*
 * Runs the program in this process against a given backend and turns the exceptions that end it
 * into an outcome. RunSession wraps RunProgram with a headless backend and scripted keys, then
 * gathers what that backend recorded.
 */
#include "lessons/session.h"

#include <cstdlib>

#include "hostkit/backend.h"
#include "shell/program.h"

ProgramOutcome RunProgram(Backend& backend, std::vector<LoggedCall>* log, OperationSource* operations) {
    ProgramOutcome outcome;
    // Platform and program state are global, so both are reset before the backend and log are
    // attached.
    ResetPlatform();
    ResetProgramState();
    UseBackend(&backend);
    SetCallLog(log);
    try {
        if (operations != nullptr) {
            LessonSequence(*operations);
        } else {
            MainSequence();
        }
    } catch (const ProgramEnded& ended) {
        // The exit code arrives by exception; a sequence that simply returned would leave it at
        // -1.
        outcome.exitCode = ended.code;
    } catch (const KeysExhausted&) {
        outcome.exitCode = 2;
        outcome.keysRanOut = true;
    } catch (...) {
        // Whatever else ends the run (a tool's failed write) leaves the
        // platform free for the next one.
        SetCallLog(nullptr);
        // The globals point at the caller's backend and log, which may not outlive this call.
        UseBackend(nullptr);
        throw;
    }
    SetCallLog(nullptr);
    UseBackend(nullptr);
    return outcome;
}

SessionResult RunSession(const SessionOptions& options) {
    SessionResult result;
    HeadlessBackend backend(options.keys, options.hasDisplay, options.closeAtUs);
    backend.KeepAllCaptures(options.keepFrames);
    const ProgramOutcome outcome = RunProgram(backend, options.logCalls ? &result.calls : nullptr, options.operations);
    result.exitCode = outcome.exitCode;
    result.keysRanOut = outcome.keysRanOut;
    result.frames = backend.TakeCaptures();
    result.endUs = backend.NowUs();
    result.errorText = backend.errorText();
    result.graphicsClosed = backend.closed();
    return result;
}

bool ParseKeys(std::string_view typed, std::vector<ScriptedKey>& keys, std::string* error) {
    std::vector<uint8_t> codes;
    // Cleared before parsing, so a malformed script leaves no keys.
    keys.clear();
    if (!ParseKeyCodes(typed, codes, error)) return false;
    for (const uint8_t code : codes) keys.push_back(ScriptedKey{code});
    return true;
}

std::vector<ScriptedKey> Keys(std::string_view typed) {
    std::vector<ScriptedKey> keys;
    if (!ParseKeys(typed, keys)) std::abort();
    return keys;
}
