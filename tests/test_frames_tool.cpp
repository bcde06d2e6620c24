// avl-frames as a user runs it: its output folders, its keys from a file or
// standard input, what it does when the disk is full, and every way that a
// careless or a hostile user has found to make it lose a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "lessons/out_files.h"
#include "lessons/png.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using testing_support::Scratch;
using testing_support::Contents;

// The README's session, as avl-frames takes it on its command line.
std::string ReadmeKeys() { return testing_support::Prepared("readme").keys; }

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Outcome {
    int code;
    std::string err;
    std::string out;
};

const std::string kTool = std::string(AVL_BINARY_DIR) + "/avl-frames";

// Runs avl-frames with the arguments (each quoted for the shell) and input
// as its standard input; in the folder cwd when one is given, and with its
// standard input closed when asked.
Outcome Frames(const std::vector<std::string>& args, const std::string& input = "", const std::string& cwd = "",
               bool closeInput = false) {
    Scratch io;
    std::ofstream(io / "in") << input;
    std::string command = cwd.empty() ? "" : "cd " + Quote(cwd) + " && ";
    command += Quote(kTool);
    for (const std::string& a : args) command += " " + Quote(a);
    command += (closeInput ? std::string(" <&-") : " <" + Quote(io / "in")) + " >" + Quote(io / "out") + " 2>" +
               Quote(io / "err");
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

// A file written at once and one written as a stream, each over a name
// that is there as a link: the link is replaced, its target never written.
TEST(FramesTool, AFileTakesThePlaceOfALinkAndNeverWritesThroughIt) {
    Scratch s;
    std::ofstream(s / "victim.txt") << "the victim's own words\n";
    for (const char* name : {"whole.png", "stream.md"}) {
        SCOPED_TRACE(name);
        fs::create_symlink(s / "victim.txt", s / name);
        if (std::string(name) == "whole.png") {
            WriteWholeFile(s / name, std::vector<uint8_t>{'p', 'n', 'g'});
        } else {
            OutFile out(s / name);
            out.Write("# a transcript\n");
            out.Commit();
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s / name)));
        EXPECT_EQ(Contents(s / name), name[0] == 'w' ? "png" : "# a transcript\n");
        EXPECT_EQ(Contents(s / "victim.txt"), "the victim's own words\n");
    }
    EXPECT_EQ(Names(s.dir.string()), (std::set<std::string>{"victim.txt", "whole.png", "stream.md"}));
}

TEST(FramesTool, ARerunReplacesItsOwnOutputCompletely) {
    Scratch s;
    const std::string out = s / "out";
    ASSERT_EQ(Frames({ReadmeKeys(), out}).code, 0);
    const std::size_t first = Listed(out).size();
    ASSERT_GT(first, 200u);
    // A shorter session into the same folder.
    ASSERT_EQ(Frames({"  42\\e", out}).code, 0);
    std::set<std::string> expected{"frames.tsv", ".avl-frames"};
    for (const std::string& f : Listed(out)) expected.insert(f);
    EXPECT_EQ(Names(out), expected);
    EXPECT_LT(Listed(out).size(), first);
    // Then the slide pictures, which come without a list.
    ASSERT_EQ(Frames({"--key-frames", "  102030\\e", out}).code, 0);
    const std::set<std::string> slides{".avl-frames",         "01-root-10.png",        "02-comparison-20-10.png",
                                       "03-settled-20.png",   "04-comparison-30-10.png", "05-comparison-30-20.png",
                                       "06-pre-view-30.png",  "07-settled-30.png"};
    EXPECT_EQ(Names(out), slides);

    // A folder that the older avl-frames filled (no marker) is its own too.
    fs::remove(out + "/.avl-frames");
    for (const std::string& f : slides) fs::remove(out + "/" + f);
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
        {{"--palette", "sepia", ReadmeKeys(), s / "out"}, 64, "--palette"},
        {{"--paper", "a5", "--worksheet", s / "w.pdf", ReadmeKeys()}, 64, "--paper"},
        {{"--worksheet", s / "w.doc", ReadmeKeys()}, 64, "FILE.pdf or FILE.svg"},
        {{"--worksheet", s / "file/w.pdf", ReadmeKeys()}, 73, "is not a folder"},
        {{"--intro", "--skip-intro", ReadmeKeys(), s / "out"}, 64, "--intro and --skip-intro"},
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
    // A session whose flipbook outgrows the disk.
    std::string manyKeys = "  ";
    for (int n = 10; n < 70; ++n) manyKeys += std::to_string(n);
    manyKeys += "00";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string file;  // the one that cannot be written
    } const cases[] = {
        {"pictures", {ReadmeKeys(), disk + "/out"}, disk + "/out/0"},
        {"the GIF", {"--gif", disk + "/s.gif", "--intro", "--scale", "4:3x2", ReadmeKeys(), s / "pictures"},
         disk + "/s.gif"},
        {"the flipbook", {"--flipbook", disk + "/book", "--intro", "--scale", "4:3x2", manyKeys},
         disk + "/book/index.html"},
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

// Every entry under dir: a regular file's content, a link's target, "/" for
// a folder.
std::map<std::string, std::string> Tree(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (e.is_symlink()) tree[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) tree[name] = "/";
        else tree[name] = Contents(e.path().string());
    }
    return tree;
}

