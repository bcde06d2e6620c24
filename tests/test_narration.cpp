// The web page's narration, over whole headless sessions: what it says of
// the screen, in which order, at which picture, and the numbers it reads
// from the entry line's echo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "page/narration.h"
#include "lessons/ops.h"
#include "lessons/session.h"

namespace {

// A headless screen with the narrator told by the event reader, as the web
// backend has it.
class NarratedBackend final : public WatchedHeadless {
public:
    using WatchedHeadless::WatchedHeadless;

    void Show(const uint8_t* pixels, ShowCause cause) override {
        ForwardingBackend::Show(pixels, cause);
        shows.emplace_back(ShowCauseName(cause));
        reader.OnShow(pixels, cause);
        for (std::string& sentence : narrator.TakeSentences()) {
            said.push_back(sentence);
            saidAt.push_back(shows.size() - 1);
        }
        if (narrator.TakePreView()) preViews.push_back(shows.size() - 1);
        if (narrator.promptSeen() && firstPromptShow < 0) firstPromptShow = static_cast<int>(shows.size()) - 1;
        for (int n : narrator.TakeNumbers()) numbers.push_back(n);
    }

    ScreenNarrator narrator;
    EventReader reader{narrator};
    std::vector<std::string> said;
    std::vector<std::size_t> saidAt;  // the show each sentence came with
    std::vector<std::string> shows;   // the cause of every picture shown
    std::vector<int> numbers;
    std::vector<std::size_t> preViews;  // the shows that the narrator took for a pre-view
    int firstPromptShow = -1;
};

struct Narrated {
    std::vector<std::string> said;
    std::vector<std::size_t> saidAt;
    std::vector<std::string> shows;
    std::vector<int> numbers;
    std::vector<std::size_t> preViews;
    int firstPromptShow;
    int exitCode;
};

// keys for the classic program; with operations, the lesson mode's keys
// for them are typed instead.
Narrated Narrate(std::string_view keys, std::string_view operations = {}) {
    std::vector<LessonOp> ops;
    if (!operations.empty()) {
        EXPECT_TRUE(ParseOps(operations, ops)) << operations;
    }
    ScriptedOperations scripted(ops);
    NarratedBackend backend(Keys(operations.empty() ? std::string(keys) : OpsKeys(ops)));
    SetStepListener(&backend.reader);
    const ProgramOutcome outcome = RunProgram(backend, nullptr, operations.empty() ? nullptr : &scripted);
    SetStepListener(nullptr);
    return Narrated{backend.said,     backend.saidAt,          backend.shows,   backend.numbers,
                    backend.preViews, backend.firstPromptShow, outcome.exitCode};
}

const std::string kIntro =
    "This program demonstrates the process of construction of AVL-tree, i.e. a binary tree, that is "
    "\"corrected\" in its development as it was proposed by G.M.Adelson-Velsky and E.M.Landis. Send your "
    "proposals and objections to its author - Orlena Quistral (Tesk-Varn, gr. 15).";
const std::string kPrompt = "Input a number from 1 to 99";

std::size_t IndexOf(const std::vector<std::string>& said, const std::string& sentence, std::size_t from = 0) {
    for (std::size_t i = from; i < said.size(); ++i)
        if (said[i] == sentence) return i;
    return said.size();
}

}  // namespace

// Everything the program writes, in order: the intro's paragraph, the
// prompt each time it appears, a wrong key each time, the exit hint once,
// each comparison box with its way on, each new node; the echo of the
// keys is the user's own and is not read out.
TEST(Narration, SaysWhatTheScreenWritesAsItAppears) {
    struct Session {
        const char* keys;
        std::vector<std::string> said;
    };
    const Session sessions[] = {
        {"  \\e", {kIntro, kPrompt}},
        {"  xy2\\r1\\r3\\r3 00",
         {kIntro, kPrompt, "Wrong input", "Wrong input", "00 - Exit", "New node 2", kPrompt,
          "1 less than 2: move left", "New node 1", kPrompt,
          "3 greater than 2: move right", "New node 3", kPrompt,
          "3 greater than 2: move right", "3 equals 3: stop!", kPrompt}},
        // A single rotation below the root, a single one at the root, and a
        // double one.
        {"  2\\r1\\r3\\r4\\r5\\r00",
         {kIntro, kPrompt, "00 - Exit", "New node 2", kPrompt,
          "1 less than 2: move left", "New node 1", kPrompt,
          "3 greater than 2: move right", "New node 3", kPrompt,
          "4 greater than 2: move right", "4 greater than 3: move right", "New node 4", kPrompt,
          "5 greater than 2: move right", "5 greater than 3: move right", "5 greater than 4: move right",
          "New node 5", "The tree is rebalanced", "Settled", kPrompt}},
        {"  1\\r2\\r3\\r00",
         {kIntro, kPrompt, "00 - Exit", "New node 1", kPrompt,
          "2 greater than 1: move right", "New node 2", kPrompt,
          "3 greater than 1: move right", "3 greater than 2: move right", "New node 3",
          "The tree is rebalanced", "Settled", kPrompt}},
        {"  105\\r7\\r\\e",
         {kIntro, kPrompt, "00 - Exit", "New node 10", kPrompt,
          "5 less than 10: move left", "New node 5", kPrompt,
          "7 less than 10: move left", "7 greater than 5: move right", "New node 7",
          "The tree is rebalanced", "Settled", kPrompt}},
    };
    for (const Session& s : sessions) {
        const Narrated n = Narrate(s.keys);
        EXPECT_EQ(n.exitCode, 0) << s.keys;
        EXPECT_EQ(n.said, s.said) << s.keys;
    }
}

