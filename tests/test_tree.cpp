// Heights, balance factors, rotations and the soundness of whole trees
// built through the real walk and rebalance.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "avl/node.h"
#include "avl/rebalance.h"
#include "shell/program.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_check.h"

using testing_support::CheckTree;
using testing_support::FindKey;
using testing_support::InOrderKeys;
using testing_support::Shape;
using testing_support::TreeBench;

namespace {

// A node of a hand-built fixture; heights are set as given, not computed.
Node Made(int key, int height, Node* left = nullptr, Node* right = nullptr) {
    Node n{};
    n.key = static_cast<int8_t>(key);
    n.height = static_cast<int16_t>(height);
    n.left = left;
    n.right = right;
    n.settled = 1;
    return n;
}

}  // namespace

TEST(NodeRecord, FieldsKeepTheirOrderAndWidths) {
    Node n{};
    const auto at = [&](const void* field) {
        return static_cast<const char*>(field) - reinterpret_cast<const char*>(&n);
    };
    EXPECT_LT(at(&n.drawX), at(&n.slotLeft));
    EXPECT_LT(at(&n.slotLeft), at(&n.slotRight));
    EXPECT_LT(at(&n.slotRight), at(&n.drawY));
    EXPECT_LT(at(&n.drawY), at(&n.levelY));
    EXPECT_LT(at(&n.levelY), at(&n.height));
    EXPECT_LT(at(&n.height), at(&n.right));
    EXPECT_LT(at(&n.right), at(&n.left));
    EXPECT_LT(at(&n.left), at(&n.key));
    EXPECT_LT(at(&n.key), at(&n.settled));
    EXPECT_EQ(sizeof n.height, 2u);
    EXPECT_EQ(sizeof n.key, 1u);
    EXPECT_EQ(sizeof n.settled, 1u);
}

TEST(NodeRecord, NewNodesAreZeroedAndDistinct) {
    TreeBench bench;
    Node* a = NewNode();
    Node* b = NewNode();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->left, nullptr);
    EXPECT_EQ(a->right, nullptr);
    EXPECT_EQ(a->height, 0);
    EXPECT_EQ(a->settled, 0);
    a->key = 42;  // b must not share storage with a
    EXPECT_EQ(b->key, 0);
}