bool HasControlBytes(const std::string& s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7f) return true;
    return false;
}

// The reproductions of every way that avl-frames once lost a file, each in
// a folder of its own and run there as the user typed it. After each: every
// file that was there before is as it was (a planted link's target, the
// keys file, the teacher's files, the earlier output), except the outputs
// that the run was asked to replace; a refused run adds nothing at all, and
// says the true reason in one line naming the files, with no raw control
// bytes; a run that succeeds adds only its outputs and no temporary file.
TEST(FramesTool, NothingIsLostThroughLinksClashesOrFilesItDidNotWrite) {
    struct Case {
        const char* name;
        std::function<void(const Scratch&)> setUp;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> says;       // in the one line of the refusal
        std::set<std::string> replaced = {};  // entries the run may change
        bool closeInput = false;
    };
    const auto victim = [](const Scratch& s) { std::ofstream(s / "victim.txt") << "the victim's own words\n"; };
    const auto keysFile = [](const Scratch& s) { std::ofstream(s / "session.keys") << ReadmeKeys() << "\n"; };
    const auto teacher = [](const Scratch& s) {
        ASSERT_EQ(Frames({"--transcript", "les/notes.md", ReadmeKeys(), "les"}, "", s.dir.string()).code, 0);
        std::ofstream(s / "les/notes.md", std::ios::app) << "My own notes for the class.\n";
        std::ofstream(s / "les/index.html") << "<h1>My lesson</h1>\n";
        std::ofstream(s / "les/01-my-title-slide.png") << "my title slide\n";
    };
    const Case cases[] = {
        {"links planted at the probe's and the temporary file's old names",
         [&](const Scratch& s) {
             victim(s);
             fs::create_directory(s / "shared");
             fs::create_symlink(s / "victim.txt", s / "shared/.avl-frames-probe.tmp");
             fs::create_symlink(s / "victim.txt", s / "shared/.lesson.gif.tmp");
         },
         {"--gif", "shared/lesson.gif", ReadmeKeys()}, 0, {}, {"shared/lesson.gif"}},
        {"a link planted under the output's own name is replaced, not written through",
         [&](const Scratch& s) {
             victim(s);
             fs::create_directory(s / "shared");
             fs::create_symlink(s / "victim.txt", s / "shared/lesson.md");
         },
         {"--transcript", "shared/lesson.md", ReadmeKeys()}, 0, {}, {"shared/lesson.md"}},
        {"a teacher's files beside the earlier output", teacher, {ReadmeKeys(), "les"}, 64,
         {"les holds files that avl-frames did not write", "notes.md (changed since avl-frames wrote it)",
          "index.html", "01-my-title-slide.png"}},
        {"a marker planted in a folder of someone else's pictures",
         [](const Scratch& s) {
             fs::create_directory(s / "photos");
             std::ofstream(s / "photos/0001.png") << "a photo\n";
             std::ofstream(s / "photos/.avl-frames") << "avl-frames output; its next run replaces everything here.\n";
         },
         {ReadmeKeys(), "photos"}, 64, {"photos holds files that avl-frames did not write (0001.png)"}},
        {"the transcript over its own keys file", keysFile,
         {"-f", "session.keys", "--transcript", "session.keys"}, 64,
         {"--transcript session.keys would replace --keys-file session.keys"}},
        {"the GIF over its own keys file, through a link", [&](const Scratch& s) {
             keysFile(s);
             fs::create_symlink(s / "session.keys", s / "keys.link");
         },
         {"-f", "keys.link", "--gif", "session.keys"}, 64, {"--gif session.keys would replace --keys-file keys.link"}},
        {"two outputs, one path", {}, {"--gif", "same.out", "--transcript", "same.out", ReadmeKeys()}, 64,
         {"--gif same.out and --transcript same.out are one file"}},
        {"an output under the list's name in the picture folder", {}, {"--gif", "o1/frames.tsv", ReadmeKeys(), "o1"},
         64, {"--gif o1/frames.tsv is a name that avl-frames gives its own files in DIR o1"}},
        {"an output under a picture's name in the picture folder", {},
         {"--transcript", "o2/0001.png", ReadmeKeys(), "o2"}, 64,
         {"--transcript o2/0001.png is a name that avl-frames gives its own files in DIR o2"}},
        {"the pictures and the flipbook in one folder", {}, {"--flipbook", "./o3/", ReadmeKeys(), "o3"}, 64,
         {"DIR o3 and --flipbook ./o3/ are one folder"}},
        {"a keys file in the folder that is emptied", [](const Scratch& s) {
             fs::create_directory(s / "o4");
             std::ofstream(s / "o4/keys.txt") << ReadmeKeys();
         },
         {"-f", "o4/keys.txt", "o4"}, 64, {"--keys-file o4/keys.txt is in DIR o4"}},
        {"an endless keys file", {}, {"-f", "/dev/zero", "o5"}, 65, {"/dev/zero is longer than 1 MiB"}},
        {"a keys file of 3 MiB", [](const Scratch& s) { std::ofstream(s / "big.keys") << std::string(3 << 20, '1'); },
         {"-f", "big.keys", "o5"}, 65, {"big.keys is longer than 1 MiB"}},
        {"a folder as keys file", {}, {"-f", ".", "o5"}, 66, {"cannot read .: it is a folder"}},
        {"closed standard input as keys file", {}, {"-f", "-", "o5"}, 66, {"cannot read standard input: it is closed"},
         {}, true},
        {"a name with control characters", {}, {"--gif", "new\x1b[2J\nfolder/a.gif", ReadmeKeys()}, 73,
         {"cannot use 'new'$'\\x1b''[2J'$'\\n''folder': No such file or directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        if (c.setUp) c.setUp(s);
        const std::map<std::string, std::string> before = Tree(s.dir.string());
        const Outcome r = Frames(c.args, "", s.dir.string(), c.closeInput);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string& says : c.says) EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
        const std::map<std::string, std::string> after = Tree(s.dir.string());
        for (const auto& [name, content] : before) {
            if (c.replaced.count(name)) continue;
            ASSERT_EQ(after.count(name), 1u) << name << " is gone";
            EXPECT_TRUE(after.at(name) == content) << name << " was changed";
        }
        for (const auto& [name, content] : after) {
            if (before.count(name)) continue;
            EXPECT_EQ(c.code, 0) << "a refused run left " << name;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
        if (c.code != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.rfind("avl-frames: ", 0), 0u) << r.err;
        }
        for (const std::string& name : c.replaced) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s / name))) << name << " is not the output";
        }
    }
    // Reading the endless and the long keys files took no more memory than a
    // lesson does (the largest child so far, in KiB).
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 256 * 1024);
}

