// The halving layout: each child owns one half of its parent's slot, the
// two halves sharing the parent's home column, one level line lower.
#include "display/layout.h"

#include "platform/graph.h"

void PlaceAtRoot(Node& n) {
    n.slotLeft = kRootMargin;
    n.slotRight = static_cast<int16_t>(GetMaxX() - kRootMargin);
    n.levelY = kRootLevelY;
}

void PlaceInRightHalf(const Node& parent, Node& child) {
    child.slotLeft = HomeX(parent);
    child.slotRight = parent.slotRight;
    child.levelY = static_cast<int16_t>(parent.levelY + kLevelStep);
}

void PlaceInLeftHalf(const Node& parent, Node& child) {
    child.slotLeft = parent.slotLeft;
    child.slotRight = HomeX(parent);
    child.levelY = static_cast<int16_t>(parent.levelY + kLevelStep);
}

void LayoutSlots(Node*& t) {
    Node& n = *t;
    // A child's slot is set before its own children are laid out.
    if (n.right != nullptr) {
        PlaceInRightHalf(n, *n.right);
        LayoutSlots(n.right);
    }
    if (n.left != nullptr) {
        PlaceInLeftHalf(n, *n.left);
        LayoutSlots(n.left);
    }
}

void SnapToSlots(Node*& t) {
    if (t == nullptr) return;
    t->drawX = HomeX(*t);
    t->drawY = t->levelY;
    SnapToSlots(t->left);
    SnapToSlots(t->right);
}

void GlideStep(Node*& t, uint8_t k) {
    if (t == nullptr) return;
    // Signed division truncates toward zero, so a move and its mirror pass
    // through mirrored positions, and k = 1 lands exactly home.
    const int divisor = k;
    t->drawX = static_cast<int16_t>(t->drawX + (HomeX(*t) - t->drawX) / divisor);
    t->drawY = static_cast<int16_t>(t->drawY + (t->levelY - t->drawY) / divisor);
    GlideStep(t->left, k);
    GlideStep(t->right, k);
}