TEST(HeightAndBalance, FromTheChildrensStoredHeights) {
    struct Case {
        const char* what;
        int leftHeight;   // -1: no left child
        int rightHeight;  // -1: no right child
        int height;
        int balance;
    };
    const Case cases[] = {
        {"leaf", -1, -1, 0, 0},
        {"right leaf only", -1, 0, 1, +1},
        {"left leaf only", 0, -1, 1, -1},
        {"left child of height 1 only", 1, -1, 2, -2},
        {"right child of height 1 only", -1, 1, 2, +2},
        {"two children of height 0", 0, 0, 1, 0},
        {"two children of height 3", 3, 3, 4, 0},
        {"right 2, left 0", 0, 2, 3, +2},
        {"left 2, right 0", 2, 0, 3, -2},
        {"left 1, right 0", 1, 0, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node left = Made(1, c.leftHeight);
        Node right = Made(3, c.rightHeight);
        Node n = Made(2, 77, c.leftHeight >= 0 ? &left : nullptr, c.rightHeight >= 0 ? &right : nullptr);
        Node* slot = &n;
        EXPECT_EQ(BalanceFactor(slot), c.balance) << "balance is read from stored heights only";
        UpdateHeight(slot);
        EXPECT_EQ(n.height, c.height);
        EXPECT_EQ(BalanceFactor(slot), c.balance);
        EXPECT_EQ(slot, &n);
    }
}

TEST(HeightAndBalance, EmptySlotAndStaleChildren) {
    Node* empty = nullptr;
    UpdateHeight(empty);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(BalanceFactor(empty), 0);

    // A child whose own subtree grew but whose stored height is old: the
    // parent's result is old too, and the child is left as it was.
    Node grandchild = Made(3, 0);
    Node child = Made(2, 0, nullptr, &grandchild);
    Node n = Made(1, 0, nullptr, &child);
    Node* slot = &n;
    UpdateHeight(slot);
    EXPECT_EQ(n.height, 1);
    EXPECT_EQ(child.height, 0);
    EXPECT_EQ(BalanceFactor(slot), 1);
}

// Builds the tree from keys as the program does and checks the outcome of
// the last insertion.
TEST(Rotations, ShapesHeightsAndMarks) {
    struct Case {
        std::vector<int> keys;
        std::string shape;
        std::map<int, int> heights;
        std::vector<int> unsettled;  // keys whose settled is 0 afterwards
        bool noRotation;             // of the last insertion
    };
    const Case cases[] = {
        // right-right: single rotation to the left
        {{1, 2, 3}, "2(1,3)", {{1, 0}, {2, 1}, {3, 0}}, {2}, false},
        // left-left: single rotation to the right
        {{3, 2, 1}, "2(1,3)", {{1, 0}, {2, 1}, {3, 0}}, {2}, false},
        // right-left: double rotation
        {{1, 3, 2}, "2(1,3)", {{1, 0}, {2, 1}, {3, 0}}, {2}, false},
        // left-right: double rotation
        {{3, 1, 2}, "2(1,3)", {{1, 0}, {2, 1}, {3, 0}}, {2}, false},
        // a rotation below the top, stored through the parent's right field
        {{10, 5, 15, 20, 25},
         "10(5,20(15,25))",
         {{10, 2}, {5, 0}, {20, 1}, {15, 0}, {25, 0}},
         {20},
         false},
        // left-right with whole subtrees moving
        {{50, 20, 80, 10, 30, 25},
         "30(20(10,25),50(-,80))",
         {{30, 2}, {20, 1}, {50, 1}, {10, 0}, {25, 0}, {80, 0}},
         {30},
         false},
        // right-left with whole subtrees moving
        {{50, 20, 80, 60, 90, 70},
         "60(50(20,-),80(70,90))",
         {{60, 2}, {50, 1}, {80, 1}, {20, 0}, {70, 0}, {90, 0}},
         {60},
         false},
        // an insertion that unbalances nothing: heights grow, no rotation
        {{50, 30, 70, 20}, "50(30(20,-),70)", {{50, 2}, {30, 1}, {70, 0}, {20, 0}}, {}, true},
        // a repeated number: the tree is as it was; the walk settles the
        // nodes that it goes on from, but not the one that holds the number
        {{1, 2, 3, 3}, "2(1,3)", {{1, 0}, {2, 1}, {3, 0}}, {}, true},
        {{1, 2, 3, 2}, "2(1,3)", {{1, 0}, {2, 1}, {3, 0}}, {2}, true},
    };
    for (const Case& c : cases) {
        std::string name;
        for (int k : c.keys) name += std::to_string(k) + " ";
        SCOPED_TRACE("keys " + name);
        TreeBench bench;
        bench.DrawOnHiddenPage();
        bench.MakeRoot(c.keys[0]);
        bool noRotation = true;
        for (std::size_t i = 1; i < c.keys.size(); ++i) noRotation = bench.Insert(c.keys[i]);
        EXPECT_EQ(Shape(bench.root()), c.shape);
        EXPECT_EQ(noRotation, c.noRotation);
        for (const auto& [key, height] : c.heights) {
            const Node* n = FindKey(bench.root(), key);
            ASSERT_NE(n, nullptr) << key;
            EXPECT_EQ(n->height, height) << "height of " << key;
        }
        std::vector<int> unsettled;
        for (int key : InOrderKeys(bench.root()))
            if (FindKey(bench.root(), key)->settled == 0) unsettled.push_back(key);
        EXPECT_EQ(unsettled, c.unsettled);
        EXPECT_EQ(CheckTree(bench.root(), c.keys), "");
    }
}

TEST(Rotations, ARepeatedNumberChangesNothing) {
    TreeBench bench;
    bench.DrawOnHiddenPage();
    bench.MakeRoot(50);
    for (int k : {30, 70, 20, 40, 60, 80, 35}) bench.Insert(k);
    struct Snapshot {
        Node copy;
        const Node* address;
    };
    std::vector<Snapshot> before;
    for (int key : InOrderKeys(bench.root())) before.push_back({*FindKey(bench.root(), key), FindKey(bench.root(), key)});
    const Node* oldRoot = bench.root();
    EXPECT_TRUE(bench.Insert(35));
    EXPECT_EQ(bench.root(), oldRoot);
    for (const Snapshot& s : before) {
        SCOPED_TRACE(static_cast<int>(s.copy.key));
        const Node* now = FindKey(bench.root(), s.copy.key);
        ASSERT_EQ(now, s.address);
        EXPECT_EQ(now->left, s.copy.left);
        EXPECT_EQ(now->right, s.copy.right);
        EXPECT_EQ(now->height, s.copy.height);
        EXPECT_EQ(now->slotLeft, s.copy.slotLeft);
        EXPECT_EQ(now->slotRight, s.copy.slotRight);
        EXPECT_EQ(now->levelY, s.copy.levelY);
        EXPECT_EQ(now->settled, s.copy.settled);
    }
}

// Rotate relinks and recomputes heights only; slots, levels, draw points,
// keys and the other flags stay, and nothing is allocated.
TEST(Rotations, RotateTouchesOnlyLinksHeightsAndTheRisenMark) {
    struct Case {
        const char* what;
        // fixture: X with a heavy child and grandchild, keys 1..3 arranged
        int x, child, grandchild;
        bool childOnRight, grandchildOnRight;
        std::string shape;
    };
    const Case cases[] = {
        {"single, right: X(a, R(b, c)) -> R(X(a, b), c)", 1, 2, 3, true, true, "2(1,3)"},
        {"double, right: X(a, R(G(b, c), d)) -> G(X(a, b), R(c, d))", 1, 3, 2, true, false, "2(1,3)"},
        {"single, left: X(L(a, b), c) -> L(a, X(b, c))", 3, 2, 1, false, false, "2(1,3)"},
        {"double, left: X(L(a, G(b, c)), d) -> G(L(a, b), X(c, d))", 3, 1, 2, false, true, "2(1,3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node g = Made(c.grandchild, 0);
        Node ch = Made(c.child, 1, c.grandchildOnRight ? nullptr : &g, c.grandchildOnRight ? &g : nullptr);
        Node x = Made(c.x, 2, c.childOnRight ? nullptr : &ch, c.childOnRight ? &ch : nullptr);
        Node* all[] = {&g, &ch, &x};
        int16_t mark = 100;
        for (Node* n : all) {
            n->drawX = mark++;
            n->drawY = mark++;
            n->slotLeft = mark++;
            n->slotRight = mark++;
            n->levelY = mark++;
        }
        const Node gBefore = g, chBefore = ch, xBefore = x;
        Node* slot = &x;
        Rotate(slot);
        EXPECT_EQ(Shape(slot), c.shape);
        EXPECT_EQ(CheckTree(slot, {1, 2, 3}), "");
        EXPECT_EQ(slot->settled, 0);
        const Node* befores[] = {&gBefore, &chBefore, &xBefore};
        for (int i = 0; i < 3; ++i) {
            const Node& now = *all[i];
            const Node& was = *befores[i];
            EXPECT_EQ(now.key, was.key);
            EXPECT_EQ(now.drawX, was.drawX);
            EXPECT_EQ(now.drawY, was.drawY);
            EXPECT_EQ(now.slotLeft, was.slotLeft);
            EXPECT_EQ(now.slotRight, was.slotRight);
            EXPECT_EQ(now.levelY, was.levelY);
            if (&now != slot) {
                EXPECT_EQ(now.settled, 1) << static_cast<int>(now.key);
            }
        }
    }
}

// A heavy child with balance 0 cannot follow an insertion, but Rotate's
// tests decide it: "not left-heavy", so the single rotation on the right
// and the double one on the left.
TEST(Rotations, HeavyChildInBalanceRotatesSingleOnTheRightAndDoubleOnTheLeft) {
    // X(a, R(b, c)) with b and c both leaves: balance +2, R's balance 0.
    Node b = Made(3, 0), c = Made(5, 0), a = Made(1, 0);
    Node r = Made(4, 1, &b, &c);
    Node x = Made(2, 2, &a, &r);
    Node* slot = &x;
    Rotate(slot);
    EXPECT_EQ(Shape(slot), "4(2(1,3),5)");
    EXPECT_EQ(x.height, 1);
    EXPECT_EQ(r.height, 2);

    // The mirror, X(L(a, G), c) with L's balance 0, rises G:
    // X(L(a, G(b, c)), d) -> G(L(a, b), X(c, d)).
    Node la = Made(1, 0), lb = Made(3, 0), xc = Made(5, 0);
    Node l = Made(2, 1, &la, &lb);
    Node x2 = Made(4, 2, &l, &xc);
    Node* slot2 = &x2;
    Rotate(slot2);
    EXPECT_EQ(Shape(slot2), "3(2(1,-),4(-,5))");
    EXPECT_EQ(slot2, &lb);
}

TEST(Rebalance, ANumberMissingFromTheTreeEndsWithoutFault) {
    TreeBench bench;
    bench.DrawOnHiddenPage();
    bench.MakeRoot(50);
    bench.Insert(30);
    bool noRotation = true;
    RebalancePath(bench.root(), 40, noRotation);
    EXPECT_TRUE(noRotation);
    EXPECT_EQ(CheckTree(bench.root(), {50, 30}), "");
}

// Every order of 1..7, checked after every single insertion.
TEST(Integrity, EveryOrderOfOneToSeven) {
    std::vector<int> keys(7);
    std::iota(keys.begin(), keys.end(), 1);
    int orders = 0;
    do {
        TreeBench bench;
        bench.DrawOnHiddenPage();
        bench.MakeRoot(keys[0]);
        for (std::size_t i = 1; i < keys.size(); ++i) {
            bench.Insert(keys[i]);
            const std::string fault = CheckTree(bench.root(), bench.keys());
            if (!fault.empty()) {
                std::string order;
                for (int k : keys) order += std::to_string(k) + " ";
                FAIL() << "order " << order << "after " << keys[i] << ": " << fault;
            }
        }
        ++orders;
    } while (std::next_permutation(keys.begin(), keys.end()));
    EXPECT_EQ(orders, 5040);
}

TEST(Integrity, LongSequences) {
    std::vector<std::pair<std::string, std::vector<int>>> runs;
    std::vector<int> ascending(99);
    std::iota(ascending.begin(), ascending.end(), 1);
    runs.emplace_back("ascending", ascending);
    runs.emplace_back("descending", std::vector<int>(ascending.rbegin(), ascending.rend()));
    for (unsigned seed : {1u, 7u, 42u, 2024u}) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(1, 99);
        std::vector<int> keys(300);  // enough repeats to fill most of 1..99
        for (int& k : keys) k = pick(random);
        runs.emplace_back("random seed " + std::to_string(seed), keys);
    }
    for (const auto& [name, keys] : runs) {
        SCOPED_TRACE(name);
        TreeBench bench;
        bench.DrawOnHiddenPage();
        bench.MakeRoot(keys[0]);
        for (std::size_t i = 1; i < keys.size(); ++i) {
            bench.Insert(keys[i]);
            const std::string fault = CheckTree(bench.root(), bench.keys());
            ASSERT_EQ(fault, "") << "after inserting " << keys[i] << " (step " << i << ")";
        }
        // 99 keys fit in height 6 at best and 8 at worst for an AVL tree.
        EXPECT_LE(bench.root()->height, 8);
    }
}

// The checker itself must notice each kind of fault.
TEST(TreeCheck, NamesEachFault) {
    struct Case {
        const char* what;
        void (*spoil)(Node& a, Node& b, Node& c);
        std::vector<int> keys;
        const char* expect;  // a part of the message
    };
    const Case cases[] = {
        {"sound", [](Node&, Node&, Node&) {}, {1, 2, 3}, ""},
        {"wrong height", [](Node&, Node& b, Node&) { b.height = 2; }, {1, 2, 3}, "stores height 2"},
        {"out of order", [](Node& a, Node&, Node&) { a.key = 5; }, {5, 2, 3}, "out of search order"},
        {"duplicate key", [](Node& a, Node&, Node&) { a.key = 2; }, {2, 3}, "out of search order"},
        {"lost node", [](Node&, Node& b, Node&) { b.right = nullptr; b.height = 1; }, {1, 2, 3}, "should hold 3"},
        {"extra node", [](Node&, Node&, Node&) {}, {1, 2}, "holds 3 keys"},
        {"unbalanced", [](Node& a, Node& b, Node& c) {
             b.left = nullptr; b.right = &a; a.key = 3; c.key = 4; a.right = &c; a.height = 1; b.height = 2;
         }, {2, 3, 4}, "balance 2"},
        {"cycle", [](Node&, Node& b, Node& c) { c.left = &b; }, {1, 2, 3}, "reached twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node one = Made(1, 0), three = Made(3, 0);
        Node two = Made(2, 1, &one, &three);
        c.spoil(one, two, three);
        const std::string fault = CheckTree(&two, c.keys);
        if (std::string(c.expect).empty()) {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(c.expect), std::string::npos) << fault;
        }
    }
}

// The whole program, 1..99 typed in a scrambled order and then "00": it ends
// with exit code 0, holds every number in a sound tree, and shows only the
// colours that the program draws with.
TEST(Session, ScrambledOneToNinetyNine) {
    std::vector<int> keys(99);
    std::iota(keys.begin(), keys.end(), 1);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(99));
    std::string typed;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int k = keys[i];
        // One-digit numbers both ways: with a leading 0 and with Enter.
        typed += k >= 10 ? std::to_string(k) : (i % 2 ? "0" + std::to_string(k) : std::to_string(k) + "\\r");
    }
    typed += "00";
    const SessionResult result = testing_support::RunTyped(typed);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.keysRanOut);
    EXPECT_EQ(CheckTree(root, keys), "");
    EXPECT_EQ(root->slotLeft, 5);
    EXPECT_EQ(root->slotRight, 634);
    EXPECT_EQ(root->levelY, 10);

    const std::set<int> palette = {0, 1, 4, 11, 13, 14, 15};
    ASSERT_FALSE(result.frames.empty());
    for (std::size_t f = 0; f < result.frames.size(); ++f) {
        bool used[256] = {};
        for (uint8_t p : result.frames[f].pixels) used[p] = true;
        for (int colour = 0; colour < 256; ++colour)
            if (used[colour] && palette.count(colour) == 0) FAIL() << "frame " << f << " shows colour " << colour;
    }
    // The last picture is the tree's: no intro red or white left on it.
    const std::vector<uint8_t>& last = result.frames.back().pixels;
    EXPECT_EQ(testing_support::CountColor(last, 0, 0, 639, 349, 4), 0);
    EXPECT_EQ(testing_support::CountColor(last, 0, 0, 639, 349, 15), 0);
}
