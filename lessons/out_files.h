// Output files that are either whole or absent: each is written under a
// temporary name beside its place and renamed there once complete, and
// every write is checked. Output folders are judged before anything is
// written into them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// A write failed: what was being written, and the system's reason.
struct WriteError {
    std::string path;
    std::string reason;
};

// A folder cannot be used: the message says why; code 64 when it holds
// files that avl-frames did not write, 73 when it cannot be written.
struct FolderError {
    std::string message;
    int code;
};

class OutFile {
public:
    explicit OutFile(std::string path);  // throws WriteError
    ~OutFile();                          // removes the temporary file unless committed
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void Write(const void* data, std::size_t size);  // throws WriteError
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Closes the file and gives it its name; throws WriteError.
    void Commit();
    const std::string& path() const { return path_; }

private:
    void Fail(int error);

    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};

// Writes a whole file at once; throws WriteError.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Makes dir ready for a run: creates it when missing; refuses a file in
// its place, a folder that cannot be written, or one that holds anything
// avl-frames did not write; then removes avl-frames' own earlier output
// from it, so that the run replaces it completely. ownedExtra names files
// outside the usual patterns that this run writes there (a GIF, a
// transcript); they are recorded so that the next run recognises them.
// Throws FolderError.
void PrepareOutputFolder(const std::string& dir, const std::vector<std::string>& ownedExtra);

// Checks that the file can be written where it is to go (its folder exists
// and takes files; the path is not a folder). Throws FolderError.
void CheckOutputFile(const std::string& path);

// Whether name is one that avl-frames gives its pictures and lists.
bool IsOwnOutputName(const std::string& name);

// The folder part of a path ("." when there is none), and the rest.
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
