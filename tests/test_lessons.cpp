// A session as a lesson: the words for every picture and the story of
// every number, read from the program's own tree in a headless run, and
// the GIF and captions made of it, timed alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "avl/node.h"
#include "platform/graph.h"
#include "platform/palette.h"
#include "shell/program.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_check.h"
#include "lessons/gif.h"
#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/named_sessions.h"
#include "lessons/out_files.h"
#include "lessons/png.h"
#include "lessons/scale.h"
#include "lessons/story_words.h"

using testing_support::FindKey;
using testing_support::PreparedAfterIntro;

namespace {

using testing_support::Scratch;

// Works the height out from the links alone, so it can check the heights the program tells. An
// empty subtree counts as -1, which makes a leaf 1 + max(-1, -1) = 0.
int TrueHeight(const Node* n) { return n == nullptr ? -1 : 1 + std::max(TrueHeight(n->left), TrueHeight(n->right)); }

// Keeps the words of every picture and every story; at each story it holds
// the heights and balance factors it was told against the tree's own shape.
struct Collector final : LessonListener {
    std::vector<Shot> shots;
    std::vector<NumberStory> stories;
    // Mismatches are gathered here instead of being asserted inside the callback, so that each
    // test can check them under its own trace once the run is over.
    std::vector<std::string> faults;
    std::string endHow;
    std::vector<std::string> endWrongKeys;

