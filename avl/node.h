// The tree node, which is also the node's picture on the screen.
//
// Every tree operation takes its subtree as a pointer slot: a reference to
// the pointer that holds the subtree's top node (root, or a parent's right
// or left field), so that a rotation can store a new top node through it.
// A slot holding null is an empty subtree.
#pragma once

#include <cstdint>

struct Node {
    int16_t drawX;      // draw point, used only while a rebalance is shown
    int16_t slotLeft;   // the node's horizontal slot on the screen
    int16_t slotRight;
    int16_t drawY;
    int16_t levelY;     // y of the node's level line
    int16_t height;     // 0 for a leaf; an empty subtree counts as -1
    Node* right;        // keys greater than key
    Node* left;         // keys smaller than key
    int8_t key;
    uint8_t settled;    // 0: a rotation just made this node a subtree's top
};

// The middle of the node's slot; with the node's level it is its home point.
inline int16_t HomeX(const Node& n) {
    // C++ division truncates toward zero, as the layout expects.
    return static_cast<int16_t>((n.slotLeft + n.slotRight) / 2);
}

// One node from the run's storage: zeroed, never freed or moved.
Node* NewNode();

// Recomputes t's stored height from its children's stored heights.
void UpdateHeight(Node*& t);

// Height of the right subtree less that of the left one; 0 for an empty slot.
int16_t BalanceFactor(Node*& t);
