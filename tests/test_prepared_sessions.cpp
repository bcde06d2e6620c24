// The table of prepared sessions (lessons/sessions.tsv) that every
// language's tests and the README share: each session types the numbers
// it lists and ends as a session should, the README shows each one, and a
// malformed table is refused with its line named.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lessons/lesson_outputs.h"
#include "lessons/named_sessions.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Replays the rows of the session table through the lesson code and checks that what comes out
// agrees with what the table says of them. A row's keys run with a transcript requested in a
// scratch directory, and the all-digit section titles of that transcript, joined by commas, must
// equal the row's numbers column. The README is searched for the same key strings. The reader's
// error messages are tested with small tables written to another scratch directory, which goes
// away with its owner.
const std::string kTable = AVL_SOURCE_DIR "/lessons/sessions.tsv";

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Scratch {
    fs::path dir;
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/avl-prepared-XXXXXX";
        dir = ::mkdtemp(name);
    }
    ~Scratch() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

// The numbers that the transcript of the keys tells, one section each, as
// the table writes them.
std::string TranscriptNumbers(const std::string& keys, ProgramOutcome& outcome) {
    Scratch s;
    OutputOptions options;
    options.transcript = s / "session.md";
    LessonOutputs outputs(options);
    outcome = RunLesson(Keys(keys), outputs);
    // The outputs object is still alive when the file is read below, so the reading relies on
    // Finish and not on a destructor.
    outputs.Finish();
    std::istringstream text(Contents(options.transcript));
    std::string line, numbers;
    while (std::getline(text, line)) {
        // The titles "## 10", "## Keys" and "## 20" give "10,20": a title with any character other
        // than a digit is passed over.
        const std::string title = line.rfind("## ", 0) == 0 ? line.substr(3) : "";
        // The test for an empty title is needed because find_first_not_of also returns npos for an
        // empty string, which would add an empty number.
        if (!title.empty() && title.find_first_not_of("0123456789") == std::string::npos)
            numbers += (numbers.empty() ? "" : ",") + title;
    }
    return numbers;
}

TEST(PreparedSessions, EachTypesItsNumbersAndEndsWithDoubleZero) {
    const std::vector<NamedSession> table = ReadNamedSessions(kTable);
    // Without a least size, a table cut short would pass the loop below with little or nothing
    // checked.
    ASSERT_GE(table.size(), 9u);
    EXPECT_EQ(table.front().name, "readme");
    for (const NamedSession& s : table) {
        SCOPED_TRACE(s.name);
        ProgramOutcome outcome;
        EXPECT_EQ(TranscriptNumbers(s.keys, outcome), s.numbers);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_FALSE(outcome.keysRanOut);
        EXPECT_FALSE(s.shows.empty());
        EXPECT_EQ(testing_support::PreparedAfterIntro(s.name), s.keys.substr(testing_support::kIntroKeys.size()));
    }
    EXPECT_THROW(testing_support::Prepared("no-such-session"), std::runtime_error);
}

// The README's examples and its table of rotations are the table's
// sessions, written as a shell takes them.
TEST(PreparedSessions, TheReadmeShowsEachOne) {
    const std::string readme = Contents(AVL_SOURCE_DIR "/README.md");
    ASSERT_FALSE(readme.empty());
    // The quotes are part of the text searched for, so keys that merely begin another session's
    // keys do not count as shown.
    for (const NamedSession& s : ReadNamedSessions(kTable))
        EXPECT_NE(readme.find("'" + s.keys + "'"), std::string::npos) << s.name << ": '" << s.keys << "'";
}

TEST(PreparedSessions, AMalformedTableIsRefusedWithItsLine) {
    const std::string header = "name\tkeys\tnumbers\tshows\n";
    struct Case {
        std::string text;
        const char* says;
    } const cases[] = {
        {"", ":0: empty"},
        {"name\tkeys\tnumbers\n", ":1: the header"},
        {header + "a\t  10\\r00\t10\tone number\nb\t  20\\r00\t20\n", ":3: not four"},
        {header + "a\t  10\\r00\t10\tone\na\t  20\\r00\t20\ttwo\n", ":3: 'a' is named twice"},
        {header + "Big Name\t  10\\r00\t10\tone\n", ":2: 'Big Name' is not a name"},
        {header + "a\t  10\\q00\t10\tone\n", ":2: bad keys: unknown escape \\q"},
        {header + "a\t  10\\x0\t10\tone\n", ":2: bad keys: \\x needs two hex digits"},
        {header + "a\t  10\\r00\t10,\tone\n", ":2: numbers"},
        {header + "a\t  10\\r00\t100\tone\n", ":2: numbers"},
        {header + "a\t  10\\r00\t05\tone\n", ":2: numbers"},
        {header + "a\t  10\\r00\t\tone\n", ":2: numbers"},
    };
    Scratch s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The stream is a temporary, closed at the end of this statement, so the table is on disk
        // before it is read. Opening it again replaces the previous case's text.
        std::ofstream(s / "t.tsv", std::ios::binary) << c.text;
        try {
            ReadNamedSessions(s / "t.tsv");
            // Reached when nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ReadNamedSessions(s / "missing.tsv"), std::runtime_error);
    // The doubled backslash puts a backslash and a t in the file, not a tab, which would split the
    // column. The keys come back still escaped, with their two leading spaces.
    std::ofstream(s / "t.tsv", std::ios::binary) << header << "a\t  \\t10\\r00\t10\tkeys keep their spaces\n";
    const std::vector<NamedSession> one = ReadNamedSessions(s / "t.tsv");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].keys, "  \\t10\\r00");
    EXPECT_EQ(one[0].shows, "keys keep their spaces");
}

}  // namespace
