// Every wait hands control back to the browser (Asyncify unwinds the
// program's stack and rewinds it when the wait is over), so the page stays
// alive while the program runs as one straight-line thread.
//
// The page (index.html) owns the look of the canvas and listens for keys
// from the moment it loads; it describes each key-down, and each tap on its
// keypad, to avl_key_down below, which translates it as the window does.
// Keys that come before the module runs wait in the page, in order, and
// are described once it runs. The event reader (events/events.h) hears
// the program's told steps and each picture; the narration (page/narration.h)
// phrases its events, and the page says them; the page's lesson tools get
// the events themselves. This file reaches the page through the one global
// object `avlPage`.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "events/events.h"
#include "platform/graph.h"
#include "platform/inspect.h"
#include "platform/palette.h"
#include "backends/web/web_backend.h"
#include "hostkit/web_keys.h"
#include "i18n/words.h"
#include "lesson_mode/lesson_sequence.h"
#include "lessons/ops.h"
#include "page/narration.h"
#include "page/pace.h"
#include "page/page_events.h"
#include "page/timeline.h"
#include "shell/number_entry.h"
#include "shell/program.h"
#include "steps/steps.h"

namespace {

// Waits until ms milliseconds have passed (ms < 0: no time limit) or, when
// untilKey, until a key comes. The wait is a real return to the browser's
// event loop; a key cuts it short through avlPage.wake, and a change of
// pace, a pause or its end through avlPage.rewait, after which the loop in
// Wait looks again. The program can end inside the rewind (Exit throws
// ExitStatus up through it), which is the normal end of the run and not an
// error of the page.
EM_JS(void, avl_wait_js, (double ms, int untilKey), {
    Asyncify.handleSleep(function(wakeUp) {
        var done = false;
        var timer = 0;
        function resume() {
            if (done) return;
            done = true;
            if (timer) clearTimeout(timer);
            avlPage.wake = null;
            avlPage.rewait = null;
            try {
                wakeUp();
            } catch (e) {
                if (!(e instanceof ExitStatus)) throw e;
            }
        }
        if (ms >= 0) timer = setTimeout(resume, ms);
        if (untilKey) avlPage.wake = resume;
        avlPage.rewait = resume;
    });
});

EM_JS(int, avl_open_js, (int width, int height), {
    return typeof avlPage == "object" && avlPage.open(width, height) ? 1 : 0;
});

// The canvas's RGBA bytes are the backend's own (rgba, width x height);
// the rectangle x, y, w, h of them changed. The time and cause describe a
// live picture for the page's frame log; a picture shown again from the
// timeline has index >= 0 and no cause.
EM_JS(void, avl_show_js, (const uint8_t* rgba, int x, int y, int w, int h, double timeMs, const char* cause,
                          int index), {
    avlPage.show(HEAPU8.buffer, rgba, x, y, w, h, timeMs, index < 0 ? UTF8ToString(cause) : null, index);
});

EM_JS(void, avl_close_js, (), { avlPage.close(); });

EM_JS(void, avl_error_line_js, (const char* line), { avlPage.errorLine(UTF8ToString(line)); });

EM_JS(void, avl_exit_js, (int code), { avlPage.exit(code); });

EM_JS(void, avl_say_js, (const char* sentence), { avlPage.say(UTF8ToString(sentence)); });

// What the program did, for scripts around the page: "pre-view" when a
// rebalance is shown.
EM_JS(void, avl_event_js, (const char* kind), { avlPage.event(UTF8ToString(kind)); });

EM_JS(void, avl_number_js, (int number), { avlPage.number(number); });

EM_JS(void, avl_stage_js, (const char* stage), { avlPage.stage(UTF8ToString(stage)); });

// Every event of the run, as JSON (page/page_events.h), for the page's lesson tools.
EM_JS(void, avl_program_event_js, (const char* json), {
    if (avlPage.programEvent) avlPage.programEvent(UTF8ToString(json));
});

// The operation a prompt is for (0 insert, 1 delete, 2 search, 3
// traverse), as it is asked, so that the page's choice shows it.
EM_JS(void, avl_operation_js, (int operation), {
    if (avlPage.operationNow) avlPage.operationNow(operation);
});

// One operation carried out, in the link's spelling ("-40"), for the
// replay and the share link.
EM_JS(void, avl_op_done_js, (const char* word), {
    if (avlPage.opDone) avlPage.opDone(UTF8ToString(word));
});

// The operations the page's link names, as written (empty when none): its
// length in UTF-8, and the text itself into room, NUL-terminated.
EM_JS(int, avl_linked_ops_length_js, (), {
    return typeof avlPage.linkedOps == "string" ? lengthBytesUTF8(avlPage.linkedOps) : 0;
});
EM_JS(void, avl_linked_ops_js, (char* room, int size), {
    stringToUTF8(typeof avlPage.linkedOps == "string" ? avlPage.linkedOps : "", room, size);
});

// A sentence on what the link said that could not be read.
EM_JS(void, avl_link_problem_js, (const char* sentence), {
    if (avlPage.linkProblem) avlPage.linkProblem(UTF8ToString(sentence));
});

// A node out of balance on the way up after a deletion, before its
// rotation is chosen: the page may ask what happens now, holding the
// program here.
EM_JS(void, avl_out_of_balance_js, (int key, int balance), {
    if (avlPage.outOfBalance) avlPage.outOfBalance(key, balance);
});

// The codes a key gave, for the page's log of every code typed.
EM_JS(void, avl_typed_js, (const uint8_t* codes, int count), {
    for (var i = 0; i < count; ++i) avlPage.typed.push(HEAPU8[codes + i]);
});

// FNV-1a over the palette indices: the same picture gives the same number
// here and in any tool that reads the headless pictures back.
uint32_t PictureHash(const uint8_t* pixels) {
    uint32_t hash = 2166136261u;
    for (int i = 0; i < kPagePixels; ++i) {
        hash ^= pixels[i];
        hash *= 16777619u;
    }
    return hash;
}

// Keys come whenever the page has them, also before the program starts and
// while it waits or draws: translated as they come, they wait here, in
// order, for the program's next wait to take them.
KeyTranslator translator;
KeyQueue typedKeys;

// Where the page writes a key's e.key and e.code, as NUL-terminated UTF-8,
// before it calls avl_key_down. (The runtime's ccall, which would pass
// strings itself, takes any call made while the program waits for one
// that waits.)
constexpr std::size_t kKeyTextRoom = 64;
char keyTexts[2][kKeyTextRoom];

// The operation chosen in the page's Lesson tools; the classic program's,
// insertion, until another is chosen.
Operation chosenOperation = Operation::kInsert;

// The link's operations first, then the page's choice. A change of the
// choice asks the waiting prompt again, once the link's are done.
class PageOperations final : public OperationSource {
public:
    Operation Next() override {
        asked_ = next_ < linked.size() ? linked[next_++].operation : chosenOperation;
        choiceAtAsk_ = chosenOperation;
        avl_operation_js(static_cast<int>(asked_));
        return asked_;
    }
    bool Changed(Operation asked) override { return Differs(asked); }
    // Whether the prompt on the screen is no longer for the chosen operation.
    bool PromptStale() const { return Differs(asked_); }
    std::vector<LessonOp> linked;

private:
    // Only a choice made since the prompt was asked changes it: a prompt
    // of the link's stands while the choice is what it was.
    bool Differs(Operation asked) const { return chosenOperation != choiceAtAsk_ && asked != chosenOperation; }
    std::size_t next_ = 0;
    Operation asked_ = Operation::kInsert;
    Operation choiceAtAsk_ = Operation::kInsert;
};
PageOperations pageOperations;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* avl_key_texts() { return keyTexts[0]; }

// One key-down or keypad tap, as the page describes it, with e.key and
// e.code in keyTexts; gives the kBrowserKey bits, so that the page knows
// whether the key was the program's.
extern "C" EMSCRIPTEN_KEEPALIVE int avl_key_down(int shift, int ctrl, int alt, int altGraph, int meta, int numLock,
                                                 int repeat) {
    keyTexts[0][kKeyTextRoom - 1] = '\0';
    keyTexts[1][kKeyTextRoom - 1] = '\0';
    const BrowserKey press{keyTexts[0], keyTexts[1], shift != 0,   ctrl != 0,  alt != 0,
                           altGraph != 0, meta != 0,   numLock != 0, repeat != 0};
    const std::size_t before = typedKeys.size();
    const int result = TranslateBrowserKey(translator, press, typedKeys);
    // A key gives at most two codes.
    std::array<uint8_t, 8> codes{};
    int count = 0;
    for (std::size_t i = before; i < typedKeys.size() && count < static_cast<int>(codes.size()); ++i)
        codes[static_cast<std::size_t>(count++)] = typedKeys[i];
    if (count > 0) avl_typed_js(codes.data(), count);
    return result;
}

// The display's colours for the palette's 16: the standard ones, or a
// mapping of higher contrast for projectors, which wash out the light
// colours and lose the dark ones on black. Only the canvas takes it: the
// program's pages, the pictures' hashes and every picture exported keep
// the standard palette.
constexpr PaletteColor kProjectorPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x90}, {0x00, 0xC8, 0x00}, {0x00, 0xC8, 0xC8},
    {0xE0, 0x00, 0x00}, {0xE0, 0x00, 0xE0}, {0xE0, 0x80, 0x00}, {0xE8, 0xE8, 0xE8},
    {0x98, 0x98, 0x98}, {0x60, 0x90, 0xFF}, {0x40, 0xFF, 0x40}, {0x00, 0xFF, 0xFF},
    {0xFF, 0x40, 0x40}, {0xFF, 0x40, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
};

