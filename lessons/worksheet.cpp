#include "lessons/worksheet.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>

#include "i18n/words.h"
#include "lessons/out_files.h"
#include "lessons/story_words.h"

namespace {

struct Rgb {
    double r, g, b;
};

// The picture's colours, on white: the bodies' yellow, the keys' blue; the
// links take the print palette's darker yellow, since the screen's would
// vanish on paper.
constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kGrey{0.35, 0.35, 0.35};
constexpr Rgb kBody{1.0, 1.0, 0x55 / 255.0};
constexpr Rgb kBodyEdge{0x8A / 255.0, 0x60 / 255.0, 0};
constexpr Rgb kKey{0, 0, 0xAA / 255.0};
constexpr Rgb kLink{0xC8 / 255.0, 0x82 / 255.0, 0};

// The sheet's type: DejaVu Sans covers the Latin languages; Chinese takes
// Noto Sans CJK, whose Latin letters and digits are its own as well.
const char* SheetFont() { return CurrentLanguage() == "zh_CN" ? "Noto Sans CJK SC" : "DejaVu Sans"; }
constexpr double kMargin = 44;
// The 640 x 350 screen is shown 4:3: a level step is this much taller than
// the same number of pixels across.
constexpr double kAspect = 480.0 / 350.0;

// What a page is drawn with; the PDF and the SVG forms each draw it their way.
class Ink {
public:
    virtual ~Ink() = default;
    virtual void BeginPage() = 0;
    virtual void EndPage() = 0;
    // Text from its baseline's left end.
    virtual void Text(double x, double y, double size, bool bold, Rgb color, const std::string& text) = 0;
    virtual void Rule(double x1, double y1, double x2, double y2, double width, Rgb color) = 0;
    virtual void Frame(double x, double y, double w, double h, double width, Rgb color) = 0;
    virtual void BeginTree(const char* role, int number) = 0;
    virtual void EndTree() = 0;
    virtual void Link(int parent, int child, double x1, double y1, double x2, double y2, double width) = 0;
    virtual void Node(const NodeState& n, double cx, double cy, double radius, double fontSize) = 0;
    // A node's height and balance factor, in one or more cells on one
    // baseline: a label under the node, or a row of the table beside it.
    struct Cell {
        double x;  // the text's left end
        bool bold;
        Rgb color;
        std::string text;
    };
    // backed: on a white ground of the given box, so that a link passing
    // under the words does not cross them.
    struct Ground {
        double x0, y0, x1, y1;
    };
    virtual void Facts(int key, double y, double size, const std::vector<Cell>& cells,
                       const std::optional<Ground>& ground) = 0;
};

// Text widths, from the same font that the PDF embeds, as its file gives
// them: unhinted and unrounded, as the PDF lays its glyphs, so that neither
// the fontconfig settings installed nor the screen's hinting move a line
// break or a coordinate.
class Measure {
public:
    Measure() : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_)) {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr_, options);
        cairo_font_options_destroy(options);
    }
    ~Measure() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    double Width(const std::string& text, double size, bool bold) {
        cairo_select_font_face(cr_, SheetFont(), CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, text.c_str(), &e);
        return e.x_advance;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length);