    void Picture(const Shot& shot) override {
        shots.push_back(shot);
        // The copied shot outlives the callback, so it keeps no pointer to pixels owned by the
        // run. Tests that need pixels read the PNG files instead.
        shots.back().pixels = nullptr;
    }
    // The comparison has to happen inside the callback: root is the program's live tree, and the
    // next number changes it. After the run only the final shape is left to compare with.
    void Story(const NumberStory& story) override {
        stories.push_back(story);
        for (const PathFact& p : story.path) {
            const Node* n = FindKey(root, p.key);
            if (n == nullptr) {
                faults.push_back(std::to_string(p.key) + " is not in the tree");
                // Without the node there is no true height to compare, and going on would read
                // n->right through a null pointer.
                continue;
            }
            if (p.height != TrueHeight(n))
                faults.push_back("height of " + std::to_string(p.key) + ": told " + std::to_string(p.height) +
                                 ", the tree has " + std::to_string(TrueHeight(n)));
            // Balance is right minus left, so a tree leaning right is positive. In 10(-, 20(-,
            // 30)) the right side has height 1 and the left -1, which gives +2 at 10.
            const int balance = TrueHeight(n->right) - TrueHeight(n->left);
            if (p.balance != balance)
                faults.push_back("balance factor of " + std::to_string(p.key) + ": told " +
                                 std::to_string(p.balance) + ", the tree has " + std::to_string(balance));
        }
    }
    void End(const std::string& how, const std::vector<std::string>& wrongKeys) override {
        endHow = how;
        endWrongKeys = wrongKeys;
    }
};

// Every session has to get past the intro first, so its keys go in front and callers pass only
// what follows. The program's tree stays in root after the run.
Collector RunKeys(const std::string& keysAfterIntro) {
    Collector c;
    RunLesson(Keys(std::string(testing_support::kIntroKeys) + keysAfterIntro), c);
    return c;
}

// The events after the intro, with runs of one event shown as "event xN".
std::string EventRuns(const std::vector<Shot>& shots) {
    std::string out;
    std::string last;
    int count = 0;
    // Writes out the run that has just ended. A count of 0 means no event has been seen yet, so
    // the first change of event adds neither an empty name nor a stray comma.
    const auto flush = [&] {
        if (count == 0) return;
        if (!out.empty()) out += ", ";
        out += last + (count > 1 ? " x" + std::to_string(count) : "");
    };
    for (const Shot& s : shots) {
        if (s.intro) continue;
        // A glide frame's name carries its own number, such as "glide frame 3/25", so by name no
        // two would be equal. One shared label lets all 25 fold into "glide frame x25".
        const std::string e = s.event.kind == EventKind::kGlideFrame ? "glide frame" : EventName(s.event);
        if (e != last) {
            flush();
            last = e;
            count = 0;
        }
        ++count;
    }
    // The last run has no different event after it to trigger the flush in the loop, so it is
    // written here.
    flush();
    return out;
}

struct StoryCase {
    const char* name;      // of a prepared session, when keys is nullptr
    // A number is complete at its second digit, while a single digit needs a carriage return:
    // "105\r1000" enters 10, 5, 10 and then the closing 00.
    const char* keys;      // after the intro
    // Only the last story of the run is compared with this, so the earlier numbers just set up the
    // tree.
    const char* expected;  // the transcript's section of the last number
    const char* endHow;
};

// The first eight cases take each of the four rotation kinds once at the root and once below it.
// The later ones cover taller trees, where a node may be shortened to key(…), and sessions without
// a rotation: a duplicate, a wrong key, Esc and a lone root.
const StoryCase kStories[] = {
    {"single-left-root", nullptr,
     "## 30\n\n- 30 > 10: move right\n- 30 > 20: move right\n- New leaf 30, the right child of 20.\n"
     "- Rotation: single left at 10, whose balance factor was +2; 20 rises.\n"
     "- Before and after: `10(-, 20(-, 30)) becomes 20(10, 30)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "20 (height 1, balance factor 0), 10 (height 0, balance factor 0), 30 (height 0, balance factor 0).\n\n",
     "00"},
    {"single-right-root", nullptr,
     "## 10\n\n- 10 < 30: move left\n- 10 < 20: move left\n- New leaf 10, the left child of 20.\n"
     "- Rotation: single right at 30, whose balance factor was -2; 20 rises.\n"
     "- Before and after: `30(20(10, -), -) becomes 20(10, 30)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "20 (height 1, balance factor 0), 10 (height 0, balance factor 0), 30 (height 0, balance factor 0).\n\n",
     "00"},
    {"double-left-right-root", nullptr,
     "## 20\n\n- 20 < 30: move left\n- 20 > 10: move right\n- New leaf 20, the right child of 10.\n"
     "- Rotation: double left-right at 30, whose balance factor was -2; 20 rises.\n"
     "- Before and after: `30(10(-, 20), -) becomes 20(10, 30)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "20 (height 1, balance factor 0), 10 (height 0, balance factor 0), 30 (height 0, balance factor 0).\n\n",
     "00"},
    {"double-right-left-root", nullptr,
     "## 20\n\n- 20 > 10: move right\n- 20 < 30: move left\n- New leaf 20, the left child of 30.\n"
     "- Rotation: double right-left at 10, whose balance factor was +2; 20 rises.\n"
     "- Before and after: `10(-, 30(20, -)) becomes 20(10, 30)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "20 (height 1, balance factor 0), 10 (height 0, balance factor 0), 30 (height 0, balance factor 0).\n\n",
     "00"},
    {"single-left-below", nullptr,
     "## 90\n\n- 90 > 50: move right\n- 90 > 75: move right\n- 90 > 80: move right\n"
     "- New leaf 90, the right child of 80.\n"
     "- Rotation: single left at 75, whose balance factor was +2; 80 rises.\n"
     "- Before and after: `75(-, 80(-, 90)) becomes 80(75, 90)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "50 (height 2, balance factor +1), 80 (height 1, balance factor 0), 75 (height 0, balance factor 0), 90 (height 0, balance factor 0).\n\n",
     "00"},
    {"single-right-below", nullptr,
     "## 5\n\n- 5 < 50: move left\n- 5 < 25: move left\n- 5 < 10: move left\n"
     "- New leaf 5, the left child of 10.\n"
     "- Rotation: single right at 25, whose balance factor was -2; 10 rises.\n"
     "- Before and after: `25(10(5, -), -) becomes 10(5, 25)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "50 (height 2, balance factor -1), 10 (height 1, balance factor 0), 5 (height 0, balance factor 0), 25 (height 0, balance factor 0).\n\n",
     "00"},
    {"double-left-right-below", nullptr,
     "## 15\n\n- 15 < 50: move left\n- 15 < 25: move left\n- 15 > 10: move right\n"
     "- New leaf 15, the right child of 10.\n"
     "- Rotation: double left-right at 25, whose balance factor was -2; 15 rises.\n"
     "- Before and after: `25(10(-, 15), -) becomes 15(10, 25)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "50 (height 2, balance factor -1), 15 (height 1, balance factor 0), 10 (height 0, balance factor 0), 25 (height 0, balance factor 0).\n\n",
     "00"},
    {"double-right-left-below", nullptr,
     "## 77\n\n- 77 > 50: move right\n- 77 > 75: move right\n- 77 < 80: move left\n"
     "- New leaf 77, the left child of 80.\n"
     "- Rotation: double right-left at 75, whose balance factor was +2; 77 rises.\n"
     "- Before and after: `75(-, 80(77, -)) becomes 77(75, 80)`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "50 (height 2, balance factor +1), 77 (height 1, balance factor 0), 75 (height 0, balance factor 0), 80 (height 0, balance factor 0).\n\n",
     "00"},
    {"a rotation at the root of a taller tree", "502575103005\r00",
     "## 5\n\n- 5 < 50: move left\n- 5 < 25: move left\n- 5 < 10: move left\n- New leaf 5, the left child of 10.\n"
     "- Rotation: single right at 50, whose balance factor was -2; 25 rises.\n"
     "- Before and after: `50(25(10(\u2026), 30), 75) becomes 25(10(5, -), 50(30, 75))`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "25 (height 2, balance factor 0), 10 (height 1, balance factor -1), 50 (height 1, balance factor 0), "
     "5 (height 0, balance factor 0).\n\n",
     "00"},
    {"a double rotation moves the new leaf to another parent", "502080103025\r00",
     "## 25\n\n- 25 < 50: move left\n- 25 > 20: move right\n- 25 < 30: move left\n- New leaf 25, the left child of 30.\n"
     "- Rotation: double left-right at 50, whose balance factor was -2; 30 rises.\n"
     "- Before and after: `50(20(10, 30(25, -)), 80) becomes 30(20(10, 25), 50(-, 80))`\n"
     "- After rebalancing, along the path from the root down as the tree now stands: "
     "30 (height 2, balance factor 0), 20 (height 1, balance factor 0), 50 (height 1, balance factor +1), "
     "25 (height 0, balance factor 0).\n\n",
     "00"},
    {"a duplicate", "105\r1000",
     "## 10\n\n- 10 = 10: stop, 10 is already in the tree\n- No rotation.\n"
     "- After rebalancing, along the path: 10 (height 1, balance factor -1).\n\n",
     "00"},
    {"a wrong key", "10x5\r00",
     "## 5\n\n- Wrong input: 'x' is not accepted.\n- 5 < 10: move left\n- New leaf 5, the left child of 10.\n"
     "- No rotation.\n- After rebalancing, along the path: 10 (height 1, balance factor -1), "
     "5 (height 0, balance factor 0).\n\n",
     "00"},
    {"Esc at a prompt", "1020\\e",
     "## 20\n\n- 20 > 10: move right\n- New leaf 20, the right child of 10.\n- No rotation.\n"
     "- After rebalancing, along the path: 10 (height 1, balance factor +1), 20 (height 0, balance factor 0).\n\n",
     "Esc"},
    {"the root alone", "42\\e", "## 42\n\n- 42 is the root.\n- Height and balance factor: 42 (height 0, balance factor 0).\n\n",
     "Esc"},
};

TEST(Lessons, EachNumberIsToldAsTheTreeHasIt) {
    for (const StoryCase& c : kStories) {
        SCOPED_TRACE(c.name);
        // With no keys given, the case name itself selects the prepared session, so renaming such
        // a case breaks the lookup.
        const Collector run = RunKeys(c.keys != nullptr ? std::string(c.keys) : PreparedAfterIntro(c.name));
        // This must stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(run.stories.empty());
        // The before and after line needs the tree as it stood before the last number, which is
        // the one told with the story before it. A session of one number, such as 42, starts from
        // an empty tree.
        const std::vector<NodeState> before =
            run.stories.size() > 1 ? run.stories[run.stories.size() - 2].tree : std::vector<NodeState>{};
        EXPECT_EQ(StoryMarkdown(run.stories.back(), before), c.expected);
        EXPECT_EQ(run.endHow, c.endHow);
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    }
}

// Rotations in a long shuffled session: every height and balance factor
// told matches the tree, and every rotation names a node that was out of
// balance and one that now stands where it stood.
TEST(Lessons, EveryRotationOfALongSessionIsSound) {
    std::string keys;
    // Numbers below 10 get a leading zero, so each one takes exactly two keys and needs no
    // carriage return: 5 becomes "05".
    for (int k : {50, 20, 80, 10, 30, 5, 1, 60, 90, 95, 99, 70, 65, 64, 35, 33, 34, 25, 27, 26, 40, 45, 42})
        keys += k < 10 ? "0" + std::to_string(k) : std::to_string(k);
    const Collector run = RunKeys(keys + "00");
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    int rotations = 0;
    for (const NumberStory& s : run.stories) {
        for (const Rotation& r : s.rotations) {
            ++rotations;
            // One insertion into a balanced tree raises a subtree by at most one level, so the
            // first node found out of balance is at exactly 2 or -2, not further off.
            EXPECT_TRUE(r.balance == 2 || r.balance == -2) << s.number << ": " << r.balance;
            EXPECT_NE(r.kind, RotationKind::kUnrecognised) << s.number;
            EXPECT_NE(r.unbalanced, r.risen);
        }
    }
    // Without a lower bound the checks above would also pass on a session that had no rotation at
    // all.
    EXPECT_GE(rotations, 8);
}

// One half of a before/after line read back: each node written with its
// children, and the nodes written as key(…).
struct WrittenTree {
    // 0 can stand for a missing child because the keys run from 1 to 99.
    std::map<int, std::pair<int, int>> children;  // 0 for "-"
    // These keys also have an entry of {0, 0} in children, although their real children are merely
    // hidden. Any comparison of children has to skip them.
    std::vector<int> elided;
    bool ok = true;
};

// Reads one subtree by recursive descent and returns its key, or 0 for "-". The cursor at is
// shared by all levels and is left just behind the text that was read. From "30(10(-, 20), -)" it
// returns 30 and records 30: {10, 0}, 10: {0, 20} and 20: {0, 0}.
int ReadWritten(const std::string& text, std::size_t& at, WrittenTree& out) {
    if (text.compare(at, 1, "-") == 0) {
        ++at;
        return 0;
    }
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // Neither "-" nor a digit stands here, so the text is malformed. The flag is needed because
    // the returned 0 looks the same as a missing child.
    if (end == at) {
        out.ok = false;
        return 0;
    }
    const int key = std::stoi(text.substr(at, end - at));
    at = end;
    // A leaf is written as a bare key without brackets, so it is recorded with two empty sides
    // before looking for a bracket.
    out.children[key] = {0, 0};
    if (text.compare(at, 1, "(") != 0) return key;
    // The ellipsis takes three bytes in UTF-8, which makes five with the two brackets. This test
    // has to come before the general bracket case, which would try to read the ellipsis as a
    // child.
    if (text.compare(at, 5, "(\u2026)") == 0) {
        at += 5;
        out.elided.push_back(key);
        return key;
    }
    ++at;
    const int left = ReadWritten(text, at, out);
    if (text.compare(at, 2, ", ") != 0) out.ok = false;
    at += 2;
    const int right = ReadWritten(text, at, out);
    if (text.compare(at, 1, ")") != 0) out.ok = false;
    ++at;
    // Replaces the provisional {0, 0} now that both sides have been read.
    out.children[key] = {left, right};
    return key;
}

// Turns a list in which each node names its parent into a map from each node to its two children,
// the same form that ReadWritten produces, so the two can be compared directly.
std::map<int, std::pair<int, int>> ChildrenOf(const std::vector<NodeState>& tree) {
    std::map<int, std::pair<int, int>> children;
    // Naming the key is enough to create its entry with {0, 0}. Without this pass leaves would be
    // absent from the map, and the at() lookups in the test would throw for them.
    for (const NodeState& n : tree) children[n.key];
    for (const NodeState& n : tree)
        if (n.parent != 0) (n.leftChild ? children[n.parent].first : children[n.parent].second) = n.key;
    return children;
}

// Over long shuffled sessions, each rotation's before/after line is the two
// trees as they stand: every node it writes out has the children it has
// there, every node the rotation gives another parent or side is written
// in both halves, and "…" hides only a node whose children stay the same.
TEST(Lessons, BeforeAndAfterShowsEveryNodeTheRotationMoves) {
    // A fixed seed gives the same sessions on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(28);
    int doubles = 0, deep = 0;
    for (int session = 0; session < 12; ++session) {
        // The numbers 1 to 99 are shuffled and the first 45 taken, so no session holds a duplicate
        // and each number adds a leaf.
        std::vector<int> numbers(99);
        for (int i = 0; i < 99; ++i) numbers[i] = i + 1;
        std::shuffle(numbers.begin(), numbers.end(), random);
        std::string keys;
        for (int i = 0; i < 45; ++i) keys += (numbers[i] < 10 ? "0" : "") + std::to_string(numbers[i]);
        const Collector run = RunKeys(keys + "00");
        // Starts at the second story, because each step needs the tree of the story before it, and
        // the first number only makes the root.
        for (std::size_t k = 1; k < run.stories.size(); ++k) {
            const NumberStory& story = run.stories[k];
            for (const Rotation& r : story.rotations) {
                const std::string line = RotationBeforeAfter(run.stories[k - 1].tree, story, r);
                SCOPED_TRACE(std::to_string(story.number) + ": " + line);
                const std::size_t middle = line.find(" becomes ");
                // Must stop here if the word is missing, since the position is used below to cut
                // the line in two.
                ASSERT_NE(middle, std::string::npos);
                WrittenTree before, after;
                std::size_t at = 0;
                EXPECT_EQ(ReadWritten(line.substr(0, middle), at, before), r.unbalanced);
                // The reader has to end exactly at the cut, so text left over after a complete
                // tree counts as an error too.
                EXPECT_EQ(at, middle);
                at = 0;
                // " becomes " is 9 characters long with its two spaces, so the second half starts
                // right at its first key.
                const std::string second = line.substr(middle + 9);
                EXPECT_EQ(ReadWritten(second, at, after), r.risen);
                EXPECT_EQ(at, second.size());
                ASSERT_TRUE(before.ok && after.ok);

                // The first half of the line shows the tree with the new leaf already linked but
                // not yet rebalanced. That is why it is compared with this tree and not with the
                // one the previous story told.
                const std::vector<NodeState> withLeaf = TreeWithLeaf(run.stories[k - 1].tree, story);
                const auto was = ChildrenOf(withLeaf), is = ChildrenOf(story.tree);
                // Pairs each written half with the real tree it claims to show, so one loop body
                // checks both. The pairs hold addresses, so no tree is copied.
                for (const auto& [half, tree] : {std::pair{&before, &was}, std::pair{&after, &is}}) {
                    for (const auto& [key, written] : half->children) {
                        if (std::find(half->elided.begin(), half->elided.end(), key) != half->elided.end()) continue;
                        EXPECT_EQ(written, tree->at(key)) << key;
                    }
                }
                // A node's place is its parent together with its side. The parent alone would miss
                // a node that passes from one side to the other under the same parent.
                std::map<int, std::pair<int, bool>> placeBefore;
                for (const NodeState& n : withLeaf) placeBefore[n.key] = {n.parent, n.leftChild};
                for (const NodeState& n : story.tree) {
                    const auto p = placeBefore.at(n.key);
                    // The root has no parent, so its side means nothing and is left out of the
                    // comparison.
                    if (p.first == n.parent && (n.parent == 0 || p.second == n.leftChild)) continue;
                    EXPECT_TRUE(before.children.count(n.key)) << n.key << " moves but is not shown before";
                    EXPECT_TRUE(after.children.count(n.key)) << n.key << " moves but is not shown after";
                }
                // A node may be hidden only if nothing is lost by it. In 50(25(10(…), 30), 75) the
                // node 10 is shortened although 5 hangs below it, because 5 is its left child
                // before and after the rotation.
                for (const WrittenTree* half : {&before, &after})
                    for (const int key : half->elided) EXPECT_EQ(was.at(key), is.at(key)) << key << "(\u2026)";
                if (r.kind == RotationKind::kDoubleLeftRight || r.kind == RotationKind::kDoubleRightLeft) ++doubles;
                if (line.find("(\u2026)") != std::string::npos) ++deep;
            }
        }
    }
    // Enough double rotations deep in tall trees to have had something to hide.
    EXPECT_GE(doubles, 10);
    EXPECT_GE(deep, 10);
}

TEST(Lessons, PicturesAreNamedInPlainWords) {
    struct Case {
        std::string keys;
        const char* events;
    } const cases[] = {
        {PreparedAfterIntro("readme"),
         "prompt, echo, new leaf, echo, comparison box, new leaf, redraw, settled, prompt, echo, comparison box, "
         "new leaf, redraw, settled, prompt, echo, comparison box x2, new leaf, redraw, settled, prompt, echo, "
         "comparison box x3, new leaf, redraw, pre-view, glide frame x25, settled, prompt, echo, end"},
        {"10x\\e", "prompt, echo, new leaf, wrong input, prompt, end"},
        {"1010\\e", "prompt, echo, new leaf, echo, comparison box, redraw, settled, prompt, end"},
    };
    // The counts follow from the session: a number is compared once with each node on its way
    // down, so the third level shows "comparison box x2" and the fourth x3. A duplicate, as in
    // "1010", gets its comparison but no new leaf.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const Collector run = RunKeys(c.keys);
        EXPECT_EQ(EventRuns(run.shots), c.events);
    }
    // The glide frames count up to their number; the intro is all before
    // the first prompt.
    const Collector run = RunKeys("102030\\e");
    int glide = 0;
    for (const Shot& s : run.shots) {
        if (s.event.kind != EventKind::kGlideFrame) continue;
        // Counting up inside the comparison demands the frames in order: a missing, repeated or
        // swapped one breaks the match from there on.
        EXPECT_EQ(EventName(s.event), "glide frame " + std::to_string(++glide) + "/25");
    }
    EXPECT_EQ(glide, 25);
    ASSERT_TRUE(run.shots.front().intro);
    // Pins the intro to pictures 0 to 148 for the fixed intro keys. A change to the intro's
    // pictures or keys moves this border, and the number has to move with it.
    for (const Shot& s : run.shots) EXPECT_EQ(s.intro, s.index < 149) << s.index << " " << EventName(s.event);
}

