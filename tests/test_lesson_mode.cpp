// The lesson mode: deletion, search and traversals run as whole headless
// sessions, checked after every operation against an independent model of
// the tree, and on the pictures and the pace they make.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/screen.h"
#include "lesson_mode/lesson_sequence.h"
#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/ops.h"
#include "lessons/worksheet.h"
#include "tests/support/test_support.h"
#include "lessons/session.h"
#include "platform/colors.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "shell/program.h"
#include "tests/support/avl_model.h"
#include "tests/support/tree_check.h"

using testing_support::AvlModel;
using testing_support::CheckTree;
using testing_support::Shape;

namespace {

constexpr uint8_t kPixelFound = kFoundColour;
constexpr uint8_t kPixelVisited = kVisitedColour;
static_assert(kPixelFound == kLightCyan && kPixelVisited == kLightGreen);

// What one operation did, as seen when the next prompt was asked for.
struct Seen {
    std::string op;
    std::string shape;      // the program's tree
    std::string modelShape;
    std::string fault;      // CheckTree's word on the program's tree
    int rotations = 0;      // dotted pre-views drawn
    int modelRotations = 0;
    std::vector<std::string> modelKinds;
};

// Names the operations one a prompt and, before each prompt after the
// first, looks at what the previous operation left: the program's tree
// beside the model's, and the pre-views drawn meanwhile.
class CheckedOperations final : public OperationSource {
public:
    CheckedOperations(std::vector<LessonOp> ops, std::vector<LoggedCall>& calls) : ops_(std::move(ops)), calls_(calls) {}

    Operation Next() override {
        if (next_ > 0 && next_ <= ops_.size()) Look(ops_[next_ - 1]);
        return next_ < ops_.size() ? ops_[next_++].operation : (++next_, Operation::kInsert);
    }

    const std::vector<Seen>& seen() const { return seen_; }
    const AvlModel& model() const { return model_; }

private:
    void Look(const LessonOp& op) {
        Seen s;
        s.op = OpWord(op);
        if (op.operation == Operation::kInsert) model_.Insert(op.value);
        if (op.operation == Operation::kDelete) model_.Delete(op.value);
        s.modelRotations = op.operation == Operation::kInsert || op.operation == Operation::kDelete
                               ? static_cast<int>(model_.lastRotations().size())
                               : 0;
        if (s.modelRotations > 0) {
            for (const auto& r : model_.lastRotations()) s.modelKinds.push_back(r.kind);
        }
        s.shape = Shape(root);
        s.modelShape = model_.Shape();
        s.fault = CheckTree(root, model_.InOrder());
        for (std::size_t i = read_; i < calls_.size(); ++i) {
            const LoggedCall& c = calls_[i];
            if (c.name == "SetLineStyle" && !c.args.empty() && c.args[0] == kDottedLine) ++s.rotations;
        }
        read_ = calls_.size();
        seen_.push_back(s);
    }

    std::vector<LessonOp> ops_;
    std::vector<LoggedCall>& calls_;
    std::size_t next_ = 0;
    std::size_t read_ = 0;
    AvlModel model_;
    std::vector<Seen> seen_;
};

struct OpsRun {
    SessionResult result;
    std::vector<Seen> seen;
};

std::vector<LessonOp> Ops(const std::string& text) {
    std::vector<LessonOp> ops;
    std::string error;
    EXPECT_TRUE(ParseOps(text, ops, &error)) << error;
    return ops;
}

// The whole lesson sequence over ops, every operation checked as it ends.
OpsRun RunOps(const std::string& text, bool keepFrames = false) {
    const std::vector<LessonOp> ops = Ops(text);
    OpsRun run;
    // The calls are recorded into the run's own log, which the checker
    // reads as the run goes.
    HeadlessBackend backend(Keys(OpsKeys(ops)));
    backend.KeepAllCaptures(keepFrames);
    CheckedOperations checked(ops, run.result.calls);
    const ProgramOutcome outcome = RunProgram(backend, &run.result.calls, &checked);
    run.result.exitCode = outcome.exitCode;
    run.result.frames = backend.TakeCaptures();
    run.result.endUs = backend.NowUs();
    run.seen = checked.seen();
    return run;
}

void ExpectAgrees(const OpsRun& run) {
    for (const Seen& s : run.seen) {
        EXPECT_EQ(s.shape, s.modelShape) << "after " << s.op;
        EXPECT_EQ(s.fault, "") << "after " << s.op;
        EXPECT_EQ(s.rotations, s.modelRotations) << "after " << s.op;
    }
}

std::vector<std::string> Texts(const std::vector<LoggedCall>& calls, int y) {
    std::vector<std::string> out;
    for (const LoggedCall& c : calls) {
        if (c.name == "OutTextXY" && c.args.size() >= 2 && c.args[1] == y) out.push_back(c.text);
    }
    return out;
}

int CountColour(const Capture& frame, uint8_t colour) {
    int n = 0;
    for (const uint8_t p : frame.pixels) n += p == colour ? 1 : 0;
    return n;
}

}  // namespace

