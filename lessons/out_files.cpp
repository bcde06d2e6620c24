#include "lessons/out_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>

// A folder that files are written into, opened once: every file in it is
// made, renamed and removed relative to this descriptor, and every check of
// what it holds is an fstatat on it.
struct OutFolder {
    std::vector<std::string> paths;  // the names it was given by
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;
    int marker = -1;        // the marker, open for its list of files; -1 where none is kept
    uid_t owner = 0;        // whose files here count as avl-frames' own
    gid_t group = 0;
    bool own = false;       // the folder is the owner's: a marker in it can be trusted
    bool giveAway = false;  // root in another user's folder: each file made is given to the folder's owner
    const std::string& path() const { return paths.front(); }
};

namespace {

constexpr char kMarker[] = ".avl-frames";
// The next marker, written whole before it replaces the marker.
constexpr char kMarkerNew[] = ".avl-frames.new";
// The marker's first line; then one line a file: bytes, CRC-32 (8 hex
// digits), name (bytes below 0x20, 0x7f and backslashes as \xHH); or "tmp"
// and the name of a temporary file, written before the file is made.
constexpr char kHeader[] =
    "avl-frames 3: the files avl-frames wrote here (bytes, CRC-32, name; tmp, name for one being written); its next "
    "run removes them";
// The marker of the version before, the same lines without "tmp" ones.
constexpr char kHeaderV2[] = "avl-frames 2: the files avl-frames wrote here (bytes, CRC-32, name); its next run removes them";
// The first words of the marker that older versions wrote: a header, then
// bare names, which prove nothing about the files they name.
constexpr char kOldHeader[] = "avl-frames output;";
// No run writes a marker near this long; a longer one is not read at all.
constexpr std::size_t kMarkerLimit = std::size_t{16} << 20;
// Every temporary file's name: this prefix, 8 random letters, then
// ".NAME.tmp", or only ".tmp" where NAME would make the name too long.
constexpr char kTempPrefix[] = ".avl-frames-";
constexpr std::size_t kTempRandom = 8;
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kDirectWrite = 4 * 1024;  // a write this long skips the buffer
constexpr int kUntrustedLink = -1;              // a walk's error: a link that another user could change
constexpr int kNotRegular = -2;                 // a commit's error: what is under the name is no plain file

std::string Reason(int error) { return std::strerror(error); }

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// ---- the temporary files being written, for the signal handler: a fixed
// list that it reads without locks or allocation.
struct TempSlot {
    volatile sig_atomic_t dirfd = -1;  // -1: free
    char name[NAME_MAX + 1] = {};
};
TempSlot gTemps[64];

int HoldTemp(int dirfd, const std::string& name) {
    if (name.size() > NAME_MAX) return -1;
    for (int i = 0; i < static_cast<int>(std::size(gTemps)); ++i) {
        if (gTemps[i].dirfd != -1) continue;
        std::memcpy(gTemps[i].name, name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gTemps[i].dirfd = dirfd;
        return i;
    }
    return -1;  // more files at once than the list holds: such a one is left to the next run
}

void ReleaseTemp(int slot) {
    if (slot >= 0) gTemps[slot].dirfd = -1;
}

void RemoveTempsAndEnd(int signal) {
    for (TempSlot& t : gTemps) {
        const int fd = t.dirfd;
        if (fd >= 0) ::unlinkat(fd, t.name, 0);
    }
    // The handler was installed to run once: the signal raised again ends
    // the process as it would have without it.
    ::raise(signal);
}

// A name no one can guess and no user's file has, for a file on its way to
// base: .avl-frames-XXXXXXXX.BASE.tmp, or .avl-frames-XXXXXXXX.tmp when
// that would pass the longest name a folder takes.
std::string TempName(const std::string& base, int attempt) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kTempRandom];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No entropy source: the clock and the process still differ per file.
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::getpid()) ^
                       static_cast<uint64_t>(attempt) << 40;
        for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 8);
    }
    std::string name = kTempPrefix;
    for (const unsigned char r : random) name += kLetters[r % 62];
    if (!base.empty() && name.size() + 1 + base.size() + 4 <= NAME_MAX) name += "." + base;
    return name + ".tmp";
}

// Whether name has the form of TempName's names.
bool IsTempName(const std::string& name) {
    const std::size_t prefix = sizeof kTempPrefix - 1;
    if (name.size() < prefix + kTempRandom + 4 || name.compare(0, prefix, kTempPrefix) != 0 || !EndsWith(name, ".tmp"))
        return false;
    for (std::size_t i = prefix; i < prefix + kTempRandom; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return name.size() == prefix + kTempRandom + 4 || name[prefix + kTempRandom] == '.';
}

// The mode of every file made: the user's umask, but never without the
// owner's reading and writing, which the next run needs to check and
// replace what this one wrote.
mode_t UserMask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(077);
        ::umask(m);
        return m;
    }();
    return mask;
}

// Gives a file just made its mode and, for root in another user's folder,
// its owner. False with errno.
bool MakeOwn(int fd, const OutFolder& folder) {
    const mode_t mask = UserMask();
    if ((mask & 0600) != 0 && ::fchmod(fd, (0666 & ~mask) | 0600) != 0) return false;
    if (folder.giveAway && ::fchown(fd, folder.owner, folder.group) != 0) return false;
    return true;
}