TEST(Lessons, CaptionsSayEachStep) {
    const Collector run = RunKeys("102030x\\e");
    std::vector<std::string> said;
    // Only neighbouring equal captions are folded. A caption that comes back later stays, which is
    // how the prompt's words can appear before and after the wrong key.
    for (const Shot& s : run.shots)
        if (!s.intro && (said.empty() || said.back() != s.caption)) said.push_back(s.caption);
    // Only the first digit of a number has a "Typed" caption. With the second digit the number is
    // complete, and the words go straight on to its story: "Typed 1", then "10 is the root."
    const std::vector<std::string> expected = {
        "Type a number from 1 to 99, or 00 to end",
        "Typed 1",
        "10 is the root.",
        "Typed 2",
        "20 > 10: move right",
        "New leaf 20, the right child of 10.",
        "The tree drawn afresh with 20, before rebalancing",
        "After rebalancing, along the path: 10 (height 1, balance factor +1), 20 (height 0, balance factor 0).",
        "Type a number from 1 to 99, or 00 to end",
        "Typed 3",
        "30 > 10: move right",
        "30 > 20: move right",
        "New leaf 30, the right child of 20.",
        "The tree drawn afresh with 30, before rebalancing",
        "Rotation: single left at 10, whose balance factor was +2; 20 rises.",
        "The nodes glide to their new places",
        "After rebalancing, along the path from the root down as the tree now stands: 20 (height 1, balance factor 0), "
        "10 (height 0, balance factor 0), 30 (height 0, balance factor 0).",
        "Type a number from 1 to 99, or 00 to end",
        "Wrong input: 'x' is not accepted.",
        "Type a number from 1 to 99, or 00 to end",
        "The session ends: Esc.",
    };
    EXPECT_EQ(said, expected);
}

