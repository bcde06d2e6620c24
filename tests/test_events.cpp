// The event reader over whole headless sessions: one naming event for every
// picture the backend keeps, a new leaf for every number wherever it stands
// on the screen or below it, and the rebalance told as the program did it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "avl/node.h"
#include "backends/headless/headless_backend.h"
#include "display/layout.h"
#include "display/rebalance_show.h"
#include "display/screen.h"
#include "events/events.h"
#include "lessons/session.h"
#include "platform/graph.h"
#include "platform/inspect.h"
#include "shell/program.h"
#include "tests/support/test_support.h"

namespace {

// An event as kept after the call: its picture's pixels as a hash.
struct Kept {
    ProgramEvent event;
    uint32_t hash = 0;
};

uint32_t Hash(const uint8_t* pixels) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < kPagePixels; ++i) h = (h ^ pixels[i]) * 16777619u;
    return h;
}

struct Recorder final : EventSink {
    std::vector<Kept> events;
    void OnEvent(const ProgramEvent& e) override {
        Kept k{e, e.pixels != nullptr ? Hash(e.pixels) : 0};
        k.event.pixels = nullptr;
        events.push_back(std::move(k));
    }
};

struct ReadRun {
    std::vector<Kept> events;
    std::vector<Capture> captures;
};

ReadRun Read(const std::string& keysAfterIntro) {
    HeadlessBackend screen(Keys(std::string(testing_support::kIntroKeys) + keysAfterIntro));
    Recorder recorder;
    EventReader reader(recorder);
    ReadingBackend backend(screen, reader);
    SetCallListener(&reader);
    RunProgram(backend, nullptr);
    SetCallListener(nullptr);
    reader.Finish();
    return ReadRun{std::move(recorder.events), screen.TakeCaptures()};
}

std::string TwoKeystrokes(const std::vector<int>& numbers) {
    std::string keys;
    for (int k : numbers) keys += k < 10 ? std::to_string(k) + "\\r" : std::to_string(k);
    return keys;
}

// Numbers whose tree grows to depth 9 without a rotation above depth 6:
// the keys of a Fibonacci tree of height 8 over 5..92, level by level, and
// more below its deepest leaves.
const std::vector<int> kDeep = {
    59, 38, 80, 25, 51, 72, 88, 17, 33, 46, 56, 67, 77, 85, 91, 12, 22, 30, 36, 43, 49, 54, 58, 64, 70, 75, 79,
    83, 87, 90, 92, 9, 15, 20, 24, 28, 32, 35, 37, 41, 45, 48, 50, 53, 55, 57, 62, 66, 69, 71, 74, 76, 78, 82,
    84, 86, 89, 7, 11, 14, 16, 19, 21, 23, 27, 29, 31, 34, 40, 42, 44, 47, 52, 61, 63, 65, 68, 73, 81, 6, 8, 10,
    13, 18, 26, 39, 60, 5, 1, 2, 3, 93, 4, 94};

const NodeState* NodeOf(const ProgramEvent& e, int key) {
    for (const NodeState& n : e.nodes)
        if (n.key == key) return &n;
    return nullptr;
}

}  // namespace

// Exactly one event names each picture the headless backend keeps, with
// that picture's pixels and cause, in order; every other event tells the
// picture already on the screen.
TEST(Events, EachPictureIsNamedOnceWithItsOwnPixels) {
    for (const std::string& keys : {std::string("105\\r15202500"), std::string("1\\r2\\r3\\rx4\\r\\e"),
                                    TwoKeystrokes(kDeep) + "00"}) {
        SCOPED_TRACE(keys);
        const ReadRun run = Read(keys);
        int pictures = 0;
        for (const Kept& k : run.events) {
            const ProgramEvent& e = k.event;
            if (!e.newPicture) {
                EXPECT_EQ(e.picture, pictures) << EventName(e);
                continue;
            }
            ASSERT_LT(pictures, static_cast<int>(run.captures.size()));
            const Capture& c = run.captures[static_cast<std::size_t>(pictures)];
            EXPECT_EQ(e.picture, ++pictures);
            EXPECT_EQ(k.hash, Hash(c.pixels.data())) << "picture " << pictures << ", " << EventName(e);
            EXPECT_EQ(e.cause, c.cause) << "picture " << pictures;
            EXPECT_EQ(e.timeUs, c.timeUs) << "picture " << pictures;
        }
        EXPECT_EQ(pictures, static_cast<int>(run.captures.size()));
    }
}

// One new-leaf event for every number, read from the program's tree: its
// parent and side as the tree then held them, with its own picture while
// the leaf is on the screen and none once it is linked below the bottom.
TEST(Events, EveryNumberHasItsLeafWhereverItStands) {
    const ReadRun run = Read(TwoKeystrokes(kDeep) + "00");
    std::vector<int> told;
    int unshown = 0;
    for (const Kept& k : run.events) {
        const ProgramEvent& e = k.event;
        if (e.kind != EventKind::kNewLeaf) continue;
        told.push_back(e.number);
        const NodeState* leaf = NodeOf(e, e.number);
        ASSERT_NE(leaf, nullptr) << e.number;
        EXPECT_EQ(e.root, told.size() == 1) << e.number;
        EXPECT_EQ(leaf->parent, e.key) << e.number;
        EXPECT_EQ(leaf->leftChild, e.leftChild) << e.number;
        EXPECT_EQ(leaf->height, 0) << e.number;
        const int depth = (leaf->levelY - kRootLevelY) / kLevelStep;
        if (depth <= 6) {
            EXPECT_TRUE(e.newPicture) << e.number << " at depth " << depth;
        }
        if (depth >= 8) {
            EXPECT_FALSE(e.newPicture) << e.number << " at depth " << depth;
            ++unshown;
        }
    }
    EXPECT_EQ(told, kDeep);
    EXPECT_GE(unshown, 5);
}

