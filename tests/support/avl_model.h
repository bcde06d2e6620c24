// A plain recursive AVL tree written from the textbook's rules, sharing no
// code with the program: what the lesson mode's tree must agree with after
// every operation.
//   insertion: rotate at the lowest node out of balance, single when the
//     new key went to the outer side of the heavy child, double otherwise;
//   deletion: a node with two children takes its in-order successor's key
//     and the successor is removed; on the way up, +2 rotates single left
//     when the right child's balance is 0 or +1, else double right-left,
//     and -2 mirrors it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class AvlModel {
public:
    struct Rotation {
        std::string kind;  // "single left", "single right", "double left-right", "double right-left"
        int at;            // the key of the node out of balance
        int balance;       // its balance factor, +2 or -2
    };

    void Insert(int key);
    bool Delete(int key);
    bool Contains(int key) const;

    // node(left,right) with "-" for an empty side, as tree_check's Shape.
    std::string Shape() const;
    // key:height for every node, in order.
    std::string Heights() const;
    std::vector<int> InOrder() const;
    std::vector<int> PreOrder() const;
    std::vector<int> PostOrder() const;
    std::vector<int> LevelOrder() const;
    bool empty() const { return top_ == nullptr; }

    // The rotations of the last Insert or Delete, in the order made.
    const std::vector<Rotation>& lastRotations() const { return rotations_; }

private:
    struct N {
        int key;
        int height = 0;
        std::unique_ptr<N> left;
        std::unique_ptr<N> right;
    };
    using Slot = std::unique_ptr<N>;

    static int H(const Slot& n) { return n ? n->height : -1; }
    static void Fix(N& n);
    static int Bf(const Slot& n) { return n ? H(n->right) - H(n->left) : 0; }
    static void TurnLeft(Slot& n);
    static void TurnRight(Slot& n);
    void InsertInto(Slot& n, int key);
    bool DeleteFrom(Slot& n, int key);
    int TakeMin(Slot& n);
    void RebalanceAfterDelete(Slot& n);

    Slot top_;
    std::vector<Rotation> rotations_;
};

}  // namespace testing_support