struct Row {
    std::string file;
    // Microseconds as a whole number, so that differences between rows stay exact.
    int64_t us;
    std::string event;
};

// Reads the tab-separated list of pictures written beside the PNG files. The cause column is read
// only to get past it to the event.
std::vector<Row> ReadList(const std::string& path) {
    std::vector<Row> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "file\ttime_ms\tcause\tevent");
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file, ms, cause, event;
        std::getline(fields, file, '\t');
        std::getline(fields, ms, '\t');
        std::getline(fields, cause, '\t');
        std::getline(fields, event, '\t');
        const std::size_t dot = ms.find('.');
        // Joins the whole milliseconds and the fraction without floating point: "12.345" gives 12
        // * 1000 + 345 = 12345. This needs exactly three digits after the point.
        rows.push_back(Row{file, std::stoll(ms.substr(0, dot)) * 1000 + std::stoll(ms.substr(dot + 1)), event});
    }
    return rows;
}

// Finish has to follow the run and precede any reading of the files, so tests that go through here
// find the outputs complete.
void Produce(const OutputOptions& options, const std::string& keysAfterIntro) {
    LessonOutputs outputs(options);
    RunLesson(Keys(std::string(testing_support::kIntroKeys) + keysAfterIntro), outputs);
    outputs.Finish();
}

