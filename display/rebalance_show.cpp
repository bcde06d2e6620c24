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

// Each picture of the presentation is told once drawn, before it shows.
void Tell(StepKind kind, const Node* tree, int frame = 0) {
    TellStep([&] {
        Step s;
        s.kind = kind;
        s.tree = tree;
        s.frame = frame;
        s.frames = frame > 0 ? kGlideFrames : 0;
        return s;
    });
}

}  // namespace

void FlipPage(int8_t& page) {
    page = static_cast<int8_t>((page + 1) % 2);
    SetActivePage(page);
    ClearViewPort();
    DrawExitHint();
}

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
    PresentRebalance(t, page, !noRotation);
}

void PresentRebalance(Node*& t, int8_t& page, bool rotated) {
    // Rotations relinked nodes but left their slots alone, so the draw points
    // land where each node is shown now; the new layout then gives the homes
    // they glide to.
    SnapToSlots(t);
    PlaceAtRoot(*t);
    LayoutSlots(t);

    if (rotated) {
        ShowPreView(t);
        GlideHome(t, page);
    }
    ShowSettled(t, page);
}

void ShowPreView(Node*& t) {
    // Drawn on the visible page without clearing: the new structure's
    // links appear dotted over the picture that is on the screen.
    SetLineStyle(kDottedLine, kNoLinePattern, kThinLine);
    DrawTreeMoving(t);
    SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
    Tell(StepKind::kPreView, t);
    Delay(kPreviewMs);
}

void GlideHome(Node*& t, int8_t& page) {
    for (uint8_t k = kGlideFrames; k >= 1; --k) {
        GlideStep(t, k);
        FlipPage(page);
        DrawTreeMoving(t);
        Tell(StepKind::kGlideFrame, t, kGlideFrames - k + 1);
        SetVisualPage(page);
    }
}

void ShowSettled(Node*& t, int8_t& page) {
    FlipPage(page);
    DrawTree(t);
    Tell(StepKind::kSettled, t);
    SetVisualPage(page);
}
