// Node storage, heights and balance factors.
#include "avl/node.h"

#include "platform/console.h"

Node* NewNode() { return NewRecord<Node>(); }

void UpdateHeight(Node*& t) {
    if (t == nullptr) return;
    Node& n = *t;
    // Reads only the children's stored heights: callers work bottom-up.
    if (n.left != nullptr && n.right != nullptr) {
        const int16_t higher = n.left->height > n.right->height ? n.left->height : n.right->height;
        n.height = static_cast<int16_t>(1 + higher);
    } else if (n.left != nullptr) {
        n.height = static_cast<int16_t>(1 + n.left->height);
    } else if (n.right != nullptr) {
        n.height = static_cast<int16_t>(1 + n.right->height);
    } else {
        n.height = 0;
    }
}

int16_t BalanceFactor(Node*& t) {
    if (t == nullptr) return 0;
    const Node& n = *t;
    // An empty side counts as height -1.
    if (n.left != nullptr && n.right != nullptr) return static_cast<int16_t>(n.right->height - n.left->height);
    if (n.left != nullptr) return static_cast<int16_t>(-n.left->height - 1);
    if (n.right != nullptr) return static_cast<int16_t>(n.right->height + 1);
    return 0;
}