// The reader's events go to the narration and, with the index of the
// picture on the screen, to the page.
class PageEventSink final : public EventSink {
public:
    PageEventSink(ScreenNarrator& narrator, const Timeline& timeline) : narrator_(narrator), timeline_(timeline) {}
    void OnEvent(const ProgramEvent& event) override {
        narrator_.OnEvent(event);
        avl_program_event_js(PageEventJson(event, timeline_.size() - 1).c_str());
        ++told;
    }
    int told = 0;  // events sent so far

private:
    ScreenNarrator& narrator_;
    const Timeline& timeline_;
};

struct WebBackend::State {
    explicit State(PaceClock& pace) : clock(pace) {}

    bool open = false;
    bool promptTold = false;
    // Where the program stands for a change of operation: at a prompt with
    // no digit of a number typed yet, with the root planted or not, in the
    // classic sequence or the lesson mode's, and the operation the steps
    // are for.
    bool atPrompt = false;
    int digits = 0;  // of the number at the prompt, typed so far
    // "Wrong input" on the screen: the mode's entry clears it when woken,
    // the classic one only at the next key, so no hand-over meanwhile.
    bool wrongInput = false;
    bool rootPlanted = false;
    bool inLessons = false;
    Operation stepOperation = Operation::kInsert;
    PaceClock& clock;
    ScreenNarrator narrator;
    Timeline timeline{kPagePixels};
    PageEventSink sink{narrator, timeline};
    EventReader reader{sink};
    // The program's steps reach the reader through the backend, which holds
    // the program at the step whose event the page paused on.
    struct Steps final : StepListener {
        explicit Steps(State& s) : state(s) {}
        void OnStep(const Step& step) override;
        State& state;
    } steps{*this};
    std::array<uint32_t, 16> rgba{};        // each palette colour as the canvas's R, G, B, A bytes
    std::array<uint32_t, kPagePixels> picture{};  // what the canvas holds, as RGBA
    std::array<uint8_t, kPagePixels> shown{};     // ... and as palette indices
    bool anyShown = false;
    int reviewed = -1;  // the timeline's picture on the canvas; -1: the live one

