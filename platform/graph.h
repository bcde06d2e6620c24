// The graphics surface as the program sees it: a 640 x 350, 16-colour
// surface with two video pages, under the classic operation names.
//
// All drawing goes to the active page and is clipped to the screen; points
// beyond the edges are passed freely. Which page is shown is chosen by
// SetVisualPage alone. A backend (backend.h) puts the shown page on a screen.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 350;
// One page: a palette index per pixel, row after row.
constexpr int kPagePixels = kScreenWidth * kScreenHeight;

// SetVisualPage shows its page no sooner than this after the previous
// one, so that animations run at 30 frames a second however fast drawing is.
constexpr int64_t kFramePeriodUs = 1000000 / 30;

struct PointType {
    int16_t x;
    int16_t y;
};

// Enters graphics. driver 0 asks for detection; both are filled in. When no
// display can be had, the failure is only recorded: the first operation
// that needs the surface then ends the program with exit code 1.
void InitGraph(int16_t& driver, int16_t& mode, const char* path);
// Mode 1 is the 640 x 350 two-page mode. Resets every setting to its
// default: whole-screen viewport, background 0, colour 15, solid fill in 15,
// solid lines of normal width, 8 x 8 text; pages 0 active and shown, both
// cleared.
void SetGraphMode(int16_t mode);
void GetAspectRatio(uint16_t& xasp, uint16_t& yasp);
int16_t GetMaxX();
int16_t GetMaxY();
void SetActivePage(uint16_t page);
void SetVisualPage(uint16_t page);
void ClearViewPort();
void ClearDevice();
void CloseGraph();

void SetColor(uint16_t color);
// pattern 0: empty, paints the background whatever the colour; 1: solid.
void SetFillStyle(uint16_t pattern, uint16_t color);
// style 0 solid, 1 dotted; thickness 3 thick, anything else the normal
// one-pixel width. The pattern argument is not used.
void SetLineStyle(uint16_t style, uint16_t pattern, uint16_t thickness);

void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void FillEllipse(int16_t x, int16_t y, uint16_t xRadius, uint16_t yRadius);
void FillPoly(uint16_t numPoints, const PointType* points);
void OutTextXY(int16_t x, int16_t y, std::string_view text);
