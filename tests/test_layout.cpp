// The halving slot layout and the glide of draw points toward their homes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display/layout.h"

namespace {

// Nodes live in the fixture's array; links are set by index.
struct Forest {
    std::array<Node, 31> nodes{};

    Node* at(int i) { return &nodes[static_cast<std::size_t>(i)]; }

    // A complete tree of the given number of levels in heap order: node i
    // has children 2i+1 and 2i+2. Every field but the links holds junk, so
    // nothing left over from before can pass for the layout's work.
    Node* Complete(int levels) {
        const int count = (1 << levels) - 1;
        for (int i = 0; i < count; ++i) {
            Node& n = nodes[static_cast<std::size_t>(i)];
            n.slotLeft = -777;
            n.slotRight = 999;
            n.levelY = -5;
            n.drawX = 1234;
            n.drawY = -4321;
            n.key = static_cast<int8_t>(i);
            n.left = 2 * i + 1 < count ? at(2 * i + 1) : nullptr;
            n.right = 2 * i + 2 < count ? at(2 * i + 2) : nullptr;
        }
        Node* root = at(0);
        root->slotLeft = 5;
        root->slotRight = 634;
        root->levelY = 10;
        return root;
    }
};

// Home x of every node of a complete tree at depth d, left to right.
std::vector<int> HomesAtDepth(Forest& f, int depth) {
    std::vector<int> xs;
    const int first = (1 << depth) - 1;
    for (int i = first; i < 2 * first + 1; ++i) xs.push_back(HomeX(*f.at(i)));
    return xs;
}

// start, start + step, ... (count values).
std::vector<int> Steps(int start, int step, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(start + i * step);
    return out;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The home points of the first four levels on the 640-wide screen, every
// level 50 pixels lower, and the halves sharing the parent's column.
TEST(Layout, HomePointsOfTheFirstLevels) {
    Forest f;
    Node* root = f.Complete(5);
    LayoutSlots(root);

    const std::vector<std::vector<int>> expected = {
        {319},
        {162, 476},
        {83, 240, 397, 555},
        {44, 122, 201, 279, 358, 436, 515, 594},
    };
    for (int depth = 0; depth < 4; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        EXPECT_EQ(HomesAtDepth(f, depth), expected[static_cast<std::size_t>(depth)]);
        const int first = (1 << depth) - 1;
        for (int i = first; i < 2 * first + 1; ++i) EXPECT_EQ(f.at(i)->levelY, 10 + 50 * depth);
    }
    EXPECT_EQ(f.at(1)->slotLeft, 5);
    EXPECT_EQ(f.at(1)->slotRight, 319);
    EXPECT_EQ(f.at(2)->slotLeft, 319);
    EXPECT_EQ(f.at(2)->slotRight, 634);

    // Depth 4: sixteen points from 24, 39 or 40 apart, at y 210.
    const std::vector<int> deep = HomesAtDepth(f, 4);
    ASSERT_EQ(deep.size(), 16u);
    EXPECT_EQ(deep.front(), 24);
    for (std::size_t i = 1; i < deep.size(); ++i) {
        const int gap = deep[i] - deep[i - 1];
        EXPECT_TRUE(gap == 39 || gap == 40) << "gap " << gap << " before point " << i;
    }
    EXPECT_EQ(f.at(15)->levelY, 210);
}

// The layout writes slots and levels only, and none of the root's fields.
TEST(Layout, WritesOnlyTheSlotsAndLevelsBelowTheRoot) {
    Forest f;
    Node* root = f.Complete(3);
    root->slotLeft = 100;
    root->slotRight = 301;
    root->levelY = 40;
    LayoutSlots(root);

    EXPECT_EQ(root->slotLeft, 100);
    EXPECT_EQ(root->slotRight, 301);
    EXPECT_EQ(root->levelY, 40);
    // An odd sum truncates: home of 100..301 is 200.
    EXPECT_EQ(f.at(1)->slotRight, 200);
    EXPECT_EQ(f.at(2)->slotLeft, 200);
    EXPECT_EQ(f.at(6)->levelY, 140);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(f.at(i)->drawX, 1234) << i;
        EXPECT_EQ(f.at(i)->drawY, -4321) << i;
        EXPECT_EQ(f.at(i)->key, i);
    }
    EXPECT_EQ(root->left, f.at(1));
    EXPECT_EQ(f.at(2)->right, f.at(6));
    EXPECT_EQ(f.at(3)->left, nullptr);

    // A lone root keeps everything.
    Node lone{};
    lone.slotLeft = 5;
    lone.slotRight = 634;
    lone.levelY = 10;
    lone.drawX = 7;
    Node* slot = &lone;
    LayoutSlots(slot);
    EXPECT_EQ(lone.slotLeft, 5);
    EXPECT_EQ(lone.slotRight, 634);
    EXPECT_EQ(lone.levelY, 10);
    EXPECT_EQ(lone.drawX, 7);
}

// A tree whose shape changed gets fresh slots everywhere: a node that was a
// left grandchild and is now the root's right child takes that place.
TEST(Layout, ReassignsSlotsAfterAChangeOfShape) {
    Forest f;
    Node* root = f.Complete(3);
    LayoutSlots(root);
    // Move node 3 (home 83 at depth 2) to the root's right, replacing 2.
    Node* moved = f.at(3);
    f.at(1)->left = nullptr;
    root->right = moved;
    moved->left = f.at(2);
    LayoutSlots(root);
    EXPECT_EQ(HomeX(*moved), 476);
    EXPECT_EQ(moved->levelY, 60);
    EXPECT_EQ(HomeX(*f.at(2)), 397);
    EXPECT_EQ(f.at(2)->levelY, 110);
    // Node 2's old children follow it one level down.
    EXPECT_EQ(HomeX(*f.at(5)), 358);
    EXPECT_EQ(HomeX(*f.at(6)), 436);
    EXPECT_EQ(f.at(6)->levelY, 160);
}

TEST(Layout, SnapPutsEveryDrawPointHome) {
    Node* empty = nullptr;
    SnapToSlots(empty);
    EXPECT_EQ(empty, nullptr);

    Forest f;
    Node* root = f.Complete(4);
    LayoutSlots(root);
    SnapToSlots(root);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(f.at(i)->drawX, HomeX(*f.at(i))) << "node " << i;
        EXPECT_EQ(f.at(i)->drawY, f.at(i)->levelY) << "node " << i;
    }
    EXPECT_EQ(f.at(14)->drawX, 594);
    EXPECT_EQ(f.at(14)->drawY, 160);
}