class PdfInk final : public Ink {
public:
    PdfInk(OutFile& out, PageSize page) : out_(out) {
        surface_ = cairo_pdf_surface_create_for_stream(WriteToFile, this, page.width, page.height);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, Tr("AVL tree worksheet").c_str());
        cr_ = cairo_create(surface_);
    }
    ~PdfInk() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    void BeginPage() override {}
    void EndPage() override { cairo_show_page(cr_); }
    void Text(double x, double y, double size, bool bold, Rgb c, const std::string& text) override {
        cairo_select_font_face(cr_, SheetFont(), CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        cairo_move_to(cr_, x, y);
        cairo_show_text(cr_, text.c_str());
        cairo_new_path(cr_);
    }
    void Rule(double x1, double y1, double x2, double y2, double width, Rgb c) override {
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        cairo_set_line_width(cr_, width);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr_, x1, y1);
        cairo_line_to(cr_, x2, y2);
        cairo_stroke(cr_);
    }
    void Frame(double x, double y, double w, double h, double width, Rgb c) override {
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        cairo_set_line_width(cr_, width);
        cairo_rectangle(cr_, x, y, w, h);
        cairo_stroke(cr_);
    }
    void BeginTree(const char*, int) override {}
    void EndTree() override {}
    void Facts(int, double y, double size, const std::vector<Cell>& cells, const std::optional<Ground>& g) override {
        if (g) {
            cairo_set_source_rgb(cr_, 1, 1, 1);
            cairo_rectangle(cr_, g->x0, g->y0, g->x1 - g->x0, g->y1 - g->y0);
            cairo_fill(cr_);
        }
        for (const Cell& c : cells) Text(c.x, y, size, c.bold, c.color, c.text);
    }
    void Link(int, int, double x1, double y1, double x2, double y2, double width) override {
        Rule(x1, y1, x2, y2, width, kLink);
    }
    void Node(const NodeState& n, double cx, double cy, double radius, double fontSize) override {
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, radius, 0, 2 * M_PI);
        cairo_set_source_rgb(cr_, kBody.r, kBody.g, kBody.b);
        cairo_fill_preserve(cr_);
        cairo_set_source_rgb(cr_, kBodyEdge.r, kBodyEdge.g, kBodyEdge.b);
        cairo_set_line_width(cr_, std::max(0.6, radius / 14));
        cairo_stroke(cr_);
        const std::string key = std::to_string(n.key);
        Text(cx - measure_.Width(key, fontSize, true) / 2, cy + 0.36 * fontSize, fontSize, true, kKey, key);
    }

    // Completes the file; throws WriteError.
    void Finish() {
        cairo_surface_finish(surface_);
        if (!error_.path.empty()) throw error_;
        const cairo_status_t status = cairo_surface_status(surface_);
        if (status != CAIRO_STATUS_SUCCESS) throw WriteError{out_.path(), cairo_status_to_string(status)};
    }

private:
    friend cairo_status_t WriteToFile(void*, const unsigned char*, unsigned int);
    OutFile& out_;
    WriteError error_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Measure measure_;
};

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* ink = static_cast<PdfInk*>(closure);
    if (!ink->error_.path.empty()) return CAIRO_STATUS_WRITE_ERROR;
    try {
        ink->out_.Write(data, length);
    } catch (const WriteError& e) {
        ink->error_ = e;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

std::string Escaped(const std::string& text) {
    std::string s;
    for (const char c : text) {
        if (c == '&') s += "&amp;";
        else if (c == '<') s += "&lt;";
        else if (c == '>') s += "&gt;";
        else if (c == '"') s += "&quot;";
        else s += c;
    }
    return s;
}

std::string Num(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.2f", v);
    return s;
}

std::string Color(Rgb c) {
    char s[16];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                  static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
    return s;
}

// One SVG of the pages one under another, each an <svg> of its own size
// with its words as <text>.
class SvgInk final : public Ink {
public:
    SvgInk(OutFile& out, PageSize page, int pages) : out_(out), page_(page) {
        const double total = pages * page.height + (pages - 1) * kGap;
        out_.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                   Num(page.width) + "pt\" height=\"" + Num(total) + "pt\" viewBox=\"0 0 " + Num(page.width) + " " +
                   Num(total) + "\">\n<title>" + Escaped(Tr("AVL tree worksheet")) + "</title>\n");
    }
    void BeginPage() override {
        out_.Write("<svg class=\"page\" x=\"0\" y=\"" + Num(pageTop_) + "\" width=\"" + Num(page_.width) +
                   "\" height=\"" + Num(page_.height) + "\" viewBox=\"0 0 " + Num(page_.width) + " " +
                   Num(page_.height) + "\" font-family=\"" + SheetFont() + ", sans-serif\">\n<rect width=\"100%\" " +
                   "height=\"100%\" fill=\"#ffffff\"/>\n");
    }
    void EndPage() override {
        out_.Write("</svg>\n");
        pageTop_ += page_.height + kGap;
    }
    void Text(double x, double y, double size, bool bold, Rgb c, const std::string& text) override {
        out_.Write("<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(size) + "\"" +
                   (bold ? " font-weight=\"bold\"" : "") + " fill=\"" + Color(c) + "\">" + Escaped(text) +
                   "</text>\n");
    }
    void Rule(double x1, double y1, double x2, double y2, double width, Rgb c) override {
        out_.Write("<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" + Num(y2) +
                   "\" stroke=\"" + Color(c) + "\" stroke-width=\"" + Num(width) + "\" stroke-linecap=\"round\"/>\n");
    }
    void Frame(double x, double y, double w, double h, double width, Rgb c) override {
        out_.Write("<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) +
                   "\" fill=\"none\" stroke=\"" + Color(c) + "\" stroke-width=\"" + Num(width) + "\"/>\n");
    }
    void BeginTree(const char* role, int number) override {
        out_.Write(std::string("<g class=\"tree\" data-role=\"") + role + "\" data-number=\"" +
                   std::to_string(number) + "\">\n");
    }
    void EndTree() override { out_.Write("</g>\n"); }
    void Facts(int key, double y, double size, const std::vector<Cell>& cells, const std::optional<Ground>& g) override {
        if (g)
            out_.Write("<rect class=\"ground\" x=\"" + Num(g->x0) + "\" y=\"" + Num(g->y0) + "\" width=\"" +
                       Num(g->x1 - g->x0) + "\" height=\"" + Num(g->y1 - g->y0) + "\" fill=\"#ffffff\"/>\n");
        std::string row = "<text class=\"facts\" data-key=\"" + std::to_string(key) + "\" y=\"" + Num(y) +
                          "\" font-size=\"" + Num(size) + "\">";
        for (const Cell& c : cells)
            row += "<tspan x=\"" + Num(c.x) + "\" fill=\"" + Color(c.color) + "\"" +
                   (c.bold ? " font-weight=\"bold\"" : "") + ">" + Escaped(c.text) + "</tspan>";
        out_.Write(row + "</text>\n");
    }
    void Link(int parent, int child, double x1, double y1, double x2, double y2, double width) override {
        out_.Write("<line class=\"link\" data-parent=\"" + std::to_string(parent) + "\" data-child=\"" +
                   std::to_string(child) + "\" x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) +
                   "\" y2=\"" + Num(y2) + "\" stroke=\"" + Color(kLink) + "\" stroke-width=\"" + Num(width) +
                   "\" stroke-linecap=\"round\"/>\n");
    }
    void Node(const NodeState& n, double cx, double cy, double radius, double fontSize) override {
        const std::string key = std::to_string(n.key);
        out_.Write("<g class=\"node\" data-key=\"" + key + "\" data-x=\"" + std::to_string(n.homeX) +
                   "\" data-y=\"" + std::to_string(n.levelY) + "\"><circle cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) +
                   "\" r=\"" + Num(radius) + "\" fill=\"" + Color(kBody) + "\" stroke=\"" + Color(kBodyEdge) +
                   "\" stroke-width=\"" + Num(std::max(0.6, radius / 14)) + "\"/><text x=\"" + Num(cx) + "\" y=\"" +
                   Num(cy + 0.36 * fontSize) + "\" font-size=\"" + Num(fontSize) +
                   "\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"" + Color(kKey) + "\">" + key +
                   "</text></g>\n");
    }
    void Finish() { out_.Write("</svg>\n"); }

private:
    static constexpr double kGap = 18;
    OutFile& out_;
    PageSize page_;
    double pageTop_ = 0;
};