// ---- the marker's list of files
std::string EscapedName(const std::string& name) {
    std::string out;
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string UnescapedName(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int hi = i + 3 < text.size() ? HexValue(text[i + 2]) : -1;
        const int lo = i + 3 < text.size() ? HexValue(text[i + 3]) : -1;
        if (text[i] == '\\' && text[i + 1] == 'x' && hi >= 0 && lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ListLine(uint64_t size, uint32_t crc, const std::string& name) {
    char head[48];
    std::snprintf(head, sizeof head, "%llu %08x ", static_cast<unsigned long long>(size), crc);
    return head + EscapedName(name) + "\n";
}

std::string TempLine(const std::string& name) { return "tmp " + EscapedName(name) + "\n"; }

struct Listed {
    uint64_t size;
    uint32_t crc;
};

// Reads an open file line by line, holding one line at a time; a line
// longer than any a list of names holds is passed over. A last line cut
// short by a killed run counts as a line.
template <typename Each>
bool EachLine(int fd, Each each) {
    constexpr std::size_t kLongestLine = 4 * NAME_MAX + 64;
    std::string line;
    bool tooLong = false;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                if (!tooLong) each(line);
                line.clear();
                tooLong = false;
            } else if (line.size() < kLongestLine) {
                line += chunk[i];
            } else {
                tooLong = true;
            }
        }
    }
    if (!line.empty() && !tooLong) each(line);
    return true;
}

// Opens an entry of the folder for reading when it is the plain file that
// st describes (never through a link, never a fifo or a device); -1 else.
int OpenSame(int dirfd, const std::string& name, const struct stat& st) {
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// CRC-32 of the plain file that st describes, or false. A file with a hole
// is none that avl-frames wrote, which writes every byte: it is not read.
bool FileCrc(int dirfd, const std::string& name, const struct stat& st, uint32_t& crc) {
    const int fd = OpenSame(dirfd, name, st);
    if (fd < 0) return false;
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    if (hole >= 0 && hole < st.st_size) {
        ::close(fd);
        return false;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return false;
    }
    crc = 0;
    static std::vector<unsigned char> chunk(kBufferSize);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        crc = static_cast<uint32_t>(crc32_z(crc, chunk.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return ok;
}

// ---- identity
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string key;  // for a place not yet made: its folder's identity and its name
};

Identity Existing(const struct stat& st) { return Identity{true, st.st_dev, st.st_ino, {}}; }

Identity Missing(const struct stat& folder, const std::string& name) {
    return Identity{false, 0, 0, std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + "/" + name};
}

// An input's identity, by its path: it is only read, never written.
Identity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return Existing(st);
    return Identity{false, 0, 0, "path:" + path};
}

bool Same(const Identity& a, const Identity& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.key == b.key;
}

std::string Named(const NamedPlace& p) { return p.role + " " + Shown(p.path); }

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// ---- walking a path, one name at a time, from descriptor to descriptor
int Walk(int at, const std::string& path, int depth, int& error);

// Whether a link can be followed: no one but its user, or root, can change
// it, as its folder is theirs and no one else may write there (or, in a
// sticky folder, the link is theirs or the folder's owner's).
bool LinkCannotChange(const struct stat& folder, const struct stat& link) {
    const uid_t me = ::geteuid();
    if (folder.st_uid != me && folder.st_uid != 0) return false;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return (folder.st_mode & S_ISVTX) != 0 && (link.st_uid == me || link.st_uid == folder.st_uid);
}

// Opens the folder name in dir (O_PATH), following a link there only when
// no one else could have put it there. -1 with error: an errno, or
// kUntrustedLink.
int StepInto(int dir, const std::string& name, int depth, int& error) {
    struct stat link {};
    // A name that turns from a link into a folder (or back) between the
    // calls is looked at again.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        error = errno;
        if (error != ENOTDIR && error != ELOOP) return -1;
        if (::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            return -1;
        }
        if (S_ISLNK(link.st_mode)) break;
        if (!S_ISDIR(link.st_mode) || attempt == 100) {
            error = ENOTDIR;
            return -1;
        }
    }
    struct stat folder {};
    if (depth >= 40) {
        error = ELOOP;
        return -1;
    }
    if (::fstat(dir, &folder) != 0 || !LinkCannotChange(folder, link)) {
        error = kUntrustedLink;
        return -1;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target);
    if (n < 0 && errno == EINVAL) return StepInto(dir, name, depth + 1, error);  // a folder again
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
        error = n < 0 ? errno : ENAMETOOLONG;
        return -1;
    }
    return Walk(dir, std::string(target, static_cast<std::size_t>(n)), depth + 1, error);
}

// Opens a folder (O_PATH) by its path from at, a name at a time.
int Walk(int at, const std::string& path, int depth, int& error) {
    int cur = ::openat(path.starts_with('/') ? AT_FDCWD : at, path.starts_with('/') ? "/" : ".",
                       O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (cur < 0) {
        error = errno;
        return -1;
    }
    std::size_t at_ = 0;
    while (at_ <= path.size()) {
        std::size_t end = path.find('/', at_);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at_, end - at_);
        at_ = end + 1;
        if (name.empty() || name == ".") continue;
        const int next = StepInto(cur, name, depth, error);
        ::close(cur);
        if (next < 0) return -1;
        cur = next;
    }
    return cur;
}

[[noreturn]] void PlaceError(const std::string& path, int error) {
    if (error == ENOTDIR) throw FolderError{"avl-frames: " + Shown(path) + " is not a folder", 73};
    if (error == kUntrustedLink)
        throw FolderError{"avl-frames: cannot use " + Shown(path) +
                              ": it goes through a link in a folder that other users can change",
                          73};
    throw FolderError{"avl-frames: cannot use " + Shown(path) + ": " + Reason(error), 73};
}

