#include "lessons/out_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

constexpr char kMarker[] = ".avl-frames";

std::string Reason(int error) { return std::strerror(error); }

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes and removes a file, the one sure test that files can be made here.
void ProbeWritable(const std::string& dir) {
    const std::string probe = dir + "/.avl-frames-probe.tmp";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw FolderError{"avl-frames: cannot write in " + dir + ": " + Reason(errno), 73};
    ::close(fd);
    ::unlink(probe.c_str());
}

std::vector<std::string> MarkerNames(const std::string& dir) {
    std::vector<std::string> names;
    std::ifstream in(dir + "/" + kMarker);
    std::string line;
    std::getline(in, line);  // the header line
    while (std::getline(in, line))
        if (!line.empty()) names.push_back(line);
    return names;
}

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Leading digits: how many.
std::size_t Digits(const std::string& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    return n;
}

// NNNN.png, four digits or more.
bool IsNumberedPicture(const std::string& name) {
    const std::size_t n = Digits(name);
    return n >= 4 && name.size() == n + 4 && EndsWith(name, ".png");
}

// NN-event.png: two digits or more, a dash, then lower-case letters, digits and dashes.
bool IsSlidePicture(const std::string& name) {
    const std::size_t n = Digits(name);
    if (n < 2 || name.size() <= n + 5 || name[n] != '-' || !EndsWith(name, ".png")) return false;
    for (std::size_t i = n + 1; i + 4 < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

}  // namespace

bool IsOwnOutputName(const std::string& name) {
    return name == "frames.tsv" || name == "index.html" || IsNumberedPicture(name) || IsSlidePicture(name) ||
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

OutFile::OutFile(std::string path) : path_(std::move(path)) {
    temp_ = FolderOf(path_) + "/." + BaseName(path_) + ".tmp";
    file_ = std::fopen(temp_.c_str(), "wb");
    if (file_ == nullptr) throw WriteError{path_, Reason(errno)};
}

OutFile::~OutFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutFile::Fail(int error) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    ::unlink(temp_.c_str());
    temp_.clear();
    throw WriteError{path_, Reason(error != 0 ? error : EIO)};
}

void OutFile::Write(const void* data, std::size_t size) {
    if (file_ == nullptr) throw WriteError{path_, "an earlier write failed"};
    if (size == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) Fail(errno);
}

void OutFile::Commit() {
    if (file_ == nullptr) throw WriteError{path_, "an earlier write failed"};
    errno = 0;
    if (std::fflush(file_) != 0) Fail(errno);
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw WriteError{path_, Reason(error)};
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw WriteError{path_, Reason(error)};
    }
    temp_.clear();
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutFile out(path);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

void PrepareOutputFolder(const std::string& dir, const std::vector<std::string>& ownedExtra) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) throw FolderError{"avl-frames: cannot use " + dir + ": " + Reason(errno), 73};
        if (::mkdir(dir.c_str(), 0777) != 0)
            throw FolderError{"avl-frames: cannot make " + dir + ": " + Reason(errno), 73};
    } else if (!S_ISDIR(st.st_mode)) {
        throw FolderError{"avl-frames: " + dir + " is not a folder", 73};
    }

    const std::vector<std::string> names = Entries(dir);
    const bool marked = std::find(names.begin(), names.end(), kMarker) != names.end();
    const bool listed = std::find(names.begin(), names.end(), "frames.tsv") != names.end();
    const std::vector<std::string> recorded = marked ? MarkerNames(dir) : std::vector<std::string>{};
    const auto own = [&](const std::string& name) {
        if (name == kMarker) return true;
        if (IsDirectory(dir + "/" + name)) return false;
        if (std::find(recorded.begin(), recorded.end(), name) != recorded.end()) return true;
        // Without the marker, only a folder of the older output: pictures
        // and their list.
        if (!marked) return listed && (name == "frames.tsv" || IsNumberedPicture(name));
        return IsOwnOutputName(name);
    };
    for (const std::string& name : names) {
        if (!own(name))
            throw FolderError{"avl-frames: " + dir + " holds files that avl-frames did not write (" + name +
                                  "); give it a new or empty folder",
                              64};
    }
    ProbeWritable(dir);
    for (const std::string& name : names) {
        if (::unlink((dir + "/" + name).c_str()) != 0 && errno != ENOENT)
            throw FolderError{"avl-frames: cannot remove " + dir + "/" + name + ": " + Reason(errno), 73};
    }
    std::string marker = "avl-frames output; its next run replaces everything here. Other files it wrote:\n";
    for (const std::string& name : ownedExtra) marker += name + "\n";
    try {
        OutFile out(dir + "/" + kMarker);
        out.Write(marker);
        out.Commit();
    } catch (const WriteError& e) {
        throw FolderError{"avl-frames: cannot write " + e.path + ": " + e.reason, 73};
    }
}

void CheckOutputFile(const std::string& path) {
    if (path.empty() || path.back() == '/' || IsDirectory(path))
        throw FolderError{"avl-frames: " + path + " is a folder, not a file", 73};
    const std::string dir = FolderOf(path);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) throw FolderError{"avl-frames: cannot use " + dir + ": " + Reason(errno), 73};
    if (!S_ISDIR(st.st_mode)) throw FolderError{"avl-frames: " + dir + " is not a folder", 73};
    ProbeWritable(dir);
}
