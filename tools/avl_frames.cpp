// avl-frames KEYS DIR: runs the demonstration headless on the keystrokes
// KEYS and writes every picture it shows as DIR/NNNN.png, with
// DIR/frames.tsv listing each picture's file, the virtual time in
// milliseconds at which it was shown, and what caused it.
//
// Exits with the program's exit code, or 2 when the keys ran out while the
// program waited for one.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/graph.h"
#include "tools/png.h"
#include "tools/session.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: avl-frames KEYS DIR\n"
                 "  KEYS: keystrokes as typed; \\r Enter, \\e Esc, \\t Tab, \\b Backspace,\n"
                 "        \\\\ backslash, \\xHH any code\n"
                 "  DIR:  where NNNN.png and frames.tsv are written\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        Usage();
        return 64;
    }
    SessionOptions options;
    std::string error;
    if (!ParseKeys(argv[1], options.keys, &error)) {
        std::fprintf(stderr, "avl-frames: bad KEYS: %s\n", error.c_str());
        return 64;
    }
    const std::string dir = argv[2];
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "avl-frames: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
        return 73;
    }
    options.logCalls = false;
    const SessionResult result = RunSession(options);
    std::fputs(result.errorText.c_str(), stderr);

    const std::string listPath = dir + "/frames.tsv";
    std::FILE* list = std::fopen(listPath.c_str(), "w");
    if (list == nullptr) {
        std::fprintf(stderr, "avl-frames: cannot write %s: %s\n", listPath.c_str(), std::strerror(errno));
        return 73;
    }
    for (std::size_t i = 0; i < result.frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04zu.png", i + 1);
        const Capture& frame = result.frames[i];
        if (!WriteIndexedPng(dir + "/" + name, frame.pixels.data(), kScreenWidth, kScreenHeight)) {
            std::fprintf(stderr, "avl-frames: cannot write %s/%s\n", dir.c_str(), name);
            std::fclose(list);
            return 73;
        }
        const long long us = frame.timeUs;
        std::fprintf(list, "%s\t%lld.%03lld\t%s\n", name, us / 1000, us % 1000, frame.cause.c_str());
    }
    if (std::fclose(list) != 0) return 73;
    if (result.keysRanOut) std::fprintf(stderr, "avl-frames: the keys ran out while the program waited for one\n");
    return result.exitCode;
}