// A folder of the plan, opened once: the folder itself, or, when it is
// not there yet, its parent and the name to make.
struct Opened {
    int fd = -1;  // O_PATH
    bool exists = false;
    std::string name;
    struct stat st {};  // the folder's, or its parent's
    Identity id;
};

// Opens path; a missing last name is allowed when mayBeMissing. Throws
// FolderError.
Opened OpenPlace(const std::string& path, bool mayBeMissing) {
    Opened o;
    int error = 0;
    const std::string base = BaseName(path);
    if (base.empty() || base == "." || base == "..") {
        o.fd = Walk(AT_FDCWD, path, 0, error);
        if (o.fd < 0) PlaceError(path, error);
        o.exists = true;
    } else {
        const int parent = Walk(AT_FDCWD, FolderOf(path), 0, error);
        if (parent < 0) PlaceError(error == ENOENT ? path : FolderOf(path), error);
        const int fd = StepInto(parent, base, 0, error);
        if (fd >= 0) {
            ::close(parent);
            o.fd = fd;
            o.exists = true;
        } else if (error == ENOENT && mayBeMissing) {
            o.fd = parent;
            o.name = base;
        } else {
            ::close(parent);
            PlaceError(path, error);
        }
    }
    if (::fstat(o.fd, &o.st) != 0) {
        const int e = errno;
        ::close(o.fd);
        PlaceError(path, e);
    }
    o.id = o.exists ? Existing(o.st) : Missing(o.st, o.name);
    return o;
}

// ---- the folders of this run
std::vector<std::unique_ptr<OutFolder>>& Prepared() {
    static std::vector<std::unique_ptr<OutFolder>> folders;
    return folders;
}

// The folder a path of the plan named, by that name.
OutFolder* FindPrepared(const std::string& dir) {
    const std::string path = WithoutTrailingSlashes(dir);
    for (const auto& f : Prepared())
        for (const std::string& p : f->paths)
            if (p == path) return f.get();
    return nullptr;
}

// Whose files count as avl-frames' in a folder: the user's own; for root,
// the folder's owner's, for whom root acts there.
void SetOwner(OutFolder& folder, const struct stat& st) {
    const uid_t me = ::geteuid();
    folder.dev = st.st_dev;
    folder.ino = st.st_ino;
    folder.owner = me == 0 ? st.st_uid : me;
    folder.group = st.st_gid;
    folder.own = st.st_uid == folder.owner;
    folder.giveAway = me == 0 && st.st_uid != 0;
}

// The folder that an O_PATH descriptor opened, open for its listing and its
// lock; among those already open when it is one of them. Takes the
// descriptor.
OutFolder* Adopt(int pathFd, const struct stat& st, const std::string& path) {
    for (const auto& f : Prepared()) {
        if (f->dev == st.st_dev && f->ino == st.st_ino) {
            ::close(pathFd);
            f->paths.push_back(WithoutTrailingSlashes(path));
            return f.get();
        }
    }
    const int fd = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    ::close(pathFd);
    if (fd < 0) PlaceError(path, error);
    auto folder = std::make_unique<OutFolder>();
    folder->paths.push_back(WithoutTrailingSlashes(path));
    folder->fd = fd;
    SetOwner(*folder, st);
    Prepared().push_back(std::move(folder));
    return Prepared().back().get();
}

