// The window's keyboard translation, fed SDL event sequences as a real
// keyboard makes them (key-down, then the text it types, if any), and the
// placement of the picture in the window.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "backends/window/sdl_keys.h"
#include "hostkit/window_keys.h"
#include "tests/support/key_cases.h"

namespace {

// The key's place on a US layout, as SDL reports it for a letter key; the
// translation looks at places only for letters.
SDL_Scancode PlaceOf(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (sym - SDLK_a));
    return SDL_SCANCODE_UNKNOWN;
}

SDL_Event Down(SDL_Keycode sym, Uint16 mod = KMOD_NONE, SDL_Scancode scan = SDL_SCANCODE_UNKNOWN, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.keysym.scancode = scan != SDL_SCANCODE_UNKNOWN ? scan : PlaceOf(sym);
    return e;
}

SDL_Event Up(SDL_Keycode sym) {
    SDL_Event e = Down(sym);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return e;
}

SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

struct Typed {
    std::string codes;
    std::vector<KeyOutcome> outcomes;  // the ones other than kNothing
};

Typed Feed(const std::vector<SDL_Event>& events) {
    KeyTranslator translator;
    KeyQueue keys;
    Typed typed;
    for (const SDL_Event& e : events) {
        const KeyOutcome outcome = FeedKeyEvent(translator, e, keys);
        if (outcome != KeyOutcome::kNothing) typed.outcomes.push_back(outcome);
    }
    typed.codes.assign(keys.begin(), keys.end());
    return typed;
}

using testing_support::Codes;

struct KeyCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::string codes;
};

TEST(WindowKeys, EachKeyGivesItsCodesOnce) {
    const Uint16 num = KMOD_NUM;
    const std::vector<KeyCase> cases = {
        {"digit", {Down(SDLK_7), Text("7")}, "7"},
        {"keypad enter", {Down(SDLK_KP_ENTER, num)}, Codes({13})},
        {"keypad without num lock moves", {Down(SDLK_KP_8), Down(SDLK_KP_3), Down(SDLK_KP_PERIOD)},
         Codes({0, 72, 0, 81, 0, 83})},
        {"ctrl letter whose text the system also sends", {Down(SDLK_c, KMOD_LCTRL), Text("c")}, Codes({3})},
        {"ctrl letter on a non-Latin layout goes by place", {Down(0x444, KMOD_LCTRL, SDL_SCANCODE_A)}, Codes({1})},
        {"alt letters across the keyboard", {Down(SDLK_a, KMOD_LALT), Down(SDLK_l, KMOD_LALT), Down(SDLK_z, KMOD_LALT),
                                             Down(SDLK_p, KMOD_LALT), Down(SDLK_b, KMOD_LALT)},
         Codes({0, 30, 0, 38, 0, 44, 0, 25, 0, 48})},
        {"right alt is AltGr and types", {Down(SDLK_q, KMOD_RALT), Text("@")}, "@"},
        {"modifiers alone give nothing",
         {Down(SDLK_LSHIFT, KMOD_LSHIFT), Down(SDLK_LCTRL, KMOD_LCTRL), Down(SDLK_LALT, KMOD_LALT),
          Down(SDLK_CAPSLOCK), Down(SDLK_NUMLOCKCLEAR)},
         ""},
        {"held Esc repeats", {Down(SDLK_ESCAPE), Down(SDLK_ESCAPE, 0, SDL_SCANCODE_UNKNOWN, true)}, Codes({27, 27})},
    };
    for (const KeyCase& c : cases) {
        const Typed typed = Feed(c.events);
        EXPECT_EQ(typed.codes, c.codes) << c.name;
        EXPECT_TRUE(typed.outcomes.empty()) << c.name;
    }
}

