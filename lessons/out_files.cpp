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

// A folder that files are written into, opened once: every file in it is
// made, renamed and removed relative to this descriptor.
struct OutFolder {
    std::string path;  // as named
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;
    int marker = -1;   // the marker, open for its list of files; -1 where none is kept
};

namespace {

constexpr char kMarker[] = ".avl-frames";
// The marker's first line; then one line a file: bytes, CRC-32 (8 hex
// digits), name (bytes below 0x20, 0x7f and backslashes as \xHH).
constexpr char kHeader[] = "avl-frames 2: the files avl-frames wrote here (bytes, CRC-32, name); its next run removes them";
// The first words of the marker that older versions wrote: a header, then
// bare names.
constexpr char kOldHeader[] = "avl-frames output;";
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kDirectWrite = 4 * 1024;  // a write this long skips the buffer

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

// A name no one can guess for a file on its way to base: .BASE.XXXXXX.tmp.
std::string TempName(const std::string& base, int attempt) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No entropy source: the clock and the process still differ per file.
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::getpid()) ^
                       static_cast<uint64_t>(attempt) << 40;
        for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 8);
    }
    char suffix[7];
    for (int i = 0; i < 6; ++i) suffix[i] = kLetters[random[i] % 62];
    suffix[6] = '\0';
    return "." + base + "." + suffix + ".tmp";
}

// Makes a new file under a name no one can guess. O_EXCL and O_NOFOLLOW: a
// name that exists, a link among them, is never opened. Returns the
// descriptor, or -1 with errno.
int CreateTemp(int dirfd, const std::string& base, std::string& temp, int& slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(base, attempt);
        // Listed before it is made: a signal is taken as the call returns,
        // so one that came while the file was being made finds it listed.
        slot = HoldTemp(dirfd, temp);
        const int fd = ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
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

// The output names that a temporary file's name stands for: .X.XXXXXX.tmp
// (this version) or .X.tmp (older ones).
std::vector<std::string> TempFor(const std::string& name) {
    std::vector<std::string> candidates;
    if (name.size() < 6 || name[0] != '.' || !EndsWith(name, ".tmp")) return candidates;
    const std::string inner = name.substr(1, name.size() - 5);
    candidates.push_back(inner);
    if (inner.size() > 7 && inner[inner.size() - 7] == '.' &&
        std::all_of(inner.end() - 6, inner.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        candidates.push_back(inner.substr(0, inner.size() - 7));
    return candidates;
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

struct Listed {
    uint64_t size;
    uint32_t crc;
};

// Reads a file of this folder that is a plain file (never through a link);
// false when it is none or cannot be read.
bool ReadPlainFile(int dirfd, const std::string& name, std::string& text, std::size_t limit) {
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    text.clear();
    char chunk[16384];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > limit) ok = false;
    }
    ::close(fd);
    return ok;
}

// CRC-32 of a plain file of the folder, or false.
bool FileCrc(int dirfd, const std::string& name, uint32_t& crc) {
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();  // a last line cut short by a killed run
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The pictures that frames.tsv names, in its first column.
void AddListedPictures(int dirfd, std::set<std::string>& own) {
    std::string list;
    if (!ReadPlainFile(dirfd, "frames.tsv", list, std::size_t{256} << 20)) return;
    own.insert("frames.tsv");
    for (const std::string& line : Lines(list)) {
        const std::string file = line.substr(0, line.find('\t'));
        if (file != "frames.tsv" && file != "index.html" && IsOwnOutputName(file) && file[0] != '.') own.insert(file);
    }
}

// ---- identity
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string resolved;  // for a path not yet made: its absolute path, links of its folders resolved
};

Identity IdentityOf(const std::string& path, bool followLink) {
    Identity id;
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error) resolved = absolute.lexically_normal();
    id.resolved = resolved.string();
    while (id.resolved.size() > 1 && id.resolved.back() == '/') id.resolved.pop_back();
    return id;
}

bool Same(const Identity& a, const Identity& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.resolved == b.resolved;
}

std::string Named(const NamedPlace& p) { return p.role + " " + Shown(p.path); }

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// ---- the folders of this run
std::vector<std::unique_ptr<OutFolder>>& Prepared() {
    static std::vector<std::unique_ptr<OutFolder>> folders;
    return folders;
}

OutFolder* FindPrepared(const std::string& dir) {
    std::vector<std::unique_ptr<OutFolder>>& folders = Prepared();
    std::size_t length = dir.size();
    while (length > 1 && dir[length - 1] == '/') --length;  // "out/" + "/0001.png"
    for (const auto& f : folders)
        if (f->path.size() == length && dir.compare(0, length, f->path) == 0) return f.get();
    if (folders.empty()) return nullptr;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return nullptr;
    for (const auto& f : folders)
        if (f->dev == st.st_dev && f->ino == st.st_ino) return f.get();
    return nullptr;
}

// Opens the folder, or finds it among those already open (by identity).
// False with errno.
OutFolder* OpenFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    for (const auto& f : Prepared()) {
        if (f->dev == st.st_dev && f->ino == st.st_ino) {
            ::close(fd);
            return f.get();
        }
    }
    auto folder = std::make_unique<OutFolder>();
    folder->path = dir;
    folder->dev = st.st_dev;
    folder->ino = st.st_ino;
    folder->fd = fd;
    Prepared().push_back(std::move(folder));
    return Prepared().back().get();
}