struct Item {
    NumberStory story;
    std::vector<NodeState> before;
};

// The numbers' stories, kept in an unnamed temporary file until the sheet is
// drawn, and read back one at a time: the questions come first and the
// answers after them, so every story is needed twice at the end, and a long
// session must not hold them all in memory. Only what the sheet draws is
// kept.
class ItemStore {
public:
    explicit ItemStore(const std::string& path) : path_(path), file_(std::tmpfile()) {
        if (file_ == nullptr) throw WriteError{path_, std::string("no temporary file: ") + std::strerror(errno)};
    }
    ~ItemStore() { std::fclose(file_); }
    ItemStore(const ItemStore&) = delete;
    ItemStore& operator=(const ItemStore&) = delete;

    void Add(const NumberStory& s, const std::vector<NodeState>& before) {
        Put(s.number);
        Put(static_cast<int>(s.root) | static_cast<int>(s.duplicate) << 1 | static_cast<int>(s.leftChild) << 2 |
            static_cast<int>(s.notFound) << 3 | static_cast<int>(s.removed) << 4);
        Put(s.parent);
        Put(static_cast<int>(s.operation));
        Put(s.successor);
        PutAll(s.rotations);
        PutAll(s.path);
        PutAll(s.tree);
        PutAll(before);
        ++count_;
    }
    int count() const { return count_; }

    // From the first story on, one at a time.
    void Rewind() {
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) Fail();
    }
    const Item& Next() {
        NumberStory& s = item_.story;
        s.number = Get();
        const int flags = Get();
        s.root = (flags & 1) != 0;
        s.duplicate = (flags & 2) != 0;
        s.leftChild = (flags & 4) != 0;
        s.notFound = (flags & 8) != 0;
        s.removed = (flags & 16) != 0;
        s.parent = Get();
        s.operation = static_cast<LessonOperation>(Get());
        s.successor = Get();
        GetAll(s.rotations);
        GetAll(s.path);
        GetAll(s.tree);
        GetAll(item_.before);
        return item_;
    }