// The GIF against the pictures of the same run: at every moment of the
// session at which a picture stays on the screen, the GIF shows exactly
// that picture; it starts where the pictures start and lasts as long plus
// the final hold; each frame holds just the rectangle that changed.
void CheckGifAgainstPictures(const std::string& gifPath, const std::vector<Row>& rows, const Scratch& s,
                             PictureSize size) {
    int width = 0, height = 0;
    std::vector<GifFrame> frames;
    std::vector<uint8_t> palette;
    bool loops = false;
    // A failed ASSERT leaves only this helper, not the test that called it, so statements after
    // the call still run.
    ASSERT_TRUE(ReadGif(gifPath, width, height, frames, &palette, &loops));
    EXPECT_EQ(width, size.width);
    EXPECT_EQ(height, size.height);
    EXPECT_TRUE(loops);
    // Sixteen colours of three bytes each make 48. The table may be longer, but it must not be
    // shorter, or the loop below would read past its end.
    ASSERT_GE(palette.size(), 48u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((std::vector<uint8_t>{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]}),
                  (std::vector<uint8_t>{kPalette[i].r, kPalette[i].g, kPalette[i].b}));
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(rows.empty());

    std::vector<int64_t> starts;
    int64_t total = 0;
    for (const GifFrame& f : frames) {
        // The start is taken before this frame's own delay is added, so the first frame starts at
        // 0 and total ends as the length of the whole GIF.
        starts.push_back(total);
        EXPECT_GE(f.delayCs, 2) << "browsers stretch shorter delays";
        total += f.delayCs;
    }
    // Times are counted from the first row given. The caller must therefore drop rows that are not
    // in the GIF, or every later moment would be shifted.
    const int64_t firstUs = rows.front().us;
    const int64_t lastCs = Centis(rows.back().us - firstUs);
    EXPECT_EQ(total, lastCs + kFinalHoldCs);

    std::size_t frame = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int64_t cs = Centis(rows[i].us - firstUs);
        // Several pictures can fall into the same hundredth of a second, which is as fine as a
        // GIF's delays go. Only the last of them stays on the screen, so the others are not looked
        // for. The final row has no successor and always counts.
        const bool seen = i + 1 == rows.size() || Centis(rows[i + 1].us - firstUs) > cs;
        if (!seen) continue;
        while (frame + 1 < frames.size() && starts[frame + 1] <= cs) ++frame;
        std::vector<uint8_t> raw;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadIndexedPng(s / rows[i].file, raw, w, h)) << rows[i].file;
        std::vector<uint8_t> expected;
        ScalePicture(raw.data(), w, h, size, expected);
        // The frame's pixels are compared as a full picture, not just its changed rectangle.
        // ASSERT stops at the first difference, since one wrong frame would probably fail many
        // later rows too.
        ASSERT_EQ(frames[frame].pixels, expected) << rows[i].file << " (" << rows[i].event << ") at " << cs << " cs";
    }
    // The last picture must lie in the last frame, so the GIF holds no further frame that no
    // picture accounts for.
    EXPECT_EQ(frame + 1, frames.size());

    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Starts as an inside-out rectangle, so the first differing pixel sets all four sides. If
        // right is still -1 afterwards, nothing differed.
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * width + x;
                if (frames[i].pixels[at] == frames[i - 1].pixels[at]) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        // Two neighbouring frames can be equal. The rectangle is then expected to be a single
        // pixel, because there is no changed area to measure.
        if (right < 0) {
            EXPECT_EQ(frames[i].width * frames[i].height, 1) << "frame " << i;
            continue;
        }
        // The sides found are inclusive, hence the + 1: changes in columns 10 to 12 give a width
        // of 3.
        EXPECT_EQ((std::vector<int>{frames[i].left, frames[i].top, frames[i].width, frames[i].height}),
                  (std::vector<int>{left, top, right - left + 1, bottom - top + 1}))
            << "frame " << i;
    }
}

