// The prepared sessions of lessons/sessions.tsv: the sessions that the
// README shows and that the tests of every language (C++, the window's
// shell script, the page's JavaScript) run by name, written down once.
//
// The file is tab-separated UTF-8 with one header line,
//   name <TAB> keys <TAB> numbers <TAB> shows
// and one line per session, no quoting and no comments:
//   name     a short identifier ([a-z0-9-]), unique
//   keys     the whole session as avl-frames takes it (lessons/keys.h), from
//            the intro's keys to the end; kept exactly, leading spaces too
//   numbers  the numbers that the session puts in the tree, in order,
//            separated by commas (as the page's #keys= link takes them)
//   shows    what the session shows, in words
// No field holds a tab or a line break (keys write Tab as \t).
#pragma once

#include <string>
#include <vector>

struct NamedSession {
    std::string name;
    std::string keys;     // in the grammar of lessons/keys.h
    std::string numbers;  // "10,5,15,20,25"
    std::string shows;
};

// Every session of the table at path, in its order. Throws
// std::runtime_error naming the file and line of the first fault: an
// unreadable file, a wrong header, a line without four fields, a name
// given twice or not an identifier, keys that do not parse, numbers that
// are not 1 to 99 separated by commas.
std::vector<NamedSession> ReadNamedSessions(const std::string& path);
