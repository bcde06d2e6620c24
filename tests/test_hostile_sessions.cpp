// Long and hostile whole-program sessions: every number 1..99 in many
// orders, every key code at every position of the entry, floods of keys
// typed while the program pauses, and many runs in one process.
//
// A watcher sits between the platform and the headless backend. Whenever a
// new prompt reaches the screen it checks the tree as the program holds it
// then: sound, holding exactly the numbers typed so far, and the last
// number read being the one typed.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hostkit/backend.h"
#include "backends/headless/headless_backend.h"
#include "display/screen.h"
#include "platform/inspect.h"
#include "shell/program.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_check.h"
#include "lessons/session.h"

// Live heap blocks and bytes of this process, counted through the global
// allocation functions (malloc_usable_size works under the sanitizers too).
namespace {
std::atomic<long long> liveBlocks{0};
std::atomic<long long> liveBytes{0};

void* Counted(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void Uncount(void* p) {
    if (p == nullptr) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void* AlignedCounted(std::size_t size, std::align_val_t align) {
    const std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void*));
    return Counted(std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a));
}
}  // namespace

void* operator new(std::size_t size) { return Counted(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new[](std::size_t size) { return Counted(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new(std::size_t size, std::align_val_t align) { return AlignedCounted(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AlignedCounted(size, align); }
void operator delete(void* p) noexcept { Uncount(p); }
void operator delete[](void* p) noexcept { Uncount(p); }
void operator delete(void* p, std::size_t) noexcept { Uncount(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncount(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncount(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncount(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Uncount(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Uncount(p); }
// The nothrow forms too: the standard library asks for them (a temporary
// buffer) and frees through the plain delete, so a block from the runtime's
// own nothrow new would reach Uncount and be freed by the wrong allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(std::max<std::size_t>(size, 1));
    return p != nullptr ? Counted(p) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return AlignedCounted(size, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
    return operator new(size, align, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncount(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncount(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Uncount(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Uncount(p); }

using testing_support::CallsNamed;
using testing_support::CheckTree;

namespace {

constexpr uint8_t kEsc = 27;

// Checks the program's tree each time a new prompt is first shown.
struct Watch {
    std::vector<int> typed;          // the numbers in the order entered, root first
    std::vector<LoggedCall> calls;   // the session's call log
    std::size_t scanned = 0;
    int prompts = 0;
    int checkedPrompt = 0;
    int checks = 0;
    std::string firstFault;

    void AtShow() {
        for (; scanned < calls.size(); ++scanned)
            prompts += calls[scanned].name == "OutTextXY" && calls[scanned].text == kPromptText;
        // At prompt p the first p - 1 numbers are in; the first prompt has
        // a blank root record waiting for its key.
        if (prompts < 2 || prompts == checkedPrompt) return;
        checkedPrompt = prompts;
        ++checks;
        const std::size_t done = static_cast<std::size_t>(prompts - 1);
        if (done > typed.size()) return Fault("more prompts than numbers typed");
        const std::vector<int> in(typed.begin(), typed.begin() + static_cast<long>(done));
        const std::string tree = CheckTree(root, in);
        if (!tree.empty()) return Fault(tree);
        const int last = done == 1 ? root->key : number;
        if (last != in.back())
            return Fault("the number read was " + std::to_string(last) + ", typed " + std::to_string(in.back()));
    }
    void Fault(const std::string& what) {
        if (firstFault.empty()) firstFault = "at prompt " + std::to_string(prompts) + ": " + what;
    }
};

class WatchingBackend final : public ForwardingBackend {
public:
    WatchingBackend(HeadlessBackend& inner, Watch& watch) : ForwardingBackend(inner), watch_(watch) {}
    void Show(const uint8_t* pixels, ShowCause cause) override {
        if (cause == ShowCause::kReadKey || cause == ShowCause::kKeyPressed) watch_.AtShow();
        ForwardingBackend::Show(pixels, cause);
    }

private:
    Watch& watch_;
};

// The whole program on the keys, watched; the log stays in watch.calls.
ProgramOutcome RunWatched(const std::vector<ScriptedKey>& keys, Watch& watch) {
    HeadlessBackend inner(keys);
    inner.KeepAllCaptures(false);
    WatchingBackend backend(inner, watch);
    return RunProgram(backend, &watch.calls);
}

std::vector<int> ReadKeyCodes(const std::vector<LoggedCall>& calls) {
    std::vector<int> codes;
    for (const LoggedCall& c : CallsNamed(calls, "ReadKey")) codes.push_back(c.args.at(0));
    return codes;
}

std::vector<int> ScriptCodes(const std::vector<ScriptedKey>& keys) {
    std::vector<int> codes;
    for (const ScriptedKey& k : keys) codes.push_back(k.code);
    return codes;
}

int WrongInputs(const std::vector<LoggedCall>& calls) {
    int n = 0;
    for (const LoggedCall& c : CallsNamed(calls, "OutTextXY")) n += c.text == kWrongInputText;
    return n;
}

// A number as typed: two digits, or a one-digit number in one of its three
// forms (leading zero, then Enter, then space, by turns).
std::string Typed(int k, int turn) {
    if (k >= 10) return std::to_string(k);
    const std::string d = std::to_string(k);
    switch (turn % 3) {
        case 0: return "0" + d;
        case 1: return d + "\r";
        default: return d + " ";
    }
}

void AddTyped(std::vector<ScriptedKey>& keys, const std::string& typed, int64_t atUs = 0) {
    for (char c : typed) keys.push_back(ScriptedKey{static_cast<uint8_t>(c), atUs});
}

std::vector<int> Order(const char* name) {
    std::vector<int> keys(99);
    std::iota(keys.begin(), keys.end(), 1);
    const std::string n = name;
    if (n == "descending") std::reverse(keys.begin(), keys.end());
    if (n == "ends inwards") {  // 1, 99, 2, 98, ...
        for (int i = 0; i < 99; ++i) keys[i] = i % 2 == 0 ? 1 + i / 2 : 99 - i / 2;
    }
    if (n == "middle outwards") {  // 50, 49, 51, 48, 52, ...
        for (int i = 0; i < 99; ++i) keys[i] = i % 2 == 0 ? 50 + i / 2 : 50 - (i + 1) / 2;
    }
    if (n.rfind("shuffle ", 0) == 0) std::shuffle(keys.begin(), keys.end(), std::mt19937(std::stoi(n.substr(8))));
    return keys;
}

// 1..99 in many orders through the whole program, then "00": the tree is
// sound and holds exactly the numbers so far at every prompt, every key is
// read once in the order typed, and the program ends with exit code 0.
TEST(HostileSessions, EveryNumberInManyOrders) {
    for (const char* name : {"ascending", "descending", "ends inwards", "middle outwards", "shuffle 7", "shuffle 2024"}) {
        SCOPED_TRACE(name);
        const std::vector<int> order = Order(name);
        ASSERT_EQ(std::set<int>(order.begin(), order.end()).size(), 99u);
        std::vector<ScriptedKey> keys;
        AddTyped(keys, "  ");
        for (std::size_t i = 0; i < order.size(); ++i) AddTyped(keys, Typed(order[i], static_cast<int>(i)));
        AddTyped(keys, "00");

        Watch watch;
        watch.typed = order;
        const ProgramOutcome outcome = RunWatched(keys, watch);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(watch.firstFault, "");
        EXPECT_EQ(watch.checks, 99);  // prompts 2 to 100, the last one answered "00"
        EXPECT_EQ(CheckTree(root, order), "");
        EXPECT_EQ(ReadKeyCodes(watch.calls), ScriptCodes(keys));
        EXPECT_EQ(WrongInputs(watch.calls), 0);
    }
}

// One keystroke: a single code, or a key without a character code, which
// gives 0 and then its scan code.
struct Keystroke {
    std::vector<uint8_t> codes;
    uint8_t judged() const { return codes.back(); }  // the code that the entry finally judges
    int extraWrongs() const { return static_cast<int>(codes.size()) - 1; }
};

std::vector<Keystroke> EveryKeystroke() {
    std::vector<Keystroke> all;
    for (int c = 0; c < 256; ++c)
        if (c != kEsc) all.push_back(Keystroke{{static_cast<uint8_t>(c)}});
    std::vector<uint8_t> scans;
    for (uint8_t f = 59; f <= 68; ++f) scans.push_back(f);  // F1..F10
    scans.insert(scans.end(), {133, 134});                   // F11, F12
    scans.insert(scans.end(), {72, 80, 75, 77, 71, 79, 73, 81, 82, 83});  // cursor, Home, End, PgUp, PgDn, Ins, Del
    for (uint8_t a = 16; a <= 25; ++a) scans.push_back(a);  // Alt+Q..P
    for (uint8_t a = 30; a <= 38; ++a) scans.push_back(a);  // Alt+A..L
    for (uint8_t a = 44; a <= 50; ++a) scans.push_back(a);  // Alt+Z..M; Alt+B, N, M scan as "0", "1", "2"
    for (uint8_t s : scans) all.push_back(Keystroke{{0, s}});
    return all;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

enum class Where { kFirstKey, kSecondKey, kEndingTheWrongInputWait };

struct Planned {
    std::string before;  // typed before the keystroke
    std::string after;   // typed after it, to complete the number
    int value;
    int wrongs;
};

// What the keystroke must lead to at that place; the keys around it are
// chosen so that each number completes.
Planned Plan(const Keystroke& k, Where where) {
    const uint8_t j = k.judged();
    const int e = k.extraWrongs();
    switch (where) {
        case Where::kFirstKey:
            if (IsDigit(j)) return {"", "5", (j - '0') * 10 + 5, e};
            return {"", "5\r", 5, e + 1};
        case Where::kSecondKey:
            if (IsDigit(j)) return {"4", "", 40 + (j - '0'), e};
            if (j == '\r' || j == ' ') return {"4", "", 4, e};
            return {"4", "7", 47, e + 1};
        case Where::kEndingTheWrongInputWait:
            if (IsDigit(j)) return {"x", "5", (j - '0') * 10 + 5, 1 + e};
            return {"x", "5\r", 5, 2 + e};
    }
    return {};
}

// Every code 0..255 (Esc aside) and every key without a character code, at
// the first and second position and as the key that ends the wait after
// "Wrong input", each in one long session that Esc ends. The keys come
// after the program has reached its prompt (the two codes of one key
// together), so every wrong key really waits. Each keystroke must give the
// right number and exactly its own "Wrong input" messages.
TEST(HostileSessions, EveryKeyAtEveryPlaceOfTheEntry) {
    const struct {
        Where where;
        const char* name;
        const char* ending;  // how Esc ends the session at this place
    } places[] = {
        {Where::kFirstKey, "first key", "\x1b"},
        {Where::kSecondKey, "second key", "4\x1b"},
        {Where::kEndingTheWrongInputWait, "key ending the wait", "x\x1b"},
    };
    constexpr int64_t kNumberUs = 30'000'000;  // far longer than the deepest walk and its rebalance
    constexpr int64_t kKeyGapUs = 120'000;  // longer than two of KeyPressed's polls
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        std::vector<ScriptedKey> keys;
        AddTyped(keys, "  ");
        Watch watch;
        int wrongs = 0;
        int waitingWrongs = 0;  // wrong keys after which nothing is typed for a while
        int64_t t = 120'000'000;
        auto typeAt = [&](const std::string& s) {
            for (char c : s) {
                keys.push_back(ScriptedKey{static_cast<uint8_t>(c), t});
                t += kKeyGapUs;
            }
        };
        // The root first, so that every keystroke then runs a whole pass.
        typeAt("50");
        watch.typed.push_back(50);
        for (const Keystroke& k : EveryKeystroke()) {
            t += kNumberUs;
            const Planned plan = Plan(k, place.where);
            typeAt(plan.before);
            for (uint8_t c : k.codes) keys.push_back(ScriptedKey{c, t});
            t += kKeyGapUs;
            typeAt(plan.after);
            watch.typed.push_back(plan.value);
            wrongs += plan.wrongs;
            waitingWrongs += plan.wrongs - k.extraWrongs();
        }
        t += kNumberUs;
        typeAt(place.ending);
        const int endingWrongs = place.where == Where::kEndingTheWrongInputWait ? 1 : 0;

        const ProgramOutcome outcome = RunWatched(keys, watch);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(watch.firstFault, "");
        EXPECT_EQ(watch.checks, static_cast<int>(watch.typed.size()));
        EXPECT_EQ(CheckTree(root, watch.typed), "");
        EXPECT_EQ(WrongInputs(watch.calls), wrongs + endingWrongs);
        EXPECT_EQ(ReadKeyCodes(watch.calls), ScriptCodes(keys));
        // Esc ends the session at once: the screen cleared, then closed.
        ASSERT_GE(watch.calls.size(), 3u);
        const std::size_t n = watch.calls.size();
        EXPECT_EQ(watch.calls[n - 3].name, "ClearDevice");
        EXPECT_EQ(watch.calls[n - 2].name, "CloseGraph");
        EXPECT_EQ(watch.calls[n - 1].name, "Halt");
        // The premise: wrong keys did wait, polling and finding nothing.
        int emptyPolls = 0;
        for (const LoggedCall& c : CallsNamed(watch.calls, "KeyPressed")) emptyPolls += c.args.at(0) == 0;
        EXPECT_GE(emptyPolls, waitingWrongs + endingWrongs);
    }
}

// A flood of 1000 keys, one every 20 ms, typed while the program walks,
// pauses and glides: the other 97 numbers and "00" with 802 wrong keys
// between the numbers (letters, Tab, Backspace, Enter and space before a
// first digit, function and cursor keys). None is lost or reordered.
TEST(HostileSessions, FloodOfKeysTypedDuringPauses) {
    std::vector<int> order = Order("shuffle 31");
    std::vector<ScriptedKey> keys;
    AddTyped(keys, "  ");
    AddTyped(keys, Typed(order[0], 0) + Typed(order[1], 1));
    const std::size_t floodStart = keys.size();

    const std::vector<std::vector<uint8_t>> junk = {
        {'a'}, {'Z'}, {'\t'}, {'\b'}, {'\r'}, {' '}, {'-'}, {0, 59}, {0, 72}, {0, 80}, {0, 133}, {0, 16}};
    std::vector<std::vector<uint8_t>> strokes;  // what is typed before each remaining number
    for (std::size_t i = 2; i <= order.size(); ++i) strokes.emplace_back();
    constexpr std::size_t kFlood = 1000;
    const std::size_t numberCodes = 2 * (order.size() - 2) + 2;  // the rest, then "00"
    std::size_t codes = numberCodes;
    int wrongs = 0;
    std::mt19937 pick(5);
    while (codes < kFlood) {
        const std::vector<uint8_t>& j = junk[pick() % junk.size()];
        if (codes + j.size() > kFlood) continue;
        std::vector<uint8_t>& into = strokes[pick() % strokes.size()];
        into.insert(into.end(), j.begin(), j.end());
        codes += j.size();
        wrongs += static_cast<int>(j.size());
    }
    for (std::size_t i = 2; i <= order.size(); ++i) {
        for (uint8_t c : strokes[i - 2]) keys.push_back(ScriptedKey{c});
        AddTyped(keys, i < order.size() ? Typed(order[i], static_cast<int>(i)) : "00");
    }
    ASSERT_EQ(keys.size() - floodStart, kFlood);
    // The flood begins once the second number's walk is under way.
    constexpr int64_t kStartUs = 200'000'000;
    for (std::size_t i = floodStart; i < keys.size(); ++i)
        keys[i].atUs = kStartUs + static_cast<int64_t>(i - floodStart) * 20'000;

    Watch watch;
    watch.typed = order;
    const ProgramOutcome outcome = RunWatched(keys, watch);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(watch.firstFault, "");
    EXPECT_EQ(CheckTree(root, order), "");
    EXPECT_EQ(ReadKeyCodes(watch.calls), ScriptCodes(keys));
    EXPECT_EQ(WrongInputs(watch.calls), wrongs);

    // The premise: the flood really came while the program was pausing.
    std::vector<std::pair<int64_t, int64_t>> pauses;
    for (const LoggedCall& c : CallsNamed(watch.calls, "Delay"))
        pauses.emplace_back(c.timeUs, c.timeUs + int64_t{c.args.at(0)} * 1000);
    int duringPauses = 0;
    for (std::size_t i = floodStart; i < keys.size(); ++i)
        for (const auto& [from, to] : pauses)
            if (keys[i].atUs >= from && keys[i].atUs < to) {
                ++duringPauses;
                break;
            }
    EXPECT_GE(duringPauses, 900) << "of " << kFlood << " flood keys";
    int64_t firstPromptUs = -1;
    for (const LoggedCall& c : watch.calls)
        if (c.name == "OutTextXY" && c.text == kPromptText) {
            firstPromptUs = c.timeUs;
            break;
        }
    EXPECT_GE(firstPromptUs, 0);
    EXPECT_LT(firstPromptUs, kStartUs);  // the flood missed the intro
}

// Many whole runs in one process: after the first few, the heap holds no
// more blocks or bytes after a run than before it. Each run makes 15 nodes
// and draws hundreds of pictures; a record or picture kept from run to run
// would show as growth.
TEST(HostileSessions, MemoryStaysFlatOverManyRuns) {
    std::vector<int> order = Order("shuffle 77");
    order.resize(15);
    std::string typed;
    for (std::size_t i = 0; i < order.size(); ++i) typed += Typed(order[i], static_cast<int>(i));
    typed += "00";
    SessionOptions options;
    options.keys = Keys(std::string(testing_support::kIntroKeys) + typed);
    options.logCalls = false;
    options.keepFrames = false;

    auto run = [&] {
        const SessionResult result = RunSession(options);
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_EQ(CheckTree(root, order), "");
    };
    for (int i = 0; i < 3; ++i) run();
    const long long blocks = liveBlocks.load();
    const long long bytes = liveBytes.load();
    for (int i = 0; i < 30; ++i) run();
    EXPECT_LE(liveBlocks.load(), blocks);
    EXPECT_LE(liveBytes.load(), bytes);
    // The counters do see the program's records: the last run's 15 nodes
    // are live until the platform is reset.
    const long long beforeReset = liveBlocks.load();
    ResetPlatform();
    ResetProgramState();
    EXPECT_GE(beforeReset - liveBlocks.load(), 15);
}

}  // namespace
