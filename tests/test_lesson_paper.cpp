// Lessons on paper: pictures in the print palette, and the worksheet, whose
// trees are checked against the program's own nodes at each settled
// picture and whose answers against the transcript of the same run.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "avl/node.h"
#include "lessons/gif.h"
#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/named_sessions.h"
#include "lessons/palette.h"
#include "lessons/png.h"
#include "lessons/worksheet.h"
#include "shell/program.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Scratch;
using testing_support::Contents;

// The standard output of a command.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

const std::vector<NamedSession>& Sessions() {
    static const std::vector<NamedSession> all = ReadNamedSessions(AVL_SOURCE_DIR "/lessons/sessions.tsv");
    return all;
}

// A node of the program's tree, as the settled picture shows it.
struct Place {
    int x, y;
    int parent;  // 0 for the root
    bool operator==(const Place&) const = default;
};
using Tree = std::map<int, Place>;

void ReadProgramTree(const Node* n, int parent, Tree& tree) {
    if (n == nullptr) return;
    tree[n->key] = Place{HomeX(*n), n->levelY, parent};
    ReadProgramTree(n->left, n->key, tree);
    ReadProgramTree(n->right, n->key, tree);
}

// Passes everything on to the outputs, and reads the program's tree itself
// at each number's story, which comes right after its settled picture.
struct Tee final : LessonListener {
    LessonListener& outputs;
    std::vector<Tree> trees;  // after each number
    std::vector<int> numbers;
    explicit Tee(LessonListener& o) : outputs(o) {}
    void Picture(const Shot& shot) override { outputs.Picture(shot); }
    void Story(const NumberStory& story) override {
        Tree t;
        ReadProgramTree(root, 0, t);
        trees.push_back(t);
        numbers.push_back(story.number);
        outputs.Story(story);
    }
    void End(const std::string& how, const std::vector<std::string>& wrongKeys) override {
        outputs.End(how, wrongKeys);
    }
};

Tee Produce(const OutputOptions& options, const std::string& keys) {
    LessonOutputs outputs(options);
    Tee tee(outputs);
    RunLesson(Keys(keys), tee);
    outputs.Finish();
    return Tee(tee);
}

// ---------------------------------------------------------------------------
// The print palette