    void Tell();

    void SetPalette(bool projector) {
        for (std::size_t i = 0; i < 16; ++i) {
            const PaletteColor c = projector ? kProjectorPalette[i] : kPalette[i];
            const uint8_t bytes[4] = {c.r, c.g, c.b, 0xFF};
            std::memcpy(&rgba[i], bytes, 4);
        }
    }

    // Puts pixels on the canvas, converting and sending only the rows and
    // columns that differ from what it holds (all of them when whole).
    void Display(const uint8_t* pixels, bool whole, double timeMs, const char* cause, int index) {
        int x1 = kScreenWidth, y1 = kScreenHeight, x2 = -1, y2 = -1;
        for (int y = 0; y < kScreenHeight; ++y) {
            const uint8_t* row = pixels + y * kScreenWidth;
            const uint8_t* had = shown.data() + y * kScreenWidth;
            if (!whole && std::memcmp(row, had, kScreenWidth) == 0) continue;
            int left = 0, right = kScreenWidth - 1;
            if (!whole) {
                while (row[left] == had[left]) ++left;
                while (row[right] == had[right]) --right;
            }
            x1 = std::min(x1, left);
            x2 = std::max(x2, right);
            y1 = std::min(y1, y);
            y2 = y;
        }
        if (y2 >= 0) {
            for (int y = y1; y <= y2; ++y) {
                const uint8_t* row = pixels + y * kScreenWidth;
                uint32_t* out = picture.data() + y * kScreenWidth;
                for (int x = x1; x <= x2; ++x) out[x] = rgba[row[x] & 15];
            }
            if (pixels != shown.data()) std::memcpy(shown.data(), pixels, kPagePixels);
        } else {
            x1 = y1 = 0;
            x2 = y2 = -1;
        }
        avl_show_js(reinterpret_cast<const uint8_t*>(picture.data()), x1, y1, x2 - x1 + 1, y2 - y1 + 1, timeMs, cause,
                    index);
    }
};