// The keys every window types alike: the same codes as every other host
// gives for them (tests/support/key_cases.h).
TEST(WindowKeys, TypesTheKeysEveryWindowTypesAlike) {
    const Uint16 num = KMOD_NUM;
    const std::map<std::string, std::vector<SDL_Event>> events = {
        {"letter", {Down(SDLK_a), Text("a")}},
        {"shifted letter", {Down(SDLK_LSHIFT, KMOD_LSHIFT), Down(SDLK_a, KMOD_LSHIFT), Text("A")}},
        {"shifted digit as the layout has it", {Down(SDLK_1, KMOD_LSHIFT), Text("!")}},
        {"space comes once", {Down(SDLK_SPACE), Text(" ")}},
        {"enter", {Down(SDLK_RETURN)}},
        {"esc", {Down(SDLK_ESCAPE)}},
        {"backspace", {Down(SDLK_BACKSPACE)}},
        {"tab", {Down(SDLK_TAB)}},
        {"shift tab", {Down(SDLK_TAB, KMOD_LSHIFT)}},
        {"F1", {Down(SDLK_F1)}},
        {"F10", {Down(SDLK_F10)}},
        {"F11", {Down(SDLK_F11)}},
        {"F12", {Down(SDLK_F12)}},
        {"cursor block",
         {Down(SDLK_HOME), Down(SDLK_UP), Down(SDLK_PAGEUP), Down(SDLK_LEFT), Down(SDLK_RIGHT), Down(SDLK_END),
          Down(SDLK_DOWN), Down(SDLK_PAGEDOWN), Down(SDLK_INSERT), Down(SDLK_DELETE)}},
        {"keypad with num lock types", {Down(SDLK_KP_8, num), Text("8")}},
        {"ctrl letter", {Down(SDLK_a, KMOD_LCTRL), Down(SDLK_z, KMOD_RCTRL)}},
        {"ctrl with a key that has no ctrl code types nothing", {Down(SDLK_1, KMOD_LCTRL), Text("1")}},
        {"alt letter", {Down(SDLK_q, KMOD_LALT), Text("q"), Down(SDLK_m, KMOD_LALT), Text("m")}},
        {"alt digit", {Down(SDLK_1, KMOD_LALT), Down(SDLK_0, KMOD_LALT)}},
        {"ctrl with alt is AltGr and types", {Down(SDLK_q, KMOD_LCTRL | KMOD_RALT), Text("@")}},
        {"system-key combination types nothing", {Down(SDLK_e, KMOD_LGUI), Text("e")}},
        {"held key repeats as the system repeats it",
         {Down(SDLK_x), Text("x"), Down(SDLK_x, 0, SDL_SCANCODE_UNKNOWN, true), Text("x"),
          Down(SDLK_x, 0, SDL_SCANCODE_UNKNOWN, true), Text("x"), Up(SDLK_x)}},
        {"non-ASCII character in Latin-1", {Down(0xE9), Text("\xC3\xA9")}},
        {"character without an 8-bit code", {Down(0x20AC), Text("\xE2\x82\xAC")}},
    };
    testing_support::ExpectKeysEveryWindowTypes(events, Feed);
}

// Typing ahead mixes keys whose codes come from the key-down with keys
// whose codes come from text; order must be kept and no suppression may
// outlive the key that asked for it.
TEST(WindowKeys, TypingAheadKeepsOrderAndNothingLeaksToTheNextKey) {
    const Typed typed = Feed({
        Down(SDLK_4), Text("4"), Down(SDLK_RETURN),             // "4" Enter
        Down(SDLK_a, KMOD_LCTRL),                               // Ctrl+A, no text follows
        Down(SDLK_b), Text("b"),                                // must not be swallowed
        Down(SDLK_x, KMOD_LALT), Text("x"),                     // Alt+X, its text dropped
        Down(SDLK_LALT, KMOD_NONE), Up(SDLK_LALT),              // Alt released
        Down(SDLK_5), Text("5"), Down(SDLK_SPACE), Text(" "),  // "5" space
        Down(SDLK_ESCAPE), Down(SDLK_0), Text("0"),
    });
    EXPECT_EQ(typed.codes, Codes({'4', 13, 1, 'b', 0, 45, '5', ' ', 27, '0'}));
}