// The prepared lessons (lessons/lesson_sessions.tsv), one for each case of
// deletion that matters: every operation agrees with the model, and the
// last one makes the rotations the table names.
TEST(LessonMode, ThePreparedLessonsAgreeWithTheModel) {
    std::ifstream table(AVL_SOURCE_DIR "/lessons/lesson_sessions.tsv");
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    EXPECT_EQ(line, "name\tops\trotations\tshows");
    int rows = 0;
    while (std::getline(table, line)) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 4u) << line;
        SCOPED_TRACE(fields[0]);
        const OpsRun run = RunOps(fields[1]);
        EXPECT_EQ(run.result.exitCode, 0);
        ExpectAgrees(run);
        ASSERT_FALSE(run.seen.empty());
        std::string kinds;
        for (const std::string& k : run.seen.back().modelKinds) kinds += (kinds.empty() ? "" : ", ") + k;
        EXPECT_EQ(kinds.empty() ? "none" : kinds, fields[2]);
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

// The case insertion never meets: the program's own choice for a left
// child of balance 0 would be the double rotation, which leaves the tree
// out of balance; the mode rotates once.
TEST(LessonMode, ABalancedChildTakesTheSingleRotation) {
    const OpsRun run = RunOps("20 10 30 5 15 -30");
    ASSERT_EQ(run.seen.size(), 6u);
    EXPECT_EQ(run.seen.back().rotations, 1);
    EXPECT_EQ(run.seen.back().fault, "");
    EXPECT_EQ(run.seen.back().shape, "10(5,20(15,-))");
}

// Random mixes of inserts, deletes and searches, with traversals between,
// over the whole range of keys: the tree, its heights and its rotations
// agree with the model after every one.
TEST(LessonMode, RandomMixesAgreeWithTheModel) {
    std::mt19937 random(2026);
    for (int session = 0; session < 4; ++session) {
        std::string ops;
        for (int i = 0; i < 500; ++i) {
            const int key = 1 + static_cast<int>(random() % 99);
            const int what = static_cast<int>(random() % 10);
            if (what < 5) {
                ops += std::to_string(key);
            } else if (what < 9) {
                ops += (what < 8 ? "-" : "?") + std::to_string(key);
            } else {
                ops += std::vector<std::string>{"in", "pre", "post", "level"}[random() % 4];
            }
            ops += ' ';
        }
        SCOPED_TRACE("session " + std::to_string(session));
        const OpsRun run = RunOps(ops);
        EXPECT_EQ(run.result.exitCode, 0);
        ASSERT_EQ(run.seen.size(), 500u);
        ExpectAgrees(run);
    }
}

// Each operation names itself in its prompt, on the entry row where the
// classic prompt stands; insertion keeps the classic prompt.
TEST(LessonMode, ThePromptNamesTheOperation) {
    const OpsRun run = RunOps("20 -20 ?5 in");
    const std::vector<std::string> prompts = Texts(run.result.calls, kEntryRow);
    const std::vector<std::string> expected = {kPromptText,        " ", " ",  // the echo of "20"
                                               kDeletePromptText,  " ", " ", kSearchPromptText, " ", " ",
                                               kTraversePromptText, " ", " ", kPromptText, " ", " "};
    std::vector<std::string> shown;
    for (const std::string& t : prompts) shown.push_back(t.size() > 1 ? t : " ");
    EXPECT_EQ(shown, expected);
}

// The boxes of a deletion's walk: the comparisons, "Stop!" at the number,
// the walk to the successor ending on "Successor"; and "Not found" at an
// empty link, each held for a second.
TEST(LessonMode, TheWalksSayWhatTheyFind) {
    const OpsRun run = RunOps("20 10 30 25 35 -20 -27 ?35 ?99");
    std::vector<std::string> box;
    for (const LoggedCall& c : run.result.calls) {
        if (c.name == "OutTextXY" && c.args.size() >= 2 && c.args[1] == kBoxWayY) box.push_back(c.text);
    }
    const std::vector<std::string> insertion = {"Move Left", "Move Right", "Move Right", "Move Left",
                                                "Move Right", "Move Right"};
    std::vector<std::string> expected = insertion;
    for (const char* t : {"Stop!", "Move Left", kSuccessorText,                 // -20: 30 left to 25
                          "Move Right", "Move Left", kNotFoundText,             // -27: at 25, then 30, none
                          "Move Right", "Move Right", "Stop!",                  // ?35
                          "Move Right", "Move Right", "Move Right", kNotFoundText}) {  // ?99
        expected.push_back(t);
    }
    EXPECT_EQ(box, expected);
    ExpectAgrees(run);
}