namespace {
WebBackend::State* current = nullptr;  // the one backend the page's calls reach
// The page may set the pace and the colours before the program starts.
PaceClock paceClock{0};
bool projectorColours = false;
}  // namespace

WebBackend::WebBackend() : state_(std::make_unique<State>(paceClock)) {
    paceClock.Restart(emscripten_get_now());
    state_->SetPalette(projectorColours);
    SetStepListener(&state_->steps);
    current = state_.get();
}

WebBackend::~WebBackend() {
    SetStepListener(nullptr);
    current = nullptr;
}

// An event told at a step (the redraw, once the rebalance has chosen) may
// make the page hold the program there, before the step is carried out:
// the picture on the screen and the figures the page shows are the ones
// the event names, and the program's clock stands until the page lets go.
void WebBackend::State::Steps::OnStep(const Step& step) {
    State& s = state;
    switch (step.kind) {
        case StepKind::kPrompt:
            // Without its text, the same prompt again after "Wrong input".
            if (!step.text.empty()) s.digits = 0;
            s.atPrompt = s.digits == 0;
            s.wrongInput = false;
            break;
        case StepKind::kEcho:
            ++s.digits;
            s.atPrompt = false;
            break;
        case StepKind::kWrongInput: s.wrongInput = true; break;
        case StepKind::kEnd: s.atPrompt = false; break;
        case StepKind::kRootPlanted: s.rootPlanted = true; break;
        case StepKind::kOperation: s.stepOperation = static_cast<Operation>(step.operation); break;
        case StepKind::kNumberTaken:
            s.atPrompt = false;
            if (step.number != 0 && (s.stepOperation != Operation::kTraverse || (step.number >= 1 && step.number <= 4)))
                avl_op_done_js(OpWord({s.stepOperation, step.number}).c_str());
            break;
        default: break;
    }
    if (step.kind == StepKind::kChoice && s.stepOperation == Operation::kDelete) {
        avl_out_of_balance_js(step.key, step.balance);
        while (s.clock.paused()) avl_wait_js(-1, 0);
    }
    const int before = s.sink.told;
    s.reader.OnStep(step);
    if (s.sink.told == before) return;
    s.Tell();
    while (s.clock.paused()) avl_wait_js(-1, 0);
}

