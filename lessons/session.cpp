#include "lessons/session.h"

#include <cstdlib>

#include "backends/backend.h"
#include "shell/program.h"

ProgramOutcome RunProgram(Backend& backend, std::vector<LoggedCall>* log) {
    ProgramOutcome outcome;
    ResetPlatform();
    ResetProgramState();
    UseBackend(&backend);
    SetCallLog(log);
    try {
        MainSequence();
    } catch (const ProgramEnded& ended) {
        outcome.exitCode = ended.code;
    } catch (const KeysExhausted&) {
        outcome.exitCode = 2;
        outcome.keysRanOut = true;
    } catch (...) {
        // Whatever else ends the run (a tool's failed write) leaves the
        // platform free for the next one.
        SetCallLog(nullptr);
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
    const ProgramOutcome outcome = RunProgram(backend, options.logCalls ? &result.calls : nullptr);
    result.exitCode = outcome.exitCode;
    result.keysRanOut = outcome.keysRanOut;
    result.frames = backend.TakeCaptures();
    result.endUs = backend.NowUs();
    result.errorText = backend.errorText();
    result.graphicsClosed = backend.closed();
    return result;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseKeys(std::string_view typed, std::vector<ScriptedKey>& keys, std::string* error) {
    keys.clear();
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c != '\\') {
            keys.push_back(ScriptedKey{static_cast<uint8_t>(c)});
            continue;
        }
        if (++i == typed.size()) {
            if (error) *error = "a lone backslash at the end";
            return false;
        }
        switch (typed[i]) {
            case 'r': keys.push_back(ScriptedKey{13}); break;
            case 'e': keys.push_back(ScriptedKey{27}); break;
            case 't': keys.push_back(ScriptedKey{9}); break;
            case 'b': keys.push_back(ScriptedKey{8}); break;
            case '\\': keys.push_back(ScriptedKey{'\\'}); break;
            case 'x': {
                const int hi = i + 1 < typed.size() ? HexValue(typed[i + 1]) : -1;
                const int lo = i + 2 < typed.size() ? HexValue(typed[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    if (error) *error = "\\x needs two hex digits";
                    return false;
                }
                keys.push_back(ScriptedKey{static_cast<uint8_t>(hi * 16 + lo)});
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

std::vector<ScriptedKey> Keys(std::string_view typed) {
    std::vector<ScriptedKey> keys;
    if (!ParseKeys(typed, keys)) std::abort();
    return keys;
}
