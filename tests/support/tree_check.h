// Checking a whole tree for soundness, and a bench that drives the tree
// operations directly on a headless surface, without the whole program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avl/node.h"
#include "backends/headless/headless_backend.h"
#include "platform/inspect.h"

namespace testing_support {

// "" when the tree under root is a sound AVL tree holding exactly the keys
// given (repeats and order in keys do not matter): keys in search order,
// each once, every stored height exact, every balance -1, 0 or +1, the
// node count right, no node lost, reached twice or found in a cycle.
// Otherwise a sentence naming the first fault found.
std::string CheckTree(const Node* root, const std::vector<int>& keys);

// The keys of the tree in search order (at most 1000 nodes are visited, so
// a cycle cannot hang the caller).
std::vector<int> InOrderKeys(const Node* root);

// The tree as text, node(left,right) with "-" for an empty side, e.g.
// "2(1,3)" or "20(10,-)".
std::string Shape(const Node* root);

// The node holding key, or null.
Node* FindKey(Node* root, int key);

// A fresh headless surface in mode 1 (page 0 active and shown) on which
// the tree operations can be called directly. Records made before are
// released when a bench starts, and its own when it ends: nodes live as
// long as the bench. The
// call log records every call when logging is on.
class TreeBench {
public:
    explicit TreeBench(bool logCalls = false);
    ~TreeBench();
    TreeBench(const TreeBench&) = delete;
    TreeBench& operator=(const TreeBench&) = delete;

    // Makes page 1 active while page 0 stays shown, so that long runs of
    // walks draw out of sight and the screen keeps no picture of them.
    void DrawOnHiddenPage();

    // The first node, as the start-up sequence makes it: slot 5 to
    // GetMaxX() - 5 on level 10 (PlaceAtRoot), settled. Not drawn.
    Node* MakeRoot(int key);

    // One pass of the main loop's tree work: thick lines, the walk, normal
    // lines, then the rebalance of the path. Gives noRotation.
    bool Insert(int key);

    // The keys inserted so far, the root's included, repeats included.
    const std::vector<int>& keys() const { return keys_; }

    Node*& root() { return root_; }
    HeadlessBackend& backend() { return *backend_; }
    std::vector<LoggedCall>& calls() { return calls_; }

private:
    std::unique_ptr<HeadlessBackend> backend_;
    std::vector<LoggedCall> calls_;
    Node* root_ = nullptr;
    std::vector<int> keys_;
};

}  // namespace testing_support
