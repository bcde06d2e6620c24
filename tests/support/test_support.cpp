/*
 * Shared plumbing for the tests. StartSurface wires the global platform state to a given backend
 * and call log, while RunTyped and the Prepared pair feed whole program runs with keys. The rest
 * are read-only queries over pictures and call logs, plus a temporary folder tied to an object's
 * lifetime.
 */
#include "tests/support/test_support.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testing_support {

void StartSurface(Backend& backend, std::vector<LoggedCall>* log) {
    ResetPlatform();
    UseBackend(&backend);
    // Replaces whatever log an earlier test set, even when log is null, and is in place before
    // InitGraph runs.
    SetCallLog(log);
    int16_t driver = 0;
    int16_t mode = 0;
    InitGraph(driver, mode, "");
    SetGraphMode(1);
}

const NamedSession& Prepared(std::string_view name) {
    // Read once, on the first call, and kept until the program ends, so returned references stay
    // valid. If reading throws, the next call tries again.
    static const std::vector<NamedSession> table = ReadNamedSessions(AVL_SOURCE_DIR "/lessons/sessions.tsv");
    for (const NamedSession& s : table)
        if (s.name == name) return s;
    throw std::runtime_error("lessons/sessions.tsv has no session " + std::string(name));
}

std::string PreparedAfterIntro(std::string_view name) {
    const std::string& keys = Prepared(name).keys;
    // Keys shorter than the intro also compare unequal and throw, so the substr below never starts
    // past the end.
    if (keys.compare(0, kIntroKeys.size(), kIntroKeys) != 0)
        throw std::runtime_error("the keys of " + std::string(name) + " do not start with the intro's");
    return keys.substr(kIntroKeys.size());
}

SessionResult RunTyped(std::string_view keysAfterIntro) {
    SessionOptions options;
    options.keys = Keys(std::string(kIntroKeys) + std::string(keysAfterIntro));
    return RunSession(options);
}

int CountColor(const uint8_t* picture, int x1, int y1, int x2, int y2, uint8_t color) {
    int count = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) count += PixelAt(picture, x, y) == color;
    return count;
}

bool AllColor(const uint8_t* picture, int x1, int y1, int x2, int y2, uint8_t color) {
    // Corners are inclusive, hence the + 1: x 0 to 9 and y 0 to 4 must count 10 * 5 = 50.
    return CountColor(picture, x1, y1, x2, y2, color) == (x2 - x1 + 1) * (y2 - y1 + 1);
}

std::vector<LoggedCall> CallsNamed(const std::vector<LoggedCall>& calls, std::string_view name) {
    std::vector<LoggedCall> found;
    for (const LoggedCall& c : calls)
        if (c.name == name) found.push_back(c);
    return found;
}

int FindCall(const std::vector<LoggedCall>& calls, std::string_view name, int from) {
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(calls.size()); ++i)
        if (calls[i].name == name) return i;
    return -1;
}

std::string Dump(const uint8_t* picture, int x1, int y1, int x2, int y2) {
    static const char kDigits[] = ".123456789abcdef";
    std::string out = "\n";
    for (int y = y1; y <= y2; ++y) {
        // The mask keeps the index within the 16 digits, so a pixel of 17 prints as 1.
        for (int x = x1; x <= x2; ++x) out += kDigits[PixelAt(picture, x, y) & 15];
        out += '\n';
    }
    return out;
}

Scratch::Scratch() {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char name[] = "/tmp/avl-test-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    dir = name;
}

Scratch::~Scratch() {
    // Taking an error code makes remove_all report failure here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
