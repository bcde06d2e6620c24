// Deletion, search and traversals, shown with the program's own pieces.
// Like the insertion walk, the walks draw on the visible page, so each box
// and path link is seen as it is drawn; every picture built in one piece
// (the tree after a removal, each glide frame, the settled tree) is drawn
// on the hidden page and then shown.
#include "lesson_mode/operations.h"

#include <deque>
#include <string>

#include "avl/insert_walk.h"
#include "avl/rebalance.h"
#include "display/layout.h"
#include "display/rebalance_show.h"
#include "display/screen.h"
#include "display/tree_draw.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "steps/steps.h"

namespace {

// As long as a comparison box, and as the program's pause after a walk.
constexpr uint16_t kHoldMs = 1000;

StepWay WayFor(char sign) { return sign == '>' ? StepWay::kRight : sign == '<' ? StepWay::kLeft : StepWay::kStop; }

// Tells a step about one node, as the insertion walk tells its own.
void TellNode(StepKind kind, int16_t number, const Node* n, StepWay way = StepWay::kStop) {
    TellStep([&] {
        Step s;
        s.kind = kind;
        s.number = number;
        s.key = n != nullptr ? n->key : 0;
        s.way = way;
        s.node = n;
        return s;
    });
}

char SignFor(const Node& n, int16_t number) {
    if (n.key < number) return '>';
    if (n.key > number) return '<';
    return '=';
}

// The box's lower row says text instead of the way on.
void SayInBox(const char* text) {
    SetFillStyle(kEmptyFill, kBlue);  // the Bar clears to the background
    SetColor(kLightCyan);
    Bar(kBoxLeft, kBoxWayY, kBoxRight, kBoxBottom);
    OutTextXY(kBoxLeft, kBoxWayY, text);
    Delay(kHoldMs);
}

// The walk from root to number, with its boxes and thick path links (the
// caller sets the thick line style). The node holding number, or null after
// "Not found" was said at the empty link (or at once in an empty tree).
Node* WalkShown(Node* root, int16_t number) {
    const std::string numberText = std::to_string(number);
    if (root == nullptr) {
        SetFillStyle(kEmptyFill, kBlue);
        SetColor(kLightCyan);
        Bar(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
        OutTextXY(kBoxNumberX, kBoxTop, numberText);
        TellNode(StepKind::kNotFound, number, nullptr);
        SayInBox(kNotFoundText);
        return nullptr;
    }
    Node* n = root;
    for (;;) {
        SetFillStyle(kEmptyFill, kBlue);
        const char sign = SignFor(*n, number);
        // Told before the box is held, so that the box's picture names it.
        TellNode(StepKind::kCompare, number, n, WayFor(sign));
        ShowStep(numberText, std::to_string(n->key), sign);
        if (sign == '=') return n;
        Node* child = sign == '>' ? n->right : n->left;
        if (child == nullptr) {
            TellNode(StepKind::kNotFound, number, n);
            SayInBox(kNotFoundText);
            return nullptr;
        }
        DrawPathLink(*n, *child);
        TellNode(StepKind::kPathLink, number, child);
        n = child;
    }
}

// From a node with two children: one step right, then left as far as
// there is a left child; the box says "Successor" at the last node.
void WalkToSuccessorShown(const Node& found, int16_t number) {
    const std::string numberText = std::to_string(number);
    const Node* s = found.right;
    DrawPathLink(found, *s);
    TellNode(StepKind::kPathLink, number, s);
    for (;;) {
        SetFillStyle(kEmptyFill, kBlue);
        if (s->left == nullptr) {
            TellNode(StepKind::kSuccessor, number, s);
            DrawStepBox(numberText, std::to_string(s->key), '<');
            OutTextXY(kBoxLeft, kBoxWayY, kSuccessorText);
            Delay(kHoldMs);
            return;
        }
        TellNode(StepKind::kCompare, number, s, StepWay::kLeft);
        ShowStep(numberText, std::to_string(s->key), '<');
        DrawPathLink(*s, *s->left);
        TellNode(StepKind::kPathLink, number, s->left);
        s = s->left;
    }
}

bool AnyAway(const Node* t) {
    if (t == nullptr) return false;
    if (t->drawX != HomeX(*t) || t->drawY != t->levelY) return true;
    return AnyAway(t->left) || AnyAway(t->right);
}

// The tree as it stands, afresh on the other page: the walk's boxes and
// path links are gone.
void RedrawSettled(Node*& root, int8_t& page) {
    if (root == nullptr) {
        FlipPage(page);
        SetVisualPage(page);
        return;
    }
    ShowSettled(root, page);
}

// After a node was taken out (its slot relinked, every other slot as it
// was): the tree drawn afresh where the nodes stood, then, when the new
// layout moves any of them, the glide there; then the settled tree.
void PresentRemoval(Node*& root, int8_t& page, int16_t number, int removedKey) {
    TellStep([&] {
        Step s;
        s.kind = StepKind::kUnlinked;
        s.number = number;
        s.key = removedKey;
        s.tree = root;
        return s;
    });
    if (root == nullptr) {
        RedrawSettled(root, page);
        return;
    }
    SnapToSlots(root);
    PlaceAtRoot(*root);
    LayoutSlots(root);
    if (AnyAway(root)) {
        FlipPage(page);
        DrawTreeMoving(root);
        SetVisualPage(page);
        GlideHome(root, page);
    }
    ShowSettled(root, page);
}

struct Removal {
    Node*& root;
    int8_t& page;
    int16_t number;
};

// On the way back up: the node's height from its children's, and a
// rotation, shown at once, when it is out of balance.
void FixUp(Node*& t, Removal& r) {
    UpdateHeight(t);
    const int16_t balance = BalanceFactor(t);
    if (balance > 1 || balance < -1) {
        RotateAfterDeletion(t);
        PresentRebalance(r.root, r.page, true);
    }
}

// s holds the smallest node of found's right subtree, or a node above it
// on the way there.
void RemoveSuccessor(Node*& s, Node& found, Removal& r) {
    if (s->left != nullptr) {
        RemoveSuccessor(s->left, found, r);
        FixUp(s, r);
        return;
    }
    found.key = s->key;
    const int taken = s->key;
    s = s->right;
    PresentRemoval(r.root, r.page, r.number, taken);
}

// number is in the subtree t holds.
void Remove(Node*& t, int16_t number, Removal& r) {
    if (t->key > number) {
        Remove(t->left, number, r);
    } else if (t->key < number) {
        Remove(t->right, number, r);
    } else if (t->left != nullptr && t->right != nullptr) {
        RemoveSuccessor(t->right, *t, r);
    } else {
        // A child that takes the node's place keeps its current height;
        // the fixing up starts at the parent.
        t = t->left != nullptr ? t->left : t->right;
        PresentRemoval(r.root, r.page, r.number, number);
        return;
    }
    FixUp(t, r);
}

void CollectPreOrder(Node* t, std::vector<Node*>& out) {
    if (t == nullptr) return;
    out.push_back(t);
    CollectPreOrder(t->left, out);
    CollectPreOrder(t->right, out);
}

void CollectInOrder(Node* t, std::vector<Node*>& out) {
    if (t == nullptr) return;
    CollectInOrder(t->left, out);
    out.push_back(t);
    CollectInOrder(t->right, out);
}

void CollectPostOrder(Node* t, std::vector<Node*>& out) {
    if (t == nullptr) return;
    CollectPostOrder(t->left, out);
    CollectPostOrder(t->right, out);
    out.push_back(t);
}

std::vector<Node*> VisitNodes(Node* root, Traversal order) {
    std::vector<Node*> out;
    switch (order) {
        case Traversal::kInOrder: CollectInOrder(root, out); break;
        case Traversal::kPreOrder: CollectPreOrder(root, out); break;
        case Traversal::kPostOrder: CollectPostOrder(root, out); break;
        case Traversal::kLevelOrder: {
            std::deque<Node*> queue;
            if (root != nullptr) queue.push_back(root);
            while (!queue.empty()) {
                Node* n = queue.front();
                queue.pop_front();
                out.push_back(n);
                if (n->left != nullptr) queue.push_back(n->left);
                if (n->right != nullptr) queue.push_back(n->right);
            }
            break;
        }
    }
    return out;
}

}  // namespace

void RotateAfterDeletion(Node*& t) {
    const int16_t balance = BalanceFactor(t);
    const int16_t heavy = balance > 0 ? BalanceFactor(t->right) : BalanceFactor(t->left);
    const StepRotation rotation = balance > 0 ? (heavy >= 0 ? StepRotation::kSingleLeft : StepRotation::kDoubleRightLeft)
                                              : (heavy <= 0 ? StepRotation::kSingleRight : StepRotation::kDoubleLeftRight);
    Node* x = t;
    const auto told = [&](StepKind kind) {
        Step s;
        s.kind = kind;
        s.key = x->key;
        s.balance = balance;
        s.heavyBalance = heavy;
        s.rotation = rotation;
        s.node = kind == StepKind::kChoice ? x : t;
        s.risen = kind == StepKind::kRotated ? t->key : 0;
        return s;
    };
    TellStep([&] { return told(StepKind::kChoice); });
    switch (rotation) {
        case StepRotation::kSingleLeft: RotateLeft(t); break;
        case StepRotation::kDoubleRightLeft: RotateRightLeft(t); break;
        case StepRotation::kSingleRight: RotateRight(t); break;
        case StepRotation::kDoubleLeftRight: RotateLeftRight(t); break;
    }
    t->settled = 0;
    TellStep([&] { return told(StepKind::kRotated); });
}

bool DeleteShown(Node*& root, int8_t& page, int16_t number) {
    SetLineStyle(kSolidLine, kNoLinePattern, kThickLine);  // the walk's path links are thick
    Node* found = WalkShown(root, number);
    if (found != nullptr && found->left != nullptr && found->right != nullptr) {
        WalkToSuccessorShown(*found, number);
    }
    SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
    Delay(kHoldMs);
    if (found == nullptr) {
        RedrawSettled(root, page);
        return false;
    }
    Removal r{root, page, number};
    Remove(root, number, r);
    return true;
}

bool SearchShown(Node*& root, int8_t& page, int16_t number) {
    SetLineStyle(kSolidLine, kNoLinePattern, kThickLine);
    Node* found = WalkShown(root, number);
    SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
    if (found != nullptr) {
        DrawNodeMarked(*found, kFoundColour);
        TellNode(StepKind::kFound, number, found);
    }
    Delay(kHoldMs);
    RedrawSettled(root, page);
    return found != nullptr;
}

std::vector<int> VisitOrder(Node* root, Traversal order) {
    std::vector<int> keys;
    for (const Node* n : VisitNodes(root, order)) keys.push_back(n->key);
    return keys;
}

void TraverseShown(Node*& root, int8_t& page, Traversal order) {
    const std::vector<Node*> nodes = VisitNodes(root, order);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node* n = nodes[i];
        DrawNodeMarked(*n, kVisitedColour);
        TellStep([&] {
            Step s;
            s.kind = StepKind::kVisited;
            s.number = static_cast<int>(order);
            s.key = n->key;
            s.frame = static_cast<int>(i) + 1;
            s.frames = static_cast<int>(nodes.size());
            s.node = n;
            s.tree = root;
            return s;
        });
        Delay(kHoldMs);
    }
    RedrawSettled(root, page);
}
