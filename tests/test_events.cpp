// The event reader over whole headless sessions: one naming event for every
// picture the backend keeps, a new leaf for every number wherever it stands
// on the screen or below it, and the rebalance told as the program did it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "avl/node.h"
#include "backends/headless/headless_backend.h"
#include "display/layout.h"
#include "display/rebalance_show.h"
#include "display/screen.h"
#include "events/events.h"
#include "lessons/named_sessions.h"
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
    SetStepListener(&reader);
    RunProgram(backend, nullptr);
    SetStepListener(nullptr);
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

// A tree's shape as an event gives it, with what follows from the shape
// alone: each node's height and balance factor, worked out here afresh.
struct Shape {
    struct Links {
        int left = 0;
        int right = 0;
        int parent = 0;
    };
    std::map<int, Links> links;
    int top = 0;

    explicit Shape(const std::vector<NodeState>& nodes) {
        for (const NodeState& n : nodes) {
            links[n.key].parent = n.parent;
            if (n.parent == 0) top = n.key;
            else if (n.leftChild) links[n.parent].left = n.key;
            else links[n.parent].right = n.key;
        }
    }
    int Height(int key) const {
        if (key == 0) return -1;
        const Links& l = links.at(key);
        return 1 + std::max(Height(l.left), Height(l.right));
    }
    int Balance(int key) const { return Height(links.at(key).right) - Height(links.at(key).left); }
};

// The rotation that the tree before it calls for, found here from the shape
// alone: the lowest node above the new leaf whose balance is +2 or -2, and
// its heavier child's balance.
struct Expected {
    bool any = false;
    RotationKind kind = RotationKind::kUnrecognised;
    int unbalanced = 0;
    int balance = 0;
    int heavyBalance = 0;
    int risen = 0;
};

Expected ExpectedRotation(const Shape& tree, int leaf) {
    Expected x;
    for (int at = tree.links.at(leaf).parent; at != 0; at = tree.links.at(at).parent) {
        const int balance = tree.Balance(at);
        if (balance != 2 && balance != -2) continue;
        const Shape::Links& l = tree.links.at(at);
        const int heavy = balance > 0 ? l.right : l.left;
        const int heavyBalance = tree.Balance(heavy);
        x = Expected{true, RotationKind::kUnrecognised, at, balance, heavyBalance, heavy};
        if (balance > 0 && heavyBalance >= 0) x.kind = RotationKind::kSingleLeft;
        if (balance < 0 && heavyBalance <= 0) x.kind = RotationKind::kSingleRight;
        if (balance > 0 && heavyBalance < 0) {
            x.kind = RotationKind::kDoubleRightLeft;
            x.risen = tree.links.at(heavy).left;
        }
        if (balance < 0 && heavyBalance > 0) {
            x.kind = RotationKind::kDoubleLeftRight;
            x.risen = tree.links.at(heavy).right;
        }
        break;
    }
    return x;
}

// Every node's figures as the event gives them against the shape's.
void ExpectFiguresOfTheShape(const ProgramEvent& e, const char* what) {
    const Shape shape(e.nodes);
    for (const NodeState& n : e.nodes) {
        EXPECT_EQ(n.height, shape.Height(n.key)) << what << " of " << e.number << ": node " << n.key;
        EXPECT_EQ(n.balance, shape.Balance(n.key)) << what << " of " << e.number << ": node " << n.key;
    }
}

