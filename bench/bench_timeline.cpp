// The page's timeline over a 2000-number session: what keeping every
// picture shown takes (its bytes, against the 64 MiB a session may have),
// and the time to give back a picture for review, at random and one step
// back. The session runs headless, as in the page, with the same Timeline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "lessons/session.h"
#include "page/timeline.h"
#include "platform/graph.h"

namespace {

class KeptBackend final : public WatchedHeadless {
public:
    using WatchedHeadless::WatchedHeadless;
    void Show(const uint8_t* pixels, ShowCause cause) override {
        ForwardingBackend::Show(pixels, cause);
        timeline.Add(pixels);
    }

    Timeline timeline{kPagePixels};
};

// The 2000 random numbers of the lessons' long-session benchmark.
std::string LongSessionKeys(int count) {
    std::string keys = "  ";
    std::mt19937 random(2000);
    for (int i = 0; i < count; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02d", static_cast<int>(random() % 99) + 1);
        keys += two;
    }
    return keys + "00";
}

KeptBackend& LongSession() {
    static std::unique_ptr<KeptBackend> kept = [] {
        auto backend = std::make_unique<KeptBackend>(Keys(LongSessionKeys(2000)));
        RunProgram(*backend, nullptr);
        return backend;
    }();
    return *kept;
}

void TimelineOf2000Numbers(benchmark::State& state) {
    Timeline& timeline = LongSession().timeline;
    for (auto _ : state) benchmark::DoNotOptimize(timeline.bytes());
    state.counters["pictures"] = timeline.size();
    state.counters["timeline_MiB"] = static_cast<double>(timeline.bytes()) / (1024.0 * 1024.0);
    state.counters["bytes_per_picture"] = static_cast<double>(timeline.bytes()) / timeline.size();
}
BENCHMARK(TimelineOf2000Numbers)->Iterations(1);

void ReviewRandomPicture(benchmark::State& state) {
    Timeline& timeline = LongSession().timeline;
    std::mt19937 random(19);
    for (auto _ : state) {
        const int i = static_cast<int>(random() % static_cast<unsigned>(timeline.size()));
        benchmark::DoNotOptimize(timeline.Picture(i));
    }
}
BENCHMARK(ReviewRandomPicture)->Unit(benchmark::kMicrosecond);

void ReviewStepBack(benchmark::State& state) {
    Timeline& timeline = LongSession().timeline;
    int i = timeline.size() - 1;
    for (auto _ : state) {
        if (--i < 0) i = timeline.size() - 1;
        benchmark::DoNotOptimize(timeline.Picture(i));
    }
}
BENCHMARK(ReviewStepBack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
