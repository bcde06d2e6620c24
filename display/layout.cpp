// The halving layout: each child owns one half of its parent's slot, the
// two halves sharing the parent's home column, one level line lower.
#include "display/layout.h"

namespace {

constexpr int16_t kLevelStep = 50;

}  // namespace

void LayoutSlots(Node*& t) {
    Node& n = *t;
    const int16_t middle = HomeX(n);
    const int16_t childLevel = static_cast<int16_t>(n.levelY + kLevelStep);
    // A child's slot is set before its own children are laid out.
    if (n.right != nullptr) {
        n.right->slotLeft = middle;
        n.right->slotRight = n.slotRight;
        n.right->levelY = childLevel;
        LayoutSlots(n.right);
    }
    if (n.left != nullptr) {
        n.left->slotRight = middle;
        n.left->slotLeft = n.slotLeft;
        n.left->levelY = childLevel;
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
