/*
 * Loads a table of prepared sessions and stops at the first fault, so a caller gets either every
 * row in file order or an exception. ReadNamedSessions splits each line with Fields, then checks
 * the name, the keys through ParseKeyCodes and the numbers, and appends the row only when all of
 * them pass.
 */
#include "lessons/named_sessions.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "lessons/keys.h"

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    // The piece after the last tab is stored too, even when empty: "a\t\tb" gives three fields and
    // an empty line gives one.
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

bool IsName(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool IsNumberList(const std::string& s) {
    std::istringstream in(s);
    std::string item;
    int count = 0;
    while (std::getline(in, item, ',')) {
        if (item.empty() || item.size() > 2 || item.find_first_not_of("0123456789") != std::string::npos ||
            item[0] == '0')
            return false;
        ++count;
    }
    // getline yields no empty item after a final comma, so "10,5," is caught here; an empty string
    // has count 0, which ends the test before back() is called.
    return count > 0 && s.back() != ',';
}

}  // namespace

std::vector<NamedSession> ReadNamedSessions(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::vector<NamedSession> sessions;
    std::set<std::string> names;
    std::string line;
    int number = 0;
    // Holds number by reference, so a message names the line being read when it is thrown, or 0
    // for an empty file.
    const auto fault = [&](const std::string& what) {
        return std::runtime_error(path + ":" + std::to_string(number) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line != "name\tkeys\tnumbers\tshows") throw fault("the header is not name, keys, numbers, shows");
            continue;
        }
        const std::vector<std::string> f = Fields(line);
        if (f.size() != 4) throw fault("not four tab-separated fields");
        NamedSession s{f[0], f[1], f[2], f[3]};
        if (!IsName(s.name)) throw fault("'" + s.name + "' is not a name of a-z, 0-9 and -");
        if (!names.insert(s.name).second) throw fault("'" + s.name + "' is named twice");
        std::vector<uint8_t> codes;
        std::string error;
        if (!ParseKeyCodes(s.keys, codes, &error)) throw fault("bad keys: " + error);
        if (!IsNumberList(s.numbers)) throw fault("numbers are not 1 to 99 separated by commas");
        sessions.push_back(std::move(s));
    }
    if (number == 0) throw fault("empty, not even the header");
    return sessions;
}
