// The insertion walk on the headless surface: its boxes, path links, the
// new leaf, its pace, and what it leaves in the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "avl/insert_walk.h"
#include "avl/node.h"
#include "platform/graph.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_check.h"

using testing_support::CountColor;
using testing_support::Dump;
using testing_support::FindKey;
using testing_support::PixelAt;
using testing_support::Shape;
using testing_support::TreeBench;

namespace {

// A tree holding keys, each added by the walk and rebalance; the keys are
// chosen so that no rotation happens and every node keeps its first slot.
void Grow(TreeBench& bench, const std::vector<int>& keys) {
    bench.MakeRoot(keys[0]);
    for (std::size_t i = 1; i < keys.size(); ++i) bench.Insert(keys[i]);
}

// Walks number in with the thick lines the main loop sets, and gives the
// calls that the walk made.
std::vector<LoggedCall> Walk(TreeBench& bench, int number) {
    bench.calls().clear();
    SetLineStyle(0, 0, 3);
    const std::size_t first = bench.calls().size();
    InsertWalk(bench.root(), static_cast<int16_t>(number));
    std::vector<LoggedCall> walk(bench.calls().begin() + static_cast<std::ptrdiff_t>(first), bench.calls().end());
    SetLineStyle(0, 0, 0);
    return walk;
}

// The texts of the calls, "x,y:text" each, in order.
std::vector<std::string> Texts(const std::vector<LoggedCall>& calls) {
    std::vector<std::string> out;
    for (const LoggedCall& c : calls)
        if (c.name == "OutTextXY") out.push_back(std::to_string(c.args[0]) + "," + std::to_string(c.args[1]) + ":" + c.text);
    return out;
}

std::string Render(const LoggedCall& c) {
    std::string s = c.name;
    for (int a : c.args) s += " " + std::to_string(a);
    if (!c.text.empty()) s += " \"" + c.text + "\"";
    return s;
}

}  // namespace