// Makes a new file under a name no one can guess. O_EXCL and O_NOFOLLOW: a
// name that exists, a link among them, is never opened. In a folder with a
// marker, the name is listed before the file is made; elsewhere the file is
// locked while it is written, so that the next run knows a live one.
// Returns the descriptor, or -1 with errno.
int CreateTemp(const OutFolder& folder, const std::string& base, std::string& temp, int& slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(base, attempt);
        if (folder.marker >= 0) {
            const std::string line = TempLine(temp);
            if (!WriteAll(folder.marker, line.data(), line.size())) return -1;
        }
        // Listed before it is made: a signal is taken as the call returns,
        // so one that came while the file was being made finds it listed.
        slot = HoldTemp(folder.fd, temp);
        const int fd = ::openat(folder.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            if (MakeOwn(fd, folder)) return fd;
            const int error = errno;
            ::close(fd);
            ::unlinkat(folder.fd, temp.c_str(), 0);
            ReleaseTemp(slot);
            slot = -1;
            errno = error;
            return -1;
        }
        const int error = errno;
        ReleaseTemp(slot);
        slot = -1;
        errno = error;
        if (error != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// An unnamed file is linked through /proc/self/fd, which needs no privilege.
bool CanLinkUnnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Whether a file may be put in place of what is under name: nothing, a
// plain file, or a link to a plain file or to nothing. A device, a fifo, a
// socket, or a link to one of them (or into /proc, to whatever a process
// has open) is never replaced.
bool Replaceable(int dirfd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(dirfd, name.c_str(), target, sizeof target - 1);
    if (n < 0) return false;
    if (std::string_view(target, static_cast<std::size_t>(n)).starts_with("/proc/")) return false;
    if (::fstatat(dirfd, name.c_str(), &st, 0) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

void Lock(const OutFolder& folder) {
    if (::flock(folder.fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK)
        throw FolderError{"avl-frames: " + Shown(folder.path()) + " is in use by another avl-frames; wait until it ends",
                          75};
    // A file system without locks: the run goes on unguarded.
}

// Every name in the folder, read from its start through a descriptor of
// its own (a dup() would share the read position of the listing before).
// False with errno when the folder cannot be listed.
bool Entries(int dirfd, std::vector<std::string>& names) {
    names.clear();
    const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

// What an output folder holds: what goes, what is not avl-frames'.
struct Survey {
    std::vector<std::pair<std::string, Listed>> remove;  // earlier output, each with its size and CRC
    std::vector<std::string> temps;                      // temporary files that the marker lists
    bool leftoverNew = false;                            // a next marker that a killed run left
    std::vector<std::string> foreign;                    // as the refusal names them
};

enum class MarkerKind { kNone, kListing, kOld, kForeign };

// Reads the marker: trusted only when it is a plain file of the folder's
// owner, in a folder of theirs, and no longer than any run writes.
MarkerKind ReadMarker(const OutFolder& folder, std::map<std::string, Listed>& listed, std::set<std::string>& temps,
                      std::string& why) {
    struct stat st {};
    if (::fstatat(folder.fd, kMarker, &st, AT_SYMLINK_NOFOLLOW) != 0) return MarkerKind::kNone;
    why = " (not a marker that avl-frames wrote)";
    if (!folder.own || !S_ISREG(st.st_mode) || st.st_uid != folder.owner) {
        why = " (not a marker of this user's)";
        return MarkerKind::kForeign;
    }
    if (static_cast<uint64_t>(st.st_size) > kMarkerLimit) {
        why = " (too long for a marker that avl-frames wrote)";
        return MarkerKind::kForeign;
    }
    if (st.st_size == 0) return MarkerKind::kListing;  // lists nothing, so proves nothing away
    const int fd = OpenSame(folder.fd, kMarker, st);
    if (fd < 0) return MarkerKind::kForeign;
    MarkerKind kind = MarkerKind::kForeign;
    bool first = true;
    const bool read = EachLine(fd, [&](const std::string& line) {
        if (first) {
            first = false;
            if (line == kHeader || line == kHeaderV2) kind = MarkerKind::kListing;
            else if (line.rfind(kOldHeader, 0) == 0) kind = MarkerKind::kOld;
            return;
        }
        if (kind != MarkerKind::kListing) return;
        if (line.rfind("tmp ", 0) == 0) {
            temps.insert(UnescapedName(line.substr(4)));
            return;
        }
        unsigned long long size = 0;
        unsigned crc = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%llu %8x %n", &size, &crc, &used) == 2 && used > 0 &&
            static_cast<std::size_t>(used) < line.size())
            listed[UnescapedName(line.substr(static_cast<std::size_t>(used)))] = Listed{size, crc};
    });
    ::close(fd);
    return read ? kind : MarkerKind::kForeign;
}

// The pictures that frames.tsv names, in its first column: the output of
// the versions that wrote no marker, or one of bare names.
void AddListedPictures(const OutFolder& folder, std::set<std::string>& own) {
    struct stat st {};
    if (::fstatat(folder.fd, "frames.tsv", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != folder.owner)
        return;
    const int fd = OpenSame(folder.fd, "frames.tsv", st);
    if (fd < 0) return;
    own.insert("frames.tsv");
    EachLine(fd, [&](const std::string& line) {
        const std::string file = line.substr(0, line.find('\t'));
        if (file != "frames.tsv" && file != "index.html" && IsOwnOutputName(file) && file[0] != '.') own.insert(file);
    });
    ::close(fd);
}

Survey SurveyFolder(const OutFolder& folder) {
    Survey survey;
    std::vector<std::string> names;
    // A folder that cannot be listed might hold anything.
    if (!Entries(folder.fd, names))
        throw FolderError{"avl-frames: cannot use " + Shown(folder.path()) + ": " + Reason(errno), 73};
    std::map<std::string, Listed> listed;
    std::set<std::string> temps;
    std::set<std::string> own;  // an older version's output, known by its frames.tsv
    std::string why;
    const MarkerKind kind = folder.own ? ReadMarker(folder, listed, temps, why) : MarkerKind::kForeign;
    if (kind == MarkerKind::kNone || kind == MarkerKind::kOld) AddListedPictures(folder, own);
    // Files its owner made, or root acting for them, whose names no one
    // else can change unseen in a folder of the owner's.
    const auto ours = [&](const struct stat& st, bool rootToo) {
        return folder.own && S_ISREG(st.st_mode) && (st.st_uid == folder.owner || (rootToo && st.st_uid == 0));
    };
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) survey.foreign.push_back(Shown(name));
            continue;
        }
        if (name == kMarker) {
            if (kind == MarkerKind::kForeign) survey.foreign.push_back(Shown(name) + (folder.own ? why : ""));
            continue;
        }
        if (!folder.own) {
            survey.foreign.push_back(Shown(name));
            continue;
        }
        // A killed run's next marker, or a temporary file it listed: made
        // by the owner, or by root before it gave the file away.
        if (name == kMarkerNew || (temps.count(name) && IsTempName(name))) {
            if (!ours(st, true)) survey.foreign.push_back(Shown(name));
            else if (name == kMarkerNew) survey.leftoverNew = true;
            else survey.temps.push_back(name);
            continue;
        }
        const auto entry = listed.find(name);
        if (entry != listed.end()) {
            uint32_t crc = 0;
            // The size first: a file of another size is never read.
            if (ours(st, false) && st.st_nlink == 1 && static_cast<uint64_t>(st.st_size) == entry->second.size &&
                FileCrc(folder.fd, name, st, crc) && crc == entry->second.crc)
                survey.remove.push_back({name, entry->second});
            else
                survey.foreign.push_back(Shown(name) + " (changed since avl-frames wrote it)");
            continue;
        }
        uint32_t crc = 0;
        if (own.count(name) && ours(st, false) && st.st_nlink == 1 && FileCrc(folder.fd, name, st, crc)) {
            survey.remove.push_back({name, Listed{static_cast<uint64_t>(st.st_size), crc}});
            continue;
        }
        survey.foreign.push_back(Shown(name));
    }
    return survey;
}

[[noreturn]] void Refuse(const OutFolder& folder, const std::vector<std::string>& foreign) {
    std::string names;
    const std::size_t shown = std::min<std::size_t>(foreign.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) names += (i ? ", " : "") + foreign[i];
    if (foreign.size() > shown) names += " and " + std::to_string(foreign.size() - shown) + " more";
    const std::string whose = folder.own ? "" : " (a folder of another user's)";
    throw FolderError{"avl-frames: " + Shown(folder.path()) + whose + " holds files that avl-frames did not write (" +
                          names + "); they are kept: give it a new or empty folder",
                      64};
}

// Writes the folder's next marker whole, listing what is to be removed,
// and puts it in place of the marker: nothing is removed before the
// marker is replaced, and a run killed while removing leaves the rest
// listed. The marker stays open for the files of this run.
void Renew(OutFolder& folder, const Survey& survey) {
    if (survey.leftoverNew) ::unlinkat(folder.fd, kMarkerNew, 0);
    const int fd = ::openat(folder.fd, kMarkerNew, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int slot = fd >= 0 ? HoldTemp(folder.fd, kMarkerNew) : -1;
    const auto fail = [&](int error) {
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(folder.fd, kMarkerNew, 0);
        }
        ReleaseTemp(slot);
        throw FolderError{"avl-frames: cannot write " + Shown(folder.path() + "/" + kMarker) + ": " + Reason(error), 73};
    };
    if (fd < 0) fail(errno);
    if (!MakeOwn(fd, folder)) fail(errno);
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [name, listed] : survey.remove) text += ListLine(listed.size, listed.crc, name);
    for (const std::string& name : survey.temps) text += TempLine(name);
    if (!WriteAll(fd, text.data(), text.size())) fail(errno);
    if (::renameat(folder.fd, kMarkerNew, folder.fd, kMarker) != 0) fail(errno);
    ReleaseTemp(slot);
    folder.marker = fd;
}

// Removes what the survey found to go, once every marker is in place.
void Empty(const OutFolder& folder, const Survey& survey) {
    std::vector<std::string> names = survey.temps;
    for (const auto& [name, listed] : survey.remove) names.push_back(name);
    for (const std::string& name : names) {
        if (::unlinkat(folder.fd, name.c_str(), 0) != 0 && errno != ENOENT)
            throw FolderError{"avl-frames: cannot remove " + Shown(folder.path() + "/" + name) + ": " + Reason(errno),
                              73};
    }
}

// Makes and removes a file, the one sure test that files can be made here.
void ProbeWritable(const OutFolder& folder) {
    std::string temp;
    int slot = -1;
    const int fd = CreateTemp(folder, "", temp, slot);
    if (fd < 0) throw FolderError{"avl-frames: cannot write in " + Shown(folder.path()) + ": " + Reason(errno), 73};
    ::close(fd);
    ::unlinkat(folder.fd, temp.c_str(), 0);
    ReleaseTemp(slot);
}

// Removes, in a folder that is not an output folder, the temporary files a
// killed run left: names of avl-frames' own form, plain files of this user
// (or root's, made before given away), that no live run holds locked.
void RemoveStaleTemps(const OutFolder& folder) {
    std::vector<std::string> names;
    Entries(folder.fd, names);
    for (const std::string& entry : names) {
        if (!IsTempName(entry)) continue;
        struct stat st {};
        if (::fstatat(folder.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_uid != folder.owner && st.st_uid != 0))
            continue;
        const int fd = OpenSame(folder.fd, entry, st);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder.fd, entry.c_str(), 0);
        ::close(fd);
    }
}

bool PlainChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("-_./+,:@%=~^", c) != nullptr;
}