// The rebalance as the program made it: the redraw foretells whether a
// rotation comes; a rotation has its pre-view, 25 glide frames in order
// and a settled tree that names the same rotations; a number without one
// goes from the redraw to a settled tree that says so; every node of a
// settled tree stands at home.
TEST(Events, TheRebalanceIsToldAsTheProgramMadeIt) {
    std::string keys;
    for (int k : {50, 20, 80, 10, 30, 5, 1, 60, 90, 95, 99, 70, 65, 64, 35, 33, 34, 25, 27, 26, 40, 45, 42, 42})
        keys += k < 10 ? "0" + std::to_string(k) : std::to_string(k);
    const ReadRun run = Read(keys + "00");
    int rotated = 0;
    int still = 0;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        const ProgramEvent& redraw = run.events[i].event;
        if (redraw.kind != EventKind::kRedraw) continue;
        std::size_t j = i + 1;
        std::vector<RotationMade> previewed;
        if (redraw.rotationComing) {
            ASSERT_LT(j, run.events.size());
            const ProgramEvent& preview = run.events[j++].event;
            ASSERT_EQ(preview.kind, EventKind::kPreView) << redraw.number;
            ASSERT_FALSE(preview.rotations.empty()) << redraw.number;
            previewed = preview.rotations;
            for (const RotationMade& r : previewed) {
                EXPECT_NE(r.kind, RotationKind::kUnrecognised) << redraw.number;
                EXPECT_TRUE(r.balance == 2 || r.balance == -2) << redraw.number;
                const NodeState* risen = NodeOf(preview, r.risen);
                ASSERT_NE(risen, nullptr);
                EXPECT_FALSE(risen->settled) << r.risen << " rose";
            }
            for (int k = 1; k <= kGlideFrames; ++k, ++j) {
                ASSERT_LT(j, run.events.size());
                const ProgramEvent& frame = run.events[j].event;
                ASSERT_EQ(frame.kind, EventKind::kGlideFrame) << redraw.number;
                EXPECT_EQ(frame.frame, k);
                EXPECT_EQ(frame.frames, kGlideFrames);
                EXPECT_EQ(frame.number, redraw.number);
            }
            ++rotated;
        } else {
            ++still;
        }
        ASSERT_LT(j, run.events.size());
        const ProgramEvent& settled = run.events[j].event;
        ASSERT_EQ(settled.kind, EventKind::kSettled) << redraw.number;
        EXPECT_EQ(settled.number, redraw.number);
        ASSERT_EQ(settled.rotations.size(), previewed.size()) << redraw.number;
        for (std::size_t r = 0; r < previewed.size(); ++r) {
            EXPECT_EQ(settled.rotations[r].kind, previewed[r].kind);
            EXPECT_EQ(settled.rotations[r].risen, previewed[r].risen);
        }
        EXPECT_FALSE(settled.nodes.empty());
        for (const NodeState& n : settled.nodes) {
            EXPECT_EQ(n.drawX, n.homeX) << n.key << " after " << redraw.number;
            EXPECT_EQ(n.drawY, n.levelY) << n.key << " after " << redraw.number;
        }
    }
    EXPECT_GE(rotated, 8);
    EXPECT_GE(still, 8);
}

// The leaf comes from the tree, not from the screen: a wait that shows no
// picture at all still tells the leaf that the walk linked before it.
TEST(Events, ALeafIsToldAtAWaitThatShowsNothing) {
    HeadlessBackend screen({});
    testing_support::StartSurface(screen);
    ResetProgramState();
    Recorder recorder;
    EventReader reader(recorder);
    std::vector<uint8_t> picture(kPagePixels, 0);

    // The prompt, then the root as the program plants it.
    reader.OnCall("OutTextXY", {kEntryLeft, kEntryRow}, kPromptText);
    reader.OnShow(picture.data(), ShowCause::kReadKey);
    root = NewNode();
    PlantRoot(50);
    picture[0] = 1;
    reader.OnShow(picture.data(), ShowCause::kReadKey);
    // The walk of 30: its box, then the leaf, linked while nothing is drawn.
    number = 30;
    reader.OnCall("ReadKey", {'0'}, "");
    for (const char* text : {"30", "<", "50", kMoveLeftText})
        reader.OnCall("OutTextXY", {kBoxLeft, kBoxTop}, text);
    picture[1] = 1;
    reader.OnShow(picture.data(), ShowCause::kDelay);
    root->left = NewNode();
    PlaceInLeftHalf(*root, *root->left);
    root->left->key = 30;
    reader.OnCall("Delay", {1000}, "");
    reader.OnCall("SetActivePage", {1}, "");

    ASSERT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events[1].event.kind, EventKind::kNewLeaf);
    EXPECT_TRUE(recorder.events[1].event.root);
    EXPECT_EQ(recorder.events[2].event.kind, EventKind::kComparison);
    const ProgramEvent& leaf = recorder.events[3].event;
    EXPECT_EQ(leaf.kind, EventKind::kNewLeaf);
    EXPECT_FALSE(leaf.root);
    EXPECT_EQ(leaf.number, 30);
    EXPECT_EQ(leaf.key, 50);
    EXPECT_TRUE(leaf.leftChild);
    EXPECT_FALSE(leaf.newPicture);
    EXPECT_EQ(leaf.picture, 3);
    ResetProgramState();
    ResetPlatform();
}