// An output file in the picture folder, named by another path to it, is
// the folder's own: the next run takes it back, and it never needs the
// folder made first.
TEST(FramesTool, AFileInThePictureFolderIsKnownByTheFolderItIsIn) {
    for (const char* gif : {"./o7/a.gif", "o7/a.gif"}) {
        SCOPED_TRACE(gif);
        Scratch s;
        const Outcome first = Frames({"--gif", gif, ReadmeKeys(), "o7"}, "", s.dir.string());
        ASSERT_EQ(first.code, 0) << first.err;
        EXPECT_TRUE(fs::is_regular_file(s / "o7/a.gif"));
        const Outcome again = Frames({"  42\\e", "o7"}, "", s.dir.string());
        EXPECT_EQ(again.code, 0) << again.err;
        std::set<std::string> expected{"frames.tsv", ".avl-frames"};
        for (const std::string& f : Listed(s / "o7")) expected.insert(f);
        EXPECT_EQ(Names(s / "o7"), expected);
    }
}

// The captions of a wrong key that is a WebVTT tag's first character: the
// cue says it, escaped, so that a browser shows the whole cue.
TEST(FramesTool, CaptionsEscapeTheirText) {
    Scratch s;
    ASSERT_EQ(Frames({"--captions", s / "c.vtt", "  10<"}).code, 2);
    const std::string vtt = Contents(s / "c.vtt");
    EXPECT_NE(vtt.find("\nWrong input: '&lt;' is not accepted.\n"), std::string::npos) << vtt;
    EXPECT_EQ(vtt.find('<'), std::string::npos) << vtt;
    const Outcome walk = Frames({"--captions", s / "walk.vtt", "  105\\r00"});
    EXPECT_NE(Contents(s / "walk.vtt").find("5 &lt; 10: move left"), std::string::npos);
}

