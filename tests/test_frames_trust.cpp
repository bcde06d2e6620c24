// avl-frames among other users and hostile files: which marker it believes,
// which files it removes, which links it follows, what it never replaces,
// and what it leaves when a signal or a limit ends it. The rows that need a
// second user run as root only, the run of each user a child that takes
// that user's ids (no account is made: the ids alone are what the kernel
// checks); as a plain user they are skipped, saying so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using testing_support::Contents;

const std::string kTool = std::string(AVL_BINARY_DIR) + "/avl-frames";
constexpr uid_t kUserA = 60601;  // ids no account on a test machine has
constexpr uid_t kUserB = 60602;
// Root plays the other users, who must reach avl-frames where it was built:
// a checkout in root's own home (closed to others) leaves those rows out.
bool OthersReachTheTool() {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool reached = ::setgroups(0, nullptr) == 0 && ::setgid(kUserA) == 0 && ::setuid(kUserA) == 0 &&
                             ::access(kTool.c_str(), X_OK) == 0;
        ::_exit(reached ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
const bool kAsRoot = ::geteuid() == 0;
const bool kRoot = kAsRoot && OthersReachTheTool();

// As root where the other users cannot reach avl-frames, a row that needs
// a plain user is left out, with a word why.
bool NoPlainUser(const char* row) {
    if (!kAsRoot || kRoot) return false;
    std::printf("skipped \"%s\": no other user can reach %s\n", row, kTool.c_str());
    return true;
}

std::string ReadmeKeys() { return testing_support::Prepared("readme").keys; }

// A long session, for the runs that are ended while they write.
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

// A folder of the test's own that every user may enter.
struct Scratch : testing_support::Scratch {
    Scratch() { ::chmod(dir.c_str(), 0755); }
};

void Write(const std::string& path, const std::string& text, uid_t owner = ::geteuid()) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

void Folder(const std::string& path, mode_t mode, uid_t owner = ::geteuid()) {
    fs::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void Link(const std::string& target, const std::string& path, uid_t owner = ::geteuid()) {
    fs::create_symlink(target, path);
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

// A marker line of this version's form for a file as it is.
std::string MarkerLine(const std::string& path) {
    const std::string bytes = Contents(path);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char line[64];
    std::snprintf(line, sizeof line, "%zu %08lx ", bytes.size(), crc);
    return line + fs::path(path).filename().string() + "\n";
}

// What a file holds: its words, or for a file too large to read in a
// test, its size and its first line.
std::string Fingerprint(const std::string& path) {
    if (fs::file_size(path) < (1u << 20)) return Contents(path);
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    return std::to_string(fs::file_size(path)) + " bytes, first " + first;
}

const char kMarkerHeader[] =
    "avl-frames 2: the files avl-frames wrote here (bytes, CRC-32, name); its next run removes them\n";

struct How {
    uid_t uid = ::geteuid();
    mode_t umask = 022;
    rlim_t fileLimit = RLIM_INFINITY;
};

struct Result {
    int code = -1;    // the exit code, or -1 when a signal ended it
    int signal = 0;
    std::string err;
    rusage usage {};
};

// Starts avl-frames in cwd as how says, its standard error into err (a
// descriptor of the caller's), standard output to /dev/null.
pid_t Start(const std::vector<std::string>& args, const std::string& cwd, const How& how, int err) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    std::vector<char*> argv{const_cast<char*>("avl-frames")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err >= 0 ? err : null, 2);
    // As from a terminal, whatever the test runner ignores; and no core
    // file from SIGQUIT lands anywhere.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit files{how.fileLimit, how.fileLimit};
    ::setrlimit(RLIMIT_FSIZE, &files);
    ::umask(how.umask);
    if (how.uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(how.uid) != 0 || ::setuid(how.uid) != 0))
        ::_exit(126);
    if (::chdir(cwd.c_str()) != 0) ::_exit(125);
    ::execv(kTool.c_str(), argv.data());
    ::_exit(127);
}

Result Finish(pid_t child, int err) {
    Result r;
    int status = 0;
    ::wait4(child, &status, 0, &r.usage);
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    if (err >= 0) {
        char chunk[4096];
        ::lseek(err, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(err, chunk, sizeof chunk)) > 0;) r.err.append(chunk, static_cast<std::size_t>(n));
        ::close(err);
    }
    return r;
}

Result Frames(const std::vector<std::string>& args, const std::string& cwd, const How& how = {}) {
    const int err = ::open("/tmp", O_TMPFILE | O_RDWR, 0600);
    return Finish(Start(args, cwd, how, err), err);
}

std::string Who(uid_t uid) { return uid == 0 ? "root" : uid == ::geteuid() ? "the user" : "user " + std::to_string(uid); }

// The temporary files under dir, by path.
std::vector<std::string> TemporaryFiles(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".tmp") found.push_back(e.path().string());
    return found;
}

