// The rebalance presentation through the whole program on the headless
// backend: the dotted pre-view over the old picture, the glide frames, the
// settled picture, page flips and the pace in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/backend.h"
#include "platform/graph.h"
#include "shell/program.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_check.h"
#include "lessons/png.h"

using testing_support::CountColor;
using testing_support::FindKey;
using testing_support::PixelAt;
using testing_support::PreparedAfterIntro;
using testing_support::RunTyped;
using testing_support::Shape;

namespace {

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << ", " << p.y << ")"; }

struct Link {
    int x1, y1, x2, y2;
    int color;
    bool operator==(const Link&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Link& l) {
    return os << "(" << l.x1 << ", " << l.y1 << ")-(" << l.x2 << ", " << l.y2 << ") colour " << l.color;
}

// What a run of drawing calls put on a page: each node's point, recovered
// from its key text at (x - 7, y - 3), and every line with its colour.
struct Drawing {
    std::map<int, Point> nodes;
    std::vector<Link> links;
};

bool IsNumber(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

int ColorBefore(const std::vector<LoggedCall>& calls, int index) {
    for (int i = index - 1; i >= 0; --i)
        if (calls[static_cast<std::size_t>(i)].name == "SetColor") return calls[static_cast<std::size_t>(i)].args[0];
    return 15;
}

Drawing ReadDrawing(const std::vector<LoggedCall>& calls, int from, int to) {
    Drawing d;
    int color = ColorBefore(calls, from);
    for (int i = from; i < to; ++i) {
        const LoggedCall& c = calls[static_cast<std::size_t>(i)];
        if (c.name == "SetColor") color = c.args[0];
        if (c.name == "OutTextXY" && IsNumber(c.text)) d.nodes[std::stoi(c.text)] = {c.args[0] + 7, c.args[1] + 3};
        if (c.name == "Line") d.links.push_back({c.args[0], c.args[1], c.args[2], c.args[3], color});
    }
    return d;
}

bool IsCall(const LoggedCall& c, const char* name, std::vector<int> args) { return c.name == name && c.args == args; }

// One typed number's rebalance presentation, cut out of a whole session.
struct Presentation {
    int entryPage = -1;            // the page shown when it starts
    std::vector<int> pagesSet;     // SetActivePage arguments, in order
    int delays = 0;                // Delay calls made
    std::optional<Drawing> preview;
    std::vector<Drawing> glide;    // one per glide frame
    Drawing final;
    int64_t walkStartUs = 0;       // when the number's walk began
    int firstShow = -1;            // index among the SetVisualPage pictures of its first one
};

// The presentations of the numbers typed after the root's, in order.
std::vector<Presentation> Presentations(const std::vector<LoggedCall>& calls) {
    std::vector<int> walks;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i)
        if (IsCall(calls[static_cast<std::size_t>(i)], "SetLineStyle", {0, 0, 3})) walks.push_back(i);
    std::vector<Presentation> out;
    int shows = 0;  // SetVisualPage calls before the current index
    int scanned = 0;
    auto countShows = [&](int upTo) {
        for (; scanned < upTo; ++scanned)
            if (calls[static_cast<std::size_t>(scanned)].name == "SetVisualPage") ++shows;
    };
    for (std::size_t w = 0; w < walks.size(); ++w) {
        const int end = w + 1 < walks.size() ? walks[w + 1] : static_cast<int>(calls.size());
        Presentation p;
        p.walkStartUs = calls[static_cast<std::size_t>(walks[w])].timeUs;
        // The main loop's redraw ends with its SetVisualPage; the
        // presentation runs from there to its own last SetVisualPage.
        const int redraw = testing_support::FindCall(calls, "SetVisualPage", walks[w]);
        int last = redraw;
        for (int i = redraw + 1; i < end; ++i)
            if (calls[static_cast<std::size_t>(i)].name == "SetVisualPage") last = i;
        p.entryPage = calls[static_cast<std::size_t>(redraw)].args[0];
        countShows(redraw + 1);
        p.firstShow = shows;
        int segment = redraw + 1;
        std::vector<Drawing> frames;
        for (int i = redraw + 1; i <= last; ++i) {
            const LoggedCall& c = calls[static_cast<std::size_t>(i)];
            if (c.name == "SetActivePage") p.pagesSet.push_back(c.args[0]);
            if (c.name == "Delay") ++p.delays;
            if (IsCall(c, "SetLineStyle", {1, 0, 0})) {
                const int close = testing_support::FindCall(calls, "SetLineStyle", i + 1);
                p.preview = ReadDrawing(calls, i + 1, close);
                segment = close;
            }
            if (c.name == "SetVisualPage") {
                frames.push_back(ReadDrawing(calls, segment, i));
                segment = i + 1;
            }
        }
        p.final = frames.back();
        frames.pop_back();
        p.glide = frames;
        out.push_back(p);
    }
    return out;
}

// The pictures that SetVisualPage put on the screen, in order.
std::vector<const Capture*> Shows(const SessionResult& r) {
    std::vector<const Capture*> out;
    for (const Capture& c : r.frames)
        if (c.cause == ShowCause::kSetVisualPage) out.push_back(&c);
    return out;
}

// The picture on the screen during the pre-view pause: flushed by that
// Delay, right after the main loop's redraw was shown.
const Capture* PreviewPicture(const SessionResult& r, const Presentation& p) {
    const Capture* redraw = Shows(r)[static_cast<std::size_t>(p.firstShow - 1)];
    for (std::size_t i = 0; i + 1 < r.frames.size(); ++i)
        if (&r.frames[i] == redraw) return r.frames[i + 1].cause == ShowCause::kDelay ? &r.frames[i + 1] : nullptr;
    return nullptr;
}

// How many of a thin line's own pixels have the colour: one pixel per
// column of an x-major line (per row of a y-major one), looked for within a
// pixel of the straight line between the ends. Pixels within a node body's
// box (drawn later, they may cover the line) are left out of both counts.
struct OnLine {
    int found = 0;
    int looked = 0;
    int gaps = 0;  // looked at and all background
};

OnLine ColorOnLine(const std::vector<uint8_t>& picture, const Link& l, uint8_t color,
                   const std::map<int, Point>& bodies = {}) {
    const int dx = l.x2 - l.x1, dy = l.y2 - l.y1;
    const int n = std::max(std::abs(dx), std::abs(dy));
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    OnLine out;
    for (int i = 0; i <= n; ++i) {
        const int x = l.x1 + (dx * i + (dx >= 0 ? n / 2 : -n / 2)) / n;
        const int y = l.y1 + (dy * i + (dy >= 0 ? n / 2 : -n / 2)) / n;
        bool covered = false;
        for (const auto& [key, p] : bodies) covered |= std::abs(x - p.x) <= 11 && std::abs(y - p.y) <= 8;
        if (covered) continue;
        ++out.looked;
        bool hit = false, background = true;
        for (int d = -1; d <= 1; ++d) {
            const uint8_t c = PixelAt(picture, xMajor ? x : x + d, xMajor ? y + d : y);
            hit |= c == color;
            background &= c == 0;
        }
        out.found += hit;
        out.gaps += background;
    }
    return out;
}

// Golden pictures live in tests/golden; AVL_UPDATE_GOLDEN=1 rewrites them
// from the current run. A mismatch leaves the build directory's
// golden-diff-NAME.png: differing pixels light red, the rest dimmed.
void ExpectGolden(const std::string& name, const std::vector<uint8_t>& picture) {
    const std::string path = std::string(AVL_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    const char* update = std::getenv("AVL_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(WriteIndexedPng(path, picture.data(), kScreenWidth, kScreenHeight)) << "cannot write " << path;
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    std::vector<uint8_t> golden;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadIndexedPng(path, golden, width, height))
        << "cannot read " << path << "; AVL_UPDATE_GOLDEN=1 writes it from the current run";
    ASSERT_EQ(width, kScreenWidth);
    ASSERT_EQ(height, kScreenHeight);
    std::vector<uint8_t> diff(picture.size());
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] != golden[i]) {
            diff[i] = 12;
            if (differing++ == 0) {
                firstX = static_cast<int>(i % kScreenWidth);
                firstY = static_cast<int>(i / kScreenWidth);
            }
        } else {
            diff[i] = picture[i] == 0 ? 0 : 8;
        }
    }
    if (differing == 0) return;
    const std::string diffPath = std::string(AVL_BINARY_DIR) + "/golden-diff-" + name + ".png";
    WriteIndexedPng(diffPath, diff.data(), kScreenWidth, kScreenHeight);
    ADD_FAILURE() << name << ": " << differing << " pixels differ from " << path << ", the first at (" << firstX << ", "
                  << firstY << "): " << int{picture[static_cast<std::size_t>(firstY * kScreenWidth + firstX)]}
                  << " instead of " << int{golden[static_cast<std::size_t>(firstY * kScreenWidth + firstX)]}
                  << "; see " << diffPath;
}