private:
    void Fail() { throw WriteError{path_, std::string("the temporary file: ") + std::strerror(errno ? errno : EIO)}; }
    void Write(const void* data, std::size_t size) {
        if (size > 0 && std::fwrite(data, size, 1, file_) != 1) Fail();
    }
    void Read(void* data, std::size_t size) {
        if (size > 0 && std::fread(data, size, 1, file_) != 1) Fail();
    }
    void Put(int v) { Write(&v, sizeof v); }
    int Get() {
        int v = 0;
        Read(&v, sizeof v);
        return v;
    }
    // The records are plain values written and read back by this process.
    template <typename T>
    void PutAll(const std::vector<T>& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Put(static_cast<int>(v.size()));
        Write(v.data(), v.size() * sizeof(T));
    }
    template <typename T>
    void GetAll(std::vector<T>& v) {
        const int n = Get();
        if (n < 0) Fail();
        v.resize(static_cast<std::size_t>(n));
        Read(v.data(), v.size() * sizeof(T));
    }

    std::string path_;
    std::FILE* file_;
    int count_ = 0;
    Item item_;
};

// Chinese, Japanese and Korean script and its punctuation, which lines may
// break between without a space.
bool Ideographic(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}
// Punctuation that never begins a line, and that never ends one.
bool Closing(char32_t c) {
    return std::u32string_view(U"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F\uFF09\u300D\u300F\u201D\u2019)").find(c) !=
           std::u32string_view::npos;
}
bool Opening(char32_t c) { return std::u32string_view(U"\uFF08\u300C\u300E\u201C\u2018(").find(c) != std::u32string_view::npos; }

// The code points of UTF-8 text, each with the bytes it takes.
std::vector<std::pair<char32_t, std::string>> CodePoints(const std::string& text) {
    std::vector<std::pair<char32_t, std::string>> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
        points.emplace_back(c, text.substr(i, n));
        i += n;
    }
    return points;
}

