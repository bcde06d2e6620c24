// Output files that are either whole or absent, and output folders that
// hold nothing but what avl-frames wrote.
//
// Each file is created new, in a folder opened once, and gets its name only
// once complete: a picture, written at once, is made without a name
// (O_TMPFILE) and linked under it; a file written as a stream, or where the
// file system makes no unnamed files, is made under an unpredictable
// temporary name of avl-frames' own form (.avl-frames-XXXXXXXX.NAME.tmp)
// and renamed. A folder is opened a name at a time, following a link only
// where no one else could have planted it; a link planted under a file's
// own name is replaced, never followed, and a device, a fifo or a link to
// one is never replaced; every write is checked. Output folders are judged
// before the session runs: the places are compared by identity, each
// output folder is locked against a second avl-frames, and only the files
// that its marker (.avl-frames) lists, unchanged, are ever removed, and
// only when the marker is the user's own in a folder of theirs. Temporary
// files are removed when a run fails, when a signal ends it and, left by a
// run that was killed, by the next run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A write failed: what was being written, and the system's reason.
struct WriteError {
    std::string path;
    std::string reason;
};

// The outputs cannot be used as asked: the message is one line; the code
// is 64 for outputs that clash or a folder holding files that avl-frames
// did not write, 73 for a place that cannot be written, 75 for a folder in
// use by another avl-frames.
struct FolderError {
    std::string message;
    int code;
};

class OutFile {
public:
    // unnamed: the file has no name at all until it is complete (O_TMPFILE,
    // then linked under its name), where the file system allows it; for a
    // file written at once. Throws WriteError.
    explicit OutFile(std::string path, bool unnamed = false);
    ~OutFile();                          // removes the temporary file unless committed
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void Write(const void* data, std::size_t size);  // throws WriteError
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Closes the file, lists it in its folder's marker and gives it its
    // name; throws WriteError.
    void Commit();
    const std::string& path() const { return path_; }

private:
    void Flush();
    void CommitUnnamed();
    [[noreturn]] void Fail(int error);

    std::string path_;
    std::string base_;
    struct OutFolder* folder_ = nullptr;  // the open folder: a prepared one, or this file's own
    bool ownsFolder_ = false;
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;                  // its entry in the list of temporary files
    bool unnamed_ = false;
    std::string buffer_;
    uint64_t size_ = 0;
    uint32_t crc_ = 0;
};

// Writes a whole file at once; throws WriteError.
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);
inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteWholeFile(path, bytes.data(), bytes.size());
}

// One place a run reads or writes, with the name it has on the command
// line ("DIR", "--gif", "--keys-file", ...).
struct NamedPlace {
    std::string role;
    std::string path;
};

struct OutputPlan {
    std::vector<NamedPlace> folders;  // folders of pictures and lists, emptied of avl-frames' earlier output
    std::vector<NamedPlace> files;    // single files
    std::vector<NamedPlace> inputs;   // files the run reads ("-" is standard input)
};

// Makes the outputs ready before the session runs. First, without changing
// anything: each output's folder is opened once, and every output is
// compared by identity (device and inode of what those descriptors hold,
// or the folder and name of one not yet made) with every other, with the
// inputs, with avl-frames itself and with the names avl-frames gives its
// own files in an output folder; a file's folder must exist or be one of
// the output folders, and a file there must be a regular one (or a link
// to one). Then each output folder that is there is locked and refused
// when it holds anything that avl-frames did not write there or that
// changed since; its next marker, listing what is to go, replaces the
// marker; the missing folders are made; and only then are the earlier
// output and the stale temporary files removed. Throws FolderError.
void PrepareOutputs(const OutputPlan& plan);

// Closes and unlocks the folders that PrepareOutputs opened.
void ReleaseOutputs();

// On every signal that ends the process and can be caught (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, ...; one ignored
// stays ignored) the temporary files being written are removed before the
// signal ends the process. SIGXFSZ is ignored: past a file-size limit a
// write fails, and the run ends with 73.
void RemoveTemporaryFilesOnSignals();

// Whether name is one that avl-frames gives its pictures and lists.
bool IsOwnOutputName(const std::string& name);

// A file name as a message shows it: as it is when it holds only plain
// characters, else in single quotes with control bytes and quotes written
// as a shell reads them back ('a'$'\n''b').
std::string Shown(const std::string& name);

// The folder part of a path ("." when there is none), and the rest.
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