// The rebalance as the program made it, against the rebalance worked out
// here from the shape of the tree at the redraw: the redraw foretells
// whether a rotation comes; each rotation has the kind, the node out of
// balance with its balance factor, the heavier child's and the node that
// rises that the shape calls for; the pre-view, the 25 glide frames in order
// and the settled tree follow; the settled tree has the risen node in the
// place of the one out of balance, every node at home and the figures of
// its shape.
TEST(Events, TheRebalanceIsToldAsTheShapeCallsForIt) {
    std::string keys;
    for (int k : {50, 20, 80, 10, 30, 5, 1, 60, 90, 95, 99, 70, 65, 64, 35, 33, 34, 25, 27, 26, 40, 45, 42, 42})
        keys += k < 10 ? "0" + std::to_string(k) : std::to_string(k);
    const ReadRun run = Read(keys + "00");
    std::map<RotationKind, int> kinds;
    int still = 0;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        const ProgramEvent& redraw = run.events[i].event;
        if (redraw.kind != EventKind::kRedraw) continue;
        SCOPED_TRACE("number " + std::to_string(redraw.number));
        const Shape before(redraw.nodes);
        const bool inTree = before.links.count(redraw.number) > 0;
        ASSERT_TRUE(inTree);
        const Expected expected = ExpectedRotation(before, redraw.number);
        EXPECT_EQ(redraw.rotationComing, expected.any);
        std::size_t j = i + 1;
        if (expected.any) {
            ASSERT_LT(j, run.events.size());
            const ProgramEvent& preview = run.events[j++].event;
            ASSERT_EQ(preview.kind, EventKind::kPreView);
            ASSERT_EQ(preview.rotations.size(), 1u) << "an insertion rotates once";
            const RotationMade& r = preview.rotations[0];
            EXPECT_EQ(r.kind, expected.kind);
            EXPECT_EQ(r.unbalanced, expected.unbalanced);
            EXPECT_EQ(r.balance, expected.balance);
            EXPECT_EQ(r.heavyBalance, expected.heavyBalance);
            EXPECT_EQ(r.risen, expected.risen);
            const NodeState* risen = NodeOf(preview, r.risen);
            ASSERT_NE(risen, nullptr);
            EXPECT_FALSE(risen->settled) << r.risen << " rose";
            for (int k = 1; k <= kGlideFrames; ++k, ++j) {
                ASSERT_LT(j, run.events.size());
                const ProgramEvent& frame = run.events[j].event;
                ASSERT_EQ(frame.kind, EventKind::kGlideFrame);
                EXPECT_EQ(frame.frame, k);
                EXPECT_EQ(frame.frames, kGlideFrames);
                EXPECT_EQ(frame.number, redraw.number);
            }
            ++kinds[r.kind];
        } else {
            ++still;
        }
        ASSERT_LT(j, run.events.size());
        const ProgramEvent& settled = run.events[j].event;
        ASSERT_EQ(settled.kind, EventKind::kSettled);
        EXPECT_EQ(settled.number, redraw.number);
        ASSERT_EQ(settled.rotations.size(), expected.any ? 1u : 0u);
        const Shape after(settled.nodes);
        if (expected.any) {
            EXPECT_EQ(after.links.at(expected.risen).parent, before.links.at(expected.unbalanced).parent);
            EXPECT_EQ(after.links.at(expected.unbalanced).parent, expected.risen);
        } else {
            EXPECT_EQ(after.links.size(), before.links.size());
            for (const auto& [key, l] : before.links) EXPECT_EQ(after.links.at(key).parent, l.parent) << key;
        }
        ExpectFiguresOfTheShape(settled, "settled");
        for (const NodeState& n : settled.nodes) {
            EXPECT_EQ(n.drawX, n.homeX) << n.key;
            EXPECT_EQ(n.drawY, n.levelY) << n.key;
        }
    }
    EXPECT_EQ(kinds.size(), 4u) << "the keys meet all four rotations";
    EXPECT_GE(still, 8);
}

