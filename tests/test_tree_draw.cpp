// Drawing the tree: the node picture, links and their colours, the drawing
// order, the flags and settings left behind, and nodes below the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avl/node.h"
#include "display/tree_draw.h"
#include "platform/graph.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_check.h"

using testing_support::CallsNamed;
using testing_support::CountColor;
using testing_support::Dump;
using testing_support::PixelAt;
using testing_support::TreeBench;

namespace {

// A node with its slot and level; its draw point on its home point.
Node Placed(int key, int slotLeft, int slotRight, int levelY, uint8_t settled = 1) {
    Node n{};
    n.key = static_cast<int8_t>(key);
    n.slotLeft = static_cast<int16_t>(slotLeft);
    n.slotRight = static_cast<int16_t>(slotRight);
    n.levelY = static_cast<int16_t>(levelY);
    n.drawX = HomeX(n);
    n.drawY = n.levelY;
    n.settled = settled;
    return n;
}

// 50(30(20,40),70) at the places the halving layout gives them.
struct FiveNodes {
    Node n20 = Placed(20, 5, 162, 110);
    Node n40 = Placed(40, 162, 319, 110);
    Node n30 = Placed(30, 5, 319, 60);
    Node n70 = Placed(70, 319, 634, 60);
    Node n50 = Placed(50, 5, 634, 10);
    Node* root = &n50;
    FiveNodes() {
        n30.left = &n20;
        n30.right = &n40;
        n50.left = &n30;
        n50.right = &n70;
    }
};

const uint8_t* Page() { return PagePixels(ActivePageIndex()); }

// The colour at the middle of the link from (px, py) down to (cx, cy).
uint8_t LinkMiddle(int px, int py, int cx, int cy) {
    return PixelAt(Page(), (px + cx) / 2, ((py + 8) + (cy - 8)) / 2);
}

void ExpectLeftAsTheEntryNeeds() {
    const gfx::Pen pen = CurrentPen();
    EXPECT_EQ(pen.color, 1);
    EXPECT_EQ(pen.fillPattern, gfx::FillPattern::kEmpty);
    EXPECT_EQ(pen.fillColor, 0);
}

}  // namespace

// One node: a 10 x 7 yellow ellipse round the home point and the key in
// blue from (x - 7, y - 3); nothing else, and no flag changes.
TEST(TreeDraw, TheNodePicture) {
    struct Case {
        int key;
        std::string text;
        int textRight;  // last column the text may reach
    };
    const Case cases[] = {{7, "7", 319}, {42, "42", 327}, {0, "0", 319}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + c.text);
        TreeBench bench(true);
        Node n = Placed(c.key, 5, 634, 10, 0);
        Node* slot = &n;
        DrawTree(slot);
        const uint8_t* page = Page();
        for (auto [x, y] : {std::pair{309, 10}, {329, 10}, {319, 3}, {319, 17}})
            EXPECT_EQ(PixelAt(page, x, y), 14) << x << "," << y << Dump(page, 305, 0, 333, 20);
        for (auto [x, y] : {std::pair{308, 10}, {330, 10}, {319, 2}, {319, 18}})
            EXPECT_EQ(PixelAt(page, x, y), 0) << x << "," << y;
        EXPECT_EQ(CountColor(page, 0, 0, 639, 349, 14) + CountColor(page, 0, 0, 639, 349, 1),
                  CountColor(page, 309, 3, 329, 17, 14) + CountColor(page, 309, 3, 329, 17, 1))
            << "nothing outside the ellipse";
        const int blue = CountColor(page, 0, 0, 639, 349, 1);
        EXPECT_GT(blue, 0);
        EXPECT_EQ(CountColor(page, 312, 7, c.textRight, 14, 1), blue) << Dump(page, 305, 0, 333, 20);
        const std::vector<LoggedCall> texts = CallsNamed(bench.calls(), "OutTextXY");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].args, (std::vector<int>{312, 7}));
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(CallsNamed(bench.calls(), "FillEllipse")[0].args, (std::vector<int>{319, 10, 10, 7}));
        EXPECT_TRUE(CallsNamed(bench.calls(), "Line").empty());
        EXPECT_EQ(n.settled, 0) << "the top's own flag is not touched";
        ExpectLeftAsTheEntryNeeds();
    }
}

// The link to a left child runs from one pixel below the parent's body to
// one above the child's, after the parent and before the child.
TEST(TreeDraw, LinkEndsAndOrder) {
    TreeBench bench(true);
    Node child = Placed(30, 5, 319, 60);
    Node top = Placed(50, 5, 634, 10);
    top.left = &child;
    Node* slot = &top;
    DrawTree(slot);
    const uint8_t* page = Page();
    EXPECT_EQ(PixelAt(page, 319, 18), 14) << Dump(page, 314, 14, 324, 22);
    EXPECT_EQ(PixelAt(page, 162, 52), 14) << Dump(page, 157, 48, 167, 56);
    EXPECT_EQ(PixelAt(page, 240, 35), 14) << Dump(page, 236, 31, 244, 39);
    std::vector<std::string> order;
    for (const LoggedCall& c : bench.calls())
        if (c.name == "FillEllipse" || c.name == "Line")
            order.push_back(c.name + " " + std::to_string(c.args[0]) + "," + std::to_string(c.args[1]));
    EXPECT_EQ(order, (std::vector<std::string>{"FillEllipse 319,10", "Line 319,18", "FillEllipse 162,60"}));
}

