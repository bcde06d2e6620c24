// Rebalancing along one search path by single and double rotations.
#include "avl/rebalance.h"

#include "steps/steps.h"

namespace {

StepRotation ShapeOf(int16_t nodeBalance, int16_t childBalance) {
    if (nodeBalance > 0) return childBalance >= 0 ? StepRotation::kSingleLeft : StepRotation::kDoubleRightLeft;
    return childBalance < 0 ? StepRotation::kSingleRight : StepRotation::kDoubleLeftRight;
}

}  // namespace

void UpdatePathHeights(Node*& t, int16_t number) {
    if (t == nullptr) return;
    Node* n = t;
    if (n->key > number) UpdatePathHeights(n->left, number);
    if (n->key < number) UpdatePathHeights(n->right, number);
    UpdateHeight(t);
}

void RebalancePath(Node*& t, int16_t number, bool& noRotation) {
    // The path ends at the number's node; should the number be missing, it
    // ends harmlessly below the last node instead of following null.
    if (t == nullptr) return;
    Node* n = t;
    // The subtree below on the path is brought up to date first, so this
    // node sees any new top that a rotation there stored into its field.
    if (n->key > number) RebalancePath(n->left, number, noRotation);
    if (n->key < number) RebalancePath(n->right, number, noRotation);
    UpdateHeight(t);
    const int16_t balance = BalanceFactor(t);
    if (balance > 1 || balance < -1) {
        noRotation = false;
        Rotate(t);
    }
}

void RotateLeft(Node*& t) {
    // X(a, R(b, c)) -> R(X(a, b), c)
    Node* x = t;
    Node* r = x->right;
    t = r;
    x->right = r->left;
    r->left = x;
    UpdateHeight(r->right);
    UpdateHeight(r->left);
    UpdateHeight(t);
}

void RotateRightLeft(Node*& t) {
    // X(a, R(G(b, c), d)) -> G(X(a, b), R(c, d))
    Node* x = t;
    Node* r = x->right;
    Node* g = r->left;
    t = g;
    r->left = g->right;
    g->right = r;
    x->right = g->left;
    g->left = x;
    UpdateHeight(g->right);
    UpdateHeight(g->left);
    UpdateHeight(t);
}

void RotateRight(Node*& t) {
    // X(L(a, b), c) -> L(a, X(b, c))
    Node* x = t;
    Node* l = x->left;
    t = l;
    x->left = l->right;
    l->right = x;
    UpdateHeight(l->left);
    UpdateHeight(l->right);
    UpdateHeight(t);
}

void RotateLeftRight(Node*& t) {
    // X(L(a, G(b, c)), d) -> G(L(a, b), X(c, d))
    Node* x = t;
    Node* l = x->left;
    Node* g = l->right;
    t = g;
    l->right = g->left;
    g->left = l;
    x->left = g->right;
    g->right = x;
    UpdateHeight(g->right);
    UpdateHeight(g->left);
    UpdateHeight(t);
}

void Rotate(Node*& t) {
    const int16_t nodeBalance = BalanceFactor(t);
    // The balance of the heavy child decides between a single and a double
    // rotation.
    const int16_t childBalance = nodeBalance > 0 ? BalanceFactor(t->right) : BalanceFactor(t->left);
    Node* x = t;
    const auto told = [&](StepKind kind) {
        Step s;
        s.kind = kind;
        s.key = x->key;
        s.balance = nodeBalance;
        s.heavyBalance = childBalance;
        s.rotation = ShapeOf(nodeBalance, childBalance);
        s.node = kind == StepKind::kChoice ? x : t;
        s.risen = kind == StepKind::kRotated ? t->key : 0;
        return s;
    };
    TellStep([&] { return told(StepKind::kChoice); });

    if (nodeBalance > 0 && childBalance >= 0) {
        RotateLeft(t);
    } else if (nodeBalance > 0 && childBalance < 0) {
        RotateRightLeft(t);
    } else if (nodeBalance < 0 && childBalance < 0) {
        RotateRight(t);
    } else if (nodeBalance < 0 && childBalance >= 0) {
        RotateLeftRight(t);
    }
    t->settled = 0;
    TellStep([&] { return told(StepKind::kRotated); });
}