bool WebBackend::Open() {
    state_->open = avl_open_js(kScreenWidth, kScreenHeight) != 0;
    return state_->open;
}

// What the narration has to say since it was last asked, and the stage.
void WebBackend::State::Tell() {
    for (const std::string& sentence : narrator.TakeSentences()) avl_say_js(sentence.c_str());
    for (const int number : narrator.TakeNumbers()) avl_number_js(number);
    if (narrator.TakePreView()) avl_event_js("pre-view");
    if (narrator.promptSeen() && !promptTold) {
        promptTold = true;
        avl_stage_js("numbers");
    }
}

void WebBackend::Show(const uint8_t* pixels, ShowCause cause) {
    State& s = *state_;
    if (!s.open) return;
    s.timeline.Add(pixels);
    // While a picture of the timeline is reviewed the program is held, so
    // no live picture comes; the first one after shows whole.
    const bool whole = !s.anyShown || s.reviewed >= 0;
    s.anyShown = true;
    s.reviewed = -1;
    s.Display(pixels, whole, static_cast<double>(NowUs()) / 1000.0, ShowCauseName(cause), -1);
    s.reader.OnShow(pixels, cause);
    s.Tell();
    // The page may hold the program at this very picture: it stays on the
    // screen, and the program's clock stands, until the page lets it go on.
    while (s.clock.paused()) avl_wait_js(-1, 0);
}

void WebBackend::Close() {
    if (!state_->open) return;
    state_->open = false;
    avl_close_js();
}

int64_t WebBackend::NowUs() { return state_->clock.NowUs(emscripten_get_now()); }

bool WebBackend::Wait(int64_t deadlineUs, bool untilKey, KeyQueue& keys) {
    State& s = *state_;
    if (s.open) s.Tell();  // what the program did without a picture
    for (;;) {
        // While paused the keys wait here, in order, and no time passes
        // for the program.
        const bool held = s.clock.paused();
        if (!held) {
            keys.insert(keys.end(), typedKeys.begin(), typedKeys.end());
            typedKeys.clear();
        }
        // Without a surface nobody can see a prompt: a wait for a key would
        // never end.
        if (untilKey && !s.open) return false;
        if (!held && untilKey && !keys.empty()) return true;
        // A change of operation at a prompt: the lesson mode asks again with
        // its own prompt; the classic program hands over to the lesson
        // mode, which goes on from the tree on the screen.
        if (!held && untilKey && s.atPrompt) {
            if (s.inLessons && pageOperations.PromptStale()) {
                keys.push_back(kEntryWakeKey);
                return true;
            }
            if (!s.inLessons && !s.wrongInput && chosenOperation != Operation::kInsert) {
                s.inLessons = true;
                s.atPrompt = false;
                // Before the first number the classic root is a node not
                // yet planted: the mode's tree is empty.
                if (!s.rootPlanted) root = nullptr;
                ContinueLessons(pageOperations);
            }
        }
        double ms = -1;
        if (deadlineUs != kForever && !held) {
            ms = s.clock.RealMsUntil(deadlineUs, emscripten_get_now());
            if (ms <= 0) return true;
        }
        avl_wait_js(ms, untilKey && !held ? 1 : 0);
    }
}

// The pace (the program's time per real time) and whether the program is
// held; the wait in progress looks again at once.
extern "C" EMSCRIPTEN_KEEPALIVE void avl_set_pace(double rate, int paused) {
    paceClock.Set(emscripten_get_now(), rate, paused != 0);
}

