// TEMPORARY: placeholders until the line, ellipse, polygon and text
// primitives land; each is removed from here when its real file arrives.
#include "platform/canvas.h"

namespace gfx {
void FillEllipse(Canvas, const Pen&, int, int, int, int) {}
void FillPolygon(Canvas, const Pen&, const Point*, int) {}
void DrawText(Canvas, const Pen&, int, int, std::string_view) {}
}  // namespace gfx