TEST(PrintPalette, PicturesAreTheScreensWithThePaletteMapped) {
    Scratch s;
    for (const char* palette : {"screen", "print"}) {
        OutputOptions o;
        o.dir = s / palette;
        o.gif = s / (std::string(palette) + ".gif");
        o.intro = true;
        ASSERT_TRUE(ParsePalette(palette, o.palette));
        std::filesystem::create_directory(o.dir);
        Produce(o, testing_support::Prepared("readme").keys);
    }
    std::set<int> used;
    int pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(s / "screen")) {
        if (e.path().extension() != ".png") continue;
        const std::string name = e.path().filename().string();
        std::vector<uint8_t> screen, print, screenColours, printColours;
        int w = 0, h = 0, w2 = 0, h2 = 0;
        ASSERT_TRUE(ReadIndexedPng(e.path().string(), screen, w, h, &screenColours)) << name;
        ASSERT_TRUE(ReadIndexedPng(s / ("print/" + name), print, w2, h2, &printColours)) << name;
        ASSERT_EQ(screen, print) << name << ": the same indices";
        ASSERT_EQ(screenColours.size(), 48u);
        ASSERT_EQ(printColours.size(), 48u);
        // Pixel by pixel, the print picture's colour is the screen colour's
        // image under the map from one palette to the other.
        std::vector<uint8_t> screenTable, printTable;
        for (int i = 0; i < 16; ++i) {
            screenTable.insert(screenTable.end(), {kPalette[i].r, kPalette[i].g, kPalette[i].b});
            printTable.insert(printTable.end(), {kPrintPalette[i].r, kPrintPalette[i].g, kPrintPalette[i].b});
        }
        ASSERT_EQ(screenColours, screenTable) << name;
        ASSERT_EQ(printColours, printTable) << name;
        std::size_t mapped = 0;
        for (std::size_t p = 0; p < screen.size(); ++p) {
            used.insert(screen[p]);
            const uint8_t* shownOnScreen = &screenColours[3 * screen[p]];
            const uint8_t* printed = &printColours[3 * print[p]];
            int i = 0;
            while (i < 16 && std::memcmp(&screenTable[3 * i], shownOnScreen, 3) != 0) ++i;
            if (i < 16 && std::memcmp(&printTable[3 * i], printed, 3) == 0) ++mapped;
        }
        ASSERT_EQ(mapped, screen.size()) << name;
        ++pictures;
    }
    EXPECT_GT(pictures, 200);

    // The GIFs: the same frames, each palette its own.
    int w = 0, h = 0;
    std::vector<GifFrame> screenFrames, printFrames;
    std::vector<uint8_t> screenGif, printGif;
    ASSERT_TRUE(ReadGif(s / "screen.gif", w, h, screenFrames, &screenGif));
    ASSERT_TRUE(ReadGif(s / "print.gif", w, h, printFrames, &printGif));
    ASSERT_EQ(screenFrames.size(), printFrames.size());
    for (std::size_t i = 0; i < screenFrames.size(); ++i) ASSERT_EQ(screenFrames[i].pixels, printFrames[i].pixels) << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((std::vector<int>{printGif[3 * i], printGif[3 * i + 1], printGif[3 * i + 2]}),
                  (std::vector<int>{kPrintPalette[i].r, kPrintPalette[i].g, kPrintPalette[i].b}));

    // On paper: a white background; every colour the session draws with
    // shows on it, and any two of them stay apart in grey.
    ASSERT_TRUE(used.count(0));
    EXPECT_EQ(GreyOf(kPrintPalette[0]), 255);
    EXPECT_GE(used.size(), 6u) << "the tree, the path, the pre-view, the keys, the text";
    for (const int a : used) {
        if (a != 0) {
            EXPECT_LE(GreyOf(kPrintPalette[a]), 160) << "colour " << a << " is too pale for paper";
        }
        for (const int b : used) {
            if (a < b) {
                EXPECT_GE(std::abs(GreyOf(kPrintPalette[a]) - GreyOf(kPrintPalette[b])), 20) << a << " and " << b;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The worksheet

// One tree as the SVG draws it.
struct DrawnNode {
    int x, y;       // the program's place it says it shows
    double cx, cy;  // where its circle is
};
struct DrawnTree {
    std::map<int, DrawnNode> nodes;
    std::map<int, int> parentOf;  // child -> parent, from the links
    std::vector<std::vector<double>> links;  // x1, y1, x2, y2 with parent, child
    std::vector<std::pair<int, int>> linkKeys;
};

double Attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return NAN;
    return std::stod(tag.substr(at + name.size() + 3));
}

// The trees of an SVG worksheet, by role ("before", "after") and number, in order.
std::vector<std::pair<std::string, DrawnTree>> SvgTrees(const std::string& svg) {
    std::vector<std::pair<std::string, DrawnTree>> trees;
    std::size_t at = 0;
    while ((at = svg.find("<g class=\"tree\"", at)) != std::string::npos) {
        const std::size_t end = svg.find("\n</g>", at);
        const std::string group = svg.substr(at, end - at);
        const std::size_t role = group.find("data-role=\"") + 11;
        DrawnTree tree;
        std::istringstream lines(group);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("<line class=\"link\"", 0) == 0) {
                const int parent = static_cast<int>(Attribute(line, "data-parent"));
                const int child = static_cast<int>(Attribute(line, "data-child"));
                tree.parentOf[child] = parent;
                tree.linkKeys.emplace_back(parent, child);
                tree.links.push_back({Attribute(line, "x1"), Attribute(line, "y1"), Attribute(line, "x2"),
                                      Attribute(line, "y2")});
            } else if (line.rfind("<g class=\"node\"", 0) == 0) {
                const int key = static_cast<int>(Attribute(line, "data-key"));
                tree.nodes[key] = DrawnNode{static_cast<int>(Attribute(line, "data-x")),
                                            static_cast<int>(Attribute(line, "data-y")), Attribute(line, "cx"),
                                            Attribute(line, "cy")};
            }
        }
        trees.emplace_back(group.substr(role, group.find('"', role) - role), tree);
        at = end;
    }
    return trees;
}