// Length of the valid UTF-8 sequence of a character that is not a control
// one starting at s[i], or 0.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || c >= 0xF5 || i + n > s.size()) return 0;
    uint32_t code = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        code = code << 6 | (t & 0x3F);
    }
    const uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0) return 0;
    return n;
}

}  // namespace

std::string Shown(const std::string& name) {
    bool plain = !name.empty();
    for (std::size_t i = 0; i < name.size() && plain; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            const std::size_t n = Utf8Length(name, i);
            if (n == 0) plain = false;
            else i += n - 1;
        } else if (!PlainChar(c)) {
            plain = false;
        }
    }
    if (plain) return name;
    std::string out = "'";
    bool inDollar = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        std::size_t n = 1;
        const bool printable = c >= 0x80 ? (n = Utf8Length(name, i)) > 0 : c >= 0x20 && c != 0x7f;
        if (printable) {
            if (inDollar) {
                out += "''";  // closes $'...' and opens '...' again
                inDollar = false;
            }
            if (c == '\'') out += "'\\''";
            else out.append(name, i, n);
            i += n - 1;
        } else {
            if (!inDollar) {
                out += "'$'";
                inDollar = true;
            }
            char esc[8];
            if (c == '\n') std::snprintf(esc, sizeof esc, "\\n");
            else if (c == '\t') std::snprintf(esc, sizeof esc, "\\t");
            else if (c == '\r') std::snprintf(esc, sizeof esc, "\\r");
            else std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out + "'";
}