// Pre-order, left subtree before right, for both drawings; DrawTreeMoving
// takes positions from the draw points.
TEST(TreeDraw, PreOrderLeftBeforeRight) {
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "DrawTreeMoving" : "DrawTree");
        TreeBench bench(true);
        FiveNodes tree;
        if (moving) {
            // Draw points away from the home points, as in mid-glide.
            for (Node* n : {&tree.n20, &tree.n30, &tree.n40, &tree.n50, &tree.n70}) {
                n->drawX = static_cast<int16_t>(n->drawX + 3);
                n->drawY = static_cast<int16_t>(n->drawY + 20);
            }
        }
        moving ? DrawTreeMoving(tree.root) : DrawTree(tree.root);
        std::vector<std::string> got;
        for (const LoggedCall& c : bench.calls()) {
            if (c.name == "FillEllipse") got.push_back("node " + std::to_string(c.args[0]) + "," + std::to_string(c.args[1]));
            if (c.name == "Line")
                got.push_back("link " + std::to_string(c.args[0]) + "," + std::to_string(c.args[1]) + " " +
                              std::to_string(c.args[2]) + "," + std::to_string(c.args[3]));
        }
        const int dx = moving ? 3 : 0;
        const int dy = moving ? 20 : 0;
        const auto node = [&](int x, int y) { return "node " + std::to_string(x + dx) + "," + std::to_string(y + dy); };
        const auto link = [&](int px, int py, int cx, int cy) {
            return "link " + std::to_string(px + dx) + "," + std::to_string(py + 8 + dy) + " " + std::to_string(cx + dx) +
                   "," + std::to_string(cy - 8 + dy);
        };
        EXPECT_EQ(got, (std::vector<std::string>{node(319, 10), link(319, 10, 162, 60), node(162, 60),
                                                 link(162, 60, 83, 110), node(83, 110), link(162, 60, 240, 110),
                                                 node(240, 110), link(319, 10, 476, 60), node(476, 60)}));
        ExpectLeftAsTheEntryNeeds();
    }
}

// Where two pictures overlap, the one drawn later wins: a right child whose
// slot lies over its left sibling's shows whole, as if drawn alone.
TEST(TreeDraw, LaterDrawingCoversEarlier) {
    TreeBench bench;
    Node left = Placed(11, 300, 340, 60);    // home 320
    Node right = Placed(88, 310, 344, 60);   // home 327, over the left's key
    Node top = Placed(50, 5, 634, 10);
    top.left = &left;
    top.right = &right;
    Node* slot = &top;
    DrawTree(slot);
    const std::vector<uint8_t> whole(Page(), Page() + kScreenWidth * kScreenHeight);

    ClearViewPort();
    Node alone = right;
    Node* aloneSlot = &alone;
    DrawTree(aloneSlot);
    const uint8_t* solo = Page();
    int compared = 0;
    for (int y = 50; y <= 70; ++y)
        for (int x = 310; x <= 345; ++x) {
            if (PixelAt(solo, x, y) == 0) continue;
            ++compared;
            EXPECT_EQ(PixelAt(whole, x, y), PixelAt(solo, x, y)) << x << "," << y << Dump(whole.data(), 305, 50, 345, 70);
        }
    EXPECT_GT(compared, 100);
    EXPECT_GT(CountColor(whole, 305, 57, 320, 64, 1), 0) << "the left key shows where nothing covers it";
}

