// The page's timeline and its clock: every picture of whole headless
// sessions kept and given back exactly, in any order of review, within a
// small share of the pictures' own size; the program's clock at a pace,
// held while paused, never running back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "lessons/session.h"
#include "page/pace.h"
#include "page/timeline.h"
#include "platform/graph.h"

namespace {

// Every picture of a headless session, and a timeline kept beside it as the
// web backend keeps one.
class KeptBackend final : public WatchedHeadless {
public:
    using WatchedHeadless::WatchedHeadless;

    void Show(const uint8_t* pixels, ShowCause cause) override {
        ForwardingBackend::Show(pixels, cause);
        timeline.Add(pixels);
        if (keepAll) pictures.emplace_back(pixels, pixels + kPagePixels);
    }

    Timeline timeline{kPagePixels};
    bool keepAll = true;
    std::vector<std::vector<uint8_t>> pictures;
};

void ExpectPicture(Timeline& timeline, const std::vector<uint8_t>& want, int i) {
    ASSERT_EQ(std::memcmp(timeline.Picture(i), want.data(), kPagePixels), 0) << "picture " << i;
}

TEST(Timeline, GivesBackEveryPictureOfASessionInAnyOrder) {
    // Walks, the four kinds of rotation with their glides, a wrong key, a
    // duplicate, more than one snapshot's stretch of pictures.
    KeptBackend backend(Keys("  502575101580777x7790901000"));
    RunProgram(backend, nullptr);
    Timeline& timeline = backend.timeline;
    const auto& pictures = backend.pictures;
    ASSERT_EQ(timeline.size(), static_cast<int>(pictures.size()));
    ASSERT_GT(timeline.size(), 4 * Timeline::kSnapshotEvery);

    for (int i = 0; i < timeline.size(); ++i) ExpectPicture(timeline, pictures[static_cast<std::size_t>(i)], i);
    for (int i = timeline.size() - 1; i >= 0; --i) ExpectPicture(timeline, pictures[static_cast<std::size_t>(i)], i);
    std::mt19937 random(19);
    for (int n = 0; n < 300; ++n) {
        const int i = static_cast<int>(random() % static_cast<unsigned>(timeline.size()));
        ExpectPicture(timeline, pictures[static_cast<std::size_t>(i)], i);
    }
    // Kept in far less than the pictures themselves take.
    EXPECT_LT(timeline.bytes(), pictures.size() * kPagePixels / 20);
}

TEST(Timeline, AnUnchangedPictureCostsNothingAndAChangedOneItsChanges) {
    Timeline timeline(16);
    std::vector<uint8_t> a(16, 0), b(16, 0);
    timeline.Add(a.data());
    const std::size_t empty = timeline.codeBytes();
    timeline.Add(a.data());
    EXPECT_EQ(timeline.codeBytes(), empty);
    EXPECT_EQ(empty, 0u);
    b[0] = 15;
    b[15] = 9;
    b[7] = 1;
    b[8] = 2;
    timeline.Add(b.data());
    // Three runs of changes: 15; 1, 2; 9, each after its run of unchanged ones.
    EXPECT_EQ(timeline.codeBytes(), 3u * 2u + 1u + 1u + 1u);
    timeline.Add(a.data());
    for (int i : {0, 1, 3}) EXPECT_EQ(std::memcmp(timeline.Picture(i), a.data(), 16), 0) << i;
    EXPECT_EQ(std::memcmp(timeline.Picture(2), b.data(), 16), 0);
}

TEST(PaceClock, RunsAtItsPaceHoldsWhilePausedAndNeverRunsBack) {
    PaceClock clock(1000.0);
    EXPECT_EQ(clock.NowUs(1000.0), 0);
    EXPECT_EQ(clock.NowUs(1250.5), 250500);  // pace 1: real time, exactly
    clock.Set(2000.0, 2.0, false);
    EXPECT_EQ(clock.NowUs(2000.0), 1000000);
    EXPECT_EQ(clock.NowUs(2100.0), 1200000);
    // 300 ms of the program's clock are 150 real ms at 2x, rounded up.
    EXPECT_EQ(clock.RealMsUntil(1300000, 2000.0), 150);
    EXPECT_EQ(clock.RealMsUntil(1000001, 2000.0), 1);
    EXPECT_EQ(clock.RealMsUntil(900000, 2000.0), 0);
    clock.Set(2100.0, 2.0, true);
    EXPECT_EQ(clock.NowUs(9000.0), 1200000);  // held
    EXPECT_LT(clock.RealMsUntil(1500000, 9000.0), 0);
    clock.Set(9000.0, 0.25, false);
    EXPECT_EQ(clock.NowUs(9400.0), 1300000);
    EXPECT_EQ(clock.RealMsUntil(1400000, 9400.0), 400);
    // A pace that is no pace keeps the one before.
    clock.Set(9400.0, 0.0, false);
    EXPECT_EQ(clock.rate(), 0.25);
}

}  // namespace