// A found node is ringed while the program's pause lasts; a traversal
// rings every node in its turn, one second each, and keeps the rings; the
// next picture is the plain tree again.
TEST(LessonMode, FoundAndVisitedNodesAreRinged) {
    const OpsRun run = RunOps("20 10 30 ?10 in", true);
    ASSERT_EQ(run.result.exitCode, 0);
    // 10 stands at (162, 60), the left half of the root's slot; its ring
    // reaches beyond its body's 10 pixels to the right.
    auto at = [](const Capture& f, int x, int y) { return f.pixels[static_cast<std::size_t>(y) * 640 + x]; };
    int ringed = 0;
    for (const Capture& f : run.result.frames) ringed += at(f, 162 + 12, 60) == kPixelFound ? 1 : 0;
    EXPECT_GT(ringed, 0);
    EXPECT_NE(at(run.result.frames.back(), 162 + 12, 60), kPixelFound);

    std::vector<int> visitedCounts;
    for (const Capture& f : run.result.frames) {
        const int visited = CountColour(f, kPixelVisited);
        if (visited > 0 && (visitedCounts.empty() || visited != visitedCounts.back())) visitedCounts.push_back(visited);
    }
    // Three nodes lit one after another, the rings kept: each picture has
    // more green than the one before; then the plain tree.
    ASSERT_EQ(visitedCounts.size(), 3u);
    EXPECT_LT(visitedCounts[0], visitedCounts[1]);
    EXPECT_LT(visitedCounts[1], visitedCounts[2]);
    EXPECT_EQ(CountColour(run.result.frames.back(), kPixelVisited), 0);
    // Each ring holds as long as a comparison box.
    int64_t firstLit = -1;
    int64_t plainAgain = -1;
    for (const Capture& f : run.result.frames) {
        if (firstLit < 0 && CountColour(f, kPixelVisited) > 0) firstLit = f.timeUs;
        if (firstLit >= 0 && plainAgain < 0 && CountColour(f, kPixelVisited) == 0) plainAgain = f.timeUs;
    }
    EXPECT_EQ(plainAgain - firstLit, 3'000'000);
}

TEST(LessonMode, VisitOrdersAreTheTextbookOnes) {
    const OpsRun run = RunOps("40 20 60 10 30 50 70");
    ASSERT_EQ(run.result.exitCode, 0);
    AvlModel m;
    for (int k : {40, 20, 60, 10, 30, 50, 70}) m.Insert(k);
    EXPECT_EQ(VisitOrder(root, Traversal::kInOrder), m.InOrder());
    EXPECT_EQ(VisitOrder(root, Traversal::kPreOrder), m.PreOrder());
    EXPECT_EQ(VisitOrder(root, Traversal::kPostOrder), m.PostOrder());
    EXPECT_EQ(VisitOrder(root, Traversal::kLevelOrder), m.LevelOrder());
    EXPECT_EQ(VisitOrder(root, Traversal::kLevelOrder), (std::vector<int>{40, 20, 60, 10, 30, 50, 70}));
}

// A deletion is paced as an insertion is: a second per box, the program's
// second after the walk, two seconds of pre-view and 25 glide frames for
// each rotation.
TEST(LessonMode, ARotationAfterADeletionIsShownAsInsertionShowsOne) {
    const OpsRun run = RunOps("20 10 30 40 -10", true);
    ASSERT_EQ(run.result.exitCode, 0);
    ExpectAgrees(run);
    int glide = 0;
    int64_t dotted = -1;
    int64_t firstGlide = -1;
    for (const LoggedCall& c : run.result.calls) {
        if (c.name == "SetLineStyle" && c.args[0] == kDottedLine) dotted = c.timeUs;
        if (dotted >= 0 && c.name == "SetVisualPage") {
            if (firstGlide < 0) firstGlide = c.timeUs;
            ++glide;
        }
    }
    EXPECT_EQ(glide, 25 + 1);  // the frames, then the settled tree
    EXPECT_EQ(firstGlide - dotted, 2'000'000);
}