bool WaitFor(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
        std::error_code ignored;
        if (fs::exists(path, ignored)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs that a marker must not talk into removing a file: each row's
// folder, the users who run avl-frames there in turn, and the files that
// must be there after, as they were.
TEST(FramesTrust, NoFileGoesOnAMarkerItCannotProveItsOwn) {
    struct Case {
        const char* name;
        bool twoUsers;
        std::function<void(const Scratch&)> setUp;
        std::vector<uid_t> runs;       // who runs it, in turn
        std::vector<std::string> args;
        std::vector<std::string> kept;  // files there before and after, unchanged
        double cpuBelow = 0;            // seconds of the run's own time, when it matters
        long memoryBelowKiB = 0;
    };
    const uid_t me = ::geteuid();
    const Case cases[] = {
        {"a marker of the old form, which lists names without sizes", false,
         [](const Scratch& s) {
             Folder(s / "d", 0755);
             Write(s / "d/victim.txt", "precious\n");
             Write(s / "d/.avl-frames", "avl-frames output; x\nvictim.txt\n");
         },
         {me}, {"  10203000", "d"}, {"d/victim.txt"}},
        {"in a sticky folder, one user's marker listing another's file with its true size and CRC", true,
         [](const Scratch& s) {
             Folder(s / "sh", 01777, 0);
             Write(s / "sh/thesis.txt", "user B's thesis\n", kUserB);
             Write(s / "sh/.avl-frames", kMarkerHeader + MarkerLine(s / "sh/thesis.txt"), kUserA);
         },
         {0, kUserB}, {"  10203000", "sh"}, {"sh/thesis.txt", "sh/.avl-frames"}},
        {"another user's open folder, with that user's marker listing their file", true,
         [](const Scratch& s) {
             Folder(s / "open", 0777, kUserA);
             Write(s / "open/notes.txt", "user A's notes\n", kUserA);
             Write(s / "open/.avl-frames", kMarkerHeader + MarkerLine(s / "open/notes.txt"), kUserA);
         },
         {kUserB}, {"  10203000", "open"}, {"open/notes.txt", "open/.avl-frames"}},
        {"a marker of 200 MiB is not read", false,
         [](const Scratch& s) {
             Folder(s / "big", 0755);
             Write(s / "big/.avl-frames", kMarkerHeader);
             fs::resize_file(s / "big/.avl-frames", std::uintmax_t{200} << 20);
             std::ofstream(s / "big/.avl-frames", std::ios::app) << "1 00000000 x\n";
         },
         {me}, {"  10203000", "big"}, {"big/.avl-frames"}, 0, 64 * 1024},
        {"a listed file of 8 GiB with a hole, its true size listed, is not read", false,
         [](const Scratch& s) {
             Folder(s / "sparse", 0755);
             Write(s / "sparse/disk.img", "");
             fs::resize_file(s / "sparse/disk.img", std::uintmax_t{8} << 30);
             Write(s / "sparse/.avl-frames",
                   std::string(kMarkerHeader) + std::to_string(std::uintmax_t{8} << 30) + " 12345678 disk.img\n");
         },
         {me}, {"  10203000", "sparse"}, {"sparse/.avl-frames"}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.twoUsers && !kRoot) {
            std::printf("skipped \"%s\": two users need root to play them\n", c.name);
            continue;
        }
        Scratch s;
        c.setUp(s);
        std::vector<std::string> before;
        for (const std::string& k : c.kept) before.push_back(Fingerprint(s / k));
        for (const uid_t uid : c.runs) {
            SCOPED_TRACE(Who(uid));
            const Result r = Frames(c.args, s.dir.string(), How{uid});
            EXPECT_EQ(r.code, 64) << r.err;
            EXPECT_NE(r.err.find("holds files that avl-frames did not write"), std::string::npos) << r.err;
            for (std::size_t i = 0; i < c.kept.size(); ++i) {
                if (!fs::exists(s / c.kept[i])) {
                    ADD_FAILURE() << c.kept[i] << " is gone";
                    continue;
                }
                EXPECT_EQ(Fingerprint(s / c.kept[i]), before[i]) << c.kept[i];
            }
            const double cpu = static_cast<double>(r.usage.ru_utime.tv_sec + r.usage.ru_stime.tv_sec) +
                               static_cast<double>(r.usage.ru_utime.tv_usec + r.usage.ru_stime.tv_usec) / 1e6;
            if (c.cpuBelow > 0) {
                EXPECT_LT(cpu, c.cpuBelow);
            }
            if (c.memoryBelowKiB > 0) {
                EXPECT_LT(r.usage.ru_maxrss, c.memoryBelowKiB);
            }
        }
    }
}

// Sets or clears a file's immutable flag, which even root cannot rename over.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// A marker that cannot be replaced fails the run before the earlier
// output is touched: the next marker takes its place first, listing what
// is to go, so that a run ended at any point leaves nothing unlisted.
TEST(FramesTrust, TheMarkerIsReplacedBeforeAnythingIsRemoved) {
    if (!kRoot) GTEST_SKIP() << "a marker that cannot be replaced needs root to make";
    Scratch s;
    ASSERT_EQ(Frames({"  102030\\e", "out"}, s.dir.string()).code, 0);
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(s / "out")) before.insert(e.path().filename().string());
    if (!SetImmutable(s / "out/.avl-frames", true)) GTEST_SKIP() << "this file system has no immutable files";
    const Result r = Frames({"  1000", "out"}, s.dir.string());
    SetImmutable(s / "out/.avl-frames", false);
    EXPECT_EQ(r.code, 73) << r.err;
    EXPECT_NE(r.err.find("cannot write out/.avl-frames"), std::string::npos) << r.err;
    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(s / "out")) after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
}