// Makes and removes a file, the one sure test that files can be made here.
void ProbeWritable(const OutFolder& folder) {
    std::string temp;
    int slot = -1;
    const int fd = CreateTemp(folder.fd, ".avl-frames-probe", temp, slot);
    if (fd < 0) throw FolderError{"avl-frames: cannot write in " + Shown(folder.path) + ": " + Reason(errno), 73};
    ::close(fd);
    ::unlinkat(folder.fd, temp.c_str(), 0);
    ReleaseTemp(slot);
}

void Lock(const OutFolder& folder) {
    if (::flock(folder.fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK)
        throw FolderError{"avl-frames: " + Shown(folder.path) + " is in use by another avl-frames; wait until it ends", 75};
    // A file system without locks: the run goes on unguarded.
}

std::vector<std::string> Entries(int dirfd) {
    std::vector<std::string> names;
    const int copy = ::dup(dirfd);
    if (copy < 0) return names;
    DIR* d = ::fdopendir(copy);
    if (d == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// What a folder of this run holds: what goes, what is not avl-frames'.
struct Survey {
    std::vector<std::string> remove;   // earlier output and stale temporary files
    std::vector<std::string> foreign;  // as the refusal names them
};

Survey SurveyFolder(const OutFolder& folder, const std::set<std::string>& runFiles) {
    Survey survey;
    const std::vector<std::string> names = Entries(folder.fd);
    struct stat st {};
    const bool hasMarker = std::find(names.begin(), names.end(), kMarker) != names.end();
    std::map<std::string, Listed> listed;  // this version's marker
    std::set<std::string> own;             // an older version's output, known by name
    bool marked = false;
    if (hasMarker) {
        std::string text;
        if (ReadPlainFile(folder.fd, kMarker, text, std::size_t{256} << 20)) {
            const std::vector<std::string> lines = Lines(text);
            if (!lines.empty() && lines[0] == kHeader) {
                marked = true;
                for (std::size_t i = 1; i < lines.size(); ++i) {
                    unsigned long long size = 0;
                    unsigned crc = 0;
                    int used = 0;
                    if (std::sscanf(lines[i].c_str(), "%llu %8x %n", &size, &crc, &used) == 2 && used > 0 &&
                        static_cast<std::size_t>(used) < lines[i].size())
                        listed[UnescapedName(lines[i].substr(static_cast<std::size_t>(used)))] = Listed{size, crc};
                }
            } else if (!lines.empty() && lines[0].rfind(kOldHeader, 0) == 0) {
                marked = true;
                for (std::size_t i = 1; i < lines.size(); ++i)
                    if (!lines[i].empty()) own.insert(lines[i]);
                AddListedPictures(folder.fd, own);
            }
        }
    } else {
        // A folder that the first versions filled, without a marker: frames.tsv
        // and the pictures it names.
        AddListedPictures(folder.fd, own);
    }
    const auto isTempOfOwn = [&](const std::string& name) {
        if (!marked) return false;
        for (const std::string& of : TempFor(name))
            if (of == kMarker || of == ".avl-frames-probe" || IsOwnOutputName(of) || listed.count(of) ||
                own.count(of) || runFiles.count(of))
                return true;
        return false;
    };
    for (const std::string& name : names) {
        if (name == kMarker) {
            if (!marked) survey.foreign.push_back(Shown(name) + " (not a marker that avl-frames wrote)");
            continue;
        }
        const bool plain = ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        if (!plain) {
            survey.foreign.push_back(Shown(name));
            continue;
        }
        if (isTempOfOwn(name) && st.st_uid == ::geteuid()) {
            survey.remove.push_back(name);
            continue;
        }
        const auto entry = listed.find(name);
        if (entry != listed.end()) {
            uint32_t crc = 0;
            if (static_cast<uint64_t>(st.st_size) == entry->second.size && FileCrc(folder.fd, name, crc) &&
                crc == entry->second.crc)
                survey.remove.push_back(name);
            else
                survey.foreign.push_back(Shown(name) + " (changed since avl-frames wrote it)");
            continue;
        }
        if (own.count(name)) {
            survey.remove.push_back(name);
            continue;
        }
        survey.foreign.push_back(Shown(name));
    }
    return survey;
}

void Refuse(const OutFolder& folder, const std::vector<std::string>& foreign) {
    std::string names;
    const std::size_t shown = std::min<std::size_t>(foreign.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) names += (i ? ", " : "") + foreign[i];
    if (foreign.size() > shown) names += " and " + std::to_string(foreign.size() - shown) + " more";
    throw FolderError{"avl-frames: " + Shown(folder.path) + " holds files that avl-frames did not write (" + names +
                          "); they are kept: give it a new or empty folder",
                      64};
}

// Empties the folder of what the survey found to go, and starts its marker
// anew, kept open for the files of this run.
void Renew(OutFolder& folder, const Survey& survey) {
    for (const std::string& name : survey.remove) {
        if (::unlinkat(folder.fd, name.c_str(), 0) != 0 && errno != ENOENT)
            throw FolderError{"avl-frames: cannot remove " + Shown(folder.path + "/" + name) + ": " + Reason(errno), 73};
    }
    std::string temp;
    int slot = -1;
    const int fd = CreateTemp(folder.fd, kMarker, temp, slot);
    const auto fail = [&](int error) {
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(folder.fd, temp.c_str(), 0);
        }
        ReleaseTemp(slot);
        throw FolderError{"avl-frames: cannot write " + Shown(folder.path + "/" + kMarker) + ": " + Reason(error), 73};
    };
    if (fd < 0) fail(errno);
    const std::string header = std::string(kHeader) + "\n";
    if (!WriteAll(fd, header.data(), header.size())) fail(errno);
    if (::renameat(folder.fd, temp.c_str(), folder.fd, kMarker) != 0) fail(errno);
    ReleaseTemp(slot);
    folder.marker = fd;
}

// Removes the stale temporary files of name in a folder that is not an
// output folder: only plain files of this user.
void RemoveStaleTemps(const OutFolder& folder, const std::string& name) {
    for (const std::string& entry : Entries(folder.fd)) {
        const std::vector<std::string> of = TempFor(entry);
        if (std::find(of.begin(), of.end(), name) == of.end()) continue;
        struct stat st {};
        if (::fstatat(folder.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(folder.fd, entry.c_str(), 0);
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
        // in-process): this file opens it for itself.
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw WriteError{path_, Reason(errno)};
        folder_ = new OutFolder{dir, 0, 0, fd, -1};
        ownsFolder_ = true;
    }
    if (unnamed && CanLinkUnnamed()) {
        fd_ = ::openat(folder_->fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed_ = fd_ >= 0;
    }
    if (fd_ < 0) fd_ = CreateTemp(folder_->fd, base_, temp_, slot_);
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
    throw WriteError{path_, Reason(error != 0 ? error : EIO)};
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
        // link): this one takes its place through a name of its own.
        for (int attempt = 0;; ++attempt) {
            temp_ = TempName(base_, attempt);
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
    struct Folder {
        NamedPlace place;
        Identity id;
        std::set<std::string> runFiles;  // the plan's single files that go here
    };
    struct File {
        NamedPlace place;
        Identity id;        // the name itself: a link there is replaced, never followed
        Identity folderId;
        int folder = -1;    // the output folder it goes in, or -1
    };
    std::vector<Folder> folders;
    std::vector<File> files;

    for (const NamedPlace& p : plan.folders) {
        if (p.path.empty()) continue;
        Folder f{NamedPlace{p.role, WithoutTrailingSlashes(p.path)}, {}, {}};
        f.id = IdentityOf(f.place.path, true);
        struct stat st {};
        if (::stat(f.place.path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) throw FolderError{"avl-frames: " + Shown(p.path) + " is not a folder", 73};
        } else if (errno != ENOENT) {
            throw FolderError{"avl-frames: cannot use " + Shown(p.path) + ": " + Reason(errno), 73};
        }
        for (const Folder& other : folders)
            if (Same(other.id, f.id))
                throw FolderError{"avl-frames: " + Named(other.place) + " and " + Named(p) +
                                      " are one folder; give each its own",
                                  64};
        folders.push_back(std::move(f));
    }
    for (const NamedPlace& p : plan.files) {
        if (p.path.empty()) continue;
        struct stat st {};
        if (p.path.back() == '/' || (::stat(p.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            throw FolderError{"avl-frames: " + Shown(p.path) + " is a folder, not a file", 73};
        File f{p, IdentityOf(p.path, false), IdentityOf(FolderOf(p.path), true), -1};
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (Same(folders[i].id, f.id))
                throw FolderError{"avl-frames: " + Named(p) + " and " + Named(folders[i].place) +
                                      " are one path; give each its own",
                                  64};
            if (Same(folders[i].id, f.folderId)) f.folder = static_cast<int>(i);
        }
        if (f.folder < 0) {
            const std::string dir = FolderOf(p.path);
            if (::stat(dir.c_str(), &st) != 0)
                throw FolderError{"avl-frames: cannot use " + Shown(dir) + ": " + Reason(errno), 73};
            if (!S_ISDIR(st.st_mode)) throw FolderError{"avl-frames: " + Shown(dir) + " is not a folder", 73};
        } else {
            const std::string base = BaseName(p.path);
            if (base == kMarker || IsOwnOutputName(base))
                throw FolderError{"avl-frames: " + Named(p) + " is a name that avl-frames gives its own files in " +
                                      Named(folders[static_cast<std::size_t>(f.folder)].place) +
                                      "; give it another name",
                                  64};
            folders[static_cast<std::size_t>(f.folder)].runFiles.insert(base);
        }
        for (const File& other : files)
            if (Same(other.id, f.id))
                throw FolderError{"avl-frames: " + Named(other.place) + " and " + Named(p) +
                                      " are one file; give each output its own",
                                  64};
        files.push_back(std::move(f));
    }
    // What the run reads and runs from is never written over.
    std::vector<std::pair<NamedPlace, Identity>> read;
    for (const NamedPlace& p : plan.inputs) {
        if (p.path.empty()) continue;
        Identity id;
        struct stat st {};
        if (p.path == "-") {
            if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            id.exists = true;
            id.dev = st.st_dev;
            id.ino = st.st_ino;
        } else {
            id = IdentityOf(p.path, true);
        }
        read.push_back({p, id});
        const Identity folderId = p.path == "-" ? Identity{} : IdentityOf(FolderOf(p.path), true);
        for (const Folder& f : folders)
            if (p.path != "-" && Same(f.id, folderId))
                throw FolderError{"avl-frames: " + Named(p) + " is in " + Named(f.place) +
                                      ", whose earlier output avl-frames removes; keep it elsewhere",
                                  64};
    }
    read.push_back({NamedPlace{"avl-frames", "itself"}, IdentityOf("/proc/self/exe", true)});
    for (const File& f : files) {
        for (const auto& [input, id] : read) {
            if (!id.exists) continue;
            // The name itself, or the file a link there leads to: either way
            // the output would take the input's place.
            if (Same(f.id, id) || Same(IdentityOf(f.place.path, true), id))
                throw FolderError{"avl-frames: " + Named(f.place) + " would replace " +
                                      (input.role == "avl-frames" ? std::string("avl-frames itself") : Named(input)) +
                                      "; give the output another name",
                                  64};
        }
    }

    // Nothing is changed before this point. Each output folder is made,
    // locked and surveyed; only when all of them can be used are they
    // emptied.
    std::vector<OutFolder*> open;
    std::vector<Survey> surveys;
    for (Folder& f : folders) {
        if (!f.id.exists && ::mkdir(f.place.path.c_str(), 0777) != 0 && errno != EEXIST)
            throw FolderError{"avl-frames: cannot make " + Shown(f.place.path) + ": " + Reason(errno), 73};
        OutFolder* folder = OpenFolder(f.place.path);
        if (folder == nullptr)
            throw FolderError{"avl-frames: cannot use " + Shown(f.place.path) + ": " + Reason(errno), 73};
        Lock(*folder);
        Survey survey = SurveyFolder(*folder, f.runFiles);
        if (!survey.foreign.empty()) Refuse(*folder, survey.foreign);
        ProbeWritable(*folder);
        open.push_back(folder);
        surveys.push_back(std::move(survey));
    }
    for (std::size_t i = 0; i < open.size(); ++i) Renew(*open[i], surveys[i]);
    for (const File& f : files) {
        if (f.folder >= 0) continue;
        OutFolder* folder = OpenFolder(FolderOf(f.place.path));
        if (folder == nullptr)
            throw FolderError{"avl-frames: cannot use " + Shown(FolderOf(f.place.path)) + ": " + Reason(errno), 73};
        // Another avl-frames' output folder, while that one runs.
        if (folder->marker < 0 && ::faccessat(folder->fd, kMarker, F_OK, AT_SYMLINK_NOFOLLOW) == 0) Lock(*folder);
        ProbeWritable(*folder);
        RemoveStaleTemps(*folder, BaseName(f.place.path));
    }
}

void ReleaseOutputs() {
    for (const auto& f : Prepared()) {
        if (f->marker >= 0) ::close(f->marker);
        ::close(f->fd);
    }
    Prepared().clear();
}

void RemoveTemporaryFilesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup's SIGHUP
        struct sigaction action {};
        action.sa_handler = RemoveTempsAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}
