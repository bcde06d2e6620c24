// The keys that the windows type alike, whichever host reports them (SDL's
// events in the window, Win32's messages on Windows): each host's key test
// feeds every one in its own events and expects these codes, so the hosts
// cannot drift apart.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Codes as the key buffer holds them: 0 and a scan code for a key without
// a character.
inline std::string Codes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

struct KeyCodes {
    const char* name;  // the case, as each host's test names its events
    std::string codes;
};

inline const std::vector<KeyCodes>& KeysEveryWindowTypes() {
    static const std::vector<KeyCodes> table = {
        {"letter", "a"},
        {"shifted letter", "A"},
        {"shifted digit as the layout has it", "!"},
        {"space comes once", " "},
        {"enter", Codes({13})},
        {"esc", Codes({27})},
        {"backspace", Codes({8})},
        {"tab", Codes({9})},
        {"shift tab", Codes({0, 15})},
        {"F1", Codes({0, 59})},
        {"F10", Codes({0, 68})},
        {"F11", Codes({0, 133})},
        {"F12", Codes({0, 134})},
        {"cursor block", Codes({0, 71, 0, 72, 0, 73, 0, 75, 0, 77, 0, 79, 0, 80, 0, 81, 0, 82, 0, 83})},
        {"keypad with num lock types", "8"},
        {"ctrl letter", Codes({1, 26})},
        {"ctrl with a key that has no ctrl code types nothing", ""},
        {"alt letter", Codes({0, 16, 0, 50})},
        {"alt digit", Codes({0, 120, 0, 129})},
        {"ctrl with alt is AltGr and types", "@"},
        {"system-key combination types nothing", ""},
        {"held key repeats as the system repeats it", "xxx"},
        {"non-ASCII character in Latin-1", Codes({0xE9})},
        {"character without an 8-bit code", ""},
    };
    return table;
}

// Feeds each key of the table through feed, which gives what it typed
// (.codes, and .outcomes other than none), in the events a host's test
// gives for it by name, and expects the table's codes and nothing for the
// window. A key without events, or events under a name the table lacks,
// fail as well: either would leave a key untested on that host.
template <typename Events, typename Feed>
void ExpectKeysEveryWindowTypes(const std::map<std::string, Events>& events, Feed feed) {
    for (const KeyCodes& key : KeysEveryWindowTypes()) {
        const auto it = events.find(key.name);
        if (it == events.end()) {
            ADD_FAILURE() << key.name << ": no events for it on this host";
            continue;
        }
        const auto typed = feed(it->second);
        EXPECT_EQ(typed.codes, key.codes) << key.name;
        EXPECT_TRUE(typed.outcomes.empty()) << key.name;
    }
    for (const auto& [name, unused] : events) {
        bool known = false;
        for (const KeyCodes& key : KeysEveryWindowTypes()) known = known || name == key.name;
        EXPECT_TRUE(known) << name << ": not a key of the table";
    }
}

}  // namespace testing_support
