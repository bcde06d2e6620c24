// avl-frames as a user runs it: its output folders, its keys from a file or
// standard input, and what it does when the disk is full.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lessons/out_files.h"
#include "lessons/png.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The README's session, as avl-frames takes it on its command line.
std::string ReadmeKeys() { return testing_support::Prepared("readme").keys; }

struct Scratch {
    fs::path dir;
    Scratch() {
        char name[] = "/tmp/avl-frames-tool-XXXXXX";
        dir = ::mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Outcome {
    int code;
    std::string err;
    std::string out;
};

// Runs avl-frames with the arguments (each quoted for the shell) and input
// as its standard input.
Outcome Frames(const std::vector<std::string>& args, const std::string& input = "") {
    Scratch io;
    std::ofstream(io / "in") << input;
    std::string command = Quote(std::string(AVL_BINARY_DIR) + "/avl-frames");
    for (const std::string& a : args) command += " " + Quote(a);
    command += " <" + Quote(io / "in") + " >" + Quote(io / "out") + " 2>" + Quote(io / "err");
    const int status = std::system(command.c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Contents(io / "err"), Contents(io / "out")};
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The files that frames.tsv lists, in order.
std::vector<std::string> Listed(const std::string& dir) {
    std::vector<std::string> files;
    std::istringstream list(Contents(dir + "/frames.tsv"));
    std::string line;
    std::getline(list, line);  // the header
    while (std::getline(list, line)) files.push_back(line.substr(0, line.find('\t')));
    return files;
}

TEST(FramesTool, RefusesAFolderItDidNotWrite) {
    Scratch s;
    const std::string out = s / "out";
    fs::create_directory(out);
    std::ofstream(out + "/notes.txt") << "a teacher's notes\n";
    const Outcome r = Frames({ReadmeKeys(), out});
    EXPECT_EQ(r.code, 64);
    EXPECT_NE(r.err.find("notes.txt"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Names(out), std::set<std::string>{"notes.txt"});

    // The same for the flipbook's folder, and for a folder in a folder.
    const std::string book = s / "book";
    fs::create_directories(book + "/site");
    EXPECT_EQ(Frames({"--flipbook", book, ReadmeKeys()}).code, 64);
    EXPECT_EQ(Names(book), std::set<std::string>{"site"});
}

TEST(FramesTool, KnowsItsOwnFileNames) {
    for (const char* own : {"frames.tsv", "index.html", "0001.png", "12345.png", "01-root-10.png",
                            "13-settled-25.png", "101-pre-view-77.png", ".0042.png.tmp", ".frames.tsv.tmp"})
        EXPECT_TRUE(IsOwnOutputName(own)) << own;
    for (const char* foreign : {"notes.txt", "001.png", "0001.PNG", "0001.png.bak", "01-Root.png", "1-root.png",
                                "01-.png", "photo-0001.png", "frames.tsv~", ".tmp", "index.htm"})
        EXPECT_FALSE(IsOwnOutputName(foreign)) << foreign;
}

TEST(FramesTool, ARerunReplacesItsOwnOutputCompletely) {
    Scratch s;
    const std::string out = s / "out";
    ASSERT_EQ(Frames({ReadmeKeys(), out}).code, 0);
    const std::size_t first = Listed(out).size();
    ASSERT_GT(first, 200u);
    // A shorter session into the same folder, then the slide pictures.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"  42\\e", out}, std::vector<std::string>{"--key-frames", "  102030\\e", out}}) {
        ASSERT_EQ(Frames(args).code, 0);
        std::set<std::string> expected{"frames.tsv", ".avl-frames"};
        for (const std::string& f : Listed(out)) expected.insert(f);
        EXPECT_EQ(Names(out), expected);
        EXPECT_LT(Listed(out).size(), first);
    }
    EXPECT_EQ(Listed(out).front(), "01-root-10.png");

    // A folder that the older avl-frames filled (no marker) is its own too.
    fs::remove(out + "/.avl-frames");
    for (const std::string& f : Listed(out)) fs::remove(out + "/" + f);
    std::ofstream(out + "/0001.png") << "x";
    std::ofstream(out + "/frames.tsv") << "0001.png\t0.000\tSetVisualPage\n";
    EXPECT_EQ(Frames({"  42\\e", out}).code, 0);
    EXPECT_EQ(Names(out).count("frames.tsv"), 1u);
}

TEST(FramesTool, UnusableOutputPlacesAreFoundBeforeTheSession) {
    Scratch s;
    std::ofstream(s / "file") << "in the way\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    } const cases[] = {
        {{ReadmeKeys(), s / "file"}, 73, "is not a folder"},
        {{"--flipbook", s / "file", ReadmeKeys()}, 73, "is not a folder"},
        {{"--gif", s.dir.string(), ReadmeKeys()}, 73, "is a folder"},
        {{"--gif", s / "missing/x.gif", ReadmeKeys()}, 73, "No such file or directory"},
        {{"--transcript", s / "file/x.md", ReadmeKeys()}, 73, "is not a folder"},
        {{"--scale", "16:9", ReadmeKeys(), s / "out"}, 64, "--scale"},
        {{ReadmeKeys()}, 64, "nothing to write"},
        {{"--keys-file", s / "missing.txt", s / "out"}, 66, "missing.txt"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& a : c.args) args += a + " ";
        SCOPED_TRACE(args);
        const Outcome r = Frames(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(s / "out"));

    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directory(s / "locked");
        fs::permissions(s / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        const Outcome r = Frames({ReadmeKeys(), s / "locked"});
        EXPECT_EQ(r.code, 73);
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
        fs::permissions(s / "locked", fs::perms::owner_all);
    }
}

TEST(FramesTool, KeysFromAFileOrStandardInputAreTheKeysOfTheArgument) {
    Scratch s;
    ASSERT_EQ(Frames({ReadmeKeys(), s / "arg"}).code, 0);
    // Line breaks in a file are not keys: a script may be split over lines,
    // here after its first four keys, after each \r escape (a Windows line
    // break there) and at its end.
    const std::string keys = ReadmeKeys();
    std::string split = keys.substr(0, 4) + "\n";
    for (std::size_t i = 4; i < keys.size(); ++i) {
        split += keys[i];
        if (split.ends_with("\\r")) split += "\r\n";
    }
    std::ofstream(s / "keys.txt") << split << "\n";
    ASSERT_EQ(Frames({"--keys-file", s / "keys.txt", s / "file"}).code, 0);
    ASSERT_EQ(Frames({"-f", "-", s / "stdin"}, ReadmeKeys()).code, 0);
    const std::vector<std::string> files = Listed(s / "arg");
    for (const char* other : {"file", "stdin"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(Contents(s / other + "/frames.tsv"), Contents(s / "arg/frames.tsv"));
        for (const std::string& f : files)
            ASSERT_EQ(Contents(s / other + "/" + f), Contents(s / "arg/" + f)) << f;
    }
}

// A disk that fills up mid-session: one line names the file and the
// reason, the code is 73, and nothing half-written is left to look good.
TEST(FramesTool, AFullDiskIsReportedAndLeavesNoPartialFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    Scratch s;
    const std::string disk = s / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=160k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string file;  // the one that cannot be written
    } const cases[] = {
        {"pictures", {ReadmeKeys(), disk + "/out"}, disk + "/out/0"},
        {"the GIF", {"--gif", disk + "/s.gif", "--scale", "4:3x2", ReadmeKeys(), s / "pictures"}, disk + "/s.gif"},
        {"the flipbook", {"--flipbook", disk + "/book", ReadmeKeys()}, disk + "/book/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = Frames(c.args);
        EXPECT_EQ(r.code, 73);
        EXPECT_EQ(r.err.rfind("avl-frames: cannot write " + c.file, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const auto& e : fs::recursive_directory_iterator(disk)) {
            const std::string name = e.path().filename().string();
            if (e.is_directory()) continue;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << e.path();
            EXPECT_NE(name, "frames.tsv") << "a list of pictures that are not all there";
            EXPECT_NE(name, "index.html");
            EXPECT_NE(name, "s.gif");
            if (e.path().extension() == ".png") {
                std::vector<uint8_t> pixels;
                int w = 0, h = 0;
                EXPECT_TRUE(ReadIndexedPng(e.path().string(), pixels, w, h)) << e.path();
            }
        }
        for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
    }
    ::umount(disk.c_str());
}

// The codes that scripts type: one decimal code a line, from the argument
// or a keys file, and bad escapes refused with their reason as a session's
// are.
TEST(FramesTool, PrintsTheCodesOfTheKeys) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string out;
        const char* says;
    } const cases[] = {
        {{"--print-codes", "  5\\r\\e"}, "", 0, "32\n32\n53\n13\n27\n", ""},
        {{"--print-codes", "\\t\\b\\\\\\x00\\xfF1"}, "", 0, "9\n8\n92\n0\n255\n49\n", ""},
        {{"--print-codes", "\xe9"}, "", 0, "233\n", ""},
        {{"--print-codes", ""}, "", 0, "", ""},
        {{"--print-codes", "--", "-5"}, "", 0, "45\n53\n", ""},
        {{"--print-codes", "--keys-file", "-"}, "1\\r\n2\r\n", 0, "49\n13\n50\n", ""},
        {{"--print-codes", "5\\"}, "", 64, "", "bad KEYS: a lone backslash"},
        {{"--print-codes", "\\q"}, "", 64, "", "bad KEYS: unknown escape \\q"},
        {{"--print-codes", "\\x4"}, "", 64, "", "bad KEYS: \\x needs two hex digits"},
        {{"--print-codes", "12", "dir"}, "", 64, "", "--print-codes"},
        {{"--print-codes", "--gif", "x.gif", "12"}, "", 64, "", "--print-codes"},
        {{"--print-codes"}, "", 64, "", "no KEYS"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& a : c.args) args += a + " ";
        SCOPED_TRACE(args);
        const Outcome r = Frames(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The README's session, as the scripts that type it get it.
    const Outcome readme = Frames({"--print-codes", ReadmeKeys()});
    EXPECT_EQ(readme.out, "32\n32\n49\n48\n53\n13\n49\n53\n50\n48\n50\n53\n48\n48\n");
}

TEST(FramesTool, HelpListsEveryOption) {
    const Outcome r = Frames({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* option : {"--keys-file", "--gif", "--key-frames", "--transcript", "--captions", "--flipbook",
                               "--flipbook-frames", "--scale", "--skip-intro", "--print-codes", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    const Outcome bad = Frames({"--no-such-option", "x", "y"});
    EXPECT_EQ(bad.code, 64);
    EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
}

}  // namespace