// A long session for the tests that need avl-frames still running.
std::string LongKeys() {
    std::string keys = "  ";
    std::mt19937 random(22);
    for (int i = 0; i < 300; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02d", static_cast<int>(random() % 99) + 1);
        keys += two;
    }
    return keys + "00";
}

pid_t Start(const std::vector<std::string>& args) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>("avl-frames")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        // As from a terminal: a test run in the background inherits SIGINT
        // ignored, and avl-frames leaves an ignored signal ignored.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

// The first temporary file under dir, or "".
std::string AnyTemporaryFile(const std::string& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".tmp") return e.path().string();
    return "";
}

// Waits (at most a minute) until the folder holds a file whose name has part.
bool WaitForName(const std::string& dir, const std::string& part) {
    for (int i = 0; i < 6000; ++i) {
        std::error_code ignored;
        for (const auto& e : fs::directory_iterator(dir, ignored))
            if (e.path().filename().string().find(part) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A second run into a folder that a first one is still filling is turned
// away, and the first one's folder holds its own files alone.
TEST(FramesTool, ASecondRunIntoABusyFolderIsTurnedAway) {
    Scratch s;
    const std::string out = s / "out";
    const pid_t first = Start({LongKeys(), out});
    ASSERT_TRUE(WaitForName(out, "frames.tsv"));
    const Outcome second = Frames({ReadmeKeys(), out});
    EXPECT_EQ(second.code, 75);
    EXPECT_NE(second.err.find(out + " is in use by another avl-frames"), std::string::npos) << second.err;
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    // The same for a GIF into it.
    const Outcome gif = Frames({"--gif", out + "/a.gif", ReadmeKeys()});
    EXPECT_EQ(gif.code, 75) << gif.err;
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::set<std::string> expected{"frames.tsv", ".avl-frames"};
    for (const std::string& f : Listed(out)) expected.insert(f);
    EXPECT_EQ(Names(out), expected);
    EXPECT_GT(Listed(out).size(), 2000u);
}

// Interrupted, a run removes its temporary files and ends by the signal; one
// that was killed leaves them, and the next run, whatever its options,
// removes those of its outputs.
TEST(FramesTool, AnInterruptedRunLeavesNoTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        Scratch s;
        fs::create_directory(s / "gifs");
        const pid_t run = Start({"--gif", s / "gifs/a.gif", "--transcript", s / "a.md", LongKeys(), s / "out"});
        ASSERT_TRUE(WaitForName(s / "out", "frames.tsv"));
        ASSERT_TRUE(WaitForName(s / "out", "0100.png"));
        ::kill(run, signal);
        int status = 0;
        ::waitpid(run, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        if (signal != SIGKILL) {
            EXPECT_EQ(AnyTemporaryFile(s.dir.string()), "");
            continue;
        }
        ASSERT_NE(AnyTemporaryFile(s.dir.string()), "");
        const Outcome again = Frames({"--key-frames", "--gif", s / "gifs/a.gif", "--transcript", s / "a.md",
                                      "  10\\e", s / "out"});
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(AnyTemporaryFile(s.dir.string()), "");
        // The slide of the one number, which comes without a list.
        EXPECT_EQ(Names(s / "out"), (std::set<std::string>{".avl-frames", "01-root-10.png"}));
    }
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
                               "--flipbook-frames", "--scale", "--skip-intro", "--intro", "--palette",
                               "--worksheet", "--paper", "--print-codes", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    for (const char* code : {"\n  0 ", "\n  2 ", "\n  64 ", "\n  65 ", "\n  66 ", "\n  73 ", "\n  75 "})
        EXPECT_NE(r.out.find(code), std::string::npos) << code;
    const Outcome bad = Frames({"--no-such-option", "x", "y"});
    EXPECT_EQ(bad.code, 64);
    EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
}

}  // namespace
