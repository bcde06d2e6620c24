/*
 * Judges a tree by walking it once, and drives the insert and rebalance code on a headless
 * surface. CheckTree lets Walker stop at the first structural fault and compares the keys only
 * when there is none. TreeBench works through global platform state, which its constructor sets up
 * and its destructor takes down, and Insert continues from the root that MakeRoot stored.
 */
#include "tests/support/tree_check.h"

#include <algorithm>
#include <set>

#include "avl/insert_walk.h"
#include "avl/rebalance.h"
#include "display/layout.h"
#include "hostkit/backend.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "tests/support/test_support.h"

namespace testing_support {

namespace {

// Walker recognises a cycle by its seen set, so there this only caps the node count; in
// InOrderKeys it is what ends a cycle.
constexpr int kVisitLimit = 1000;

// State of one walk. The first fault sticks and makes every pending Visit return, so use a new
// Walker for each tree.
struct Walker {
    std::set<const Node*> seen;
    std::vector<int> inOrder;
    std::string fault;

    // The true height of n's subtree (-1 for empty), or -2 once a fault is
    // recorded. lo and hi are the open bounds that search order puts on n.
    int Visit(const Node* n, int lo, int hi) {
        // Counting an empty side as -1 gives a leaf 1 + max(-1, -1) = 0.
        if (n == nullptr || !fault.empty()) return fault.empty() ? -1 : -2;
        // Recorded before descending, so a link back to an ancestor is caught on arrival.
        if (!seen.insert(n).second) {
            fault = "node " + std::to_string(n->key) + " is reached twice (a shared node or a cycle)";
            return -2;
        }
        if (static_cast<int>(seen.size()) > kVisitLimit) {
            fault = "more than " + std::to_string(kVisitLimit) + " nodes";
            return -2;
        }
        const int key = n->key;
        // The bounds carry every ancestor's limit, not just the parent's: under 50, the right
        // child of 20 must lie in 21 to 49, so 60 there is a fault. A repeated key fails too.
        if (key <= lo || key >= hi) {
            fault = "key " + std::to_string(key) + " is out of search order (it must lie between " +
                    std::to_string(lo) + " and " + std::to_string(hi) + ")";
            return -2;
        }
        const int leftHeight = Visit(n->left, lo, key);
        // Leaves before the -2 could enter the height arithmetic below.
        if (!fault.empty()) return -2;
        inOrder.push_back(key);
        const int rightHeight = Visit(n->right, key, hi);
        if (!fault.empty()) return -2;
        const int height = 1 + std::max(leftHeight, rightHeight);
        if (n->height != height) {
            fault = "node " + std::to_string(key) + " stores height " + std::to_string(n->height) +
                    " but its subtree has height " + std::to_string(height);
            return -2;
        }
        // Uses the heights just computed, not the stored ones: an empty left (-1) beside a right
        // of height 1 gives 2, a fault.
        const int balance = rightHeight - leftHeight;
        if (balance < -1 || balance > 1) {
            fault = "node " + std::to_string(key) + " has balance " + std::to_string(balance);
            return -2;
        }
        return height;
    }
};

std::string KeyList(const std::vector<int>& keys) {
    std::string out;
    for (int k : keys) out += (out.empty() ? "" : " ") + std::to_string(k);
    return out;
}

}  // namespace

std::string CheckTree(const Node* root, const std::vector<int>& keys) {
    // Sorts and drops repeats, so 5 3 5 becomes 3 5, the order in which the walk collects keys.
    std::set<int> wanted(keys.begin(), keys.end());
    if (root == nullptr) return wanted.empty() ? "" : "the tree is empty";
    Walker walker;
    walker.Visit(root, -1000, 1000);
    // Must come before the comparison, since a walk cut short leaves inOrder incomplete.
    if (!walker.fault.empty()) return walker.fault;
    const std::vector<int> expected(wanted.begin(), wanted.end());
    if (walker.inOrder != expected) {
        return "the tree holds " + std::to_string(walker.inOrder.size()) + " keys {" + KeyList(walker.inOrder) +
               "} but should hold " + std::to_string(expected.size()) + " {" + KeyList(expected) + "}";
    }
    return "";
}

// Keeps its own stack of nodes whose left side is being explored. Visits count on pushing; once
// the limit is reached, one more key is taken and those still stacked are left out.
std::vector<int> InOrderKeys(const Node* root) {
    std::vector<int> out;
    std::vector<const Node*> stack;
    const Node* n = root;
    int visits = 0;
    while ((n != nullptr || !stack.empty()) && visits < kVisitLimit) {
        while (n != nullptr && visits < kVisitLimit) {
            stack.push_back(n);
            n = n->left;
            ++visits;
        }
        if (stack.empty()) break;
        n = stack.back();
        stack.pop_back();
        out.push_back(n->key);
        n = n->right;
    }
    return out;
}

// Needs a tree without cycles, as nothing bounds the recursion.
std::string Shape(const Node* root) {
    if (root == nullptr) return "-";
    const std::string key = std::to_string(root->key);
    if (root->left == nullptr && root->right == nullptr) return key;
    return key + "(" + Shape(root->left) + "," + Shape(root->right) + ")";
}

// Follows search order only, so a key standing in the wrong place may come back as null.
Node* FindKey(Node* root, int key) {
    while (root != nullptr && root->key != key) root = key < root->key ? root->left : root->right;
    return root;
}

TreeBench::TreeBench(bool logCalls) {
    backend_ = std::make_unique<HeadlessBackend>(std::vector<ScriptedKey>{});
    StartSurface(*backend_, logCalls ? &calls_ : nullptr);
}

TreeBench::~TreeBench() {
    // The platform holds pointers to calls_ and backend_, which are destroyed right after this
    // body, so both are detached here.
    SetCallLog(nullptr);
    ResetPlatform();  // the bench's nodes go with it
    UseBackend(nullptr);
}

void TreeBench::DrawOnHiddenPage() { SetActivePage(1); }

// Call once per bench: a second call would replace root_ while keys_ still listed the first key.
Node* TreeBench::MakeRoot(int key) {
    root_ = NewNode();
    root_->key = static_cast<int8_t>(key);
    root_->settled = 1;
    PlaceAtRoot(*root_);
    root_->height = 0;
    keys_.push_back(key);
    return root_;
}

bool TreeBench::Insert(int key) {
    SetLineStyle(kSolidLine, kNoLinePattern, kThickLine);
    InsertWalk(root_, static_cast<int16_t>(key));
    SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
    bool noRotation = true;
    RebalancePath(root_, static_cast<int16_t>(key), noRotation);
    // Recorded even when the tree already holds the key; CheckTree ignores repeats.
    keys_.push_back(key);
    return noRotation;
}

}  // namespace testing_support
