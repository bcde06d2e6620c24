// What avl-frames costs a teacher: the README session as an animated GIF
// (its time and size, against 2 s and 150 KiB), the peak memory of a long
// session written out picture by picture (against 64 MiB, however long the
// session) and of a 100 MB keys file (refused, at the same memory), and the
// time of the pictures of a 2000-number session against a floor that
// writes the same pictures with zlib level 1 and nothing else (against
// 1.3 times the floor).
//
// AVL_FRAMES, when set, names the avl-frames to measure instead of the one
// built here (to hold one build against another).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/named_sessions.h"
#include "lessons/session.h"
#include "platform/graph.h"
#include "platform/palette.h"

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

std::string Tool() {
    const char* other = std::getenv("AVL_FRAMES");
    return other != nullptr && *other != '\0' ? other : std::string(AVL_BINARY_DIR) + "/avl-frames";
}

// Runs avl-frames with the arguments as a child: its exit code, peak memory
// (MiB) and time (s).
struct ChildRun {
    int code = -1;
    double peakMiB = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
};

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
ChildRun RunTool(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const std::string tool = Tool();
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>("avl-frames")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    run.cpuSeconds = CpuSeconds(usage);
    return run;
}

// n random numbers from 1 to 99 after the intro, then 00.
std::string RandomSession(int n) {
    std::string keys = "  ";
    std::mt19937 random(2000);
    for (int i = 0; i < n; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02d", static_cast<int>(random() % 99) + 1);
        keys += two;
    }
    return keys + "00";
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
    std::ofstream(dir + "/keys.txt") << RandomSession(static_cast<int>(state.range(0)));
    double peakMiB = 0;
    for (auto _ : state) {
        const ChildRun run = RunTool({"--keys-file", dir + "/keys.txt", dir + "/out"});
        if (run.code != 0) state.SkipWithError("avl-frames failed");
        peakMiB = run.peakMiB;
    }
    state.counters["peak_rss_MiB"] = peakMiB;
    state.counters["pictures"] = static_cast<double>(
        std::distance(std::filesystem::directory_iterator(dir + "/out"), std::filesystem::directory_iterator{}));
    std::filesystem::remove_all(dir);
}
BENCHMARK(LongSessionPeakMemory)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A keys file of state.range(0) MB: read as a stream and refused past its
// bound, so memory stays that of a start.
void KeysFilePeakMemory(benchmark::State& state) {
    const std::string dir = TempDir();
    {
        std::ofstream keys(dir + "/keys.txt", std::ios::binary);
        const std::string block(1 << 20, '1');
        for (int64_t mb = 0; mb < state.range(0); ++mb) keys.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ChildRun run;
    for (auto _ : state) run = RunTool({"--keys-file", dir + "/keys.txt", dir + "/out"});
    if (run.code != 65) state.SkipWithError("avl-frames did not refuse the keys file with 65");
    state.counters["peak_rss_MiB"] = run.peakMiB;
    state.counters["exit_code"] = run.code;
    std::filesystem::remove_all(dir);
}
BENCHMARK(KeysFilePeakMemory)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same session's pictures, each written as an 8-bit palette
// PNG with zlib level 1 under its final name, and nothing more: no list, no
// temporary file, no marker.
class FloorPictures final : public LessonListener {
public:
    explicit FloorPictures(std::string dir) : dir_(std::move(dir)) { deflateInit(&z_, 1); }
    ~FloorPictures() override { deflateEnd(&z_); }
    void Picture(const Shot& shot) override {
        raw_.resize(static_cast<std::size_t>(kScreenWidth + 1) * kScreenHeight);
        for (int y = 0; y < kScreenHeight; ++y) {
            raw_[static_cast<std::size_t>(y) * (kScreenWidth + 1)] = 0;
            std::memcpy(&raw_[static_cast<std::size_t>(y) * (kScreenWidth + 1) + 1], shot.pixels + y * kScreenWidth,
                        kScreenWidth);
        }
        file_.clear();
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        file_.insert(file_.end(), kSignature, kSignature + 8);
        uint8_t header[13] = {};
        Put32(header, kScreenWidth);
        Put32(header + 4, kScreenHeight);
        header[8] = 8;
        header[9] = 3;
        Chunk("IHDR", header, sizeof header);
        uint8_t palette[48];
        for (int i = 0; i < 16; ++i) {
            palette[i * 3] = kPalette[i].r;
            palette[i * 3 + 1] = kPalette[i].g;
            palette[i * 3 + 2] = kPalette[i].b;
        }
        Chunk("PLTE", palette, sizeof palette);
        packed_.resize(deflateBound(&z_, static_cast<uLong>(raw_.size())));
        deflateReset(&z_);
        z_.next_in = raw_.data();
        z_.avail_in = static_cast<uInt>(raw_.size());
        z_.next_out = packed_.data();
        z_.avail_out = static_cast<uInt>(packed_.size());
        deflate(&z_, Z_FINISH);
        Chunk("IDAT", packed_.data(), packed_.size() - z_.avail_out);
        Chunk("IEND", nullptr, 0);
        char name[32];
        std::snprintf(name, sizeof name, "/%04d.png", shot.index);
        const int fd = ::open((dir_ + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, file_.data(), file_.size()) != static_cast<ssize_t>(file_.size())) std::abort();
        ::close(fd);
    }
    void Story(const NumberStory&) override {}
    void End(const std::string&, const std::vector<std::string>&) override {}

private:
    static void Put32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    void Chunk(const char* type, const uint8_t* data, std::size_t size) {
        uint8_t head[8];
        Put32(head, static_cast<uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        file_.insert(file_.end(), head, head + 8);
        if (size > 0) file_.insert(file_.end(), data, data + size);
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
        uint8_t tail[4];
        Put32(tail, static_cast<uint32_t>(crc));
        file_.insert(file_.end(), tail, tail + 4);
    }

    std::string dir_;
    z_stream z_{};
    std::vector<uint8_t> raw_, packed_, file_;
};

// avl-frames' pictures of a 2000-number session (DIR/NNNN.png and
// frames.tsv, as a user runs it, into a new folder) against the floor, in
// time and in CPU time (user and system, steadier on a busy machine); each
// is run three times, in turn, and the quickest run of each counts. A rerun
// into the folder it filled, which first checks and removes every earlier
// picture, is timed too.
void PicturesAgainstTheFloor(benchmark::State& state) {
    const std::string dir = TempDir();
    const std::string keys = RandomSession(static_cast<int>(state.range(0)));
    std::ofstream(dir + "/keys.txt") << keys;
    const std::vector<ScriptedKey> scripted = Keys(keys);
    double tool = 1e30, floor = 1e30, toolCpu = 1e30, floorCpu = 1e30, rerun = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            std::filesystem::remove_all(dir + "/floor");
            std::filesystem::create_directory(dir + "/floor");
            rusage before {}, after {};
            ::getrusage(RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            {
                FloorPictures pictures(dir + "/floor");
                RunLesson(scripted, pictures);
            }
            floor = std::min(floor, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ::getrusage(RUSAGE_SELF, &after);
            floorCpu = std::min(floorCpu, CpuSeconds(after) - CpuSeconds(before));
            std::filesystem::remove_all(dir + "/out");
            const ChildRun run = RunTool({"--keys-file", dir + "/keys.txt", dir + "/out"});
            if (run.code != 0) state.SkipWithError("avl-frames failed");
            tool = std::min(tool, run.seconds);
            toolCpu = std::min(toolCpu, run.cpuSeconds);
        }
        rerun = RunTool({"--keys-file", dir + "/keys.txt", dir + "/out"}).seconds;
    }
    state.counters["avl_frames_s"] = tool;
    state.counters["floor_s"] = floor;
    state.counters["times_floor"] = tool / floor;
    state.counters["cpu_times_floor"] = toolCpu / floorCpu;
    state.counters["rerun_s"] = rerun;
    std::filesystem::remove_all(dir);
}
BENCHMARK(PicturesAgainstTheFloor)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
