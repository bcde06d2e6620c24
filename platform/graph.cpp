// The graphics surface: two pages of palette indices, the settings, and
// the operations under their classic names. Drawing itself is in the gfx
// primitives; this file narrows arguments, keeps the settings, logs calls,
// and decides when a page goes to the screen.
#include "platform/graph.h"

#include <cstring>
#include <vector>

#include "hostkit/backend.h"
#include "platform/canvas.h"
#include "platform/inspect.h"
#include "platform/runtime.h"
#include "platform/styles.h"

using platform_detail::LogCall;

namespace {

// The two pages stand apart from the settings: all zero at start, they take
// no room in the program file.
uint8_t pageMemory[2][kPagePixels];

struct Graphics {
    bool initialized = false;  // InitGraph found a display and CloseGraph has not run
    int active = 0;
    int visual = 0;
    gfx::Pen pen;
    // Something was drawn on the shown page since it last reached the screen.
    bool visibleDirty = false;
    bool shownOnce = false;
    int64_t lastShowUs = 0;
};

Graphics g;

// Every operation but InitGraph needs a started surface. Without one the
// program cannot show anything, so it ends here with the classic message.
void RequireGraphics() {
    if (g.initialized) return;
    CurrentBackend().ErrorLine("Graphics error: Graphics not initialized (use InitGraph)");
    CurrentBackend().Exit(1);
}

gfx::Canvas ActiveCanvas() {
    return gfx::Canvas{pageMemory[g.active], kScreenWidth, kScreenHeight, kScreenWidth};
}

void Touched() {
    if (g.active == g.visual) g.visibleDirty = true;
}

void Defaults() {
    g.pen = gfx::Pen{};
    g.active = 0;
    g.visual = 0;
    std::memset(pageMemory, 0, sizeof pageMemory);
    g.visibleDirty = true;
}

}  // namespace

namespace platform_detail {

void FlushVisiblePage(ShowCause cause) {
    if (!g.initialized || !g.visibleDirty) return;
    g.visibleDirty = false;
    CurrentBackend().Show(pageMemory[g.visual], cause);
}

void ResetGraphics() {
    g.initialized = false;
    Defaults();
    g.visibleDirty = false;
    g.shownOnce = false;
    g.lastShowUs = 0;
}

}  // namespace platform_detail

void InitGraph(int16_t& driver, int16_t& mode, const char* path) {
    LogCall("InitGraph", {driver, mode}, path ? path : "");
    // There are no driver files: the driver is the display, whatever the path.
    if (CurrentBackend().Open()) {
        g.initialized = true;
        driver = 1;
        mode = 1;
        Defaults();
    } else {
        g.initialized = false;
        driver = -2;  // not detected
    }
}

void SetGraphMode(int16_t mode) {
    LogCall("SetGraphMode", {mode});
    RequireGraphics();
    // The one mode there is: 640 x 350, 16 colours, two pages.
    Defaults();
}

void GetAspectRatio(uint16_t& xasp, uint16_t& yasp) {
    LogCall("GetAspectRatio", {});
    RequireGraphics();
    // The 640 x 350 picture is shown at 4:3, so a pixel is
    // (4 / 640) / (3 / 350) = 35 / 48 as wide as it is high.
    xasp = 7000;
    yasp = 9600;
}

int16_t GetMaxX() {
    LogCall("GetMaxX", {});
    RequireGraphics();
    return kScreenWidth - 1;
}

int16_t GetMaxY() {
    LogCall("GetMaxY", {});
    RequireGraphics();
    return kScreenHeight - 1;
}

void SetActivePage(uint16_t page) {
    LogCall("SetActivePage", {page});
    RequireGraphics();
    if (page > 1) return;  // only two pages; others are ignored
    g.active = page;
}