std::vector<int> Steps(int start, int step, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(start + i * step);
    return out;
}

}  // namespace

// The pre-view draws the new structure at the old places, dotted, with the
// link into a rotated subtree's new top in light cyan; a rotation at the
// root gives no light cyan link.
TEST(RebalanceShow, PreviewLinksAtTheOldPlaces) {
    struct Case {
        std::string keys;
        std::map<int, Point> nodes;
        std::vector<Link> links;
    };
    const Case cases[] = {
        {"1\r2\r3\r00",
         {{1, {319, 10}}, {2, {476, 60}}, {3, {555, 110}}},
         {{476, 68, 319, 2, 14}, {476, 68, 555, 102, 14}}},
        {PreparedAfterIntro("readme"),
         {{10, {319, 10}}, {5, {162, 60}}, {15, {476, 60}}, {20, {555, 110}}, {25, {594, 160}}},
         {{319, 18, 162, 52, 14}, {319, 18, 555, 102, 11}, {555, 118, 476, 52, 14}, {555, 118, 594, 152, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const SessionResult r = RunTyped(c.keys);
        ASSERT_EQ(r.exitCode, 0);
        const Presentation p = Presentations(r.calls).back();
        ASSERT_TRUE(p.preview.has_value());
        EXPECT_EQ(p.preview->nodes, c.nodes);
        EXPECT_EQ(p.preview->links, c.links);

        // Drawn over the picture on the screen, not on a fresh page: all of
        // the redraw stays, and only dots of the new links are added.
        const Capture* shown = PreviewPicture(r, p);
        ASSERT_NE(shown, nullptr);
        const Capture* redraw = Shows(r)[static_cast<std::size_t>(p.firstShow - 1)];
        EXPECT_EQ(shown->timeUs, redraw->timeUs);
        int added = 0, lost = 0;
        for (std::size_t i = 0; i < shown->pixels.size(); ++i) {
            if (shown->pixels[i] == redraw->pixels[i]) continue;
            if (redraw->pixels[i] == 0) ++added;
            else ++lost;
            EXPECT_TRUE(shown->pixels[i] == 14 || shown->pixels[i] == 11) << "pixel " << i;
        }
        EXPECT_GT(added, 20);
        // Only where a dot of a new link crosses an old line.
        EXPECT_LT(lost, 12);
        bool cyanLink = false;
        for (const Link& l : c.links) cyanLink |= l.color == 11;
        EXPECT_EQ(CountColor(shown->pixels, 0, 0, kScreenWidth - 1, kScreenHeight - 1, 11) > 0, cyanLink);
    }
}

// Dotted in the pre-view, solid in every glide frame: the light cyan link
// from 10 into 20, the new top of the rotated subtree.
TEST(RebalanceShow, LinkIntoTheRisenNodeIsDottedThenSolid) {
    const SessionResult r = RunTyped(PreparedAfterIntro("readme"));
    const Presentation p = Presentations(r.calls).back();
    const Capture* shown = PreviewPicture(r, p);
    ASSERT_NE(shown, nullptr);
    const OnLine dots = ColorOnLine(shown->pixels, {319, 18, 555, 102, 11}, 11);
    EXPECT_EQ(dots.looked, 237);
    EXPECT_GT(dots.found, dots.looked * 35 / 100);
    EXPECT_LT(dots.found, dots.looked * 65 / 100);
    EXPECT_GT(dots.gaps, dots.looked / 4);

    const std::vector<const Capture*> shows = Shows(r);
    ASSERT_EQ(p.glide.size(), 25u);
    for (std::size_t f = 0; f < p.glide.size(); ++f) {
        SCOPED_TRACE("glide frame " + std::to_string(f + 1));
        std::vector<Link> cyan;
        for (const Link& l : p.glide[f].links)
            if (l.color == 11) cyan.push_back(l);
        ASSERT_EQ(cyan.size(), 1u);
        const Point to = p.glide[f].nodes.at(20);
        EXPECT_EQ(cyan[0], (Link{319, 18, to.x, to.y - 8, 11}));
        const std::vector<uint8_t>& picture = shows[static_cast<std::size_t>(p.firstShow) + f]->pixels;
        const OnLine solid = ColorOnLine(picture, cyan[0], 11, p.glide[f].nodes);
        // No gap; a few pixels may be covered where a later link crosses.
        EXPECT_GT(solid.looked, 150);
        EXPECT_EQ(solid.gaps, 0);
        EXPECT_GE(solid.found, solid.looked - 8);
        // Nothing off the line is light cyan.
        EXPECT_LE(CountColor(picture, 0, 0, kScreenWidth - 1, kScreenHeight - 1, 11),
                  std::max(std::abs(cyan[0].x2 - cyan[0].x1), std::abs(cyan[0].y2 - cyan[0].y1)) + 1);
    }
    // The settled picture has every link yellow, and the flag is set again.
    for (const Link& l : p.final.links) EXPECT_EQ(l.color, 14) << l;
    const std::vector<uint8_t>& settled = shows.back()->pixels;
    EXPECT_EQ(CountColor(settled, 0, 0, kScreenWidth - 1, kScreenHeight - 1, 11), 0);
    const OnLine yellow = ColorOnLine(settled, {319, 18, 476, 52, 14}, 14);
    EXPECT_EQ(yellow.found, yellow.looked);
    EXPECT_EQ(FindKey(root, 20)->settled, 1);
    EXPECT_EQ(Shape(root), "10(5,20(15,25))");
}

// Where the nodes are in each glide frame: the first already 1/25 of the
// way, the last exactly home, untouched nodes still, the node that crosses
// from (476, 60) to (319, 10) on its known track; and the settled picture
// at the same places.
TEST(RebalanceShow, GlideFramesMoveFromOldPlacesToNewHomes) {
    struct Track {
        int key;
        Point first, last;
    };
    struct Case {
        std::string keys;
        std::vector<Track> tracks;
        std::string shape;
    };
    const Case cases[] = {
        {"1\r2\r3\r00",
         {{2, {470, 58}, {319, 10}}, {1, {313, 12}, {162, 60}}, {3, {552, 108}, {476, 60}}},
         "2(1,3)"},
        {PreparedAfterIntro("readme"),
         {{10, {319, 10}, {319, 10}},
          {5, {162, 60}, {162, 60}},
          {20, {552, 108}, {476, 60}},
          {15, {473, 62}, {397, 110}},
          {25, {593, 158}, {555, 110}}},
         "10(5,20(15,25))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const SessionResult r = RunTyped(c.keys);
        const Presentation p = Presentations(r.calls).back();
        ASSERT_EQ(p.glide.size(), 25u);
        EXPECT_EQ(Shape(root), c.shape);
        for (const Track& t : c.tracks) {
            SCOPED_TRACE("key " + std::to_string(t.key));
            EXPECT_EQ(p.glide.front().nodes.at(t.key), t.first);
            EXPECT_EQ(p.glide.back().nodes.at(t.key), t.last);
            EXPECT_EQ(p.final.nodes.at(t.key), t.last);
            // Never farther from home than in the frame before.
            for (std::size_t f = 1; f < p.glide.size(); ++f) {
                const Point a = p.glide[f - 1].nodes.at(t.key), b = p.glide[f].nodes.at(t.key);
                EXPECT_LE(std::abs(b.x - t.last.x), std::abs(a.x - t.last.x)) << "frame " << f + 1;
                EXPECT_LE(std::abs(b.y - t.last.y), std::abs(a.y - t.last.y)) << "frame " << f + 1;
            }
        }
        for (const Drawing& frame : p.glide) EXPECT_EQ(frame.nodes.size(), c.tracks.size());
    }

    const SessionResult r = RunTyped("1\r2\r3\r00");
    const Presentation p = Presentations(r.calls).back();
    std::vector<int> xs, ys;
    for (const Drawing& frame : p.glide) {
        xs.push_back(frame.nodes.at(2).x);
        ys.push_back(frame.nodes.at(2).y);
    }
    std::vector<int> expectedX = Steps(470, -6, 18);
    const std::vector<int> lastSeven = Steps(361, -7, 7);
    expectedX.insert(expectedX.end(), lastSeven.begin(), lastSeven.end());
    EXPECT_EQ(xs, expectedX);
    EXPECT_EQ(ys, Steps(58, -2, 25));

    // With no light cyan link the last glide frame is the settled picture.
    const std::vector<const Capture*> shows = Shows(r);
    const std::size_t lastGlide = static_cast<std::size_t>(p.firstShow) + 24;
    ASSERT_EQ(lastGlide + 2, shows.size());
    EXPECT_TRUE(shows[lastGlide]->pixels == shows.back()->pixels);
    EXPECT_NE(shows[static_cast<std::size_t>(p.firstShow)]->pixels, shows.back()->pixels);
    // Node 2's body at its first glide place: right of its key, inside the ellipse.
    EXPECT_EQ(PixelAt(shows[static_cast<std::size_t>(p.firstShow)]->pixels, 470 + 9, 58), 14);
    EXPECT_EQ(PixelAt(shows[static_cast<std::size_t>(p.firstShow)]->pixels, 476 + 9, 60), 0);
}

// Page flips and pauses per number: 26 flips after the redraw when a
// rotation happens, so the page shown last is the one the presentation
// started on; one flip otherwise (a new key without rotation, or a key
// already there), with no pre-view and no pause.
TEST(RebalanceShow, PageFlipsAndPausesPerNumber) {
    // 2: no rotation; 3: rotation at the root; 3 again: already there;
    // 4: no rotation; 5: rotation at node 3, below the root.
    const SessionResult r = RunTyped("1\r2\r3\r3\r4\r5\r00");
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<Presentation> ps = Presentations(r.calls);
    const bool rotation[] = {false, true, false, false, true};
    ASSERT_EQ(ps.size(), std::size(rotation));
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE("number " + std::to_string(i + 2));
        const Presentation& p = ps[i];
        const int flips = rotation[i] ? 26 : 1;
        ASSERT_EQ(p.pagesSet.size(), static_cast<std::size_t>(flips));
        int page = p.entryPage;
        for (int set : p.pagesSet) {
            page = (page + 1) % 2;
            EXPECT_EQ(set, page);
        }
        EXPECT_EQ(page, rotation[i] ? p.entryPage : 1 - p.entryPage);
        EXPECT_EQ(p.preview.has_value(), rotation[i]);
        EXPECT_EQ(p.delays, rotation[i] ? 1 : 0);
        EXPECT_EQ(p.glide.size(), rotation[i] ? 25u : 0u);
        if (i + 1 < ps.size()) {
            EXPECT_EQ(ps[i + 1].entryPage, 1 - page) << "the next redraw flips once more";
        }
    }
    EXPECT_EQ(activePage, ActivePageIndex());
    EXPECT_EQ(activePage, VisualPageIndex());
    EXPECT_EQ(Shape(root), "2(1,4(3,5))");

    // Without a rotation the settled picture is the redraw again, shown one
    // frame period later.
    const std::vector<const Capture*> shows = Shows(r);
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
        const Capture* redraw = shows[static_cast<std::size_t>(ps[i].firstShow - 1)];
        const Capture* settled = shows[static_cast<std::size_t>(ps[i].firstShow)];
        EXPECT_TRUE(redraw->pixels == settled->pixels) << "number " << i + 2;
        EXPECT_EQ(settled->timeUs - redraw->timeUs, kFramePeriodUs) << "number " << i + 2;
    }
}

// The whole insertion in virtual time: a second per comparison box, a
// second after the walk, the redraw, two seconds of pre-view, then the 25
// glide frames and the settled picture. The first glide frame is due at
// once (the last picture was shown two seconds before), so the 26 pictures
// after the pause take 25 frame periods.
TEST(RebalanceShow, VirtualTimeOfAnInsertionWithARotation) {
    struct Case {
        std::string keys;
        int boxes;
    };
    const Case cases[] = {{"1\r2\r3\r00", 2}, {PreparedAfterIntro("readme"), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const SessionResult r = RunTyped(c.keys);
        const Presentation p = Presentations(r.calls).back();
        const std::vector<const Capture*> shows = Shows(r);
        const int64_t redraw = shows[static_cast<std::size_t>(p.firstShow - 1)]->timeUs;
        EXPECT_EQ(redraw - p.walkStartUs, (c.boxes + 1) * int64_t{1000000});
        const int64_t firstGlide = shows[static_cast<std::size_t>(p.firstShow)]->timeUs;
        EXPECT_EQ(firstGlide - redraw, 2000000);
        for (int f = 1; f <= 25; ++f)
            EXPECT_EQ(shows[static_cast<std::size_t>(p.firstShow + f)]->timeUs - firstGlide, f * kFramePeriodUs);
        EXPECT_EQ(shows.back()->timeUs - p.walkStartUs,
                  c.boxes * int64_t{1000000} + 1000000 + 2000000 + 25 * kFramePeriodUs);
    }
}

// Whole pictures, pixel for pixel: the pre-view of 1, 2, 3 and the settled
// tree of 10, 5, 15, 20, 25.
TEST(RebalanceShow, GoldenPictures) {
    {
        const SessionResult r = RunTyped("1\r2\r3\r00");
        const Capture* shown = PreviewPicture(r, Presentations(r.calls).back());
        ASSERT_NE(shown, nullptr);
        ExpectGolden("preview_1_2_3", shown->pixels);
    }
    {
        const SessionResult r = RunTyped(PreparedAfterIntro("readme"));
        ExpectGolden("settled_10_5_15_20_25", Shows(r).back()->pixels);
    }
}