// The drawn tree is the program's: the same keys at the same places with
// the same links, its circles an image of the places at one scale (the
// screen's 4:3 taken into account), and its links joining the circles.
void ExpectTheProgramsTree(const DrawnTree& drawn, const Tree& program, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(drawn.nodes.size(), program.size());
    for (const auto& [key, place] : program) {
        ASSERT_TRUE(drawn.nodes.count(key)) << key;
        const DrawnNode& n = drawn.nodes.at(key);
        EXPECT_EQ(n.x, place.x) << key;
        EXPECT_EQ(n.y, place.y) << key;
        EXPECT_EQ(drawn.parentOf.count(key) ? drawn.parentOf.at(key) : 0, place.parent) << key;
    }
    EXPECT_EQ(drawn.links.size() + 1, program.size());
    const DrawnNode& first = drawn.nodes.begin()->second;
    double scale = NAN;
    for (const auto& [key, n] : drawn.nodes)
        if (n.x != first.x) scale = (n.cx - first.cx) / (n.x - first.x);
    if (program.size() > 1) {
        ASSERT_FALSE(std::isnan(scale));
        EXPECT_GT(scale, 0.3) << "big enough to read";
    }
    for (const auto& [key, n] : drawn.nodes) {
        if (std::isnan(scale)) break;
        EXPECT_NEAR(n.cx - first.cx, (n.x - first.x) * scale, 0.02) << key;
        EXPECT_NEAR(n.cy - first.cy, (n.y - first.y) * scale * 480.0 / 350.0, 0.02) << key;
    }
    for (std::size_t i = 0; i < drawn.links.size(); ++i) {
        const DrawnNode& parent = drawn.nodes.at(drawn.linkKeys[i].first);
        const DrawnNode& child = drawn.nodes.at(drawn.linkKeys[i].second);
        EXPECT_EQ(drawn.links[i], (std::vector<double>{parent.cx, parent.cy, child.cx, child.cy}));
    }
}

// Runs of white space as one space.
std::string Flat(const std::string& text) {
    std::string s;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!s.empty() && s.back() != ' ') s += ' ';
        } else {
            s += c;
        }
    }
    return s;
}

// The transcript's lines that answer a number: the rotation, before and
// after, the heights and balance factors; without their Markdown.
std::vector<std::string> AnswerLines(const std::string& transcript) {
    std::vector<std::string> lines;
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        for (const char* start : {"- Rotation: ", "- Before and after: "})
            if (line.rfind(start, 0) == 0) {
                line.erase(std::remove(line.begin(), line.end(), '`'), line.end());
                lines.push_back(line.substr(2));
            }
        if (line.rfind("- After rebalancing, along the path", 0) == 0 ||
            line.rfind("- Height and balance factor: ", 0) == 0)
            lines.push_back(line.substr(line.find(": ") + 2));
    }
    return lines;
}

bool HaveTool(const char* tool) { return Output(std::string("command -v ") + tool).find(tool) != std::string::npos; }