bool IsOwnOutputName(const std::string& name) {
    const auto digits = [&](std::size_t from) {
        std::size_t n = from;
        while (n < name.size() && name[n] >= '0' && name[n] <= '9') ++n;
        return n - from;
    };
    const std::size_t n = digits(0);
    // NNNN.png, four digits or more.
    const bool numbered = n >= 4 && name.size() == n + 4 && EndsWith(name, ".png");
    // NN-event.png: two digits or more, a dash, then lower-case letters, digits and dashes.
    bool slide = n >= 2 && name.size() > n + 5 && name[n] == '-' && EndsWith(name, ".png");
    for (std::size_t i = n + 1; slide && i + 4 < name.size(); ++i) {
        const char c = name[i];
        slide = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    }
    return name == "frames.tsv" || name == "index.html" || numbered || slide ||
           (name.size() > 5 && name[0] == '.' && EndsWith(name, ".tmp"));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- OutFile

OutFile::OutFile(std::string path, bool unnamed) : path_(std::move(path)) {
    base_ = BaseName(path_);
    const std::string dir = FolderOf(path_);
    folder_ = FindPrepared(dir);
    if (folder_ == nullptr) {
        // A folder that no preparation opened (a program using the outputs
        // in-process): this file opens it for itself, as carefully.
        int error = 0;
        const int pathFd = Walk(AT_FDCWD, dir, 0, error);
        if (pathFd < 0) throw WriteError{path_, error == kUntrustedLink ? "a link in its folder's path is another user's" : Reason(error)};
        struct stat st {};
        const int fd = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        error = errno;
        ::close(pathFd);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            throw WriteError{path_, Reason(error)};
        }
        for (const auto& f : Prepared())
            if (f->dev == st.st_dev && f->ino == st.st_ino) folder_ = f.get();
        if (folder_ != nullptr) {
            ::close(fd);
        } else {
            folder_ = new OutFolder;
            folder_->paths = {dir};
            folder_->fd = fd;
            SetOwner(*folder_, st);
            ownsFolder_ = true;
        }
    }
    if (unnamed && CanLinkUnnamed()) {
        fd_ = ::openat(folder_->fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed_ = fd_ >= 0;
        if (unnamed_ && !MakeOwn(fd_, *folder_)) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            unnamed_ = false;
            errno = error;
        }
    }
    if (fd_ < 0 && !unnamed_) fd_ = CreateTemp(*folder_, base_, temp_, slot_);
    if (fd_ < 0) {
        const int error = errno;
        if (ownsFolder_) {
            ::close(folder_->fd);
            delete folder_;
        }
        throw WriteError{path_, Reason(error)};
    }
}

OutFile::~OutFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlinkat(folder_->fd, temp_.c_str(), 0);
    ReleaseTemp(slot_);
    if (ownsFolder_) {
        ::close(folder_->fd);
        delete folder_;
    }
}

void OutFile::Fail(int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlinkat(folder_->fd, temp_.c_str(), 0);
    temp_.clear();
    ReleaseTemp(slot_);
    slot_ = -1;
    throw WriteError{path_, error == kNotRegular ? "it is not a regular file, and avl-frames replaces only those"
                                                 : Reason(error != 0 ? error : EIO)};
}

void OutFile::Flush() {
    if (buffer_.empty()) return;
    if (!WriteAll(fd_, buffer_.data(), buffer_.size())) Fail(errno);
    buffer_.clear();
}

void OutFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0) throw WriteError{path_, "an earlier write failed"};
    if (size == 0) return;
    crc_ = static_cast<uint32_t>(crc32_z(crc_, static_cast<const Bytef*>(data), size));
    size_ += size;
    if (size >= kDirectWrite) {
        Flush();
        if (!WriteAll(fd_, data, size)) Fail(errno);
        return;
    }
    if (buffer_.size() + size > kBufferSize) Flush();
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    buffer_.append(static_cast<const char*>(data), size);
}

