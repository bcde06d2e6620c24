/*
 * Keeps an AVL tree of int keys whose nodes are owned through unique_ptr links. Insertion and
 * deletion recurse on a reference to the owning link, so assigning to it reattaches a subtree to
 * its parent or to top_, and heights and balance are mended as the recursion unwinds. Insert and
 * Delete empty the shared rotation log before descending, so it covers one operation. The queries
 * only read the tree, giving text or key lists.
 */
#include "tests/support/avl_model.h"

#include <algorithm>
#include <deque>
#include <functional>

namespace testing_support {

// An empty side counts as -1, so a leaf gets 1 + max(-1, -1) = 0. Both children's heights must
// already be right.
void AvlModel::Fix(N& n) { n.height = 1 + std::max(H(n.left), H(n.right)); }

// Needs a right child. The old top is fixed before it moves under r, because the move leaves n
// null and r's height depends on it; the last assignment hangs r on the parent's link.
void AvlModel::TurnLeft(Slot& n) {
    Slot r = std::move(n->right);
    n->right = std::move(r->left);
    Fix(*n);
    r->left = std::move(n);
    Fix(*r);
    n = std::move(r);
}

void AvlModel::TurnRight(Slot& n) {
    Slot l = std::move(n->left);
    n->left = std::move(l->right);
    Fix(*n);
    l->right = std::move(n);
    Fix(*l);
    n = std::move(l);
}

void AvlModel::InsertInto(Slot& n, int key) {
    if (!n) {
        n = std::make_unique<N>();
        n->key = key;
        return;
    }
    // A duplicate changes no height, so the callers' balance checks find nothing to rotate.
    if (key == n->key) return;
    InsertInto(key < n->key ? n->left : n->right, key);
    Fix(*n);
    const int bf = Bf(n);
    if (bf > 1) {
        // Inserting 10, 30, 20 gives 10 a balance of 1 - (-1) = 2; 20 < 30 makes it a double,
        // ending as 20(10,30).
        const bool outer = key > n->right->key;
        // Logged before turning, since afterwards n holds a different node.
        rotations_.push_back({outer ? "single left" : "double right-left", n->key, bf});
        if (!outer) TurnRight(n->right);
        TurnLeft(n);
    } else if (bf < -1) {
        const bool outer = key < n->left->key;
        rotations_.push_back({outer ? "single right" : "double left-right", n->key, bf});
        if (!outer) TurnLeft(n->left);
        TurnRight(n);
    }
}

void AvlModel::RebalanceAfterDelete(Slot& n) {
    Fix(*n);
    const int bf = Bf(n);
    if (bf > 1) {
        // Deletion can leave the heavy child at balance 0: 20(10,40(30,50)) without 10 turns once
        // into 40(20(-,30),50).
        const bool single = Bf(n->right) >= 0;
        rotations_.push_back({single ? "single left" : "double right-left", n->key, bf});
        if (!single) TurnRight(n->right);
        TurnLeft(n);
    } else if (bf < -1) {
        const bool single = Bf(n->left) <= 0;
        rotations_.push_back({single ? "single right" : "double left-right", n->key, bf});
        if (!single) TurnLeft(n->left);
        TurnRight(n);
    }
}

// The slot must not be empty. The key is copied first because the assignment destroys its node.
int AvlModel::TakeMin(Slot& n) {
    if (!n->left) {
        const int key = n->key;
        n = std::move(n->right);
        return key;
    }
    const int key = TakeMin(n->left);
    RebalanceAfterDelete(n);
    return key;
}

bool AvlModel::DeleteFrom(Slot& n, int key) {
    if (!n) return false;
    if (key < n->key) {
        if (!DeleteFrom(n->left, key)) return false;
    } else if (key > n->key) {
        if (!DeleteFrom(n->right, key)) return false;
    } else if (n->left && n->right) {
        // The right side may have shrunk, so this case goes on to the rebalance below.
        n->key = TakeMin(n->right);
    } else {
        // A leaf leaves the slot null, which RebalanceAfterDelete would dereference, hence the
        // early return; a lone child's subtree is already balanced.
        n = std::move(n->left ? n->left : n->right);
        return true;
    }
    RebalanceAfterDelete(n);
    return true;
}

void AvlModel::Insert(int key) {
    rotations_.clear();
    InsertInto(top_, key);
}

bool AvlModel::Delete(int key) {
    rotations_.clear();
    return DeleteFrom(top_, key);
}

bool AvlModel::Contains(int key) const {
    const N* n = top_.get();
    while (n != nullptr && n->key != key) n = key < n->key ? n->left.get() : n->right.get();
    return n != nullptr;
}

std::string AvlModel::Shape() const {
    std::function<std::string(const N*)> text = [&](const N* n) -> std::string {
        if (n == nullptr) return "-";
        if (!n->left && !n->right) return std::to_string(n->key);
        return std::to_string(n->key) + "(" + text(n->left.get()) + "," + text(n->right.get()) + ")";
    };
    return text(top_.get());
}

// Each entry ends in a space, the last included: "10:0 20:1 30:0 ".
std::string AvlModel::Heights() const {
    std::string out;
    std::function<void(const N*)> walk = [&](const N* n) {
        if (n == nullptr) return;
        walk(n->left.get());
        out += std::to_string(n->key) + ":" + std::to_string(n->height) + " ";
        walk(n->right.get());
    };
    walk(top_.get());
    return out;
}

std::vector<int> AvlModel::InOrder() const {
    std::vector<int> out;
    std::function<void(const N*)> walk = [&](const N* n) {
        if (n == nullptr) return;
        walk(n->left.get());
        out.push_back(n->key);
        walk(n->right.get());
    };
    walk(top_.get());
    return out;
}

std::vector<int> AvlModel::PreOrder() const {
    std::vector<int> out;
    std::function<void(const N*)> walk = [&](const N* n) {
        if (n == nullptr) return;
        out.push_back(n->key);
        walk(n->left.get());
        walk(n->right.get());
    };
    walk(top_.get());
    return out;
}

std::vector<int> AvlModel::PostOrder() const {
    std::vector<int> out;
    std::function<void(const N*)> walk = [&](const N* n) {
        if (n == nullptr) return;
        walk(n->left.get());
        walk(n->right.get());
        out.push_back(n->key);
    };
    walk(top_.get());
    return out;
}

std::vector<int> AvlModel::LevelOrder() const {
    std::vector<int> out;
    std::deque<const N*> queue;
    if (top_) queue.push_back(top_.get());
    while (!queue.empty()) {
        const N* n = queue.front();
        queue.pop_front();
        out.push_back(n->key);
        if (n->left) queue.push_back(n->left.get());
        if (n->right) queue.push_back(n->right.get());
    }
    return out;
}

}  // namespace testing_support