// Remote-desktop tools and input injectors type a character that the
// keymap lacks on a spare keycode, which gives text and no key-down. Such a
// character is a key in its own right, whatever key came before it; only
// the text that a Ctrl, Alt or system-key combination itself sends goes.
TEST(WindowKeys, TextWithoutAKeyDownOfItsOwnIsTakenInTurn) {
    const std::vector<KeyCase> cases = {
        {"at the start", {Text("5")}, "5"},
        {"after a letter", {Down(SDLK_a), Text("a"), Up(SDLK_a), Text("5")}, "a5"},
        {"after Enter", {Down(SDLK_RETURN), Up(SDLK_RETURN), Text("5")}, Codes({13, '5'})},
        {"after Enter still held", {Down(SDLK_RETURN), Text("5")}, Codes({13, '5'})},
        {"after Esc, Backspace, Tab", {Down(SDLK_ESCAPE), Text("1"), Down(SDLK_BACKSPACE), Text("2"),
                                       Down(SDLK_TAB), Text("3")},
         Codes({27, '1', 8, '2', 9, '3'})},
        {"after a cursor and a function key", {Down(SDLK_LEFT), Text("4"), Down(SDLK_F1), Up(SDLK_F1), Text("5")},
         Codes({0, 75, '4', 0, 59, '5'})},
        {"after a ctrl letter released", {Down(SDLK_a, KMOD_LCTRL), Up(SDLK_a), Text("5")}, Codes({1, '5'})},
        {"after a ctrl letter whose own text came", {Down(SDLK_c, KMOD_LCTRL), Text("c"), Text("5")},
         Codes({3, '5'})},
        {"after an alt letter released", {Down(SDLK_x, KMOD_LALT), Text("x"), Up(SDLK_x), Text("5")},
         Codes({0, 45, '5'})},
        {"after ctrl released", {Down(SDLK_LCTRL, KMOD_LCTRL), Up(SDLK_LCTRL), Text("5")}, "5"},
        {"two in a row", {Down(SDLK_RETURN), Up(SDLK_RETURN), Text("4"), Text("2")}, Codes({13, '4', '2'})},
        {"a Latin-1 character", {Down(SDLK_RETURN), Up(SDLK_RETURN), Text("\xC3\xA9")}, Codes({13, 0xE9})},
        {"then a key with its key-down again", {Text("4"), Down(SDLK_2), Text("2"), Down(SDLK_RETURN)},
         Codes({'4', '2', 13})},
    };
    for (const KeyCase& c : cases) {
        const Typed typed = Feed(c.events);
        EXPECT_EQ(typed.codes, c.codes) << c.name;
    }
    // After the window's own keys too.
    const Typed toggled = Feed({Down(SDLK_RETURN, KMOD_LALT), Text("\r"), Up(SDLK_RETURN), Text("5")});
    EXPECT_EQ(toggled.codes, "5");
    EXPECT_EQ(toggled.outcomes, std::vector<KeyOutcome>{KeyOutcome::kToggleFullScreen});
}

TEST(WindowKeys, WindowKeysNeverReachTheProgram) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<KeyOutcome> outcomes;
    };
    const std::vector<Case> cases = {
        {"alt enter", {Down(SDLK_RETURN, KMOD_LALT), Text("\r")}, {KeyOutcome::kToggleFullScreen}},
        {"right alt keypad enter", {Down(SDLK_KP_ENTER, KMOD_RALT)}, {KeyOutcome::kToggleFullScreen}},
        {"held alt enter toggles once",
         {Down(SDLK_RETURN, KMOD_LALT), Down(SDLK_RETURN, KMOD_LALT, SDL_SCANCODE_UNKNOWN, true)},
         {KeyOutcome::kToggleFullScreen}},
        {"alt F4", {Down(SDLK_F4, KMOD_LALT)}, {KeyOutcome::kClose}},
    };
    for (const Case& c : cases) {
        const Typed typed = Feed(c.events);
        EXPECT_EQ(typed.codes, "") << c.name;
        EXPECT_EQ(typed.outcomes, c.outcomes) << c.name;
    }
    // Plain F4 and plain Enter are ordinary keys.
    const Typed plain = Feed({Down(SDLK_F4), Down(SDLK_RETURN)});
    EXPECT_EQ(plain.codes, Codes({0, 62, 13}));
    EXPECT_TRUE(plain.outcomes.empty());
}

TEST(WindowKeys, TextCodesKeepOnlyCharactersWithAnEightBitCode) {
    const struct {
        const char* utf8;
        std::string codes;
    } cases[] = {
        {"Input 42", "Input 42"},
        {" ~", " ~"},
        {"\x7F", ""},                                   // DEL is no printable character
        {"\xC2\xA0\xC3\xBF", Codes({0xA0, 0xFF})},      // first and last of Latin-1
        {"\xC2\x9F", ""},                               // a C1 control
        {"a\xE2\x82\xAC" "b", "ab"},                    // the euro sign has no 8-bit code
        {"\xF0\x9F\x98\x80" "c", "c"},                  // nor has an emoji
        {"\x80" "d", "d"},                              // a stray continuation byte
        {"\xC3", ""},                                   // cut short
        {"\xC3" "e", "e"},                              // cut short, then a character
    };
    for (const auto& c : cases) EXPECT_EQ(TextCodes(c.utf8), c.codes) << c.utf8;
}

