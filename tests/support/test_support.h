// Helpers shared by the tests: running sessions, reading pixels of
// pictures, looking things up in the call log, and scratch folders and
// files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/backend.h"
#include "platform/graph.h"
#include "lessons/named_sessions.h"
#include "lessons/session.h"

namespace testing_support {

// The two keystrokes that take the program through its intro.
inline constexpr std::string_view kIntroKeys = "  ";

// A started surface on the backend, as the program's graphics start leaves
// it, with the calls recorded into log when it is given; for tests that
// call the program's operations directly.
void StartSurface(Backend& backend, std::vector<LoggedCall>* log = nullptr);

// The session of lessons/sessions.tsv by that name; throws
// std::runtime_error (a failure of the test that asks) when the table has
// none or is malformed.
const NamedSession& Prepared(std::string_view name);

// Its keys without the intro's keys that they start with (throws when
// they do not start with them), for RunTyped and its kin.
std::string PreparedAfterIntro(std::string_view name);

// Runs the program on keys typed ahead (escapes as in avl-frames), after the
// two intro keys.
SessionResult RunTyped(std::string_view keysAfterIntro);

inline uint8_t PixelAt(const std::vector<uint8_t>& picture, int x, int y) {
    return picture[static_cast<std::size_t>(y) * kScreenWidth + x];
}
inline uint8_t PixelAt(const uint8_t* picture, int x, int y) { return picture[y * kScreenWidth + x]; }

// Number of pixels of the colour inside the rectangle (corners included).
int CountColor(const uint8_t* picture, int x1, int y1, int x2, int y2, uint8_t color);
inline int CountColor(const std::vector<uint8_t>& picture, int x1, int y1, int x2, int y2, uint8_t color) {
    return CountColor(picture.data(), x1, y1, x2, y2, color);
}

// True when every pixel of the rectangle has the colour.
bool AllColor(const uint8_t* picture, int x1, int y1, int x2, int y2, uint8_t color);
inline bool AllColor(const std::vector<uint8_t>& picture, int x1, int y1, int x2, int y2, uint8_t color) {
    return AllColor(picture.data(), x1, y1, x2, y2, color);
}

// The calls of that name, in order.
std::vector<LoggedCall> CallsNamed(const std::vector<LoggedCall>& calls, std::string_view name);

// Index of the first call of that name at or after from; -1 when none.
int FindCall(const std::vector<LoggedCall>& calls, std::string_view name, int from = 0);

// The picture as text, one character per pixel ('.' for 0, hex digits for
// the rest), for readable failure messages of small regions.
std::string Dump(const uint8_t* picture, int x1, int y1, int x2, int y2);

// A folder of the test's own, made new under /tmp and removed with all it
// holds when the test ends (a failure to remove it fails no test); s / "a"
// is the path of a inside it. Throws std::runtime_error when /tmp takes no
// folder.
struct Scratch {
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

// A file's bytes, all of them; empty when it cannot be read.
std::string Contents(const std::string& path);

}  // namespace testing_support
