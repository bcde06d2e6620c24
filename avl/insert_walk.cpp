// The insertion walk. It draws on the visible page, so every box and link
// is seen the moment it is drawn; it never changes pages and clears only
// its box.
#include "avl/insert_walk.h"

#include <string>

#include "display/tree_draw.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "shell/program.h"

namespace {

// The path link from the parent's home point to the child's, in the thick
// line style that the caller has set.
void DrawPathLink(const Node& n, const Node& m) {
    SetColor(13);
    Line(HomeX(n), static_cast<int16_t>(n.levelY + 8), HomeX(m), static_cast<int16_t>(m.levelY - 8));
}

// A new leaf in the half of n's slot between slotLeft and slotRight, one
// level below n; its draw point stays unset until a rebalance snaps it.
Node* NewLeaf(const Node& n, int16_t slotLeft, int16_t slotRight) {
    Node* m = NewNode();
    m->slotLeft = slotLeft;
    m->slotRight = slotRight;
    m->levelY = static_cast<int16_t>(n.levelY + 50);
    m->settled = 1;
    m->height = 0;
    m->right = nullptr;
    m->left = nullptr;
    return m;
}

// Goes on into child, or links a new leaf there when it is empty.
void WalkOn(Node& n, Node*& child, int16_t number, int16_t leafLeft, int16_t leafRight) {
    if (child != nullptr) {
        DrawPathLink(n, *child);
        n.settled = 1;
        InsertWalk(child, number);
        return;
    }
    n.settled = 1;
    child = NewLeaf(n, leafLeft, leafRight);
    DrawPathLink(n, *child);
    child->key = static_cast<int8_t>(number);
    DrawExitHint();
    DrawTree(child);
}

}  // namespace

void InsertWalk(Node*& t, int16_t number) {
    if (t == nullptr) return;  // the main loop always passes a tree with its root
    Node& n = *t;
    // The empty pattern makes the box's Bar clear to the background.
    SetFillStyle(0, 1);
    const std::string numberText = std::to_string(number);
    const std::string keyText = std::to_string(n.key);
    if (n.key < number) {
        ShowStep(numberText, keyText, '>');
        WalkOn(n, n.right, number, HomeX(n), n.slotRight);
    } else if (n.key > number) {
        ShowStep(numberText, keyText, '<');
        WalkOn(n, n.left, number, n.slotLeft, HomeX(n));
    } else {
        ShowStep(numberText, keyText, '=');
    }
}

void ShowStep(std::string_view numberText, std::string_view keyText, char sign) {
    SetColor(11);
    Bar(0, 0, 80, 20);
    OutTextXY(0, 0, numberText);
    OutTextXY(16, 0, std::string(1, sign));
    OutTextXY(25, 0, keyText);
    if (sign == '=') OutTextXY(6, 12, "Stop!");
    if (sign == '<') OutTextXY(0, 12, "Move Left");
    if (sign == '>') OutTextXY(0, 12, "Move Right");
    Delay(1000);
}
