// What avl-frames costs a teacher: the README session as an animated GIF
// (its time and size, against 2 s and 150 KiB), and the peak memory of a
// long session written out picture by picture (against 64 MiB, however
// long the session).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/named_sessions.h"
#include "lessons/session.h"

namespace {

std::string ReadmeKeys() {
    for (const NamedSession& s : ReadNamedSessions(AVL_SOURCE_DIR "/lessons/sessions.tsv"))
        if (s.name == "readme") return s.keys;
    std::fprintf(stderr, "lessons/sessions.tsv has no readme session\n");
    std::exit(1);
}

std::string TempDir() {
    char name[] = "/tmp/avl-bench-lessons-XXXXXX";
    return ::mkdtemp(name);
}

void ReadmeSessionGif(benchmark::State& state) {
    const std::string dir = TempDir();
    const std::string gif = dir + "/session.gif";
    const std::vector<ScriptedKey> keys = Keys(ReadmeKeys());
    for (auto _ : state) {
        OutputOptions options;
        options.gif = gif;
        LessonOutputs outputs(options);
        RunLesson(keys, outputs);
        outputs.Finish();
    }
    struct stat st {};
    ::stat(gif.c_str(), &st);
    state.counters["gif_KiB"] = static_cast<double>(st.st_size) / 1024.0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(ReadmeSessionGif)->Unit(benchmark::kMillisecond)->UseRealTime();

// avl-frames runs as a child, so that the peak is its own: state.range(0)
// random numbers, every picture written to disk.
void LongSessionPeakMemory(benchmark::State& state) {
    const std::string dir = TempDir();
    std::string keys = "  ";
    std::mt19937 random(2000);
    for (int i = 0; i < state.range(0); ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02d", static_cast<int>(random() % 99) + 1);
        keys += two;
    }
    keys += "00";
    std::ofstream(dir + "/keys.txt") << keys;
    const std::string tool = std::string(AVL_BINARY_DIR) + "/avl-frames";
    double peakMiB = 0;
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl(tool.c_str(), "avl-frames", "--keys-file", (dir + "/keys.txt").c_str(), (dir + "/out").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("avl-frames failed");
        peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    }
    state.counters["peak_rss_MiB"] = peakMiB;
    state.counters["pictures"] = static_cast<double>(
        std::distance(std::filesystem::directory_iterator(dir + "/out"), std::filesystem::directory_iterator{}));
    std::filesystem::remove_all(dir);
}
BENCHMARK(LongSessionPeakMemory)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
