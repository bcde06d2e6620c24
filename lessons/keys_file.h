// Reading a file of keys: as a stream, never more than a bound, so that a
// mistaken file (/dev/zero, a video) costs neither memory nor time.
#pragma once

#include <cstddef>
#include <string>

// Far beyond any lesson: a session of a thousand numbers is 2 KiB of keys.
inline constexpr std::size_t kKeysFileLimit = std::size_t{1} << 20;

enum class KeysFileRead { kRead, kCannotRead, kTooLong };

// Reads the keys of path ("-": standard input, which stdinClosed says was
// closed when the program started), its line breaks (LF, CR LF) dropped.
// reason says why it could not be read.
KeysFileRead ReadKeysFile(const std::string& path, bool stdinClosed, std::string& keys, std::string& reason);