// DrawTree links are yellow and settle every child; DrawTreeMoving shows the
// link into a node that is not settled in light cyan and changes no flag.
TEST(TreeDraw, LinkColoursAndFlags) {
    struct Case {
        const char* what;
        bool moving;
        int unsettledKey;  // the one node whose settled is 0
        uint8_t into30, into20, into40, into70;
    };
    const Case cases[] = {
        {"settled picture, 20 unsettled", false, 20, 14, 14, 14, 14},
        {"settled picture, 40 unsettled", false, 40, 14, 14, 14, 14},
        {"moving, 20 unsettled", true, 20, 14, 11, 14, 14},
        {"settled picture, the top unsettled", false, 50, 14, 14, 14, 14},
        {"moving, 40 unsettled", true, 40, 14, 14, 11, 14},
        {"moving, 30 unsettled", true, 30, 11, 14, 14, 14},
        {"moving, only the top unsettled", true, 50, 14, 14, 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeBench bench;
        FiveNodes tree;
        Node* all[] = {&tree.n20, &tree.n30, &tree.n40, &tree.n50, &tree.n70};
        for (Node* n : all) n->settled = n->key == c.unsettledKey ? 0 : 1;
        c.moving ? DrawTreeMoving(tree.root) : DrawTree(tree.root);
        EXPECT_EQ(LinkMiddle(319, 10, 162, 60), c.into30);
        EXPECT_EQ(LinkMiddle(162, 60, 83, 110), c.into20);
        EXPECT_EQ(LinkMiddle(162, 60, 240, 110), c.into40);
        EXPECT_EQ(LinkMiddle(319, 10, 476, 60), c.into70);
        // The moving picture changes no flag; the settled one settles every
        // child and leaves the top's own flag.
        for (Node* n : all) {
            const bool kept = c.moving || n == tree.root;
            const uint8_t expected = kept && n->key == c.unsettledKey ? 0 : 1;
            EXPECT_EQ(n->settled, expected) << static_cast<int>(n->key);
        }
    }
}

// After a moving frame with a cyan link, the settled picture draws it
// yellow again and settles the node.
TEST(TreeDraw, SettledPictureAfterAMovingOne) {
    TreeBench bench;
    FiveNodes tree;
    tree.n70.settled = 0;
    DrawTreeMoving(tree.root);
    EXPECT_EQ(LinkMiddle(319, 10, 476, 60), 11);
    EXPECT_EQ(tree.n70.settled, 0);
    ClearViewPort();
    DrawTree(tree.root);
    EXPECT_EQ(LinkMiddle(319, 10, 476, 60), 14);
    EXPECT_EQ(tree.n70.settled, 1);
}

// Links come in the caller's line style: neither drawing sets one, and
// dotted links have gaps where solid ones have none.
TEST(TreeDraw, LinksInTheCallersLineStyle) {
    int yellowOnLink[2] = {};
    for (int style : {0, 1}) {
        TreeBench bench(true);
        FiveNodes tree;
        SetLineStyle(static_cast<uint16_t>(style), 0, 0);
        bench.calls().clear();
        DrawTreeMoving(tree.root);
        DrawTree(tree.root);
        EXPECT_TRUE(CallsNamed(bench.calls(), "SetLineStyle").empty());
        ClearViewPort();
        DrawTreeMoving(tree.root);
        // The link to 70 runs from (319, 18) to (476, 52): x-major, one
        // pixel a column when solid.
        yellowOnLink[style] = CountColor(Page(), 330, 19, 465, 51, 14);
    }
    EXPECT_GE(yellowOnLink[0], 465 - 330 + 1);
    EXPECT_LT(yellowOnLink[1], yellowOnLink[0] * 3 / 4) << "dotted";
    EXPECT_GT(yellowOnLink[1], 0);
}

// What a drawing leaves lets a Bar without its own fill style clear.
TEST(TreeDraw, ABarAfterwardsClears) {
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "DrawTreeMoving" : "DrawTree");
        TreeBench bench;
        SetFillStyle(1, 4);
        Bar(0, 300, 200, 349);
        FiveNodes tree;
        moving ? DrawTreeMoving(tree.root) : DrawTree(tree.root);
        ExpectLeftAsTheEntryNeeds();
        Bar(0, 320, 120, 340);
        EXPECT_EQ(CountColor(Page(), 0, 320, 120, 340, 0), 121 * 21);
        EXPECT_EQ(CountColor(Page(), 0, 300, 120, 319, 4), 121 * 20) << "only the bar's rectangle";
    }
}

// A chain down to depth 8: levels 360 and 410 lie below the last screen
// line; they are drawn off the screen without fault, and what is on the
// screen is as for the visible part of the chain.
TEST(TreeDraw, NodesBelowTheScreen) {
    TreeBench bench(true);
    std::vector<Node> chain(9);
    int left = 5, right = 634;
    for (int depth = 0; depth < 9; ++depth) {
        chain[depth] = Placed(10 + depth, left, right, 10 + 50 * depth);
        left = HomeX(chain[depth]);  // each next node in the right half
        if (depth > 0) chain[depth - 1].right = &chain[depth];
    }
    Node* slot = &chain[0];
    DrawTree(slot);
    DrawTreeMoving(slot);
    const std::vector<LoggedCall> ellipses = CallsNamed(bench.calls(), "FillEllipse");
    ASSERT_EQ(ellipses.size(), 18u);
    EXPECT_EQ(ellipses[7].args[1], 360);
    EXPECT_EQ(ellipses[8].args[1], 410);
    for (int depth = 1; depth < 9; ++depth) EXPECT_EQ(chain[depth].settled, 1);
    const int x6 = HomeX(chain[6]);
    EXPECT_EQ(PixelAt(Page(), x6, 310), 14) << "depth 6 at y 310 is on the screen";
    EXPECT_EQ(PixelAt(Page(), x6, 318), 14) << "the link to depth 7 starts on the screen";
    ExpectLeftAsTheEntryNeeds();
}