// A file of the user's own that only looks like a temporary file, with no
// marker to list it, or beside avl-frames' own output: it stays.
TEST(FramesTrust, FilesThatOnlyLookLikeItsTemporaryFilesStay) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // made first, each with its own words
        int code;
        bool earlierOutput = false;     // "out" holds an earlier run's output first
    } const cases[] = {
        {{"--transcript", "notes.md", "  1000"}, {".notes.md.draft1.tmp"}, 0},
        {{"--transcript", "report", "  1000"}, {".report.tmp", ".report.backup.tmp"}, 0},
        {{"  1000", "out"}, {"out/.frames.tsv.mine01.tmp", "out/.0001.png.tmp"}, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        Scratch s;
        if (c.earlierOutput) {
            ASSERT_EQ(Frames({"  1000", "out"}, s.dir.string()).code, 0);
        }
        for (const std::string& f : c.files) Write(s / f, "the user's own " + f + "\n");
        const Result r = Frames(c.args, s.dir.string());
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string& f : c.files) EXPECT_EQ(Contents(s / f), "the user's own " + f + "\n") << f;
    }
}

// What stands under an output's name and is no plain file (a device, a
// fifo, a link to one, a link to what a process has open) is never
// replaced: the run is refused before it starts.
TEST(FramesTrust, AnOutputThatIsNoRegularFileIsNeverReplaced) {
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const Scratch&)> make;  // makes s/x
    } const cases[] = {
        {"a fifo", false, [](const Scratch& s) { ASSERT_EQ(::mkfifo((s / "x").c_str(), 0644), 0); }},
        {"a device", true,
         [](const Scratch& s) { ASSERT_EQ(::mknod((s / "x").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }},
        {"a link to a device", true,
         [](const Scratch& s) {
             ASSERT_EQ(::mknod((s / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             fs::create_symlink(s / "null", s / "x");
         }},
        {"a link to a fifo", false,
         [](const Scratch& s) {
             ASSERT_EQ(::mkfifo((s / "pipe").c_str(), 0644), 0);
             fs::create_symlink(s / "pipe", s / "x");
         }},
        {"a link to standard output, as /dev/stdout is", false,
         [](const Scratch& s) { fs::create_symlink("/proc/self/fd/1", s / "x"); }},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !kRoot) {
            std::printf("skipped \"%s\": making a device needs root\n", c.name);
            continue;
        }
        for (const char* option : {"--gif", "--transcript"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + option);
            Scratch s;
            c.make(s);
            const auto type = fs::symlink_status(s / "x").type();
            const Result r = Frames({option, "x", ReadmeKeys()}, s.dir.string());
            EXPECT_EQ(r.code, 73) << r.err;
            EXPECT_NE(r.err.find("x is not a regular file"), std::string::npos) << r.err;
            EXPECT_EQ(fs::symlink_status(s / "x").type(), type);
            EXPECT_TRUE(TemporaryFiles(s.dir.string()).empty());
        }
    }
}

// A link in an output's folder path is followed only where no one else
// could have planted it.
TEST(FramesTrust, ALinkThatAnotherUserCouldPlantIsNotFollowed) {
    if (!kRoot) GTEST_SKIP() << "a link of another user's needs root to play two users";
    struct Case {
        const char* name;
        uid_t linkOwner;
        uid_t runner;
        int code;
    } const cases[] = {
        {"user A's link in a sticky folder, run by user B", kUserA, kUserB, 73},
        {"user A's link in a sticky folder, run by root", kUserA, 0, 73},
        {"user B's own link in a sticky folder, run by user B", kUserB, kUserB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        Folder(s / "sh", 01777, 0);
        Folder(s / "b", 0755, kUserB);  // user B's own folder
        Link(s / "b", s / "sh/sub", c.linkOwner);
        const Result r = Frames({"--gif", "sh/sub/x.gif", ReadmeKeys()}, s.dir.string(), How{c.runner});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(fs::exists(s / "b/x.gif"), c.code == 0);
        if (c.code != 0) {
            EXPECT_NE(r.err.find("goes through a link"), std::string::npos) << r.err;
        }
    }
}

// While another process swaps a folder and a link to the keys file's
// folder, the output never lands on the keys file: the checks and the
// writing use the one folder that was opened.
TEST(FramesTrust, SwappingTheFolderDuringTheChecksReplacesNoInput) {
    Scratch s;
    fs::create_directory(s / "victim");
    fs::create_directory(s / "g");
    fs::create_symlink(s / "victim", s / "link");
    Write(s / "victim/k.keys", "  1000\n");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string g = s / "g", link = s / "link";
        while (!stop)
            ::syscall(SYS_renameat2, AT_FDCWD, g.c_str(), AT_FDCWD, link.c_str(), 2 /* RENAME_EXCHANGE */);
    });
    int written = 0;
    for (int i = 0; i < 300; ++i) {
        const Result r = Frames({"-f", "victim/k.keys", "--gif", "g/k.keys"}, s.dir.string());
        if (Contents(s / "victim/k.keys") != "  1000\n") {
            ADD_FAILURE() << "run " << i << " replaced the keys file: " << r.err;
            break;
        }
        // Written into g, or refused as the keys file's place, or (the
        // folder changing faster than it can be looked at) as unusable.
        if (r.code == 0) ++written;
        else EXPECT_TRUE(r.code == 64 || r.code == 73) << r.err;
    }
    stop = true;
    swapper.join();
    EXPECT_GT(written, 0);
}

// A signal that ends a run leaves no temporary file, nor does a file-size
// limit, which ends it with 73; a run killed outright leaves its
// temporary files to the next run, in every folder, as root in a user's
// folder too.
TEST(FramesTrust, NoTemporaryFileOutlivesARun) {
    for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signal));
        Scratch s;
        fs::create_directory(s / "g");
        const pid_t run = Start({"--gif", "g/a.gif", "--transcript", "g/t.md", LongKeys(), "out"}, s.dir.string(), {},
                                -1);
        ASSERT_TRUE(WaitFor(s / "out/0100.png"));
        ::kill(run, signal);
        const Result r = Finish(run, -1);
        EXPECT_EQ(r.signal, signal);
        EXPECT_EQ(TemporaryFiles(s.dir.string()), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("a file-size limit");
        Scratch s;
        const Result r = Frames({"--gif", "a.gif", "--intro", ReadmeKeys()}, s.dir.string(), How{::geteuid(), 022, 64 << 10});
        EXPECT_EQ(r.code, 73) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(TemporaryFiles(s.dir.string()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(s / "a.gif"));
    }
    struct Killed {
        const char* name;
        uid_t killed;  // who ran the run that was killed
        uid_t next;    // who runs the next one
        uid_t folderOwner;
    };
    const uid_t me = ::geteuid();
    const Killed killed[] = {
        {"two outputs in one folder", me, me, me},
        {"root, in a user's folder, then that user", 0, kUserA, kUserA},
    };
    for (const Killed& k : killed) {
        SCOPED_TRACE(k.name);
        if ((k.killed != me || k.next != me) && !kRoot) {
            std::printf("skipped \"%s\": two users need root to play them\n", k.name);
            continue;
        }
        Scratch s;
        Folder(s / "home", 0755, k.folderOwner);
        Folder(s / "home/g", 0755, k.folderOwner);
        const std::vector<std::string> outputs{"--gif", "g/a.gif", "--transcript", "g/t.md"};
        std::vector<std::string> args = outputs;
        args.push_back(LongKeys());
        args.push_back("out");
        const int err = -1;
        const pid_t run = Start(args, s / "home", How{k.killed}, err);
        ASSERT_TRUE(WaitFor(s / "home/out/0100.png"));
        ::kill(run, SIGKILL);
        Finish(run, err);
        ASSERT_FALSE(TemporaryFiles(s / "home").empty());
        args = outputs;
        args.push_back("  1000");
        args.push_back("out");
        const Result again = Frames(args, s / "home", How{k.next});
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(TemporaryFiles(s / "home"), std::vector<std::string>{});
        for (const auto& e : fs::recursive_directory_iterator(s / "home")) {
            struct stat st {};
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, k.folderOwner) << e.path();
        }
    }
}