TEST(Worksheet, EachPreparedSessionIsTheProgramsTreesAndTheTranscriptsAnswers) {
    ASSERT_TRUE(HaveTool("pdftotext") && HaveTool("pdfinfo")) << "poppler-utils: tools/setup.sh test installs it";
    ASSERT_GE(Sessions().size(), 9u);
    for (const NamedSession& session : Sessions()) {
        SCOPED_TRACE(session.name);
        Scratch s;
        OutputOptions o;
        o.transcript = s / "session.md";
        o.worksheet = s / "sheet.svg";
        o.worksheetFormat = WorksheetFormat::kSvg;
        const Tee run = Produce(o, session.keys);
        const int count = static_cast<int>(run.numbers.size());
        ASSERT_GE(count, 3);

        // The SVG: for number k, the tree before it (the program's after
        // number k - 1; none before the first) and, on the answer pages,
        // the tree after it.
        const auto trees = SvgTrees(Contents(o.worksheet));
        ASSERT_EQ(trees.size(), static_cast<std::size_t>(2 * count - 1));
        for (int k = 1; k < count; ++k) {
            EXPECT_EQ(trees[k - 1].first, "before");
            ExpectTheProgramsTree(trees[k - 1].second, run.trees[k - 1], "question " + std::to_string(k + 1));
        }
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(trees[count - 1 + k].first, "after");
            ExpectTheProgramsTree(trees[count - 1 + k].second, run.trees[k], "answer " + std::to_string(k + 1));
        }

        // The PDF of the same session, on each paper: its words are text,
        // the questions and the transcript's answers; every page is the
        // paper's size, and everything on it lies where A4 and Letter meet.
        for (const Paper paper : {Paper::kA4, Paper::kLetter}) {
            const bool a4 = paper == Paper::kA4;
            SCOPED_TRACE(a4 ? "A4" : "Letter");
            OutputOptions p;
            p.worksheet = s / "sheet.pdf";
            p.paper = paper;
            Produce(p, session.keys);
            const std::string info = Output("pdfinfo -f 1 -l 999 '" + p.worksheet + "'");
            const int pages = count + (count + 1) / 2;
            EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
            const std::string size = a4 ? "size:  595.276 x 841.89 pts (A4)" : "size:  612 x 792 pts (letter)";
            std::size_t sized = 0;
            for (std::size_t at = 0; (at = info.find(size, at)) != std::string::npos; ++at) ++sized;
            EXPECT_EQ(sized, static_cast<std::size_t>(pages)) << info;

            const std::string text = Flat(Output("pdftotext '" + p.worksheet + "' -"));
            for (int k = 0; k < count; ++k) {
                const std::string n = std::to_string(run.numbers[k]);
                EXPECT_NE(text.find("Insert " + n + ": draw the tree after; name the rotation."), std::string::npos)
                    << n;
                EXPECT_NE(text.find("Answer " + std::to_string(k + 1) + ". Insert " + n), std::string::npos) << n;
            }
            const std::vector<std::string> answers = AnswerLines(Contents(o.transcript));
            EXPECT_GE(answers.size(), static_cast<std::size_t>(count + 2)) << "the heights of each, and a rotation";
            for (const std::string& answer : answers) EXPECT_NE(text.find(Flat(answer)), std::string::npos) << answer;

            const std::string boxes = Output("pdftotext -bbox '" + p.worksheet + "' -");
            const double left = a4 ? 0 : (612 - 595.276) / 2, top = a4 ? (841.89 - 792) / 2 : 0;
            int words = 0;
            for (std::size_t at = 0; (at = boxes.find("<word ", at)) != std::string::npos; ++at) {
                double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                ASSERT_EQ(std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                                      &y0, &x1, &y1),
                          4);
                ++words;
                EXPECT_GE(x0, left + 20);
                EXPECT_GE(y0, top + 20);
                EXPECT_LE(x1, left + 595.276 - 20);
                EXPECT_LE(y1, top + 792 - 20);
            }
            EXPECT_GT(words, 100);
        }
    }
}

// The height and balance factor the program's tree gives each key, read
// from its nodes at each number's story.
struct TrueFacts {
    int height, balance;
};
int TrueHeight(const Node* n) { return n == nullptr ? -1 : 1 + std::max(TrueHeight(n->left), TrueHeight(n->right)); }
void ReadTrueFacts(const Node* n, std::map<int, TrueFacts>& facts) {
    if (n == nullptr) return;
    facts[n->key] = {TrueHeight(n), TrueHeight(n->right) - TrueHeight(n->left)};
    ReadTrueFacts(n->left, facts);
    ReadTrueFacts(n->right, facts);
}
struct FactsTee final : LessonListener {
    LessonListener& outputs;
    std::vector<std::map<int, TrueFacts>> after;  // each number's tree
    explicit FactsTee(LessonListener& o) : outputs(o) {}
    void Picture(const Shot& shot) override { outputs.Picture(shot); }
    void Story(const NumberStory& story) override {
        after.emplace_back();
        ReadTrueFacts(root, after.back());
        outputs.Story(story);
    }
    void End(const std::string& how, const std::vector<std::string>& wrongKeys) override {
        outputs.End(how, wrongKeys);
    }
};

// DejaVu Sans's advance widths, in ems, of what the facts are written with.
double EmWidth(char c, bool bold) {
    if (std::isdigit(static_cast<unsigned char>(c))) return bold ? 0.696 : 0.636;
    switch (c) {
        case 'h': return bold ? 0.712 : 0.634;
        case 'b': return bold ? 0.716 : 0.635;
        case 'f': return bold ? 0.435 : 0.352;
        case ' ': return bold ? 0.348 : 0.318;
        case ',': return bold ? 0.380 : 0.318;
        case '+': return 0.838;
        case '-': return bold ? 0.415 : 0.361;
        default: return 1.0;
    }
}

