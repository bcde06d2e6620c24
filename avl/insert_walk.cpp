// The insertion walk. It draws on the visible page, so every box and link
// is seen the moment it is drawn; it never changes pages and clears only
// its box.
#include "avl/insert_walk.h"

#include <string>

#include "display/exit_hint.h"
#include "display/layout.h"
#include "display/screen.h"
#include "display/tree_draw.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "steps/steps.h"

void DrawPathLink(const Node& n, const Node& m) {
    SetColor(kLightMagenta);
    DrawLink(HomeX(n), n.levelY, HomeX(m), m.levelY);
}

namespace {

using Placement = void (*)(const Node& parent, Node& child);

// A new leaf in the half of n's slot that place gives it, one level below
// n, where the layout would put it; its draw point stays unset until a
// rebalance snaps it.
Node* NewLeaf(const Node& n, Placement place) {
    Node* m = NewNode();
    place(n, *m);
    m->settled = 1;
    m->height = 0;
    m->right = nullptr;
    m->left = nullptr;
    return m;
}

// Goes on into child, or links a new leaf there when it is empty.
void WalkOn(Node& n, Node*& child, int16_t number, Placement placeLeaf) {
    if (child != nullptr) {
        DrawPathLink(n, *child);
        TellStep([&] {
            Step s;
            s.kind = StepKind::kPathLink;
            s.number = number;
            s.key = child->key;
            s.node = child;
            return s;
        });
        n.settled = 1;
        InsertWalk(child, number);
        return;
    }
    n.settled = 1;
    child = NewLeaf(n, placeLeaf);
    DrawPathLink(n, *child);
    child->key = static_cast<int8_t>(number);
    TellStep([&] {
        Step s;
        s.kind = StepKind::kLinked;
        s.number = number;
        s.key = n.key;
        s.leftChild = &child == &n.left;
        s.node = child;
        return s;
    });
    DrawExitHint();
    DrawTree(child);
}

}  // namespace

void InsertWalk(Node*& t, int16_t number) {
    if (t == nullptr) return;  // the main loop always passes a tree with its root
    Node& n = *t;
    // The empty pattern makes the box's Bar clear to the background.
    SetFillStyle(kEmptyFill, kBlue);
    const std::string numberText = std::to_string(number);
    const std::string keyText = std::to_string(n.key);
    const StepWay way = n.key < number ? StepWay::kRight : n.key > number ? StepWay::kLeft : StepWay::kStop;
    // Told before the box is held, so that the box's picture names it.
    TellStep([&] {
        Step s;
        s.kind = StepKind::kCompare;
        s.number = number;
        s.key = n.key;
        s.way = way;
        s.node = &n;
        return s;
    });
    if (n.key < number) {
        ShowStep(numberText, keyText, '>');
        WalkOn(n, n.right, number, PlaceInRightHalf);
    } else if (n.key > number) {
        ShowStep(numberText, keyText, '<');
        WalkOn(n, n.left, number, PlaceInLeftHalf);
    } else {
        ShowStep(numberText, keyText, '=');
    }
}

void DrawStepBox(std::string_view numberText, std::string_view keyText, char sign) {
    SetColor(kLightCyan);
    Bar(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
    OutTextXY(kBoxNumberX, kBoxTop, numberText);
    OutTextXY(kBoxSignX, kBoxTop, std::string(1, sign));
    OutTextXY(kBoxKeyX, kBoxTop, keyText);
}

void ShowStep(std::string_view numberText, std::string_view keyText, char sign) {
    DrawStepBox(numberText, keyText, sign);
    if (sign == '=') OutTextXY(kBoxStopX, kBoxWayY, kStopText);
    if (sign == '<') OutTextXY(kBoxLeft, kBoxWayY, kMoveLeftText);
    if (sign == '>') OutTextXY(kBoxLeft, kBoxWayY, kMoveRightText);
    Delay(1000);
}
