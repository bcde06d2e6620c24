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

namespace {

constexpr uint16_t kPreviewMs = 2000;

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
        // Drawn on the visible page without clearing: the new structure's
        // links appear dotted over the picture that is on the screen.
        SetLineStyle(kDottedLine, kNoLinePattern, kThinLine);
        DrawTreeMoving(t);
        SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
        Delay(kPreviewMs);

        for (uint8_t k = kGlideFrames; k >= 1; --k) {
            GlideStep(t, k);
            FlipPage(page);
            DrawTreeMoving(t);
            SetVisualPage(page);
        }
    }

    FlipPage(page);
    DrawTree(t);
    SetVisualPage(page);
}
