// avl-icon DIR: the desktop icons, drawn by the program. Writes the
// hicolor theme's files under DIR: SIZExSIZE/apps/avl-demo.png for each
// size of kSizes and scalable/apps/avl-demo.svg.
//
// The program is run headless on 1 to 31 typed in level order, which fills
// five levels without a single rotation. At the prompt that follows, the
// program's own DrawTree draws one subtree again on a cleared page, at the
// places the program gave its nodes: a subtree drawn on its own has no link
// up to a parent. The icons are that picture, cropped around the subtree's
// nodes to a rectangle that is square on the 4:3 screen, so that they show
// the tree in the window's proportions.
//
// Three levels (12 with 10, 14 and 9 to 15) from 48 pixels up; the small
// menu sizes take two levels (10 with 9 and 11, of 1 to 15 typed in the
// same way), which still read as a tree when a node is a few pixels across.
// Below 128 pixels the links are drawn three pixels across, as the program
// draws a search path, so that scaling down does not fade them out. The SVG is
// written from the same nodes: their bodies and links as shapes, each key as
// the runs of key pixels the program drew into its body.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avl/node.h"
#include "hostkit/backend.h"
#include "display/tree_draw.h"
#include "lessons/png.h"
#include "lessons/session.h"
#include "platform/colors.h"
#include "platform/graph.h"
#include "platform/inspect.h"
#include "platform/palette.h"
#include "platform/styles.h"
#include "shell/program.h"