TEST(WindowPicture, FillsTheLargestCentredFourByThreeRectangle) {
    const struct {
        int width, height;
        FitRect expected;
    } cases[] = {
        {1280, 960, {0, 0, 1280, 960}},       // exactly 4:3
        {1920, 1080, {240, 0, 1440, 1080}},   // wide: bars left and right
        {2560, 1600, {213, 0, 2133, 1600}},   // HiDPI drawable, width rounded down
        {1000, 1000, {0, 125, 1000, 750}},    // tall: bars above and below
        {641, 2000, {0, 760, 641, 480}},
        {0, 0, {0, 0, 0, 0}},                 // minimised
    };
    for (const auto& c : cases) {
        const FitRect r = FitFourByThree(c.width, c.height);
        EXPECT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_EQ(r.w, c.expected.w) << c.width << "x" << c.height;
        EXPECT_EQ(r.h, c.expected.h) << c.width << "x" << c.height;
    }
}

}  // namespace

namespace {

// Every screen pixel shows the source pixel under its centre; sampled back
// at the centres of the source pixels, the screen gives the source itself,
// at every size the picture is shown at.
TEST(WindowPicture, NearestSamplingShowsEverySourcePixelAndSamplesBackExactly) {
    for (const int shown : {350, 480, 600, 768, 960, 1080, 1600, 2160}) {
        std::vector<int> seen(350, 0);
        int previous = 0;
        for (int d = 0; d < shown; ++d) {
            const int s = NearestSource(d, shown, 350);
            ASSERT_GE(s, previous) << shown;
            ASSERT_LT(s, 350) << shown;
            ++seen[static_cast<std::size_t>(s)];
            previous = s;
        }
        for (int s = 0; s < 350; ++s) {
            EXPECT_GE(seen[static_cast<std::size_t>(s)], 1) << "row " << s << " missing at height " << shown;
            // The screen row under the source row's centre shows that row.
            const int centre = static_cast<int>((int64_t{2} * s + 1) * shown / 700);
            EXPECT_EQ(NearestSource(centre, shown, 350), s) << shown;
        }
    }
    for (int d = 0; d < 640; ++d) EXPECT_EQ(NearestSource(d, 640, 640), d);
}

// SDL's render-driver hint forces a path; unset, the display decides, and
// a renderer drawn on the CPU counts as no renderer.
TEST(WindowPresentation, PathFollowsTheRenderDriverHintAndTheDisplay) {
    const struct {
        const char* hint;
        bool onlySoftwareOpenGl;
        PresentPath path;
    } cases[] = {
        {"software", false, PresentPath::kWindowSurface},
        {"software", true, PresentPath::kWindowSurface},
        {"opengl", true, PresentPath::kRenderer},  // forced even where OpenGL is software
        {"opengles2", false, PresentPath::kRenderer},
        {nullptr, true, PresentPath::kWindowSurface},
        {"", true, PresentPath::kWindowSurface},
        {nullptr, false, PresentPath::kRendererIfAccelerated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChoosePresentPath(c.hint, c.onlySoftwareOpenGl), c.path)
            << (c.hint ? c.hint : "(unset)") << " " << c.onlySoftwareOpenGl;

    const struct {
        const char* name;
        bool accelerated;
        const char* glRenderer;
        bool software;
    } renderers[] = {
        {"software", false, nullptr, true},
        {"opengl", true, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"opengles2", true, "softpipe", true},
        {"opengl", true, "Mesa X11 Software Rasterizer", true},
        {"opengl", true, "GDI Generic", true},
        {"opengl", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"opengl", true, "NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"opengl", true, "AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)", false},
        {"direct3d11", true, nullptr, false},
        {"metal", false, nullptr, true},  // not accelerated by SDL's own account
    };
    for (const auto& r : renderers)
        EXPECT_EQ(RendererIsSoftware(r.name, r.accelerated, r.glRenderer), r.software)
            << r.name << " " << (r.glRenderer ? r.glRenderer : "");
}

}  // namespace
