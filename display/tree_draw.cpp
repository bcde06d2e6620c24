// Drawing the tree: the node picture and the links, pre-order, left before
// right, so a link is drawn after its parent's body and before its child's.
#include "display/tree_draw.h"

#include <string>

#include "platform/graph.h"

namespace {

// The body and key of one node at (x, y); leaves colour 1 and the empty fill
// in 0, which the number entry's clearing relies on after a drawing.
void DrawNodePicture(int16_t x, int16_t y, int8_t key) {
    const std::string keyText = std::to_string(key);
    SetColor(14);
    SetFillStyle(1, 14);
    FillEllipse(x, y, 10, 7);
    SetFillStyle(0, 0);
    SetColor(1);
    OutTextXY(static_cast<int16_t>(x - 7), static_cast<int16_t>(y - 3), keyText);
}

// From one pixel below the parent's body to one pixel above the child's.
void DrawLink(int16_t px, int16_t py, int16_t cx, int16_t cy) {
    Line(px, static_cast<int16_t>(py + 8), cx, static_cast<int16_t>(cy - 8));
}

}  // namespace

void DrawTree(Node*& t) {
    if (t == nullptr) return;
    Node& n = *t;
    DrawNodePicture(HomeX(n), n.levelY, n.key);
    if (n.left != nullptr) {
        SetColor(14);
        n.left->settled = 1;
        DrawLink(HomeX(n), n.levelY, HomeX(*n.left), n.left->levelY);
        DrawTree(n.left);
    }
    if (n.right != nullptr) {
        SetColor(14);
        n.right->settled = 1;
        DrawLink(HomeX(n), n.levelY, HomeX(*n.right), n.right->levelY);
        DrawTree(n.right);
    }
}

void DrawTreeMoving(Node*& t) {
    if (t == nullptr) return;
    Node& n = *t;
    DrawNodePicture(n.drawX, n.drawY, n.key);
    if (n.left != nullptr) {
        SetColor(14);
        if (n.left->settled == 0) SetColor(11);
        DrawLink(n.drawX, n.drawY, n.left->drawX, n.left->drawY);
        DrawTreeMoving(n.left);
    }
    if (n.right != nullptr) {
        SetColor(14);
        if (n.right->settled == 0) SetColor(11);
        DrawLink(n.drawX, n.drawY, n.right->drawX, n.right->drawY);
        DrawTreeMoving(n.right);
    }
}