// A paragraph in ideographic script: broken at spaces and between any two
// characters where one is ideographic, keeping punctuation with its word.
std::vector<std::string> WrappedIdeographic(Measure& m, const std::string& text, double size, bool bold, double width) {
    struct Piece {
        std::string text;
        bool spaced;  // a space stands before it
    };
    std::vector<Piece> pieces;
    bool spaced = false;
    char32_t last = 0;
    for (const auto& [c, bytes] : CodePoints(text)) {
        if (c == ' ') {
            spaced = true;
            last = c;
            continue;
        }
        const bool breaks = pieces.empty() || spaced ||
                            ((Ideographic(c) || Ideographic(last)) && !Closing(c) && !Opening(last));
        if (breaks) pieces.push_back({bytes, spaced && !pieces.empty()});
        else pieces.back().text += bytes;
        spaced = false;
        last = c;
    }
    std::vector<std::string> lines;
    std::string line;
    for (const Piece& p : pieces) {
        const std::string longer = line.empty() ? p.text : line + (p.spaced ? " " : "") + p.text;
        if (!line.empty() && m.Width(longer, size, bold) > width) {
            lines.push_back(line);
            line = p.text;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The lines of a paragraph that fit the width, broken at spaces.
std::vector<std::string> Wrapped(Measure& m, const std::string& text, double size, bool bold, double width) {
    for (const auto& point : CodePoints(text))
        if (Ideographic(point.first)) return WrappedIdeographic(m, text, size, bold, width);
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t space = text.find(' ', at);
        if (space == std::string::npos) space = text.size();
        const std::string word = text.substr(at, space - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && m.Width(longer, size, bold) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        at = space + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Where a tree's heights and balance factors are written.
enum class Facts { kNone, kUnder, kTable };

constexpr double kLabelShare = 0.6;   // a label under a node: its size to the node's radius
constexpr double kSmallestLabel = 5;  // points: below this a label is not read
constexpr double kTableSize = 6.5;    // the table's type
constexpr double kTableGap = 10;      // between the tree and its table

std::string Label(const NodeState& n) {
    return Tr("h {height}, bf {balance}", {{"height", std::to_string(n.height)}, {"balance", SignedText(n.balance)}});
}

// Where a tree's nodes are drawn in a box: at one scale, the screen's 4:3
// kept, centred.
struct Layout {
    double x, y, w, h;
    double scale;
    double radius;
    double midX, midY;  // the screen place at the box's centre
    double X(const NodeState& n) const { return x + w / 2 + (n.homeX - midX) * scale; }
    double Y(const NodeState& n) const { return y + h / 2 + (n.levelY - midY) * kAspect * scale; }
};

Layout Placed(const std::vector<NodeState>& nodes, double x, double y, double w, double h) {
    int minX = nodes[0].homeX, maxX = minX, minY = nodes[0].levelY, maxY = minY;
    for (const NodeState& n : nodes) {
        minX = std::min(minX, n.homeX);
        maxX = std::max(maxX, n.homeX);
        minY = std::min(minY, n.levelY);
        maxY = std::max(maxY, n.levelY);
    }
    constexpr double kRadius = 14;
    const double pad = kRadius + 4;
    double scale = 1.3;  // points per screen pixel at most: a small tree is not blown up
    if (maxX > minX) scale = std::min(scale, (w - 2 * pad) / (maxX - minX));
    if (maxY > minY) scale = std::min(scale, (h - 2 * pad) / ((maxY - minY) * kAspect));
    // Nodes side by side on a level keep a gap between them: the nearest
    // two on any level set the radius, found level by level in their order.
    std::map<int, std::vector<int>> levels;
    for (const NodeState& n : nodes) levels[n.levelY].push_back(n.homeX);
    double radius = kRadius;
    for (auto& [level, xs] : levels) {
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 1; i < xs.size(); ++i)
            if (xs[i] != xs[i - 1]) radius = std::min(radius, 0.42 * (xs[i] - xs[i - 1]) * scale);
    }
    return Layout{x, y, w, h, scale, radius, (minX + maxX) / 2.0, (minY + maxY) / 2.0};
}

class Sheet {
public:
    Sheet(Ink& ink, PageSize page) : ink_(ink) {
        left_ = (page.width - kSharedArea.width) / 2 + kMargin;
        top_ = (page.height - kSharedArea.height) / 2 + kMargin;
        width_ = kSharedArea.width - 2 * kMargin;
        height_ = kSharedArea.height - 2 * kMargin;
    }

    // Writes the paragraph from y down; gives the y below it.
    double Paragraph(double y, const std::string& text, double size, bool bold, Rgb color = kInk) {
        for (const std::string& line : Wrapped(measure_, text, size, bold, width_)) {
            y += size * 1.25;
            ink_.Text(left_, y, size, bold, color, line);
        }
        return y;
    }

    // The tree in the box; with facts, each node's height and balance
    // factor: under the node where every label fits there at a readable
    // size clear of every other node and label, otherwise in a table beside
    // the tree, in the keys' order, which is the drawing's left to right.
    // Gives where the facts went.
    Facts Tree(const std::vector<NodeState>& nodes, double x, double y, double w, double h, const char* role,
               int number, const std::string& empty, bool facts = false) {
        if (nodes.empty()) {
            ink_.Text(x + 12, y + h / 2, 12, false, kGrey, empty);
            return Facts::kNone;
        }
        ink_.BeginTree(role, number);
        Layout at = Placed(nodes, x, y, w, h);
        Facts where = Facts::kNone;
        if (facts) {
            // The lowest labels hang below their nodes: the tree rises to
            // keep them inside the box.
            const Layout raised = Placed(nodes, x, y, w, h - kLabelShare * 1.5 * at.radius + 4);
            if (LabelsFit(nodes, raised)) {
                at = raised;
                where = Facts::kUnder;
            } else {
                where = Facts::kTable;
                const double tableWidth = FactsTable(nodes, x + w, y, h);
                at = Placed(nodes, x, y, w - tableWidth - kTableGap, h);
            }
        }
        std::map<int, const NodeState*> byKey;
        for (const NodeState& n : nodes) byKey[n.key] = &n;
        for (const NodeState& n : nodes) {
            if (n.parent == 0) continue;
            const auto parent = byKey.find(n.parent);
            if (parent == byKey.end()) continue;
            const NodeState& p = *parent->second;
            ink_.Link(p.key, n.key, at.X(p), at.Y(p), at.X(n), at.Y(n), std::max(0.8, at.radius / 8));
        }
        for (const NodeState& n : nodes) ink_.Node(n, at.X(n), at.Y(n), at.radius, at.radius * 0.9);
        if (where == Facts::kUnder) {
            const double size = at.radius * kLabelShare;
            for (const NodeState& n : nodes) {
                const std::string label = Label(n);
                const double half = measure_.Width(label, size, false) / 2, base = LabelBaseline(at, n);
                ink_.Facts(n.key, base, size, {{at.X(n) - half, false, kGrey, label}},
                           Ink::Ground{at.X(n) - half - 0.5, base - 0.8 * size, at.X(n) + half + 0.5, base + 0.25 * size});
            }
        }
        ink_.EndTree();
        return where;
    }
    // The one page of a session that inserted nothing.
    void Nothing() {
        ink_.BeginPage();
        Paragraph(top_, Tr("No number was inserted in this session."), 14, true);
        ink_.EndPage();
    }

    void Question(const Item& item, int index, int count) {
        const NumberStory& s = item.story;
        const std::string n = std::to_string(s.number);
        ink_.BeginPage();
        double y = top_;
        ink_.Text(left_, y + 10, 9, false, kGrey,
                  Tr("AVL tree worksheet · question {index} of {count}",
                     {{"index", std::to_string(index)}, {"count", std::to_string(count)}}));
        const bool deleting = s.operation == LessonOperation::kDelete;
        y = Paragraph(y + 18,
                      deleting ? Tr("Delete {node}: draw the tree after; name the rotations.", {{"node", n}})
                               : Tr("Insert {node}: draw the tree after; name the rotation.", {{"node", n}}),
                      16, true);
        y = Paragraph(y + 6, item.before.empty() ? Tr("The tree is empty.") : Tr("The tree before {node}:", {{"node", n}}),
                      11, false, kGrey);
        const double treeHeight = 250;
        Tree(item.before, left_, y + 4, width_, treeHeight, "before", s.number,
             Tr("{node} is the first number: it becomes the root.", {{"node", n}}));
        y += 4 + treeHeight + 8;
        y = Paragraph(y,
                      deleting ? Tr("Your tree after deleting {node} and rebalancing:", {{"node", n}})
                               : Tr("Your tree after inserting {node} and rebalancing:", {{"node", n}}),
                      11, false, kGrey);
        const double boxHeight = top_ + height_ - 58 - (y + 6);
        ink_.Frame(left_, y + 6, width_, boxHeight, 0.6, kGrey);
        y += 6 + boxHeight + 26;
        const std::string label = deleting ? Tr("The rotations (or none):") : Tr("The rotation (or none):");
        ink_.Text(left_, y, 12, false, kInk, label);
        ink_.Rule(left_ + measure_.Width(label, 12, false) + 8, y + 2, left_ + width_, y + 2, 0.6, kGrey);
        Paragraph(y + 8,
                  Tr("The balance factor of a node is the height of its right subtree less that of its left one; an "
                     "empty subtree has height -1. A node whose balance factor reaches +2 or -2 is rotated."),
                  8.5, false, kGrey);
        ink_.EndPage();
    }

    // The answer to one number, in the upper or the lower half of a page.
    void Answer(const Item& item, int index, double y) {
        const NumberStory& s = item.story;
        const std::string n = std::to_string(s.number);
        const bool deleting = s.operation == LessonOperation::kDelete;
        const std::initializer_list<Slot> heading = {{"index", std::to_string(index)}, {"node", n}};
        y = Paragraph(y, deleting ? Tr("Answer {index}. Delete {node}", heading) : Tr("Answer {index}. Insert {node}", heading),
                      14, true);
        const double treeHeight = 185;
        const Facts facts = Tree(s.tree, left_, y + 4, width_, treeHeight, "after", s.number, Tr("The tree is empty."), true);
        const std::string factsKey = facts == Facts::kTable
                                         ? Tr("beside the tree: h each node's height, bf its balance factor")
                                         : Tr("under each node: h its height, bf its balance factor");
        ink_.Text(left_ + width_ - measure_.Width(factsKey, 8.5, false), y, 8.5, false, kGrey, factsKey);
        y += 4 + treeHeight + 4;
        if (deleting) {
            if (s.notFound) {
                y = Paragraph(y, NotFoundWords(s.number), 11, false);
            } else if (s.successor != 0) {
                y = Paragraph(y, SuccessorWords(s.number, s.successor), 11, false);
                y = Paragraph(y, RemovalWords(s.number, s.successor), 11, false);
            } else {
                y = Paragraph(y, RemovalWords(s.number, 0), 11, false);
            }
            if (s.rotations.empty()) y = Paragraph(y, Tr("No rotation."), 11, false);
            for (const Rotation& r : s.rotations) y = Paragraph(y, RotationSentence(r), 11, true);
            return;
        }
        if (s.root) {
            y = Paragraph(y, Tr("{node} is the root. No rotation.", {{"node", n}}), 11, false);
        } else if (s.duplicate) {
            y = Paragraph(y, Tr("{node} is already in the tree: the tree stays as it was. No rotation.", {{"node", n}}), 11,
                          false);
        } else {
            y = Paragraph(y, LeafWords(s.number, s.parent, s.leftChild), 11, false);
            if (s.rotations.empty()) y = Paragraph(y, Tr("No rotation."), 11, false);
            for (const Rotation& r : s.rotations) {
                y = Paragraph(y, RotationSentence(r), 11, true);
                y = Paragraph(y, Tr("Before and after: {rotation}", {{"rotation", RotationBeforeAfter(item.before, s, r)}}),
                              11, false);
            }
        }
        if (!s.path.empty()) {
            const std::initializer_list<Slot> path = {{"path", PathWords(PathInTreeOrder(s))}};
            Paragraph(y, s.root ? Tr("Height and balance factor: {path}.", path) : Tr("Heights and balance factors: {path}.", path),
                      10, false);
        }
    }

    // The answers two to a page, in the order next() gives them.
    template <typename Next>
    void Answers(int count, Next next) {
        for (int i = 0; i < count; i += 2) {
            ink_.BeginPage();
            ink_.Text(left_, top_ + 10, 9, false, kGrey, Tr("AVL tree worksheet · answers"));
            Answer(next(), i + 1, top_ + 18);
            if (i + 1 < count) {
                const double middle = top_ + height_ / 2 + 6;
                ink_.Rule(left_, middle - 8, left_ + width_, middle - 8, 0.5, kGrey);
                Answer(next(), i + 2, middle);
            }
            ink_.EndPage();
        }
    }

private:
    static double LabelBaseline(const Layout& at, const NodeState& n) {
        return at.Y(n) + at.radius + at.radius * kLabelShare * 1.2;
    }

    // Every label under its node at its size reads and keeps clear of every
    // circle (the keys are inside them) and of every other label.
    bool LabelsFit(const std::vector<NodeState>& nodes, const Layout& at) {
        const double size = at.radius * kLabelShare;
        if (size < kSmallestLabel) return false;
        struct Box {
            double x0, y0, x1, y1;
        };
        constexpr double kClear = 1.5;
        const auto apart = [](const Box& a, const Box& b) {
            return a.x1 + kClear <= b.x0 || b.x1 + kClear <= a.x0 || a.y1 + kClear <= b.y0 || b.y1 + kClear <= a.y0;
        };
        std::vector<Box> circles, labels;
        for (const NodeState& n : nodes) {
            circles.push_back({at.X(n) - at.radius, at.Y(n) - at.radius, at.X(n) + at.radius, at.Y(n) + at.radius});
            const double half = measure_.Width(Label(n), size, false) / 2, base = LabelBaseline(at, n);
            labels.push_back({at.X(n) - half, base - 0.8 * size, at.X(n) + half, base + 0.25 * size});
        }
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = 0; j < labels.size(); ++j)
                if ((i != j && !apart(labels[i], labels[j])) || (i != j && !apart(labels[i], circles[j])))
                    return false;
        return true;
    }

    // The table of the nodes' heights and balance factors, in columns of
    // rows ending at right, within the box's height; gives its width.
    double FactsTable(const std::vector<NodeState>& nodes, double right, double y, double h) {
        std::vector<const NodeState*> sorted;
        for (const NodeState& n : nodes) sorted.push_back(&n);
        std::sort(sorted.begin(), sorted.end(), [](const NodeState* a, const NodeState* b) { return a->key < b->key; });
        const double size = kTableSize, row = size * 1.3, gap = size * 0.7, columnGap = size * 1.6;
        const int fit = std::max(1, static_cast<int>((h - row) / row) - 1);
        const int columns = (static_cast<int>(sorted.size()) + fit - 1) / fit;
        const int rows = (static_cast<int>(sorted.size()) + columns - 1) / columns;
        const std::string keyHead = Tr("key"), hHead = Tr("h"), bfHead = Tr("bf");
        double keyW = measure_.Width(keyHead, size, false), hW = measure_.Width(hHead, size, false),
               bfW = measure_.Width(bfHead, size, false);
        for (const NodeState* n : sorted) {
            keyW = std::max(keyW, measure_.Width(std::to_string(n->key), size, true));
            hW = std::max(hW, measure_.Width(std::to_string(n->height), size, false));
            bfW = std::max(bfW, measure_.Width(SignedText(n->balance), size, false));
        }
        const double columnW = keyW + gap + hW + gap + bfW;
        const double width = columns * columnW + (columns - 1) * columnGap;
        const double top = y + (h - (rows + 1) * row) / 2;
        // Numbers are set flush right in their column, so that digits line up.
        const auto flush = [&](double end, const std::string& text, bool bold) {
            return end - measure_.Width(text, size, bold);
        };
        for (int c = 0; c < columns; ++c) {
            const double x = right - width + c * (columnW + columnGap);
            const double keyEnd = x + keyW, hEnd = keyEnd + gap + hW, bfEnd = hEnd + gap + bfW;
            const double header = top + row;
            ink_.Text(flush(keyEnd, keyHead, false), header, size, false, kGrey, keyHead);
            ink_.Text(flush(hEnd, hHead, false), header, size, false, kGrey, hHead);
            ink_.Text(flush(bfEnd, bfHead, false), header, size, false, kGrey, bfHead);
            for (int r = 0; r < rows; ++r) {
                const std::size_t i = static_cast<std::size_t>(c) * rows + r;
                if (i >= sorted.size()) break;
                const NodeState& n = *sorted[i];
                const std::string key = std::to_string(n.key), height = std::to_string(n.height),
                                  balance = SignedText(n.balance);
                ink_.Facts(n.key, header + (r + 1) * row, size,
                           {{flush(keyEnd, key, true), true, kKey, key},
                            {flush(hEnd, height, false), false, kInk, height},
                            {flush(bfEnd, balance, false), false, kInk, balance}},
                           std::nullopt);
            }
        }
        return width;
    }

    Ink& ink_;
    Measure measure_;
    double left_, top_, width_, height_;
};

}  // namespace

bool ParsePaper(const std::string& name, Paper& paper) {
    if (name == "a4") paper = Paper::kA4;
    else if (name == "letter") paper = Paper::kLetter;
    else return false;
    return true;
}

bool WorksheetFormatOf(const std::string& path, WorksheetFormat& format) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "pdf") format = WorksheetFormat::kPdf;
    else if (ext == "svg") format = WorksheetFormat::kSvg;
    else return false;
    return true;
}