// The positions after each of the steps k = 25 ... 1 of one node.
TEST(Glide, SequencesOfOneNode) {
    struct Case {
        const char* name;
        int fromX, fromY;
        int slotLeft, slotRight, levelY;
        std::vector<int> xs, ys;  // after each step
    };
    const Case cases[] = {
        {"476 to 319, 60 to 10", 476, 60, 5, 634, 10,
         Join(Steps(470, -6, 18), Steps(361, -7, 7)), Steps(58, -2, 25)},
        {"mirror: 319 to 476, 10 to 60", 319, 10, 319, 634, 60,
         Join(Steps(325, 6, 18), Steps(434, 7, 7)), Steps(12, 2, 25)},
        {"7 left of home moves only in the last 7 steps", 155, 60, 5, 319, 60,
         Join(std::vector<int>(18, 155), Steps(156, 1, 7)), std::vector<int>(25, 60)},
        {"7 right of home, the mirror", 169, 60, 5, 319, 60,
         Join(std::vector<int>(18, 169), Steps(168, -1, 7)), std::vector<int>(25, 60)},
        {"7 above home", 162, 53, 5, 319, 60, std::vector<int>(25, 162),
         Join(std::vector<int>(18, 53), Steps(54, 1, 7))},
        {"at home never moves", 397, 110, 319, 476, 110, std::vector<int>(25, 397), std::vector<int>(25, 110)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node n{};
        n.slotLeft = static_cast<int16_t>(c.slotLeft);
        n.slotRight = static_cast<int16_t>(c.slotRight);
        n.levelY = static_cast<int16_t>(c.levelY);
        n.drawX = static_cast<int16_t>(c.fromX);
        n.drawY = static_cast<int16_t>(c.fromY);
        Node* slot = &n;
        std::vector<int> xs, ys;
        for (int k = 25; k >= 1; --k) {
            GlideStep(slot, static_cast<uint8_t>(k));
            xs.push_back(n.drawX);
            ys.push_back(n.drawY);
        }
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(ys, c.ys);
    }
}

// One step moves every node of the subtree by its own distance, and the
// step with k = 1 lands every one exactly home, from anywhere, also from
// far off the screen.
TEST(Glide, StepReachesEveryNodeAndOneLandsHome) {
    Node* empty = nullptr;
    GlideStep(empty, 25);
    EXPECT_EQ(empty, nullptr);

    Forest f;
    Node* root = f.Complete(4);
    LayoutSlots(root);
    const int offsets[][2] = {{-49, 0},   {49, 0},   {0, -49},  {0, 49},  {-157, 50}, {157, -50}, {1, -1}, {-1, 1},
                              {300, 200}, {-600, -300}, {24, 24}, {-24, -24}, {25, 25}, {-25, -25}, {0, 0}};
    for (int i = 0; i < 15; ++i) {
        Node& n = *f.at(i);
        n.drawX = static_cast<int16_t>(HomeX(n) + offsets[i][0]);
        n.drawY = static_cast<int16_t>(n.levelY + offsets[i][1]);
    }
    GlideStep(root, 25);
    // Truncation toward zero: -49 div 25 moves 1, 49 div 25 moves 1, and a
    // distance under 25 stays.
    const int moved[][2] = {{-48, 0},   {48, 0},    {0, -48}, {0, 48},   {-151, 48}, {151, -48}, {1, -1}, {-1, 1},
                            {288, 192}, {-576, -288}, {24, 24}, {-24, -24}, {24, 24}, {-24, -24}, {0, 0}};
    for (int i = 0; i < 15; ++i) {
        const Node& n = *f.at(i);
        EXPECT_EQ(n.drawX - HomeX(n), moved[i][0]) << "node " << i;
        EXPECT_EQ(n.drawY - n.levelY, moved[i][1]) << "node " << i;
    }
    GlideStep(root, 1);
    for (int i = 0; i < 15; ++i) {
        const Node& n = *f.at(i);
        EXPECT_EQ(n.drawX, HomeX(n)) << "node " << i;
        EXPECT_EQ(n.drawY, n.levelY) << "node " << i;
    }
}