void SetVisualPage(uint16_t page) {
    LogCall("SetVisualPage", {page});
    RequireGraphics();
    if (page > 1) return;
    g.visual = page;
    // Pictures keep to a schedule of one per period: the time a picture
    // takes to reach the screen, and a late wake-up, are not added to the
    // next period. A picture more than a period late starts a new schedule.
    int64_t shownAt = CurrentBackend().NowUs();
    if (g.shownOnce) {
        const int64_t due = g.lastShowUs + kFramePeriodUs;
        while (CurrentBackend().NowUs() < due) platform_detail::WaitOrClose(due, false);
        const int64_t now = CurrentBackend().NowUs();
        shownAt = now - due < kFramePeriodUs ? due : now;
    }
    g.visibleDirty = false;
    CurrentBackend().Show(pageMemory[g.visual], ShowCause::kSetVisualPage);
    g.shownOnce = true;
    g.lastShowUs = shownAt;
}

void ClearViewPort() {
    LogCall("ClearViewPort", {});
    RequireGraphics();
    gfx::Clear(ActiveCanvas(), g.pen.background);
    Touched();
}

void ClearDevice() {
    LogCall("ClearDevice", {});
    RequireGraphics();
    gfx::Clear(ActiveCanvas(), g.pen.background);
    Touched();
}

void CloseGraph() {
    LogCall("CloseGraph", {});
    RequireGraphics();
    platform_detail::FlushVisiblePage(ShowCause::kCloseGraph);
    g.initialized = false;
    CurrentBackend().Close();
}

void SetColor(uint16_t color) {
    LogCall("SetColor", {color});
    RequireGraphics();
    g.pen.color = color & 15;
}

void SetFillStyle(uint16_t pattern, uint16_t color) {
    LogCall("SetFillStyle", {pattern, color});
    RequireGraphics();
    // Patterns other than empty draw solid: the program uses these two only.
    g.pen.fillPattern = pattern == kEmptyFill ? gfx::FillPattern::kEmpty : gfx::FillPattern::kSolid;
    g.pen.fillColor = color & 15;
}

void SetLineStyle(uint16_t style, uint16_t pattern, uint16_t thickness) {
    LogCall("SetLineStyle", {style, pattern, thickness});
    RequireGraphics();
    g.pen.lineStyle = style == kDottedLine ? gfx::LineStyle::kDotted : gfx::LineStyle::kSolid;
    g.pen.thickness = thickness == kThickLine ? gfx::LineWidth::kThick : gfx::LineWidth::kNormal;
}

void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    LogCall("Line", {x1, y1, x2, y2});
    RequireGraphics();
    gfx::DrawLine(ActiveCanvas(), g.pen, x1, y1, x2, y2);
    Touched();
}

void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    LogCall("Bar", {x1, y1, x2, y2});
    RequireGraphics();
    gfx::FillRect(ActiveCanvas(), g.pen, x1, y1, x2, y2);
    Touched();
}

void FillEllipse(int16_t x, int16_t y, uint16_t xRadius, uint16_t yRadius) {
    LogCall("FillEllipse", {x, y, xRadius, yRadius});
    RequireGraphics();
    gfx::FillEllipse(ActiveCanvas(), g.pen, x, y, xRadius, yRadius);
    Touched();
}

void FillPoly(uint16_t numPoints, const PointType* points) {
    LogCall("FillPoly", {numPoints});
    RequireGraphics();
    if (numPoints == 0 || points == nullptr) return;
    // The program's polygons have five points; longer ones go to the heap.
    gfx::Point small[16];
    std::vector<gfx::Point> large;
    gfx::Point* converted = small;
    if (numPoints > 16) {
        large.resize(numPoints);
        converted = large.data();
    }
    const int n = numPoints;
    for (int i = 0; i < n; ++i) converted[i] = gfx::Point{points[i].x, points[i].y};
    gfx::FillPolygon(ActiveCanvas(), g.pen, converted, n);
    Touched();
}

void OutTextXY(int16_t x, int16_t y, std::string_view text) {
    LogCall("OutTextXY", {x, y}, text);
    RequireGraphics();
    gfx::DrawText(ActiveCanvas(), g.pen, x, y, text);
    Touched();
}

// Inspection, for tests and tools.

const uint8_t* PagePixels(int page) { return pageMemory[page & 1]; }
int ActivePageIndex() { return g.active; }
int VisualPageIndex() { return g.visual; }
gfx::Pen CurrentPen() { return g.pen; }