// The cases that once left a folder refused, or a folder behind, or a name
// refused: each run here must succeed, or leave nothing.
TEST(FramesTrust, FoldersStayUsableAndNamesAsLongAsTheSystemTakes) {
    if (!NoPlainUser("a run with umask 0777, then the next as the same user")) {
        SCOPED_TRACE("a run with umask 0777, then the next as the same user");
        Scratch s;
        const uid_t user = kRoot ? kUserA : ::geteuid();  // root reads any file: the row needs a plain user
        Folder(s / "home", 0755, user);
        for (int run = 0; run < 2; ++run) {
            const Result r = Frames({"--transcript", "t.md", "  1000", "out"}, s / "home", How{user, 0777});
            EXPECT_EQ(r.code, 0) << "run " << run << ": " << r.err;
        }
        EXPECT_NE(Contents(s / "home/t.md").find("10"), std::string::npos);
    }
    {
        SCOPED_TRACE("a refused run makes no folder");
        Scratch s;
        fs::create_directory(s / "foreign");
        Write(s / "foreign/notes.txt", "notes\n");
        const Result r = Frames({"--flipbook", "foreign", "  1000", "brandnew"}, s.dir.string());
        EXPECT_EQ(r.code, 64) << r.err;
        EXPECT_FALSE(fs::exists(s / "brandnew"));
    }
    for (const std::size_t length : {240u, 250u, 255u}) {
        SCOPED_TRACE("a name of " + std::to_string(length) + " bytes");
        Scratch s;
        const std::string name = std::string(length - 3, 'n') + ".md";
        const Result r = Frames({"--transcript", name, "--gif", std::string(length - 4, 'g') + ".gif", "  1000"},
                                s.dir.string());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(s / name));
        EXPECT_EQ(TemporaryFiles(s.dir.string()), std::vector<std::string>{});
    }
}

