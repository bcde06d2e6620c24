// What a picture of the lesson mode costs: a deletion's pictures against an
// insertion's, drawn by the same pieces on the same headless surface, so
// both are measured against the same floor. Each benchmark runs a whole
// session and reports ns_per_picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "lessons/ops.h"
#include "lessons/session.h"

namespace {

// Every number of 1..63 once: in order (a rotation for most), then taken
// out again from the middle outwards (deletions with rotations and
// successor walks).
std::string Insertions() {
    std::string ops;
    for (int k = 1; k <= 63; ++k) ops += std::to_string(k) + " ";
    return ops;
}

std::string Deletions() {
    std::string ops;
    for (int d = 0; d < 32; ++d) {
        ops += "-" + std::to_string(32 + d) + " ";
        if (d > 0) ops += "-" + std::to_string(32 - d) + " ";
    }
    return ops;
}

void RunOps(benchmark::State& state, const std::string& before, const std::string& timed) {
    std::vector<LessonOp> ops;
    ParseOps(before + timed, ops);
    const std::vector<ScriptedKey> keys = Keys(OpsKeys(ops));
    int64_t pictures = 0;
    double seconds = 0;
    for (auto _ : state) {
        ScriptedOperations source(ops);
        HeadlessBackend backend(keys);
        backend.KeepAllCaptures(false);
        backend.SetCaptureSink([&](const Capture&) { ++pictures; });
        const auto start = std::chrono::steady_clock::now();
        RunProgram(backend, nullptr, &source);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_picture"] = seconds * 1e9 / static_cast<double>(pictures);
    state.counters["pictures"] = static_cast<double>(pictures) / static_cast<double>(state.iterations());
}

void BM_LessonInsertions(benchmark::State& state) { RunOps(state, "", Insertions()); }
void BM_LessonInsertionsThenDeletions(benchmark::State& state) { RunOps(state, Insertions(), Deletions()); }

BENCHMARK(BM_LessonInsertions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonInsertionsThenDeletions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