void OutFile::Commit() {
    if (fd_ < 0) throw WriteError{path_, "an earlier write failed"};
    Flush();
    if (unnamed_) {
        CommitUnnamed();
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
    if (!Replaceable(folder_->fd, base_)) Fail(kNotRegular);
    // Listed before it has its name: a file under its name is always one
    // that the marker knows.
    if (folder_->marker >= 0) {
        const std::string line = ListLine(size_, crc_, base_);
        if (!WriteAll(folder_->marker, line.data(), line.size())) Fail(errno);
    }
    if (::renameat(folder_->fd, temp_.c_str(), folder_->fd, base_.c_str()) != 0) Fail(errno);
    temp_.clear();
    ReleaseTemp(slot_);
    slot_ = -1;
}

void OutFile::CommitUnnamed() {
    if (folder_->marker >= 0) {
        const std::string line = ListLine(size_, crc_, base_);
        if (!WriteAll(folder_->marker, line.data(), line.size())) Fail(errno);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // linkat makes a new name and never follows one that is there.
    if (::linkat(AT_FDCWD, self.c_str(), folder_->fd, base_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST) Fail(errno);
        // A file of that name is there (one the user names again, a planted
        // link): this one takes its place through a name of its own, when
        // what is there may be replaced.
        if (!Replaceable(folder_->fd, base_)) Fail(kNotRegular);
        for (int attempt = 0;; ++attempt) {
            temp_ = TempName(base_, attempt);
            if (folder_->marker >= 0) {
                const std::string line = TempLine(temp_);
                if (!WriteAll(folder_->marker, line.data(), line.size())) {
                    const int error = errno;
                    temp_.clear();
                    Fail(error);
                }
            }
            slot_ = HoldTemp(folder_->fd, temp_);
            if (::linkat(AT_FDCWD, self.c_str(), folder_->fd, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            const int error = errno;
            ReleaseTemp(slot_);
            slot_ = -1;
            temp_.clear();
            if (error != EEXIST || attempt == 99) Fail(error);
        }
        if (::renameat(folder_->fd, temp_.c_str(), folder_->fd, base_.c_str()) != 0) Fail(errno);
        temp_.clear();
        ReleaseTemp(slot_);
        slot_ = -1;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlinkat(folder_->fd, base_.c_str(), 0);
        Fail(error);
    }
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    OutFile out(path, true);
    out.Write(data, size);
    out.Commit();
}

// ---- preparing the outputs

void PrepareOutputs(const OutputPlan& plan) {
    ReleaseOutputs();
    UserMask();  // read once, before anything is made
    struct Folder {
        NamedPlace place;
        Opened opened;
    };
    struct File {
        NamedPlace place;
        Opened folderOpened;
        Identity id;        // the name itself: a link there is replaced, never followed
        Identity through;   // what a link there leads to
        int folder = -1;    // the output folder it goes in, or -1
    };
    std::vector<Folder> folders;
    std::vector<File> files;
    // Every O_PATH descriptor of the plan is closed however it ends.
    struct Closer {
        std::vector<Folder>& folders;
        std::vector<File>& files;
        ~Closer() {
            for (Folder& f : folders)
                if (f.opened.fd >= 0) ::close(f.opened.fd);
            for (File& f : files)
                if (f.folderOpened.fd >= 0) ::close(f.folderOpened.fd);
        }
    } closer{folders, files};

    for (const NamedPlace& p : plan.folders) {
        if (p.path.empty()) continue;
        folders.push_back(Folder{NamedPlace{p.role, WithoutTrailingSlashes(p.path)}, {}});
        folders.back().opened = OpenPlace(folders.back().place.path, true);
        const Folder& f = folders.back();
        for (std::size_t i = 0; i + 1 < folders.size(); ++i)
            if (Same(folders[i].opened.id, f.opened.id))
                throw FolderError{"avl-frames: " + Named(folders[i].place) + " and " + Named(p) +
                                      " are one folder; give each its own",
                                  64};
    }
    for (const NamedPlace& p : plan.files) {
        if (p.path.empty()) continue;
        const std::string dir = FolderOf(p.path);
        const std::string base = BaseName(p.path);
        files.push_back(File{p, {}, {}, {}, -1});
        File& f = files.back();
        f.folderOpened = OpenPlace(dir, true);
        struct stat st {};
        if (base.empty() || base == "." || base == ".." ||
            (f.folderOpened.exists && ::fstatat(f.folderOpened.fd, base.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)))
            throw FolderError{"avl-frames: " + Shown(p.path) + " is a folder, not a file", 73};
        if (f.folderOpened.exists) {
            f.id = ::fstatat(f.folderOpened.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                       ? Existing(st)
                       : Missing(f.folderOpened.st, base);
            if (::fstatat(f.folderOpened.fd, base.c_str(), &st, 0) == 0) f.through = Existing(st);
        } else {
            f.id = Identity{false, 0, 0, f.folderOpened.id.key + "/" + base};
        }
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (Same(folders[i].opened.id, f.id))
                throw FolderError{"avl-frames: " + Named(p) + " and " + Named(folders[i].place) +
                                      " are one path; give each its own",
                                  64};
            if (Same(folders[i].opened.id, f.folderOpened.id)) f.folder = static_cast<int>(i);
        }
        if (f.folder < 0 && !f.folderOpened.exists) PlaceError(dir, ENOENT);
        if (f.folder >= 0) {
            if (base == kMarker || base == kMarkerNew || IsOwnOutputName(base))
                throw FolderError{"avl-frames: " + Named(p) + " is a name that avl-frames gives its own files in " +
                                      Named(folders[static_cast<std::size_t>(f.folder)].place) +
                                      "; give it another name",
                                  64};
        }
        for (std::size_t i = 0; i + 1 < files.size(); ++i)
            if (Same(files[i].id, f.id))
                throw FolderError{"avl-frames: " + Named(files[i].place) + " and " + Named(p) +
                                      " are one file; give each output its own",
                                  64};
    }
    // What the run reads and runs from is never written over.
    std::vector<std::pair<NamedPlace, Identity>> read;
    for (const NamedPlace& p : plan.inputs) {
        if (p.path.empty()) continue;
        Identity id;
        struct stat st {};
        if (p.path == "-") {
            if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            id = Existing(st);
        } else {
            id = IdentityOf(p.path);
        }
        read.push_back({p, id});
        const Identity folderId = p.path == "-" ? Identity{} : IdentityOf(FolderOf(p.path));
        for (const Folder& f : folders)
            if (p.path != "-" && folderId.exists && Same(f.opened.id, folderId))
                throw FolderError{"avl-frames: " + Named(p) + " is in " + Named(f.place) +
                                      ", whose earlier output avl-frames removes; keep it elsewhere",
                                  64};
    }
    read.push_back({NamedPlace{"avl-frames", "itself"}, IdentityOf("/proc/self/exe")});
    for (const File& f : files) {
        for (const auto& [input, id] : read) {
            if (!id.exists) continue;
            // The name itself, or the file a link there leads to: either way
            // the output would take the input's place.
            if (Same(f.id, id) || Same(f.through, id))
                throw FolderError{"avl-frames: " + Named(f.place) + " would replace " +
                                      (input.role == "avl-frames" ? std::string("avl-frames itself") : Named(input)) +
                                      "; give the output another name",
                                  64};
        }
        if (f.folderOpened.exists && !Replaceable(f.folderOpened.fd, BaseName(f.place.path)))
            throw FolderError{"avl-frames: " + Shown(f.place.path) +
                                  " is not a regular file; avl-frames replaces only regular files",
                              73};
    }

    // Nothing is changed before this point. The output folders that are
    // there are locked and surveyed, and the folders of single files
    // probed; only when all of them can be used is any made or emptied.
    std::vector<std::pair<OutFolder*, Survey>> surveyed;
    std::vector<OutFolder*> byIndex(folders.size(), nullptr);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        Folder& f = folders[i];
        if (!f.opened.exists) continue;
        OutFolder* folder = Adopt(std::exchange(f.opened.fd, -1), f.opened.st, f.place.path);
        byIndex[i] = folder;
        Lock(*folder);
        Survey survey = SurveyFolder(*folder);
        if (!survey.foreign.empty()) Refuse(*folder, survey.foreign);
        surveyed.push_back({folder, std::move(survey)});
    }
    std::vector<OutFolder*> single;
    for (File& f : files) {
        if (f.folder >= 0) continue;
        const std::size_t before = Prepared().size();
        OutFolder* folder = Adopt(std::exchange(f.folderOpened.fd, -1), f.folderOpened.st, FolderOf(f.place.path));
        if (Prepared().size() == before) continue;  // one of those already open
        // Another avl-frames' output folder, while that one runs.
        struct stat st {};
        if (::fstatat(folder->fd, kMarker, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) Lock(*folder);
        ProbeWritable(*folder);
        single.push_back(folder);
    }
    for (auto& [folder, survey] : surveyed) Renew(*folder, survey);
    // The folders not there yet, made only now, so that a refused run
    // leaves none. Its owner can always list and enter a folder made here.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        Folder& f = folders[i];
        if (f.opened.exists) continue;
        const mode_t mask = UserMask();
        ::umask(mask & ~0700);
        int made = ::mkdirat(f.opened.fd, f.opened.name.c_str(), 0777);
        const int error = errno;
        ::umask(mask);
        if (made != 0 && error != EEXIST)
            throw FolderError{"avl-frames: cannot make " + Shown(f.place.path) + ": " + Reason(error), 73};
        int walkError = 0;
        const int pathFd = StepInto(f.opened.fd, f.opened.name, 0, walkError);
        if (pathFd < 0) PlaceError(f.place.path, walkError);
        struct stat st {};
        if (::fstat(pathFd, &st) != 0) {
            const int e = errno;
            ::close(pathFd);
            PlaceError(f.place.path, e);
        }
        if (made == 0 && st.st_uid != ::geteuid()) made = -1;  // not the one made here
        OutFolder* folder = Adopt(pathFd, st, f.place.path);
        byIndex[i] = folder;
        // A folder that root makes in another user's folder is theirs, as
        // is everything root writes in it.
        const struct stat& parent = f.opened.st;
        if (made == 0 && ::geteuid() == 0 && parent.st_uid != 0 &&
            ::fchown(folder->fd, parent.st_uid, parent.st_gid) == 0 && ::fstat(folder->fd, &st) == 0)
            SetOwner(*folder, st);
        Lock(*folder);
        if (made != 0) {
            // Made in the meantime by someone else: judged as any folder.
            Survey survey = SurveyFolder(*folder);
            if (!survey.foreign.empty()) Refuse(*folder, survey.foreign);
            Renew(*folder, survey);
            surveyed.push_back({folder, std::move(survey)});
        } else {
            Renew(*folder, Survey{});
        }
    }
    // Each file of an output folder finds it by the name its path gives it.
    for (const File& f : files)
        if (f.folder >= 0)
            byIndex[static_cast<std::size_t>(f.folder)]->paths.push_back(WithoutTrailingSlashes(FolderOf(f.place.path)));
    for (const auto& [folder, survey] : surveyed) Empty(*folder, survey);
    for (OutFolder* folder : single) RemoveStaleTemps(*folder);
}

void ReleaseOutputs() {
    for (const auto& f : Prepared()) {
        if (f->marker >= 0) ::close(f->marker);
        ::close(f->fd);
    }
    Prepared().clear();
}

void RemoveTemporaryFilesOnSignals() {
    // Every signal that ends the process and can be caught, but those of a
    // fault in the program itself.
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                                SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGABRT};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    for (const int signal : signals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup's SIGHUP
        struct sigaction action {};
        action.sa_handler = RemoveTempsAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
    // Past a file-size limit a write fails with EFBIG, which is reported
    // as any failed write, instead of the signal ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
}