// Shows picture index (0-based) of those shown so far, or the live one
// again (index < 0 or the last); gives the index shown, -1 for none.
extern "C" EMSCRIPTEN_KEEPALIVE int avl_review(int index) {
    if (current == nullptr || !current->anyShown) return -1;
    WebBackend::State& s = *current;
    const int last = s.timeline.size() - 1;
    if (index < 0 || index > last) index = last;
    s.reviewed = index == last ? -1 : index;
    s.Display(s.timeline.Picture(index), false, 0, "", index);
    return index;
}

// The program's clock, in milliseconds.
extern "C" EMSCRIPTEN_KEEPALIVE double avl_clock_ms() {
    return static_cast<double>(paceClock.NowUs(emscripten_get_now())) / 1000.0;
}

// The hash of picture index of those shown, for the page's frame log, which
// asks only when it is read: no picture shown pays for it.
extern "C" EMSCRIPTEN_KEEPALIVE double avl_picture_hash(int index) {
    if (current == nullptr || index < 0 || index >= current->timeline.size()) return -1;
    return PictureHash(current->timeline.Picture(index));
}

extern "C" EMSCRIPTEN_KEEPALIVE int avl_timeline_size() { return current != nullptr ? current->timeline.size() : 0; }

extern "C" EMSCRIPTEN_KEEPALIVE double avl_timeline_bytes() {
    return current != nullptr ? static_cast<double>(current->timeline.bytes()) : 0;
}

// The language of the narration: the page writes the catalogue's code
// ("es", "zh_CN") as NUL-terminated UTF-8 where avl_language_text points,
// then calls avl_set_language, which gives 1 when a catalogue has it (an
// unknown code leaves the language as it was).
namespace {
char languageText[16];
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* avl_language_text() { return languageText; }

extern "C" EMSCRIPTEN_KEEPALIVE int avl_set_language() {
    languageText[sizeof languageText - 1] = '\0';
    return SetLanguage(languageText) ? 1 : 0;
}

// The display's colours: 1 the projector's mapping, 0 the standard one.
extern "C" EMSCRIPTEN_KEEPALIVE void avl_set_palette(int projector) {
    projectorColours = projector != 0;
    if (current == nullptr) return;
    current->SetPalette(projector != 0);
    if (current->anyShown) current->Display(current->shown.data(), true, 0, "", current->reviewed >= 0 ? current->reviewed : avl_timeline_size() - 1);
}

// The operation for the numbers typed from now on (0 insert, 1 delete,
// 2 search, 3 traverse). The page then wakes the wait in progress, so that
// a prompt waiting for a number not yet begun is asked again at once.
extern "C" EMSCRIPTEN_KEEPALIVE void avl_set_operation(int operation) {
    if (operation < 0 || operation > 3) return;
    chosenOperation = static_cast<Operation>(operation);
}

bool WebBackend::LinkedOperations() {
    const int length = avl_linked_ops_length_js();
    if (length <= 0) return false;
    std::string ops(static_cast<std::size_t>(length) + 1, '\0');
    avl_linked_ops_js(ops.data(), length + 1);
    ops.resize(static_cast<std::size_t>(length));
    std::vector<LessonOp> parsed;
    std::string error;
    if (!ParseOps(ops, parsed, &error) || parsed.empty()) {
        if (error.empty()) error = "none is named";
        avl_link_problem_js(("The link's operations could not be read (" + error + "), so none are carried out.").c_str());
        return false;
    }
    // The keys of every operation, as avl-frames types them, without the
    // final "00": the program then waits for the next operation.
    std::string keys = OpsKeys(parsed);
    keys.resize(keys.size() - 2);
    typedKeys.insert(typedKeys.end(), keys.begin(), keys.end());
    pageOperations.linked = std::move(parsed);
    state_->inLessons = true;
    return true;
}

OperationSource& WebBackend::Operations() {
    state_->inLessons = true;
    return pageOperations;
}

void WebBackend::ErrorLine(const char* line) { avl_error_line_js(line); }

void WebBackend::Exit(int code) {
    Close();
    avl_exit_js(code);
    // Unwinds the whole program; nothing of it runs again.
    emscripten_force_exit(code);
}