// At the moments a reader stops to ask what comes next, the new leaf and
// the redraw, every prepared session tells the figures of the tree's shape:
// the path's heights as the new leaf made them, so the node that a rotation
// will fix stands at +2 or -2; and the new leaf stands at its home.
TEST(Events, TheNewLeafAndTheRedrawTellTheFiguresOfTheShape) {
    for (const NamedSession& session : ReadNamedSessions(AVL_SOURCE_DIR "/lessons/sessions.tsv")) {
        SCOPED_TRACE(session.name);
        const ReadRun run = Read(testing_support::PreparedAfterIntro(session.name));
        int redraws = 0;
        for (std::size_t i = 0; i < run.events.size(); ++i) {
            const ProgramEvent& e = run.events[i].event;
            if (e.kind == EventKind::kNewLeaf) {
                ExpectFiguresOfTheShape(e, "new leaf");
                const NodeState* leaf = NodeOf(e, e.number);
                ASSERT_NE(leaf, nullptr);
                EXPECT_EQ(leaf->drawX, leaf->homeX);
                EXPECT_EQ(leaf->drawY, leaf->levelY);
            }
            if (e.kind != EventKind::kRedraw) continue;
            ++redraws;
            ExpectFiguresOfTheShape(e, "redraw");
            if (!e.rotationComing) continue;
            ASSERT_LT(i + 1, run.events.size());
            const ProgramEvent& preview = run.events[i + 1].event;
            ASSERT_EQ(preview.kind, EventKind::kPreView);
            ASSERT_FALSE(preview.rotations.empty());
            const NodeState* unbalanced = NodeOf(e, preview.rotations[0].unbalanced);
            ASSERT_NE(unbalanced, nullptr);
            EXPECT_EQ(std::abs(unbalanced->balance), 2) << "node " << unbalanced->key << " at the redraw of " << e.number;
            EXPECT_EQ(unbalanced->balance, preview.rotations[0].balance);
        }
        EXPECT_GT(redraws, 0);
    }
}

// The leaf comes from its step, not from the screen: when no picture comes
// between its link and the redraw's flip, it is told before the redraw,
// with the picture already there, and the redraw waits for the rebalance
// to say whether it rotates.
TEST(Events, ALeafIsToldEvenWhenNoPictureShowsIt) {
    HeadlessBackend screen({});
    testing_support::StartSurface(screen);
    Recorder recorder;
    EventReader reader(recorder);
    std::vector<uint8_t> picture(kPagePixels, 0);
    const auto tell = [&](StepKind kind, auto&& fill) {
        Step s;
        s.kind = kind;
        fill(s);
        reader.OnStep(s);
    };
    Node top{};
    top.key = 50;
    PlaceAtRoot(top);
    Node leaf{};
    PlaceInLeftHalf(top, leaf);
    leaf.key = 30;

    tell(StepKind::kPrompt, [](Step& s) { s.text = kPromptText; });
    reader.OnShow(picture.data(), ShowCause::kReadKey);
    tell(StepKind::kRootPlanted, [&](Step& s) {
        s.number = 50;
        s.node = s.tree = &top;
    });
    picture[0] = 1;
    reader.OnShow(picture.data(), ShowCause::kReadKey);
    tell(StepKind::kCompare, [](Step& s) {
        s.number = 30;
        s.key = 50;
        s.way = StepWay::kLeft;
    });
    picture[1] = 1;
    reader.OnShow(picture.data(), ShowCause::kDelay);
    top.left = &leaf;
    top.height = 1;
    tell(StepKind::kLinked, [&](Step& s) {
        s.number = 30;
        s.key = 50;
        s.leftChild = true;
        s.node = &leaf;
    });
    tell(StepKind::kHeights, [&](Step& s) {
        s.number = 30;
        s.tree = &top;
    });
    picture[2] = 1;
    reader.OnShow(picture.data(), ShowCause::kSetVisualPage);
    ASSERT_EQ(recorder.events.size(), 4u) << "the redraw waits for the rebalance";
    tell(StepKind::kRebalanced, [&](Step& s) {
        s.number = 30;
        s.tree = &top;
    });

    ASSERT_EQ(recorder.events.size(), 5u);
    EXPECT_EQ(recorder.events[0].event.kind, EventKind::kPrompt);
    EXPECT_EQ(recorder.events[1].event.kind, EventKind::kNewLeaf);
    EXPECT_TRUE(recorder.events[1].event.root);
    EXPECT_EQ(recorder.events[2].event.kind, EventKind::kComparison);
    const ProgramEvent& told = recorder.events[3].event;
    EXPECT_EQ(told.kind, EventKind::kNewLeaf);
    EXPECT_FALSE(told.root);
    EXPECT_EQ(told.number, 30);
    EXPECT_EQ(told.key, 50);
    EXPECT_TRUE(told.leftChild);
    EXPECT_FALSE(told.newPicture);
    EXPECT_EQ(told.picture, 3);
    const NodeState* shown = NodeOf(told, 30);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->drawX, HomeX(leaf)) << "a new leaf stands at its home, not at an unset draw point";
    EXPECT_EQ(shown->drawY, leaf.levelY);
    const ProgramEvent& redraw = recorder.events[4].event;
    EXPECT_EQ(redraw.kind, EventKind::kRedraw);
    EXPECT_TRUE(redraw.newPicture);
    EXPECT_EQ(redraw.picture, 4);
    EXPECT_FALSE(redraw.rotationComing);
    EXPECT_EQ(recorder.events[4].hash, Hash(picture.data()));
    ResetPlatform();
}

