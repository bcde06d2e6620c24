/*
 * Reads keys from a file or standard input chunk by chunk, dropping line breaks on the way and
 * giving up once the bytes pass kKeysFileLimit. The flag for a pending CR outlives a chunk, so a
 * CR LF split between two reads is still recognised.
 */
#include "lessons/keys_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

KeysFileRead ReadKeysFile(const std::string& path, bool stdinClosed, std::string& keys, std::string& reason) {
    keys.clear();
    const bool standardInput = path == "-";
    if (standardInput && stdinClosed) {
        reason = "it is closed";
        return KeysFileRead::kCannotRead;
    }
    const int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return KeysFileRead::kCannotRead;
    }
    // Each return after the open goes through here; standard input stays open, as it was not
    // opened here.
    const auto done = [&](KeysFileRead result) {
        if (!standardInput) ::close(fd);
        return result;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        return done(KeysFileRead::kCannotRead);
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "it is a folder, not a file of keys";
        return done(KeysFileRead::kCannotRead);
    }
    char chunk[65536];
    std::size_t total = 0;
    bool carriageReturn = false;  // the last byte read was a CR, not yet kept
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            return done(KeysFileRead::kCannotRead);
        }
        if (n == 0) break;
        // Counts the bytes read, dropped line breaks included; exactly kKeysFileLimit bytes still
        // pass.
        total += static_cast<std::size_t>(n);
        if (total > kKeysFileLimit) {
            keys.clear();
            keys.shrink_to_fit();
            return done(KeysFileRead::kTooLong);
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            // Settles the CR held back: before an LF both are dropped, otherwise the CR is kept.
            // CR CR LF thus leaves one CR.
            if (carriageReturn) {
                carriageReturn = false;
                if (c == '\n') continue;
                keys += '\r';
            }
            if (c == '\r') carriageReturn = true;
            else if (c != '\n') keys += c;
        }
    }
    // No byte followed the last CR, so it was not part of a line break.
    if (carriageReturn) keys += '\r';
    return done(KeysFileRead::kRead);
}