// A folder that its user may write but not list might hold anything: it
// is refused, and what it holds stays.
TEST(FramesTrust, AFolderThatCannotBeListedIsRefused) {
    if (NoPlainUser("a folder that cannot be listed")) GTEST_SKIP() << "no other user can reach " << kTool;
    Scratch s;
    const uid_t user = kRoot ? kUserA : ::geteuid();  // root lists any folder: the row needs a plain user
    Folder(s / "home", 0755, user);
    ASSERT_EQ(Frames({"  1000", "out"}, s / "home", How{user}).code, 0);
    ASSERT_EQ(::chmod((s / "home/out").c_str(), 0300), 0);
    const Result r = Frames({"  1000", "out"}, s / "home", How{user});
    ::chmod((s / "home/out").c_str(), 0755);
    EXPECT_EQ(r.code, 73) << r.err;
    EXPECT_NE(r.err.find("cannot use out: Permission denied"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(s / "home/out/frames.tsv"));
}

// Past 99 slides the numbers take as many digits as the count needs, so
// that the names sort in the session's order; under 100 they keep two.
TEST(FramesTrust, SlideNamesSortInTheSessionsOrder) {
    Scratch s;
    std::string keys = "  ";
    for (int k = 1; k <= 30; ++k) keys += (k * 3 < 10 ? "0" : "") + std::to_string(k * 3);
    keys += "00";
    ASSERT_EQ(Frames({"--key-frames", keys, "out"}, s.dir.string()).code, 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(s / "out"))
        if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 100u);
    ASSERT_LT(names.size(), 1000u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%03zu-", i + 1);
        EXPECT_EQ(names[i].rfind(number, 0), 0u) << names[i];
    }
    ASSERT_EQ(Frames({"--key-frames", "  102030\\e", "out"}, s.dir.string()).code, 0);
    EXPECT_TRUE(fs::exists(s / "out/07-settled-30.png"));
}

}  // namespace