TEST(LessonMode, OperationsAreReadAsTheyAreWritten) {
    struct Case {
        const char* text;
        bool ok;
        const char* words;  // as OpWord writes them back
    };
    const std::vector<Case> cases = {
        {"10 20 30 40 50 -40 ?30 in", true, "10 20 30 40 50 -40 ?30 in"},
        {"10,20,-10,?20,pre,post,level", true, "10 20 -10 ?20 pre post level"},
        {"  +7  ,, -99 ", true, "7 -99"},
        {"", true, ""},
        {"0", false, ""},
        {"100", false, ""},
        {"-", false, ""},
        {"?x", false, ""},
        {"inorder", false, ""},
        {"10 -5a", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<LessonOp> ops;
        std::string error;
        EXPECT_EQ(ParseOps(c.text, ops, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(error, "") << c.text;
            continue;
        }
        std::string words;
        for (const LessonOp& op : ops) words += (words.empty() ? "" : " ") + OpWord(op);
        EXPECT_EQ(words, c.words);
    }
    EXPECT_EQ(OpsKeys(Ops("7 -12 in")), "7 121 00");
}

namespace {

// Each story in the transcript's words, and every picture's caption.
struct Told final : LessonListener {
    std::string markdown;
    std::vector<std::string> captions;
    std::vector<NodeState> tree;
    void Picture(const Shot& shot) override { captions.push_back(EventName(shot.event) + ": " + shot.caption); }
    void Story(const NumberStory& story) override {
        markdown += StoryMarkdown(story, tree);
        tree = story.tree;
    }
    void End(const std::string&, const std::vector<std::string>&) override {}
};

Told TellOps(const std::string& text) {
    const std::vector<LessonOp> ops = Ops(text);
    Told told;
    RunLesson(Keys(OpsKeys(ops)), told, &ops);
    return told;
}

}  // namespace

// The lesson's words for each operation: the walk, what it finds, what is
// taken out and by whom, each rotation on the way up, the visits.
TEST(LessonMode, TheTranscriptTellsEachOperation) {
    const Told told = TellOps("20 10 30 25 -10 -20 -99 ?25 ?7 level");
    const std::string deletions =
        "## Delete 10\n\n"
        "- 10 < 20: move left\n"
        "- 10 = 10: stop, found\n"
        "- 10, a leaf, is taken out.\n"
        "- Rotation: double right-left at 20, whose balance factor was +2; 25 rises.\n"
        "- The tree: `25(20, 30)`\n\n"
        "## Delete 20\n\n"
        "- 20 < 25: move left\n"
        "- 20 = 20: stop, found\n"
        "- 20, a leaf, is taken out.\n"
        "- No rotation.\n"
        "- The tree: `25(-, 30)`\n\n"
        "## Delete 99\n\n"
        "- 99 > 25: move right\n"
        "- 99 > 30: move right\n"
        "- 99 is not in the tree: nothing changes.\n\n"
        "## Search 25\n\n"
        "- 25 = 25: stop, found\n"
        "- Found 25.\n\n"
        "## Search 7\n\n"
        "- 7 < 25: move left\n"
        "- 7 is not in the tree: nothing changes.\n\n"
        "## Level-order traversal\n\n"
        "- Visits: 25, 30.\n\n";
    const std::size_t at = told.markdown.find("## Delete 10");
    ASSERT_NE(at, std::string::npos) << told.markdown;
    EXPECT_EQ(told.markdown.substr(at), deletions);

    const Told successor = TellOps("20 10 30 25 35 -20");
    EXPECT_NE(successor.markdown.find("- 20 has two children: its in-order successor, the smallest key of its right "
                                      "subtree, is 25.\n"
                                      "- 25 takes the place of 20, and the node 25 stood in is taken out.\n"),
              std::string::npos)
        << successor.markdown;
    // The pictures are named after what they show.
    std::vector<std::string> named;
    for (const std::string& c : successor.captions) {
        if (c.rfind("successor:", 0) == 0 || c.rfind("removal:", 0) == 0) named.push_back(c);
    }
    EXPECT_EQ(named, (std::vector<std::string>{
                         "successor: 20 has two children: its in-order successor, the smallest key of its right subtree, is 25.",
                         "removal: 25 takes the place of 20, and the node 25 stood in is taken out."}));
}

// A worksheet of a deletion lesson asks about each insertion and deletion
// (a search or a traversal changes no tree, so it asks nothing), and its
// answers name what was taken out and the rotations.
TEST(LessonMode, TheWorksheetAsksAboutDeletions) {
    testing_support::Scratch s;
    OutputOptions o;
    o.worksheet = s / "sheet.svg";
    o.worksheetFormat = WorksheetFormat::kSvg;
    const std::vector<LessonOp> ops = Ops("20 10 30 25 -10 ?25 in");
    {
        LessonOutputs outputs(o);
        RunLesson(Keys(OpsKeys(ops)), outputs, &ops);
        outputs.Finish();
    }
    const std::string svg = testing_support::Contents(o.worksheet);
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("question 5 of 5"), 1);
    EXPECT_EQ(count("question 6 of"), 0);
    EXPECT_EQ(count("Delete 10: draw the tree after; name the rotations."), 1);
    EXPECT_EQ(count("Answer 5. Delete 10"), 1);
    EXPECT_EQ(count("10 is taken out of the tree."), 1);
    EXPECT_EQ(count("Rotation: double right-left at 20"), 1);
}
