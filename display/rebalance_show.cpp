// The rebalance presentation: rebalance the path, lay the tree out anew,
// and, when a rotation changed the shape, show the new links dotted over
// the old picture and let the nodes glide to their new places.
#include "display/rebalance_show.h"

#include "avl/rebalance.h"
#include "display/exit_hint.h"
#include "display/layout.h"
#include "display/tree_draw.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "steps/steps.h"

namespace {

constexpr uint16_t kPreviewMs = 2000;

// The next picture is drawn on the hidden page after clearing it; it shows
// only when the caller makes it visible.
void FlipPage(int8_t& page) {
    page = static_cast<int8_t>((page + 1) % 2);
    SetActivePage(page);
    ClearViewPort();
    DrawExitHint();
}

void Tell(StepKind kind, const Node* tree, int16_t number, int frame = 0) {
    TellStep([&] {
        Step s;
        s.kind = kind;
        s.number = number;
        s.tree = tree;
        s.frame = frame;
        s.frames = frame > 0 ? kGlideFrames : 0;
        return s;
    });
}

}  // namespace

void ShowRebalance(Node*& t, int8_t& page, int16_t key) {
    bool noRotation = true;
    RebalancePath(t, key, noRotation);
    TellStep([&] {
        Step s;
        s.kind = StepKind::kRebalanced;
        s.number = key;
        s.rotated = !noRotation;
        s.tree = t;
        return s;
    });
    PresentNewShape(t, page, !noRotation, key);
}

void PresentNewShape(Node*& t, int8_t& page, bool reshaped, int16_t number) {
    // Rotations relinked nodes but left their slots alone, so the draw points
    // land where each node is shown now; the new layout then gives the homes
    // they glide to.
    SnapToSlots(t);
    PlaceAtRoot(*t);
    LayoutSlots(t);

    if (reshaped) {
        ShowPreView(t, number);
        GlideHome(t, page, number);
    }
    ShowSettled(t, page, number);
}

void ShowPreView(Node*& t, int16_t number) {
    // Drawn on the visible page without clearing: the new structure's
    // links appear dotted over the picture that is on the screen.
    SetLineStyle(kDottedLine, kNoLinePattern, kThinLine);
    DrawTreeMoving(t);
    SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
    Tell(StepKind::kPreView, t, number);
    Delay(kPreviewMs);
}

void GlideHome(Node*& t, int8_t& page, int16_t number) {
    for (uint8_t k = kGlideFrames; k >= 1; --k) {
        GlideStep(t, k);
        FlipPage(page);
        DrawTreeMoving(t);
        Tell(StepKind::kGlideFrame, t, number, kGlideFrames - k + 1);
        SetVisualPage(page);
    }
}

void ShowSettled(Node*& t, int8_t& page, int16_t number) {
    FlipPage(page);
    DrawTree(t);
    Tell(StepKind::kSettled, t, number);
    SetVisualPage(page);
}