PageSize PaperSize(Paper paper) {
    return paper == Paper::kA4 ? PageSize{595.276, 841.89} : PageSize{612.0, 792.0};
}

namespace {

// cairo and fontconfig keep the fonts they found for the life of the
// process; they are given back at its end, so that a leak checker sees
// none of ours among them.
void ReleaseFontsAtExit() {
    static const bool registered = [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
        return true;
    }();
    (void)registered;
}

}  // namespace

struct WorksheetWriter::Impl {
    OutFile out;
    WorksheetFormat format;
    PageSize page;
    ItemStore items;
    explicit Impl(const std::string& path) : out(path), items(path) {}
};

WorksheetWriter::WorksheetWriter(const std::string& path, WorksheetFormat format, Paper paper)
    : impl_(std::make_unique<Impl>(path)) {
    ReleaseFontsAtExit();
    impl_->format = format;
    impl_->page = PaperSize(paper);
}

WorksheetWriter::~WorksheetWriter() = default;

void WorksheetWriter::Add(const NumberStory& story, const std::vector<NodeState>& before) {
    // A search or a traversal changes no tree: it asks nothing to draw.
    if (story.operation != LessonOperation::kInsert && story.operation != LessonOperation::kDelete) return;
    impl_->items.Add(story, before);
}

void WorksheetWriter::Finish() {
    Impl& m = *impl_;
    const int count = m.items.count();
    const auto draw = [&](Ink& ink) {
        Sheet sheet(ink, m.page);
        m.items.Rewind();
        for (int i = 0; i < count; ++i) sheet.Question(m.items.Next(), i + 1, count);
        m.items.Rewind();
        sheet.Answers(count, [&]() -> const Item& { return m.items.Next(); });
    };
    if (m.format == WorksheetFormat::kPdf) {
        PdfInk ink(m.out, m.page);
        if (count == 0) Sheet(ink, m.page).Nothing();
        draw(ink);
        ink.Finish();
    } else {
        const int pages = std::max(1, count + (count + 1) / 2);
        SvgInk ink(m.out, m.page, pages);
        if (count == 0) Sheet(ink, m.page).Nothing();
        draw(ink);
        ink.Finish();
    }
    m.out.Commit();
}