namespace {

// Two keys past the intro, then every number as two keystrokes: 1 to 31,
// and 1 to 15, in level order.
constexpr char kFiveLevels[] =
    "  "
    "16"
    "0824"
    "04122028"
    "0206101418222630"
    "1\r030507091113151719212325272931";
constexpr char kFourLevels[] =
    "  "
    "08"
    "0412"
    "02061014"
    "0103050709111315";

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
// Below kLargeFrom the icon shows the small subtree; below kThinFrom its
// links are three pixels across.
constexpr int kLargeFrom = 48;
constexpr int kThinFrom = 128;
constexpr int kLargeSubtree = 12;
constexpr int kSmallSubtree = 10;

// The node's body as DrawTree draws it (an ellipse of these radii around the
// node's point) and where a link ends, one pixel beyond the body. The
// picture is checked against them before the SVG is written.
constexpr int kBodyRadiusX = 10;
constexpr int kBodyRadiusY = 7;
constexpr int kLinkEndY = kBodyRadiusY + 1;
// A screen pixel is 35/48 as wide as it is high at 4:3.
constexpr double kPixelWidth = 35.0 / 48.0;

struct Crop {
    int x, y, width, height;
};

// A node's home point, and its parent's index in the list (-1 for the
// subtree's top): copied out of the run, whose nodes the next run releases.
struct Place {
    int x, y;
    int parent;
};

struct Picture {
    std::vector<uint8_t> pixels;  // the whole page, palette indices
    std::vector<Place> nodes;     // parents before children
    Crop crop;
};

const Node* FindKey(const Node* t, int key) {
    while (t != nullptr && t->key != key) t = key < t->key ? t->left : t->right;
    return t;
}

void Collect(const Node* t, int parent, std::vector<Place>& nodes) {
    if (t == nullptr) return;
    nodes.push_back(Place{HomeX(*t), t->levelY, parent});
    const int index = static_cast<int>(nodes.size()) - 1;
    Collect(t->left, index, nodes);
    Collect(t->right, index, nodes);
}

// The bodies' bounds with a margin, widened (or heightened) about their
// middle until the rectangle is square on the 4:3 screen.
Crop AroundNodes(const std::vector<Place>& nodes, int margin) {
    int left = kScreenWidth, right = 0, top = kScreenHeight, bottom = 0;
    for (const Place& n : nodes) {
        left = std::min(left, n.x - kBodyRadiusX - margin);
        right = std::max(right, n.x + kBodyRadiusX + margin);
        top = std::min(top, n.y - kBodyRadiusY - margin);
        bottom = std::max(bottom, n.y + kBodyRadiusY + margin);
    }
    int width = right - left + 1, height = bottom - top + 1;
    const int squareWidth = static_cast<int>(std::lround(height / kPixelWidth));
    if (squareWidth >= width) {
        left -= (squareWidth - width) / 2;
        width = squareWidth;
    } else {
        const int squareHeight = static_cast<int>(std::lround(width * kPixelWidth));
        top -= (squareHeight - height) / 2;
        height = squareHeight;
    }
    return Crop{left, top, width, height};
}

// The crop around the nodes with the least margin that leaves the icon's
// outermost pixels clear at the smallest size it is scaled to: one and a
// half icon pixels, so that nothing but the background reaches an edge.
Crop Framed(const std::vector<Place>& nodes, int smallestSize) {
    for (int margin = 1;; ++margin) {
        const Crop crop = AroundNodes(nodes, margin);
        if (2 * margin * smallestSize >= 3 * std::max(crop.width, crop.height)) return crop;
    }
}

// The program run on keys to the prompt after the last number; then the
// subtree of key drawn alone by the program on a cleared page, with links
// of the given thickness, framed for icons of smallestSize and up. No nodes
// when the run went otherwise.
Picture DrawSubtree(const char* keys, int key, uint16_t thickness, int smallestSize) {
    Picture picture;
    HeadlessBackend backend(Keys(keys));
    backend.KeepAllCaptures(false);
    if (!RunProgram(backend, nullptr).keysRanOut) return picture;
    Node* top = const_cast<Node*>(FindKey(root, key));
    if (top == nullptr) return picture;
    UseBackend(&backend);
    // Drawn on the page that is not shown, so that nothing reaches a screen.
    SetActivePage(static_cast<uint16_t>(1 - VisualPageIndex()));
    ClearDevice();
    SetLineStyle(kSolidLine, kNoLinePattern, thickness);
    DrawTree(top);
    const uint8_t* page = PagePixels(ActivePageIndex());
    picture.pixels.assign(page, page + kPagePixels);
    UseBackend(nullptr);
    Collect(top, -1, picture.nodes);
    picture.crop = Framed(picture.nodes, smallestSize);
    return picture;
}

uint8_t At(const Picture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return kBlack;
    return p.pixels[static_cast<std::size_t>(y) * kScreenWidth + x] & 15;
}

// The bodies lie where the SVG will put them: yellow out to each radius and
// not a pixel beyond (above and below the body the links go on).
bool BodiesAsDrawn(const Picture& p) {
    for (const Place& n : p.nodes) {
        const int x = n.x, y = n.y;
        if (At(p, x - kBodyRadiusX, y) != kYellow || At(p, x + kBodyRadiusX, y) != kYellow ||
            At(p, x - kBodyRadiusX - 1, y) != kBlack || At(p, x + kBodyRadiusX + 1, y) != kBlack ||
            At(p, x + 1, y - kBodyRadiusY) != kYellow || At(p, x + 1, y + kBodyRadiusY) != kYellow)
            return false;
    }
    return true;
}

// Resamples n source samples (stride apart, three channels each) onto m
// by averaging each target's share of the source: the thin links stay
// visible as fainter lines instead of vanishing between samples.
void Box(const float* in, int n, int stride, float* out, int m, int outStride) {
    const double scale = static_cast<double>(n) / m;
    for (int i = 0; i < m; ++i) {
        const double from = i * scale;
        const double to = (i + 1) * scale;
        double sum[3] = {0, 0, 0};
        for (int s = static_cast<int>(from); s < n && s < to; ++s) {
            const double weight = std::min<double>(s + 1, to) - std::max<double>(s, from);
            for (int c = 0; c < 3; ++c) sum[c] += weight * in[s * stride + c];
        }
        for (int c = 0; c < 3; ++c) out[i * outStride + c] = static_cast<float>(sum[c] / scale);
    }
}

std::vector<uint8_t> Scaled(const Picture& p, int size) {
    const Crop& c = p.crop;
    std::vector<float> crop(static_cast<std::size_t>(c.width) * c.height * 3);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const PaletteColor& colour = kPalette[At(p, c.x + x, c.y + y)];
            float* px = &crop[(static_cast<std::size_t>(y) * c.width + x) * 3];
            px[0] = colour.r;
            px[1] = colour.g;
            px[2] = colour.b;
        }
    std::vector<float> rows(static_cast<std::size_t>(size) * c.height * 3);
    for (int y = 0; y < c.height; ++y)
        Box(&crop[static_cast<std::size_t>(y) * c.width * 3], c.width, 3, &rows[static_cast<std::size_t>(y) * size * 3],
            size, 3);
    std::vector<float> icon(static_cast<std::size_t>(size) * size * 3);
    for (int x = 0; x < size; ++x) Box(&rows[x * 3], c.height, size * 3, &icon[x * 3], size, size * 3);
    std::vector<uint8_t> rgb(icon.size());
    for (std::size_t i = 0; i < icon.size(); ++i)
        rgb[i] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, icon[i] + 0.5f)));
    return rgb;
}

