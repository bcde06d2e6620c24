// Drawing the tree: the node picture and the links, pre-order, left before
// right, so a link is drawn after its parent's body and before its child's.
#include "display/tree_draw.h"

#include <string>

#include "platform/colors.h"
#include "platform/graph.h"
#include "platform/styles.h"

namespace {

// The node's body is an ellipse of these radii around its point; a key of
// up to two digits fits inside it from the text corner on.
constexpr uint16_t kBodyRadiusX = 10;
constexpr uint16_t kBodyRadiusY = 7;
constexpr int16_t kKeyOffsetX = 7;
constexpr int16_t kKeyOffsetY = 3;
// A link end lies this far above or below a body's centre: one pixel
// beyond the body.
constexpr int16_t kLinkEndY = kBodyRadiusY + 1;
// A marked node stands in a ring this much wider than its body.
constexpr uint16_t kMarkMargin = 3;

// The body and key of one node at (x, y); leaves colour blue and the empty
// fill in black, which the number entry's clearing relies on after a drawing.
void DrawNodePicture(int16_t x, int16_t y, int8_t key) {
    const std::string keyText = std::to_string(key);
    SetColor(kYellow);
    SetFillStyle(kSolidFill, kYellow);
    FillEllipse(x, y, kBodyRadiusX, kBodyRadiusY);
    SetFillStyle(kEmptyFill, kBlack);
    SetColor(kBlue);
    OutTextXY(static_cast<int16_t>(x - kKeyOffsetX), static_cast<int16_t>(y - kKeyOffsetY), keyText);
}

}  // namespace

void DrawNodeMarked(const Node& n, uint8_t colour) {
    SetColor(colour);
    SetFillStyle(kSolidFill, colour);
    FillEllipse(HomeX(n), n.levelY, kBodyRadiusX + kMarkMargin, kBodyRadiusY + kMarkMargin);
    DrawNodePicture(HomeX(n), n.levelY, n.key);
}

void DrawLink(int16_t px, int16_t py, int16_t cx, int16_t cy) {
    Line(px, static_cast<int16_t>(py + kLinkEndY), cx, static_cast<int16_t>(cy - kLinkEndY));
}

void DrawTree(Node*& t) {
    if (t == nullptr) return;
    Node& n = *t;
    DrawNodePicture(HomeX(n), n.levelY, n.key);
    if (n.left != nullptr) {
        SetColor(kYellow);
        n.left->settled = 1;
        DrawLink(HomeX(n), n.levelY, HomeX(*n.left), n.left->levelY);
        DrawTree(n.left);
    }
    if (n.right != nullptr) {
        SetColor(kYellow);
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
        SetColor(kYellow);
        if (n.left->settled == 0) SetColor(kLightCyan);
        DrawLink(n.drawX, n.drawY, n.left->drawX, n.left->drawY);
        DrawTreeMoving(n.left);
    }
    if (n.right != nullptr) {
        SetColor(kYellow);
        if (n.right->settled == 0) SetColor(kLightCyan);
        DrawLink(n.drawX, n.drawY, n.right->drawX, n.right->drawY);
        DrawTreeMoving(n.right);
    }
}