// Box texts for one- and two-digit numbers, each sign, and walks of several
// levels; the new leaf's key and the exit hint come after the last box.
TEST(Walk, BoxTextsAlongThePath) {
    const std::vector<int> tree = {50, 30, 70, 20, 40};
    struct Case {
        int number;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {50, {"0,0:50", "16,0:=", "25,0:50", "6,12:Stop!"}},
        {60,
         {"0,0:60", "16,0:>", "25,0:50", "0,12:Move Right", "0,0:60", "16,0:<", "25,0:70", "0,12:Move Left",
          "500,10:00 - Exit", "390,107:60"}},
        {7,
         {"0,0:7", "16,0:<", "25,0:50", "0,12:Move Left", "0,0:7", "16,0:<", "25,0:30", "0,12:Move Left", "0,0:7",
          "16,0:<", "25,0:20", "0,12:Move Left", "500,10:00 - Exit", "37,157:7"}},
        {99,
         {"0,0:99", "16,0:>", "25,0:50", "0,12:Move Right", "0,0:99", "16,0:>", "25,0:70", "0,12:Move Right",
          "500,10:00 - Exit", "548,107:99"}},
        {40, {"0,0:40", "16,0:<", "25,0:50", "0,12:Move Left", "0,0:40", "16,0:>", "25,0:30", "0,12:Move Right",
              "0,0:40", "16,0:=", "25,0:40", "6,12:Stop!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("number " + std::to_string(c.number));
        TreeBench bench(true);
        Grow(bench, tree);
        EXPECT_EQ(Texts(Walk(bench, c.number)), c.texts);
    }
}

// One walk of two boxes and a new leaf, call by call: the empty fill set
// again at every level, the box, its pause, the path link in magenta, then
// the exit hint and the leaf drawn alone.
TEST(Walk, CallsOfAWalkThatLinksALeaf) {
    TreeBench bench(true);
    Grow(bench, {50, 30});
    std::vector<std::string> got;
    for (const LoggedCall& c : Walk(bench, 40)) got.push_back(Render(c));
    const std::vector<std::string> expected = {
        "SetFillStyle 0 1", "SetColor 11", "Bar 0 0 80 20", "OutTextXY 0 0 \"40\"", "OutTextXY 16 0 \"<\"",
        "OutTextXY 25 0 \"50\"", "OutTextXY 0 12 \"Move Left\"", "Delay 1000",
        "SetColor 13", "Line 319 18 162 52",
        "SetFillStyle 0 1", "SetColor 11", "Bar 0 0 80 20", "OutTextXY 0 0 \"40\"", "OutTextXY 16 0 \">\"",
        "OutTextXY 25 0 \"30\"", "OutTextXY 0 12 \"Move Right\"", "Delay 1000",
        "SetColor 13", "Line 162 68 240 102",
        "SetColor 14", "OutTextXY 500 10 \"00 - Exit\"",
        "SetColor 14", "SetFillStyle 1 14", "FillEllipse 240 110 10 7", "SetFillStyle 0 0", "SetColor 1",
        "OutTextXY 233 107 \"40\"",
    };
    EXPECT_EQ(got, expected);
}

// The slot of a new leaf is the half of its parent's on its side, its level
// 50 lower; the link runs between the two home points, 8 pixels off each.
TEST(Walk, NewLeafSlotLevelAndLink) {
    struct Case {
        std::vector<int> tree;
        int number;
        int slotLeft, slotRight, levelY, homeX;
        std::vector<int> lastLine;
    };
    const Case cases[] = {
        {{50}, 30, 5, 319, 60, 162, {319, 18, 162, 52}},
        {{50}, 70, 319, 634, 60, 476, {319, 18, 476, 52}},
        {{50, 30}, 40, 162, 319, 110, 240, {162, 68, 240, 102}},
        {{50, 30}, 20, 5, 162, 110, 83, {162, 68, 83, 102}},
        {{50, 70}, 99, 476, 634, 110, 555, {476, 68, 555, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("number " + std::to_string(c.number));
        TreeBench bench(true);
        Grow(bench, c.tree);
        const std::vector<LoggedCall> calls = Walk(bench, c.number);
        const Node* leaf = FindKey(bench.root(), c.number);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->slotLeft, c.slotLeft);
        EXPECT_EQ(leaf->slotRight, c.slotRight);
        EXPECT_EQ(leaf->levelY, c.levelY);
        EXPECT_EQ(HomeX(*leaf), c.homeX);
        EXPECT_EQ(leaf->height, 0);
        EXPECT_EQ(leaf->settled, 1);
        EXPECT_EQ(leaf->left, nullptr);
        EXPECT_EQ(leaf->right, nullptr);
        const std::vector<LoggedCall> lines = testing_support::CallsNamed(calls, "Line");
        ASSERT_EQ(lines.size(), c.tree.size());
        EXPECT_EQ(lines.back().args, c.lastLine);
        EXPECT_EQ(testing_support::CallsNamed(calls, "FillEllipse").size(), 1u) << "only the new leaf is drawn";
    }
}

// A walk that compares with k nodes takes k seconds: one per box, none for
// linking the leaf.
TEST(Walk, OneSecondPerBox) {
    struct Case {
        int number;
        int boxes;
    };
    const Case cases[] = {{50, 1}, {60, 2}, {35, 3}, {20, 3}, {25, 3}, {1, 3}, {99, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("number " + std::to_string(c.number));
        TreeBench bench(true);
        Grow(bench, {50, 30, 70, 20, 40});
        const int64_t start = bench.backend().NowUs();
        Walk(bench, c.number);
        EXPECT_EQ(bench.backend().NowUs() - start, c.boxes * int64_t{1000000});
    }
}

// The walk draws on the visible page; a box clears its own rectangle and
// nothing around it, the first line keeps its cells, and the path link is
// thick and magenta from one node's body to the next.
TEST(Walk, PixelsOfTheBoxAndThePath) {
    TreeBench bench;
    Grow(bench, {50});
    // Something under the box and around it, to see what the box clears.
    SetFillStyle(1, 4);
    Bar(0, 0, 100, 30);
    Walk(bench, 7);
    const uint8_t* page = PagePixels(0);
    ASSERT_EQ(VisualPageIndex(), 0);
    const int boxPixels = 81 * 21;
    EXPECT_EQ(CountColor(page, 0, 0, 80, 20, 0) + CountColor(page, 0, 0, 80, 20, 11), boxPixels)
        << Dump(page, 0, 0, 100, 30);
    EXPECT_EQ(CountColor(page, 81, 0, 100, 30, 4), 20 * 31) << "beside the box";
    EXPECT_EQ(CountColor(page, 0, 21, 80, 30, 4), 81 * 10) << "below the box";
    EXPECT_GT(CountColor(page, 0, 0, 7, 7, 11), 0) << "the 7";
    EXPECT_EQ(CountColor(page, 8, 0, 15, 7, 11), 0) << "the empty cell after a one-digit number";
    EXPECT_GT(CountColor(page, 16, 0, 23, 7, 11), 0) << "the sign";
    EXPECT_GT(CountColor(page, 25, 0, 40, 7, 11), 0) << "the key";
    EXPECT_GT(CountColor(page, 0, 12, 71, 19, 11), 0) << "Move Left";
    EXPECT_EQ(CountColor(page, 72, 12, 80, 19, 11), 0) << "Move Left ends at x 71";
    EXPECT_EQ(CountColor(page, 0, 8, 80, 11, 11), 0) << "between the lines";

    // The link from (319, 18) to (162, 52): both ends magenta, and three
    // pixels thick wherever it runs.
    EXPECT_EQ(PixelAt(page, 319, 18), 13) << Dump(page, 312, 14, 326, 22);
    EXPECT_EQ(PixelAt(page, 162, 52), 13) << Dump(page, 155, 48, 169, 56);
    for (int x : {180, 200, 240, 280, 300}) {
        SCOPED_TRACE("column " + std::to_string(x));
        const int y = 18 + (52 - 18) * (319 - x) / (319 - 162);
        EXPECT_GE(CountColor(page, x, y - 4, x, y + 4, 13), 3) << Dump(page, x - 3, y - 5, x + 3, y + 5);
        EXPECT_LE(CountColor(page, x, y - 4, x, y + 4, 13), 4);
    }
    // The new leaf in yellow, its key in blue.
    EXPECT_EQ(PixelAt(page, 162, 60 - 6), 14);
    EXPECT_GT(CountColor(page, 155, 57, 162, 64, 1), 0);
    EXPECT_GT(CountColor(page, 500, 10, 571, 17, 14), 0) << "the exit hint";

    // What was on the screen at each box: the pause flushes the visible page,
    // so the box is seen before the link is drawn.
    const std::vector<Capture>& shots = bench.backend().captures();
    ASSERT_FALSE(shots.empty());
    bool boxWithoutLink = false;
    for (const Capture& shot : shots)
        boxWithoutLink |= CountColor(shot.pixels, 25, 0, 40, 7, 11) > 0 && CountColor(shot.pixels, 163, 19, 318, 51, 13) == 0;
    EXPECT_TRUE(boxWithoutLink);
}

// A number already in the tree: boxes down to its node, magenta links on
// the way, "Stop!" last, and nothing else drawn or changed.
TEST(Walk, StopDrawsOnlyTheBoxAndThePath) {
    TreeBench bench(true);
    Grow(bench, {50, 30, 70, 20, 40});
    const std::string shape = Shape(bench.root());
    for (int key : {50, 30, 70, 20, 40}) FindKey(bench.root(), key)->settled = 0;

    std::vector<uint8_t> before(PagePixels(0), PagePixels(0) + kScreenWidth * kScreenHeight);
    const std::vector<LoggedCall> calls = Walk(bench, 40);
    const uint8_t* after = PagePixels(0);
    EXPECT_EQ(testing_support::CallsNamed(calls, "FillEllipse").size(), 0u);
    EXPECT_EQ(testing_support::CallsNamed(calls, "Line").size(), 2u);
    EXPECT_EQ(Texts(calls).back(), "6,12:Stop!");
    EXPECT_EQ(Shape(bench.root()), shape);
    EXPECT_EQ(bench.root()->settled, 1);
    EXPECT_EQ(FindKey(bench.root(), 30)->settled, 1);
    EXPECT_EQ(FindKey(bench.root(), 40)->settled, 0) << "the node that holds the number";
    EXPECT_EQ(FindKey(bench.root(), 70)->settled, 0) << "off the path";
    EXPECT_EQ(FindKey(bench.root(), 20)->settled, 0) << "off the path";

    // Outside the box only magenta pixels may have appeared.
    int changedElsewhere = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            if (x <= 80 && y <= 20) continue;
            const std::size_t i = static_cast<std::size_t>(y) * kScreenWidth + x;
            if (after[i] != before[i] && after[i] != 13) ++changedElsewhere;
        }
    EXPECT_EQ(changedElsewhere, 0);

    // Stop at the top: one box, not a single link, the top's flag untouched.
    const std::vector<LoggedCall> atTop = Walk(bench, 50);
    EXPECT_EQ(testing_support::CallsNamed(atTop, "Line").size(), 0u);
    EXPECT_EQ(testing_support::CallsNamed(atTop, "Delay").size(), 1u);
    bench.root()->settled = 0;
    Walk(bench, 50);
    EXPECT_EQ(bench.root()->settled, 0);
}

// Every node that the walk goes on from is settled afterwards, and the new
// leaf is made settled.
TEST(Walk, SettlesTheNodesPassed) {
    TreeBench bench;
    Grow(bench, {50, 30, 70, 20, 40});
    for (int key : {50, 30, 70, 20, 40}) FindKey(bench.root(), key)->settled = 0;
    Walk(bench, 35);
    for (int key : {50, 30, 40, 35}) EXPECT_EQ(FindKey(bench.root(), key)->settled, 1) << key;
    for (int key : {70, 20}) EXPECT_EQ(FindKey(bench.root(), key)->settled, 0) << key;
    EXPECT_EQ(FindKey(bench.root(), 40)->left, FindKey(bench.root(), 35));
    EXPECT_EQ(bench.root()->height, 2) << "the walk leaves heights to the rebalance";
}