// The pre-view is announced with the picture that holds it, and "Settled"
// with the final picture of the rebalance: the last page flip before the
// prompt, after every glide frame.
TEST(Narration, RotationsAreAnnouncedWithTheirPictures) {
    for (const char* keys : {"  1\\r2\\r3\\r00", "  105\\r7\\r00", "  2\\r1\\r3\\r4\\r5\\r00"}) {
        const Narrated n = Narrate(keys);
        const std::size_t preview = IndexOf(n.said, "The tree is rebalanced");
        const std::size_t settled = IndexOf(n.said, "Settled", preview);
        const std::size_t prompt = IndexOf(n.said, kPrompt, settled);
        ASSERT_LT(prompt, n.said.size()) << keys;
        EXPECT_EQ(n.shows[n.saidAt[preview]], "Delay") << keys << ": the pre-view is held by a pause";
        const std::size_t settledShow = n.saidAt[settled];
        EXPECT_EQ(n.shows[settledShow], "SetVisualPage") << keys;
        // Glide frames between the two; none after "Settled" until the prompt.
        EXPECT_GT(settledShow - n.saidAt[preview], 2u) << keys;
        for (std::size_t show = settledShow + 1; show < n.saidAt[prompt]; ++show)
            EXPECT_NE(n.shows[show], "SetVisualPage") << keys << ": a picture flipped in after Settled";
    }
}

// The page tells scripts around it of each pre-view (a course platform
// counts the lesson done at the first): on exactly the pictures announced
// as a rebalance, once per rotation, and never in a session without one.
TEST(Narration, ThePreViewIsToldOnItsOwnPicture) {
    struct Case {
        const char* keys;
        std::size_t rotations;
    };
    const Case cases[] = {
        {"  2\\r1\\r3\\r00", 0},
        {"  1\\r2\\r3\\r00", 1},
        {"  1\\r2\\r3\\r4\\r5\\r00", 2},
        {"  30102000", 1},
    };
    for (const Case& c : cases) {
        const Narrated n = Narrate(c.keys);
        std::vector<std::size_t> announced;
        for (std::size_t i = 0; i < n.said.size(); ++i)
            if (n.said[i] == "The tree is rebalanced") announced.push_back(n.saidAt[i]);
        EXPECT_EQ(n.preViews.size(), c.rotations) << c.keys;
        EXPECT_EQ(n.preViews, announced) << c.keys;
    }
}

// The numbers the entry took, read from its echo: two digits, or one digit
// and the Enter or space that ended it; wrong keys are never echoed, and
// the 00 that ends the program is no number.
TEST(Narration, ReadsTheNumbersFromTheEcho) {
    struct Case {
        const char* keys;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"  105\\r15 x99\\e", {10, 5, 15, 99}},
        {"  7\\r0\\r", {7}},
        {"  00", {}},
        {"  \\e", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrate(c.keys).numbers, c.numbers) << c.keys;
}

// The intro, with its 148 pictures, is over when the prompt first shows.
TEST(Narration, ThePromptEndsTheIntro) {
    const Narrated n = Narrate("  5\\r00");
    ASSERT_GE(n.said.size(), 2u);
    ASSERT_EQ(n.said[1], kPrompt);
    EXPECT_EQ(static_cast<std::size_t>(n.firstPromptShow), n.saidAt[1]);
    EXPECT_GT(n.firstPromptShow, 100);
}

// The lesson mode's steps in words, in order: what a deletion takes out and
// by whom, what a search finds or not, each visit with the order so far.
TEST(Narration, SaysTheLessonModesSteps) {
    const struct {
        const char* ops;
        std::vector<std::string> said;  // in this order, among the rest
    } cases[] = {
        {"20 10 30 25 35 -30", {"Delete a number from 1 to 99", "30 equals 30: stop!", "The in-order successor of 30 is 35",
                                "35 is taken out"}},
        {"20 10 30 -25", {"25 greater than 20: move right", "25 less than 30: move left", "25 is not in the tree"}},
        {"20 10 30 ?30 ?7", {"Find a number from 1 to 99", "Found 30", "7 is not in the tree"}},
        {"20 10 30 pre", {"Visit: 1 in 2 pre 3 post 4 level", "Visit 20; the order so far: 20",
                          "Visit 10; the order so far: 20, 10", "Visit 30; the order so far: 20, 10, 30"}},
    };
    for (const auto& c : cases) {
        const Narrated n = Narrate({}, c.ops);
        EXPECT_EQ(n.exitCode, 0) << c.ops;
        std::size_t at = 0;
        for (const std::string& sentence : c.said) {
            at = IndexOf(n.said, sentence, at);
            ASSERT_LT(at, n.said.size()) << c.ops << ": \"" << sentence << "\" not said in its turn";
        }
    }
}