std::string Hex(uint8_t index) {
    char text[8];
    const PaletteColor& c = kPalette[index];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The SVG in the screen's own coordinates: the view box is the crop, shown
// square, so the screen's pixels take their 4:3 shape.
std::string Svg(const Picture& p) {
    const Crop& c = p.crop;
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"" + std::to_string(c.x) +
           " " + std::to_string(c.y) + " " + std::to_string(c.width) + " " + std::to_string(c.height) +
           "\" preserveAspectRatio=\"none\">\n";
    svg += "<title>AVL tree</title>\n";
    svg += "<rect x=\"" + std::to_string(c.x) + "\" y=\"" + std::to_string(c.y) + "\" width=\"" +
           std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) + "\" fill=\"" + Hex(kBlack) +
           "\"/>\n";
    // Links run between pixel centres, as the program's lines do.
    svg += "<g stroke=\"" + Hex(kYellow) + "\" stroke-width=\"1\" stroke-linecap=\"square\">\n";
    for (const Place& child : p.nodes) {
        if (child.parent < 0) continue;
        const Place& n = p.nodes[static_cast<std::size_t>(child.parent)];
        svg += "<line x1=\"" + std::to_string(n.x) + ".5\" y1=\"" + std::to_string(n.y + kLinkEndY) + ".5\" x2=\"" +
               std::to_string(child.x) + ".5\" y2=\"" + std::to_string(child.y - kLinkEndY) + ".5\"/>\n";
    }
    svg += "</g>\n<g fill=\"" + Hex(kYellow) + "\">\n";
    for (const Place& n : p.nodes)
        svg += "<ellipse cx=\"" + std::to_string(n.x) + ".5\" cy=\"" + std::to_string(n.y) +
               ".5\" rx=\"" + std::to_string(kBodyRadiusX) + ".5\" ry=\"" + std::to_string(kBodyRadiusY) +
               ".5\"/>\n";
    // Each key as the program wrote it: the runs of key-coloured pixels in
    // its body, one path of unit-high rectangles.
    svg += "</g>\n<path fill=\"" + Hex(kBlue) + "\" d=\"";
    for (const Place& n : p.nodes) {
        for (int y = n.y - kBodyRadiusY; y <= n.y + kBodyRadiusY; ++y)
            for (int x = n.x - kBodyRadiusX; x <= n.x + kBodyRadiusX; ++x) {
                if (At(p, x, y) != kBlue || At(p, x - 1, y) == kBlue) continue;
                int end = x;
                while (At(p, end + 1, y) == kBlue) ++end;
                svg += "M" + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(end - x + 1) +
                       "v1h-" + std::to_string(end - x + 1) + "z";
            }
    }
    svg += "\"/>\n</svg>\n";
    return svg;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: avl-icon DIR   (writes DIR/SIZExSIZE/apps/avl-demo.png and "
                             "DIR/scalable/apps/avl-demo.svg)\n");
        return 64;
    }
    const std::filesystem::path dir = argv[1];
    // The nodes are read from the tree after each run, so the large
    // picture is complete before the second run resets the program.
    const Picture large = DrawSubtree(kFiveLevels, kLargeSubtree, kThinLine, kThinFrom);
    const Picture largeThick = DrawSubtree(kFiveLevels, kLargeSubtree, kThickLine, kLargeFrom);
    const Picture small = DrawSubtree(kFourLevels, kSmallSubtree, kThickLine, kSizes[0]);
    if (large.nodes.size() != 7 || largeThick.nodes.size() != 7 || small.nodes.size() != 3) {
        std::fprintf(stderr, "avl-icon: a session did not reach the prompt after its last number\n");
        return 1;
    }
    if (!BodiesAsDrawn(large) || !BodiesAsDrawn(largeThick) || !BodiesAsDrawn(small)) {
        std::fprintf(stderr, "avl-icon: the subtrees are not drawn where their nodes are\n");
        return 1;
    }

    std::error_code error;
    for (const int size : kSizes) {
        const std::filesystem::path folder =
            dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(folder, error);
        const Picture& picture = size < kLargeFrom ? small : size < kThinFrom ? largeThick : large;
        const std::vector<uint8_t> rgb = Scaled(picture, size);
        if (!WriteRgbPng((folder / "avl-demo.png").string(), rgb.data(), size, size)) {
            std::fprintf(stderr, "avl-icon: cannot write %s\n", (folder / "avl-demo.png").c_str());
            return 73;
        }
    }
    const std::filesystem::path scalable = dir / "scalable" / "apps";
    std::filesystem::create_directories(scalable, error);
    if (!WriteText(scalable / "avl-demo.svg", Svg(large))) {
        std::fprintf(stderr, "avl-icon: cannot write %s\n", (scalable / "avl-demo.svg").c_str());
        return 73;
    }
    return 0;
}