struct Box {
    double x0, y0, x1, y1;
    bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Every node of every answer tree has its height and balance factor
// written, true to the program's tree, in type big enough to read, and no
// words of it touch a node's circle, inside which its key is, or another
// node's words. Small trees, a long run of rotations to the right (whose
// nodes soon crowd), and a tree of many numbers.
TEST(Worksheet, EveryAnswerNodeHasItsHeightAndBalanceFactorClearOfTheKeys) {
    std::string many;
    for (int i = 0, k = 37; i < 70; ++i, k = (k + 41) % 97) many += (k + 1 < 10 ? "0" : "") + std::to_string(k + 1);
    const struct {
        const char* name;
        std::string keys;
    } cases[] = {
        {"three numbers", "102030\\e"},
        {"1 to 19 in order", "0102030405060708091011121314151617181900"},
        {"seventy numbers", many + "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        OutputOptions o;
        o.worksheet = s / "sheet.svg";
        o.worksheetFormat = WorksheetFormat::kSvg;
        LessonOutputs outputs(o);
        FactsTee tee(outputs);
        RunLesson(Keys(std::string(testing_support::kIntroKeys) + c.keys), tee);
        outputs.Finish();
        const std::string svg = Contents(o.worksheet);

        std::size_t at = 0;
        for (std::size_t k = 0; k < tee.after.size(); ++k) {
            at = svg.find("<g class=\"tree\" data-role=\"after\"", at);
            ASSERT_NE(at, std::string::npos) << "answer " << k + 1;
            const std::size_t end = svg.find("\n</g>", at);
            std::istringstream lines(svg.substr(at, end - at));
            at = end;
            SCOPED_TRACE("answer " + std::to_string(k + 1));
            std::vector<Box> circles;
            std::map<int, std::vector<Box>> words;  // by key
            std::map<int, std::vector<int>> told;   // the numbers written for a key
            std::string line;
            while (std::getline(lines, line)) {
                if (line.rfind("<g class=\"node\"", 0) == 0) {
                    const std::size_t circle = line.find("<circle");
                    const double cx = Attribute(line.substr(circle), "cx"), cy = Attribute(line.substr(circle), "cy"),
                                 r = Attribute(line.substr(circle), "r");
                    circles.push_back({cx - r, cy - r, cx + r, cy + r});
                }
                if (line.rfind("<text class=\"facts\"", 0) != 0) continue;
                const int key = static_cast<int>(Attribute(line, "data-key"));
                const double y = Attribute(line, "y"), size = Attribute(line, "font-size");
                EXPECT_GE(size, 5.0) << key << " is labelled too small to read";
                for (std::size_t span = 0; (span = line.find("<tspan ", span)) != std::string::npos;) {
                    const std::size_t open = line.find('>', span) + 1, close = line.find("</tspan>", open);
                    const std::string text = line.substr(open, close - open);
                    const bool bold = line.substr(span, open - span).find("font-weight=\"bold\"") != std::string::npos;
                    double width = 0;
                    for (const char ch : text) width += EmWidth(ch, bold) * size;
                    const double x = Attribute(line.substr(span), "x");
                    words[key].push_back({x, y - 0.76 * size, x + width, y + 0.24 * size});
                    for (std::size_t i = 0; i < text.size();) {
                        std::size_t used = 0;
                        if (std::isdigit(static_cast<unsigned char>(text[i])) ||
                            (i + 1 < text.size() && (text[i] == '+' || text[i] == '-'))) {
                            told[key].push_back(std::stoi(text.substr(i), &used));
                            i += used;
                        } else {
                            ++i;
                        }
                    }
                    span = close;
                }
            }
            const std::map<int, TrueFacts>& truth = tee.after[k];
            ASSERT_EQ(circles.size(), truth.size());
            for (const auto& [key, f] : truth) {
                ASSERT_TRUE(told.count(key)) << key << " has no height and balance factor";
                // A label says "h 2, bf +1"; a table row "key 2 +1".
                std::vector<int> numbers = told.at(key);
                if (numbers.size() == 3 && numbers[0] == key) numbers.erase(numbers.begin());
                EXPECT_EQ(numbers, (std::vector<int>{f.height, f.balance})) << key;
            }
            EXPECT_EQ(told.size(), truth.size());
            for (const auto& [key, boxes] : words)
                for (const Box& b : boxes) {
                    for (const Box& circle : circles) EXPECT_FALSE(b.Meets(circle)) << key << "'s facts touch a node";
                    for (const auto& [other, theirs] : words) {
                        if (other == key) continue;
                        for (const Box& o : theirs) EXPECT_FALSE(b.Meets(o)) << key << " and " << other;
                    }
                }
        }
    }
}

// The sheet's line breaks and coordinates come from the font file's own
// metrics: fontconfig settings that hint glyphs differently change none of
// the file's bytes.
TEST(Worksheet, IsTheSameWhateverHintingFontconfigSets) {
    Scratch s;
    const std::string tool = std::string(AVL_BINARY_DIR) + "/avl-frames";
    const std::string keys = "'" + Sessions().front().keys + "'";
    const struct {
        const char* name;
        const char* edits;
    } configs[] = {
        {"full hinting by the autohinter",
         "<edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>"
         "<edit name=\"autohint\" mode=\"assign\"><bool>true</bool></edit>"
         "<edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit>"},
        {"the font's own hints, slight", "<edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>"},
        {"no hinting", "<edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>"},
    };
    ASSERT_EQ(std::system(("'" + tool + "' --worksheet '" + s / "plain.svg" + "' " + keys + " '" + s / "plain" +
                           "' >/dev/null")
                              .c_str()),
              0);
    const std::string plain = Contents(s / "plain.svg");
    ASSERT_NE(plain.find("<g class=\"tree\""), std::string::npos);
    for (const auto& c : configs) {
        SCOPED_TRACE(c.name);
        std::ofstream(s / "fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                           "<fontconfig><include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"
                                           "<match target=\"font\">"
                                        << c.edits << "</match></fontconfig>\n";
        std::filesystem::remove_all(s / "hinted");
        ASSERT_EQ(std::system(("FONTCONFIG_FILE='" + s / "fonts.conf" + "' '" + tool + "' --worksheet '" +
                               s / "hinted.svg" + "' " + keys + " '" + s / "hinted" + "' >/dev/null")
                                  .c_str()),
                  0);
        EXPECT_TRUE(Contents(s / "hinted.svg") == plain);
    }
}

// A long session's worksheet keeps its stories out of memory until the
// sheet is drawn, and then draws them one at a time: the heap in use after
// 1500 numbers' stories is what it was after the first few, and the sheet
// still answers every one.
TEST(Worksheet, KeepsNoStoryInMemoryUntilTheSheetIsDrawn) {
    // A full tree's story, as the program tells it.
    struct Stories final : LessonListener {
        std::vector<NumberStory> all;
        void Picture(const Shot&) override {}
        void Story(const NumberStory& story) override { all.push_back(story); }
        void End(const std::string&, const std::vector<std::string>&) override {}
    } run;
    std::string keys(testing_support::kIntroKeys);
    for (int k = 1; k <= 60; ++k) keys += (k < 10 ? "0" : "") + std::to_string(k);
    RunLesson(Keys(keys + "00"), run);
    ASSERT_EQ(run.all.size(), 60u);
    const NumberStory& last = run.all.back();
    const std::vector<NodeState>& before = run.all[run.all.size() - 2].tree;

    Scratch s;
    WorksheetWriter writer(s / "sheet.svg", WorksheetFormat::kSvg, Paper::kA4);
    constexpr int kStories = 1500;
    std::size_t early = 0;
    for (int i = 0; i < kStories; ++i) {
        writer.Add(last, before);
        if (i == 9) early = mallinfo2().uordblks;
    }
    const std::size_t late = mallinfo2().uordblks;
    if (early == 0) GTEST_SKIP() << "this allocator gives no figures of the heap in use";
    EXPECT_LT(late, early + 256 * 1024) << "bytes in use after " << kStories << " stories, against " << early
                                        << " after 10";
    writer.Finish();
    const std::string svg = Contents(s / "sheet.svg");
    EXPECT_NE(svg.find(">Answer " + std::to_string(kStories) + ". Insert 60<"), std::string::npos);
    EXPECT_EQ(SvgTrees(svg).size(), static_cast<std::size_t>(2 * kStories));
}

TEST(Worksheet, NamesItsFormatAndPaper) {
    WorksheetFormat f{};
    EXPECT_TRUE(WorksheetFormatOf("a/b.pdf", f) && f == WorksheetFormat::kPdf);
    EXPECT_TRUE(WorksheetFormatOf("Sheet.SVG", f) && f == WorksheetFormat::kSvg);
    for (const char* bad : {"sheet", "sheet.png", "dir.pdf/sheet", "sheet.pdf.txt"})
        EXPECT_FALSE(WorksheetFormatOf(bad, f)) << bad;
    Paper paper{};
    EXPECT_TRUE(ParsePaper("letter", paper) && paper == Paper::kLetter);
    EXPECT_FALSE(ParsePaper("A5", paper));
}

}  // namespace
