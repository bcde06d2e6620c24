// avl-frames' option table: the manual page and getopt are made from it,
// so a row that disagrees with either is a fault a user meets.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "lessons/frames_options.h"

namespace {

// The manual page is written by hand around its OPTIONS section, which
// must be the table's own words: an option added to the table and not to
// the page (or changed in one only) fails here, and the message is the
// section to paste.
TEST(FramesOptions, TheManualPageHasTheTablesOptions) {
    std::ifstream in(std::string(AVL_SOURCE_DIR) + "/packaging/avl-frames.1.in");
    ASSERT_TRUE(in) << "packaging/avl-frames.1.in";
    std::stringstream page;
    page << in.rdbuf();
    const std::string text = page.str();
    const std::string start = ".SH OPTIONS\n";
    const std::size_t from = text.find(start);
    const std::size_t to = text.find(".SH EXIT STATUS\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(text.substr(from + start.size(), to - from - start.size()), OptionsManual());
}

// getopt takes the first of two rows with one letter or name, so the
// second would never be reached.
TEST(FramesOptions, NoTwoOptionsShareALetterOrAName) {
    std::set<int> codes;
    std::set<std::string> names;
    for (const FramesOption& row : kFramesOptions) {
        if (row.name == nullptr) continue;
        EXPECT_TRUE(codes.insert(row.code).second) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_NE(FindFramesOption(row.code), nullptr) << row.name;
    }
}

// Each output is asked for exactly when its own option is given: a row
// whose test reads another output's place would make the wrong sink, or
// none.
TEST(FramesOptions, EachOutputIsAskedForByItsOwnOption) {
    for (const FramesOption& row : kFramesOptions) {
        if (row.make == nullptr) continue;
        SCOPED_TRACE(row.Role());
        const OutputOptions none;
        EXPECT_FALSE(row.asked(none));
        EXPECT_FALSE(row.Given(none));
        ASSERT_TRUE(row.path != nullptr || row.flag != nullptr);
        EXPECT_EQ(row.place == FramesOption::Place::kNone, row.path == nullptr);
        OutputOptions given;
        if (row.path != nullptr) given.*(row.path) = "out";
        if (row.flag != nullptr) given.*(row.flag) = true;
        given.dir = "out";  // --key-frames writes into DIR
        EXPECT_TRUE(row.asked(given));
        EXPECT_TRUE(row.Given(given));
        // Only this row's own output is asked for, DIR's aside.
        for (const FramesOption& other : kFramesOptions) {
            if (other.make == nullptr || &other == &row || other.name == nullptr) continue;
            EXPECT_FALSE(other.asked(given)) << other.Role();
        }
    }
}

}  // namespace
