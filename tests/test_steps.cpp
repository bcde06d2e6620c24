// The steps the program tells, over whole headless sessions: hearing them
// changes nothing the program does, and the figures they carry are those of
// the tree's shape at the moment each is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "avl/node.h"
#include "backends/headless/headless_backend.h"
#include "lessons/session.h"
#include "platform/inspect.h"
#include "steps/steps.h"

namespace {

// All four rotations, a duplicate, wrong keys; one session ends on 00, one
// on Esc.
const char* const kSessions[] = {
    "  50208010300501x60909599706564353334252726404542422200",
    "  10203000",
    "  30102000",
    "  q3020\\r10\\e",
};

struct HeardRun {
    std::vector<LoggedCall> calls;
    std::vector<Capture> captures;
    int exitCode;
};

HeardRun RunHeard(const char* keys, StepListener* listener) {
    HeadlessBackend screen(Keys(keys));
    HeardRun run;
    SetStepListener(listener);
    run.exitCode = RunProgram(screen, &run.calls).exitCode;
    SetStepListener(nullptr);
    run.captures = screen.TakeCaptures();
    return run;
}

struct Kinds final : StepListener {
    std::vector<StepKind> told;
    void OnStep(const Step& s) override { told.push_back(s.kind); }
};

// Heights worked out here from the links alone: an empty slot is -1.
int ShapeHeight(const Node* n) { return n == nullptr ? -1 : 1 + std::max(ShapeHeight(n->left), ShapeHeight(n->right)); }
int ShapeBalance(const Node* n) { return ShapeHeight(n->right) - ShapeHeight(n->left); }

// Every stored height of the subtree against its shape.
void ExpectHeightsOfTheShape(const Node* n, const std::string& when) {
    if (n == nullptr) return;
    EXPECT_EQ(n->height, ShapeHeight(n)) << when << ": node " << int{n->key};
    ExpectHeightsOfTheShape(n->left, when);
    ExpectHeightsOfTheShape(n->right, when);
}

// Checks the figures of each step as it is told, while the program's
// nodes are as the step says.
struct FigureCheck final : StepListener {
    const Node* tree = nullptr;
    int heights = 0;
    int choices = 0;
    int rotations = 0;
    int lastChoice = 0;
    void OnStep(const Step& s) override {
        if (s.tree != nullptr) tree = s.tree;
        const std::string when = "number " + std::to_string(s.number);
        switch (s.kind) {
            case StepKind::kHeights:
                ++heights;
                ExpectHeightsOfTheShape(s.tree, "the heights of " + when);
                break;
            case StepKind::kChoice: {
                ++choices;
                lastChoice = s.key;
                ASSERT_NE(s.node, nullptr);
                EXPECT_EQ(s.node->key, s.key);
                EXPECT_EQ(s.balance, ShapeBalance(s.node)) << "out of balance at " << s.key;
                EXPECT_EQ(std::abs(s.balance), 2) << s.key;
                const Node* heavy = s.balance > 0 ? s.node->right : s.node->left;
                EXPECT_EQ(s.heavyBalance, ShapeBalance(heavy)) << s.key;
                const bool sameWay = (s.balance > 0) == (s.heavyBalance > 0) || s.heavyBalance == 0;
                const bool single = s.rotation == StepRotation::kSingleLeft || s.rotation == StepRotation::kSingleRight;
                EXPECT_EQ(single, sameWay) << s.key;
                EXPECT_EQ(s.rotation == StepRotation::kSingleLeft || s.rotation == StepRotation::kDoubleRightLeft,
                          s.balance > 0)
                    << s.key;
                break;
            }
            case StepKind::kRotated:
                ++rotations;
                ASSERT_NE(s.node, nullptr);
                EXPECT_EQ(s.key, lastChoice) << "a rotation told without its choice";
                EXPECT_EQ(s.node->key, s.risen);
                EXPECT_EQ(ShapeBalance(s.node), 0) << "an insertion's rotation leaves the risen node balanced";
                ExpectHeightsOfTheShape(s.node, "after the rotation at " + std::to_string(s.key));
                break;
            case StepKind::kSettled:
                ExpectHeightsOfTheShape(s.tree, "the settled tree");
                break;
            default:
                break;
        }
    }
};

}  // namespace

// A told step never draws, waits or reads a key: with a listener the call
// log, every picture, its time and the exit code are those without one.
TEST(Steps, HearingThemChangesNothingTheProgramDoes) {
    for (const char* keys : kSessions) {
        SCOPED_TRACE(keys);
        const HeardRun alone = RunHeard(keys, nullptr);
        Kinds kinds;
        const HeardRun heard = RunHeard(keys, &kinds);
        EXPECT_FALSE(kinds.told.empty());
        EXPECT_EQ(heard.exitCode, alone.exitCode);
        ASSERT_EQ(heard.calls.size(), alone.calls.size());
        for (std::size_t i = 0; i < alone.calls.size(); ++i) {
            EXPECT_EQ(heard.calls[i].name, alone.calls[i].name) << "call " << i;
            EXPECT_EQ(heard.calls[i].args, alone.calls[i].args) << "call " << i;
            EXPECT_EQ(heard.calls[i].text, alone.calls[i].text) << "call " << i;
            EXPECT_EQ(heard.calls[i].timeUs, alone.calls[i].timeUs) << "call " << i;
        }
        ASSERT_EQ(heard.captures.size(), alone.captures.size());
        for (std::size_t i = 0; i < alone.captures.size(); ++i) {
            EXPECT_EQ(heard.captures[i].pixels, alone.captures[i].pixels) << "picture " << i;
            EXPECT_EQ(heard.captures[i].timeUs, alone.captures[i].timeUs) << "picture " << i;
        }
    }
}

// The heights are told as they change: after the walk every stored height
// is the shape's, so the node the rebalance chooses stands at +2 or -2 with
// the heavier child's balance deciding the shape of the rotation; after
// each rotation the risen subtree's heights are its shape's again.
TEST(Steps, TheFiguresToldAreThoseOfTheShape) {
    FigureCheck check;
    for (const char* keys : kSessions) RunHeard(keys, &check);
    EXPECT_GT(check.heights, 20);
    EXPECT_GE(check.choices, 4);
    EXPECT_EQ(check.rotations, check.choices);
}