TEST(LessonFiles, GifShowsEveryPictureAtItsTime) {
    struct Case {
        const char* name;
        bool intro;     // in the GIF
        bool dirIntro;  // in DIR
    } const cases[] = {
        {"the intro everywhere (--intro)", true, true},
        {"the intro in DIR only (the default)", false, true},
        {"the intro nowhere (--skip-intro)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so no case can read the files of the one before.
        Scratch s;
        OutputOptions o;
        o.dir = s.dir.string();
        o.gif = s / "session.gif";
        o.size = {640, 350};
        o.intro = c.intro;
        o.dirIntro = c.dirIntro;
        Produce(o, PreparedAfterIntro("readme"));
        std::vector<Row> rows = ReadList(s / "frames.tsv");
        EXPECT_EQ(rows.front().event, c.dirIntro ? "intro" : "prompt");
        // When the GIF leaves the intro out, its rows go as well. The first remaining row is the
        // first prompt, and the clock in the check then starts there, as the GIF's does.
        if (!c.intro) std::erase_if(rows, [](const Row& r) { return r.event == "intro"; });
        CheckGifAgainstPictures(o.gif, rows, s, o.size);
    }
}

TEST(LessonFiles, GifAtFourByThreeIsTheRawPictureAsTheWindowSamplesIt) {
    Scratch s;
    OutputOptions o;
    o.dir = s.dir.string();
    o.gif = s / "session.gif";
    o.dirIntro = false;
    Produce(o, PreparedAfterIntro("single-left-root"));
    // No size is set in the options above, so this also pins the default size of 640 by 480.
    CheckGifAgainstPictures(o.gif, ReadList(s / "frames.tsv"), s, PictureSize{640, 480});

    // The sampling itself, independently of the scaler: each destination
    // pixel shows the source pixel under its centre.
    std::vector<uint8_t> raw(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    // Neighbours differ by 7 across and by 3 down, modulo the 16 colours, so sampling one pixel
    // too far in either direction gives a different value.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) raw[static_cast<std::size_t>(y) * kScreenWidth + x] = (x * 7 + y * 3) % 16;
    for (const PictureSize size : {PictureSize{640, 480}, PictureSize{1280, 960}}) {
        std::vector<uint8_t> out;
        ScalePicture(raw.data(), kScreenWidth, kScreenHeight, size, out);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // The half moves from the pixel's corner to its centre. On an axis that is exactly
                // doubled, pixels 0 and 1 have their centres at 0.25 and 0.75, and cutting off the
                // fraction gives source pixel 0 for both.
                const double cx = (x + 0.5) * kScreenWidth / size.width;
                const double cy = (y + 0.5) * kScreenHeight / size.height;
                const uint8_t want = raw[static_cast<std::size_t>(cy) * kScreenWidth + static_cast<std::size_t>(cx)];
                ASSERT_EQ(out[static_cast<std::size_t>(y) * size.width + x], want) << x << ", " << y;
            }
    }
}

struct Cue {
    int64_t startCs, endCs;
    // The times are kept as written too, so that the end of one cue and the start of the next can
    // be compared exactly, without the rounding in CsOf.
    std::string start, end;
    std::vector<std::string> lines;
};

// Turns a caption time into hundredths of a second, the GIF's unit, dropping the last digit of the
// milliseconds: "00:01:02.345" is 62 * 100 + 34 = 6234.
int64_t CsOf(const std::string& vtt) {
    int h = 0, m = 0, sec = 0, ms = 0;
    std::sscanf(vtt.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &ms);
    return ((h * 60 + m) * 60 + sec) * 100 + ms / 10;
}

std::vector<Cue> ReadCues(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "WEBVTT");
    std::vector<Cue> cues;
    while (std::getline(in, line)) {
        const std::size_t arrow = line.find(" --> ");
        // Blank lines and others without an arrow are passed over. A cue's text is not looked at
        // here, because the inner loop below has already consumed it up to the blank line.
        if (arrow == std::string::npos) continue;
        Cue cue{CsOf(line.substr(0, arrow)), CsOf(line.substr(arrow + 5)), line.substr(0, arrow), line.substr(arrow + 5),
                {}};
        // The text as a browser shows it: character references read.
        while (std::getline(in, line) && !line.empty()) {
            // The ampersand has to come last. If it were first, "&amp;lt;" would turn into "&lt;"
            // and then wrongly into "<". Stepping on after each replacement keeps the new
            // character from being read again.
            for (const auto& [ref, c] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
                for (std::size_t at = 0; (at = line.find(ref, at)) != std::string::npos; ++at) line.replace(at, ref.size(), c);
            cue.lines.push_back(line);
        }
        cues.push_back(cue);
    }
    return cues;
}

// Captions a class can read, as cues of the GIF's own timeline: each starts
// where a GIF frame starts, in order and without gaps, and lasts a second
// at least; their words are the transcript's, every step of it is said
// (the root too), and the rest only say what the screen does.
TEST(LessonFiles, CaptionsAreTimedToTheGifAndLastASecond) {
    std::vector<std::pair<std::string, std::string>> sessions;
    for (const NamedSession& n : ReadNamedSessions(AVL_SOURCE_DIR "/lessons/sessions.tsv"))
        sessions.emplace_back(n.name, n.keys);
    // The sessions in this test bring their own keys for the intro, here the two leading spaces.
    // That is why they are run directly below and not through Produce, which would put the intro
    // keys in front a second time.
    sessions.emplace_back("a wrong key and Esc", "  102030x\\e");
    std::string random = "  ";
    unsigned seed = 2026;
    for (int i = 0; i < 120; ++i) {
        // A small generator written out by hand, so the numbers do not depend on the standard
        // library. Unsigned overflow is well defined and simply wraps.
        seed = seed * 1103515245u + 12345u;
        // The remainder lies between 0 and 98, so the number is 1 to 99 and cannot be the 00 that
        // would end the session early. Since 120 draws come from 99 values, at least 21 are
        // duplicates, which puts that path under test as well.
        const int n = 1 + static_cast<int>(seed >> 16) % 99;
        random += std::to_string(n / 10) + std::to_string(n % 10);
    }
    sessions.emplace_back("120 random numbers", random + "00");
    const std::vector<std::string> screenWords = {"Type a number from 1 to 99, or 00 to end", "The nodes glide to their new places",
                                                  "The intro"};
    for (const auto& [name, keys] : sessions) {
        SCOPED_TRACE(name);
        Scratch s;
        OutputOptions o;
        o.gif = s / "session.gif";
        o.captions = s / "session.vtt";
        o.transcript = s / "session.md";
        {
            LessonOutputs outputs(o);
            RunLesson(Keys(keys), outputs);
            outputs.Finish();
        }
        int width = 0, height = 0;
        std::vector<GifFrame> frames;
        ASSERT_TRUE(ReadGif(o.gif, width, height, frames));
        std::vector<std::string> frameStarts;
        int64_t t = 0;
        for (const GifFrame& f : frames) {
            // Formatted with the same function as the captions' own timeline, so the cue starts
            // can be looked up as plain text.
            frameStarts.push_back(VttTime(t));
            t += f.delayCs;
        }
        const std::vector<Cue> cues = ReadCues(o.captions);
        ASSERT_GE(cues.size(), 3u);
        // Starting from zero makes the first cue begin with the GIF. Each cue's end then becomes
        // the start required of the next.
        std::string lastEnd = VttTime(0);
        std::vector<std::string> said;
        for (const Cue& c : cues) {
            EXPECT_EQ(c.start, lastEnd) << "cues follow each other without a gap";
            EXPECT_NE(std::find(frameStarts.begin(), frameStarts.end(), c.start), frameStarts.end()) << c.start;
            EXPECT_GE(c.endCs - c.startCs, kMinCueCs) << c.start << " --> " << c.end;
            EXPECT_FALSE(c.lines.empty()) << c.start;
            lastEnd = c.end;
            said.insert(said.end(), c.lines.begin(), c.lines.end());
        }
        // The last cue has to reach the end of the GIF, its final hold included.
        EXPECT_EQ(lastEnd, VttTime(t));

        std::ifstream md(o.transcript);
        std::vector<std::string> told;
        // Keeps the transcript's list items without their "- ". Items that state no visible step
        // are left out: that there was no rotation, the before and after line, and the root's
        // height.
        for (std::string line; std::getline(md, line);)
            if (line.rfind("- ", 0) == 0 && line != "- No rotation." && line.rfind("- Before and after", 0) != 0 &&
                line.rfind("- Height and balance factor", 0) != 0)  // the root's, which no picture shows
                told.push_back(line.substr(2));
        ASSERT_FALSE(told.empty());
        // Every step of the transcript is said, in its order.
        auto at = said.begin();
        // The search goes on from behind the last match, so the steps must come in order while
        // screen captions may stand between them. A missing step leaves the position alone, so the
        // steps after it are still checked on their own.
        for (const std::string& step : told) {
            const auto found = std::find(at, said.end(), step);
            EXPECT_NE(found, said.end()) << "no cue says: " << step;
            if (found != said.end()) at = found + 1;
        }
        if (name == "a wrong key and Esc") {
            std::ifstream all(o.transcript);
            // The extra parentheses around the first iterator keep this from being read as the
            // declaration of a function.
            const std::string transcript((std::istreambuf_iterator<char>(all)), std::istreambuf_iterator<char>());
            // The wrong key came after the last number, so no number's section can hold it and it
            // is told under the end of the session.
            EXPECT_NE(transcript.find("## End\n\n- Wrong input: 'x' is not accepted.\n- The session ends: Esc.\n"),
                      std::string::npos);
            EXPECT_EQ(said.back(), "The session ends: Esc.");
        }
        // Whatever else is said only tells what the screen does.
        for (const std::string& line : said) {
            // The transcript's own steps were checked above. What remains must be one of the fixed
            // screen phrases, so a caption with new wording fails here until it is added.
            if (std::find(told.begin(), told.end(), line) != told.end()) continue;
            const bool screen = std::find(screenWords.begin(), screenWords.end(), line) != screenWords.end() ||
                                line.rfind("Typed ", 0) == 0 || line.rfind("The tree drawn afresh with ", 0) == 0 ||
                                line == "The path goes on";
            EXPECT_TRUE(screen) << line;
        }
    }
}

// The keys of a Fibonacci tree of the height over the keys from first on
// (every left subtree one level higher than its right one, the tallest AVL
// tree of its size), level by level: inserted in that order it needs no
// rotation, and its deepest leaves stand at depth height. Mirrored, every
// right subtree is the higher one.
std::vector<int> FibonacciLevelOrder(int height, int first, bool mirrored) {
    // levels[d] holds the keys at depth d from left to right, and next is the first key not yet
    // used.
    struct Built {
        std::vector<std::vector<int>> levels;
        int next;
    };
    // A std::function is used because the lambda has to call itself. The sizes follow N(h) =
    // N(h-1) + N(h-2) + 1, from 1 key at height 0 and 2 at height 1 to 88 at height 8.
    std::function<void(int, int, Built&)> build = [&](int h, int depth, Built& b) {
        // An empty subtree uses no key. This is what the right side of a tree of height 1 comes
        // to, as h - 2 is then -1.
        if (h < 0) return;
        if (static_cast<int>(b.levels.size()) <= depth) b.levels.resize(depth + 1);
        // In-order numbering: the left subtree, the node, the right subtree.
        Built left{{}, b.next};
        build(h - 1, 0, left);
        // The left subtree has used every smaller key, so the next free one belongs to this node.
        // For height 2 from key 1, the left side takes 1 and 2, the node is 3 and the right side
        // is 4, giving the levels 3, then 2 4, then 1.
        const int key = left.next;
        Built right{{}, key + 1};
        build(h - 2, 0, right);
        b.levels[depth].push_back(key);
        // Both subtrees were built as trees of their own from depth 0, so their rows are joined
        // one level further down. The left one is the taller, which is why each side is tested for
        // having a row at this depth.
        for (std::size_t d = 0; d < std::max(left.levels.size(), right.levels.size()); ++d) {
            if (static_cast<int>(b.levels.size()) <= depth + 1 + static_cast<int>(d)) b.levels.resize(depth + 2 + d);
            auto& row = b.levels[depth + 1 + d];
            if (d < left.levels.size()) row.insert(row.end(), left.levels[d].begin(), left.levels[d].end());
            if (d < right.levels.size()) row.insert(row.end(), right.levels[d].begin(), right.levels[d].end());
        }
        b.next = right.next;
    };
    Built b{{}, first};
    build(height, 0, b);
    std::vector<int> keys;
    for (const auto& row : b.levels) keys.insert(keys.end(), row.begin(), row.end());
    // Reflects the keys within their own range, from first to next - 1. For height 8 from 12, next
    // is 100, so 12 becomes 99 and 99 becomes 12. Parents still come before their children in the
    // order of insertion.
    if (mirrored)
        for (int& k : keys) k = b.next - 1 - (k - first);
    return keys;
}

// Each number takes two keys: two digits, or one digit and Enter. The \r is passed on as a
// backslash and a letter, the written form of the key, like \e in other sessions.
std::string TwoKeystrokes(const std::vector<int>& numbers) {
    std::string keys;
    for (int k : numbers) keys += k < 10 ? std::to_string(k) + "\\r" : std::to_string(k);
    return keys;
}

// Follows the search order down from n and counts the steps, with the root at 0. A key that is not
// in the tree gives -1, which can never count as a deep one.
int Depth(const Node* n, int key, int depth = 0) {
    if (n == nullptr) return -1;
    if (n->key == key) return depth;
    return Depth(key < n->key ? n->left : n->right, key, depth + 1);
}

// A leaf linked below the bottom of the screen (depth 8 and deeper) changes
// no pixel, yet the captions tell it as they tell every other leaf: one
// "New leaf k, the left/right child of p." cue line for each new leaf the
// transcript has.
TEST(LessonFiles, EveryLeafHasItsCaptionEvenBelowTheScreen) {
    struct DeepCase {
        const char* name;
        std::vector<int> numbers;
    };
    // A tree of height 8 has 88 keys, so this one takes 5 to 92 and leaves room on both sides for
    // the further leaves added next.
    std::vector<int> withDeeper = FibonacciLevelOrder(8, 5, false);
    for (int k : {1, 2, 3, 93, 4, 94}) withDeeper.push_back(k);  // depth 9, and rotations below the screen
    const DeepCase cases[] = {
        {"left-heavy Fibonacci tree of height 8", FibonacciLevelOrder(8, 1, false)},
        {"right-heavy Fibonacci tree of height 8", FibonacciLevelOrder(8, 12, true)},
        {"and leaves further down", withDeeper},
    };
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        OutputOptions o;
        o.captions = s / "session.vtt";
        o.transcript = s / "session.md";
        // No GIF is asked for here, so this also covers captions and transcript written without
        // one.
        Produce(o, TwoKeystrokes(c.numbers) + "00");

        int below = 0;  // leaves whose node is off the screen in the end
        // The run is over, but root still holds its final tree. Counting there guards the test:
        // without a node at depth 8 or deeper, the case it is about would not occur.
        for (int k : c.numbers) below += Depth(root, k) >= 8 ? 1 : 0;
        EXPECT_GT(below, 0) << "the session reaches depth 8";

        std::vector<std::string> cues;  // every line of every cue
        for (const Cue& cue : ReadCues(o.captions)) cues.insert(cues.end(), cue.lines.begin(), cue.lines.end());
        std::ifstream md(o.transcript);
        int leaves = 0;
        for (std::string line; std::getline(md, line);) {
            int key = 0, parent = 0;
            char side[8] = {};
            // Only a line that fills all three fields is a new leaf below a parent, so the root
            // and every other step are skipped. The limit of five letters is enough for "right"
            // and fits the buffer with its closing zero.
            if (std::sscanf(line.c_str(), "- New leaf %d, the %5s child of %d.", &key, side, &parent) != 3) continue;
            ++leaves;
            const std::string cue = "New leaf " + std::to_string(key) + ", the " + side + " child of " +
                                    std::to_string(parent) + ".";
            // Exactly one, so a leaf that is told twice fails just as a leaf that is left out.
            EXPECT_EQ(std::count(cues.begin(), cues.end(), cue), 1) << cue;
        }
        // The numbers are all different, so each one but the first, which becomes the root, must
        // have a leaf line. This also shows that the pattern above really matched the transcript.
        EXPECT_EQ(leaves, static_cast<int>(c.numbers.size()) - 1);
    }
}

}  // namespace