// A wait shows a new picture only where some pixel differs from the one
// shown before; each row is told apart, the first and last of the page as
// much as any between, after changes of one row, of two far apart and of
// the whole page. Showing the same pixels again names no new picture.
TEST(Events, AWaitShowsANewPictureWhereverAPixelChanged) {
    HeadlessBackend screen({});
    testing_support::StartSurface(screen);
    Recorder recorder;
    EventReader reader(recorder);
    std::vector<uint8_t> picture(kPagePixels, 0);
    const auto at = [](int row, int column) { return std::size_t(row) * kScreenWidth + std::size_t(column); };
    struct Case {
        const char* what;
        std::vector<std::size_t> pixels;  // set to the next colour
    };
    const Case cases[] = {
        {"nothing", {}},
        {"the first pixel", {at(0, 0)}},
        {"the last pixel", {at(kScreenHeight - 1, kScreenWidth - 1)}},
        {"a pixel of the top row and one of the bottom row", {at(0, 7), at(kScreenHeight - 1, 3)}},
        {"one pixel in the middle", {at(170, 320)}},
        {"two pixels of rows next to each other", {at(100, 0), at(101, kScreenWidth - 1)}},
        {"every pixel", {}},
    };
    int expected = 0;
    for (const Case& c : cases) {
        const bool everything = std::string_view(c.what) == "every pixel";
        if (everything)
            for (uint8_t& p : picture) p = static_cast<uint8_t>((p + 1) & 15);
        for (std::size_t i : c.pixels) picture[i] = static_cast<uint8_t>((picture[i] + 1) & 15);
        // The first show of all is new whatever it holds.
        const bool fresh = everything || !c.pixels.empty() || expected == 0;
        if (fresh) ++expected;
        reader.OnShow(picture.data(), ShowCause::kDelay);
        ASSERT_FALSE(recorder.events.empty()) << c.what;
        EXPECT_EQ(recorder.events.back().event.newPicture, fresh) << c.what;
        EXPECT_EQ(reader.pictures(), expected) << c.what;
        if (fresh) {
            EXPECT_EQ(recorder.events.back().hash, Hash(picture.data())) << c.what;
        }
        // The same pixels again: no new picture, so the picture kept is
        // all of this one.
        reader.OnShow(picture.data(), ShowCause::kDelay);
        EXPECT_FALSE(recorder.events.back().event.newPicture) << c.what << ", shown again";
        EXPECT_EQ(reader.pictures(), expected) << c.what << ", shown again";
    }
    // A flip is a new picture even with the same pixels.
    reader.OnShow(picture.data(), ShowCause::kSetVisualPage);
    EXPECT_TRUE(recorder.events.back().event.newPicture);
    EXPECT_EQ(reader.pictures(), expected + 1);
    ResetPlatform();
}
