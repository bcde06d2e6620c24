// Writes bench/intro_rows.h: for each picture the intro puts on the screen
// before the program first waits for a key, the band of rows it changes
// from the picture before it. The floors show pictures that change the
// same rows at the same times, so that they do the same unavoidable work
// as the program without any of its code.
//
//   intro_rows            prints the header
//   intro_rows FILE       exits 1 (saying so) unless FILE is what it prints
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "lessons/session.h"
#include "platform/graph.h"

namespace {

struct Band {
    int first;
    int end;
};

class RowWatcher final : public WatchedHeadless {
public:
    using WatchedHeadless::WatchedHeadless;
    void Show(const uint8_t* pixels, ShowCause cause) override {
        ForwardingBackend::Show(pixels, cause);
        if (waitedForKey_) return;
        Band band{0, kScreenHeight};
        if (!last_.empty()) {
            auto same = [&](int y) {
                return std::memcmp(last_.data() + y * kScreenWidth, pixels + y * kScreenWidth, kScreenWidth) == 0;
            };
            while (band.first < band.end && same(band.first)) ++band.first;
            while (band.end > band.first && same(band.end - 1)) --band.end;
        }
        last_.assign(pixels, pixels + kPagePixels);
        bands.push_back(band);
    }
    bool Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) override {
        if (untilKey) waitedForKey_ = true;
        return ForwardingBackend::Wait(deadlineUs, untilKey, keys);
    }

    std::vector<Band> bands;

private:
    std::vector<uint8_t> last_;
    bool waitedForKey_ = false;
};

std::string Header(const std::vector<Band>& bands) {
    std::ostringstream out;
    out << "// Made by bench/intro_rows.cpp (make bench checks it): the rows, first\n"
           "// and one past the last, that each picture of the intro changes.\n"
           "#pragma once\n\n"
           "constexpr short kIntroRows[][2] = {\n";
    for (std::size_t i = 0; i < bands.size(); ++i)
        out << (i % 8 == 0 ? "    " : " ") << "{" << bands[i].first << ", " << bands[i].end << "},"
            << (i % 8 == 7 || i + 1 == bands.size() ? "\n" : "");
    out << "};\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    RowWatcher watcher(Keys(""));
    RunProgram(watcher, nullptr);
    const std::string header = Header(watcher.bands);
    if (argc < 2) {
        std::fputs(header.c_str(), stdout);
        return 0;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (kept == header) return 0;
    std::fprintf(stderr, "%s is not the intro's rows any more: make it again with intro_rows > %s\n", argv[1], argv[1]);
    return 1;
}
