// The outputs in every language of the catalogues: each prepared session's
// transcript, captions, worksheet and flipbook said wholly in the language,
// every slot filled and nothing left in English; the worksheet's words
// searchable and inside the paper; a broken catalogue refused by the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/catalogue_table.h"
#include "i18n/words.h"
#include "lessons/lesson_outputs.h"
#include "lessons/named_sessions.h"
#include "lessons/ops.h"
#include "lessons/session.h"
#include "page/narration.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Contents;
using testing_support::Scratch;

// The command goes through the shell and its standard output comes back whole. The exit status is
// dropped and standard error is not caught, so callers that need them put 2>&1 and an echo of $?
// into the command itself. If popen fails the result is an empty string, which looks the same as a
// command that printed nothing.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

// The shell's "command -v" prints the tool's path or name when it finds one and nothing when it
// does not, so looking for the name in the output is enough.
bool HaveTool(const char* tool) { return Output(std::string("command -v ") + tool).find(tool) != std::string::npos; }

// Runs of blanks, the no-break space among them, as one space.
std::string Flat(const std::string& text) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The no-break space is two bytes in UTF-8, C2 A0, so it is compared as a pair; isspace on
        // single bytes would not be a sure way to see it.
        const bool nbsp = text.compare(i, 2, "\xC2\xA0") == 0;
        if (nbsp || std::isspace(static_cast<unsigned char>(text[i]))) {
            // A blank is written only after something that is not a blank, so a run becomes one
            // space and leading blanks vanish. A trailing run still leaves one space.
            if (!s.empty() && s.back() != ' ') s += ' ';
            // Steps over the second byte of the pair, which would otherwise be copied into the
            // result as a stray half character.
            if (nbsp) ++i;
        } else {
            s += text[i];
        }
    }
    return s;
}

// pdftotext puts no space between ideographs; a line break inside a
// sentence in Chinese then reads as a space, which the comparison drops.
std::string WithoutSpaces(const std::string& text) {
    std::string s;
    for (const char c : Flat(text))
        if (c != ' ') s += c;
    return s;
}

// Gives a reference into the built-in table, not a copy. An unknown code throws, which fails the
// calling test at once instead of letting it go on with another language.
const CatalogueLanguage& CatalogueOf(const std::string& code) {
    for (const CatalogueLanguage& l : kCatalogues)
        if (code == l.code) return l;
    throw std::runtime_error("no catalogue " + code);
}

// A session to say in every language: its keys, and the lesson mode's
// operations where it has them.
struct Lesson {
    std::string name;
    std::string keys;
    // Empty for a session driven by keys alone; Produce and Narrate both take emptiness as the
    // sign to pass no operations.
    std::vector<LessonOp> ops;
};

// Joins two tables: the named sessions come first, with their keys as written, then the lesson
// mode's, whose keys are worked out from their operations. The order matters to the narration
// test, which looks into the first lesson for a known sentence.
std::vector<Lesson> PreparedLessons() {
    std::vector<Lesson> all;
    for (const NamedSession& s : ReadNamedSessions(AVL_SOURCE_DIR "/lessons/sessions.tsv"))
        all.push_back({s.name, s.keys, {}});
    std::ifstream table(AVL_SOURCE_DIR "/lessons/lesson_sessions.tsv");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        const std::size_t tab = line.find('\t');
        Lesson l;
        l.name = line.substr(0, tab);
        // The second column, from after the first tab up to the next. For "ab<TAB>cd<TAB>x" the
        // tabs are at 2 and 5, so the length is 5 - 2 - 1 = 2, giving "cd". With no further tab
        // the length is huge and substr stops at the end of the line.
        const std::string ops = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        std::string error;
        // An operation that cannot be read stops the whole test with the lesson's name, so that a
        // spoilt row is not quietly left out.
        if (!ParseOps(ops, l.ops, &error)) throw std::runtime_error(l.name + ": " + error);
        // The keys come from the parsed operations, so the two cannot disagree when the lesson is
        // run.
        l.keys = OpsKeys(l.ops);
        all.push_back(l);
    }
    return all;
}

// Gathers each number's story beside the outputs, for the questions the
// worksheet must ask.
struct Stories final : LessonListener {
    // Held by reference: the outputs must outlive this object, as they do in Produce, where they
    // are declared first.
    LessonListener& outputs;
    std::vector<NumberStory> stories;
    explicit Stories(LessonListener& o) : outputs(o) {}
    void Picture(const Shot& shot) override { outputs.Picture(shot); }
    void Unshown(const Shot& shot) override { outputs.Unshown(shot); }
    // Keeps a copy and passes the story on. The other calls are passed on untouched, so the
    // outputs are told the same as they would be without this listener between.
    void Story(const NumberStory& story) override {
        stories.push_back(story);
        outputs.Story(story);
    }
    void End(const std::string& how, const std::vector<std::string>& wrongKeys) override {
        outputs.End(how, wrongKeys);
    }
};

// Runs one lesson with the outputs that the options ask for. Finish comes after the run and before
// the return, so callers read the files only once the outputs have been finished. The stories
// returned are what the worksheet's questions are checked against.
std::vector<NumberStory> Produce(const OutputOptions& options, const Lesson& lesson) {
    LessonOutputs outputs(options);
    Stories stories(outputs);
    RunLesson(Keys(lesson.keys), stories, lesson.ops.empty() ? nullptr : &lesson.ops);
    outputs.Finish();
    return stories.stories;
}

// The messages a language says as English does: the same word in both
// ("Pause" in French), a symbol, punctuation. Any other message whose
// translation is its English text is one left untranslated.
const std::map<std::string, std::set<std::string>> kSaidAlike = {
    {"de", {"Esc", ", ", "Rotation: {rotation}.", "h {height}, bf {balance}", "h", "bf", "Code", "Version"}},
    {"es", {"Esc", ", ", "h"}},
    {"fr", {"code {code}", ", ", "h", "Pause", "Code", "Version"}},
    {"zh_CN", {"h", "bf"}},
};

// The English words of the language's translated messages: the pieces of
// each message between its slots, too long to be anything but English,
// unless a message said alike holds them ("Rotation: " in German).
// Where a slot ({node}) starts in text, at or after from; npos for none.
std::size_t SlotAt(const std::string& text, std::size_t from, std::size_t* length) {
    // In "a {node} b" the brace is at 2 and the scan stops at the closing one at 7, so the length
    // is 8 - 2 = 6. A brace that opens no slot is passed by and the search goes on from the next
    // character.
    for (std::size_t at = text.find('{', from); at != std::string::npos; at = text.find('{', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        // At least one lower-case letter or underscore must stand between the braces, so "{}" and
        // "{ x }" are ordinary text. The length is written only when a slot is found.
        if (end > at + 1 && end < text.size() && text[end] == '}') {
            *length = end + 1 - at;
            return at;
        }
    }
    return std::string::npos;
}

// The parts of a message between its slots.
std::vector<std::string> BetweenSlots(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0, length = 0;
    // Each turn cuts the text before a slot and moves past it: "Delete {node}: draw" gives "Delete
    // " and ": draw". Text that starts or ends with a slot gives an empty part there, and text
    // without slots comes back as one part.
    for (std::size_t at; (at = SlotAt(text, from, &length)) != std::string::npos; from = at + length)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

std::vector<std::string> EnglishPieces(const CatalogueLanguage& language) {
    // Throws for a language without an entry in the table above, English among them, so a new
    // catalogue needs its own entry there.
    const std::set<std::string>& alike = kSaidAlike.at(language.code);
    std::string alikeText;
    // The line break keeps the end of one message and the start of the next from reading together
    // as a piece that neither holds.
    for (const std::string& m : alike) alikeText += m + "\n";
    std::set<std::string> pieces;
    for (int i = 0; i < language.count; ++i) {
        const std::string id = language.messages[i].id;
        if (alike.count(id) != 0) continue;
        for (const std::string& piece : BetweenSlots(id)) {
            int letters = 0;
            for (const char c : piece) letters += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
            // Six letters is the least that counts: "Found " has five and is let go, "Delete " has
            // six and is looked for. Shorter pieces could turn up by chance in another language's
            // text. Being a set, it holds a piece shared by several messages once.
            if (letters >= 6 && alikeText.find(piece) == std::string::npos) pieces.insert(piece);
        }
    }
    return {pieces.begin(), pieces.end()};
}

// Whether text holds piece where it is not part of a longer word: the
// English "Insert" is not in the Spanish "Insertar".
bool HoldsAsWords(const std::string& text, const std::string& piece) {
    // The piece must not be empty, since its first and last characters are read below; those from
    // EnglishPieces have six letters or more.
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        // A neighbour joins only when both it and the piece's own edge are letters. For "Insert"
        // in "Insertar" the character after is "a", so that place is refused and the search goes
        // on; a piece that ends in a space or a colon cannot be joined after.
        const bool joinedBefore = at > 0 && letter(piece.front()) && letter(text[at - 1]);
        const std::size_t end = at + piece.size();
        const bool joinedAfter = end < text.size() && letter(piece.back()) && letter(text[end]);
        if (!joinedBefore && !joinedAfter) return true;
    }
    return false;
}

void ExpectSaidInTheLanguage(const std::string& text, const std::vector<std::string>& english, const char* what) {
    std::size_t length = 0;
    const std::size_t slot = SlotAt(text, 0, &length);
    // The message after the check is built only when the check fails, so substr is not reached
    // with npos, which would throw.
    EXPECT_EQ(slot, std::string::npos) << what << " has an unfilled slot " << text.substr(slot, length);
    for (const std::string& piece : english) EXPECT_FALSE(HoldsAsWords(text, piece)) << what << " says \"" << piece << "\"";
}

// The worksheet's words all lie where A4 and Letter meet, a margin inside.
void ExpectWithinThePaper(const std::string& pdf, Paper paper) {
    const bool a4 = paper == Paper::kA4;
    const std::string boxes = Output("pdftotext -bbox '" + pdf + "' -");
    // In points, A4 is 595.276 by 841.89 and Letter 612 by 792, so the area they share is 595.276
    // by 792, centred on each sheet. On A4 it starts at the left edge and 24.945 down; on Letter
    // it starts 8.362 in and at the top.
    const double left = a4 ? 0 : (612 - 595.276) / 2, top = a4 ? (841.89 - 792) / 2 : 0;
    int words = 0;
    for (std::size_t at = 0; (at = boxes.find("<word ", at)) != std::string::npos; ++at) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // All four numbers must be read, or the format of pdftotext's boxes is not the one
        // expected and the limits below would be checked against zeros.
        ASSERT_EQ(std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                              &x1, &y1),
                  4);
        ++words;
        const std::size_t from = boxes.find('>', at) + 1;
        const std::string word = boxes.substr(from, boxes.find('<', from) - from);
        // Twenty points inside the shared area: on A4 a word may lie from 20 to 575.276 across and
        // from 44.945 to 796.945 down.
        EXPECT_GE(x0, left + 20) << word;
        EXPECT_GE(y0, top + 20) << word;
        EXPECT_LE(x1, left + 595.276 - 20) << word;
        EXPECT_LE(y1, top + 792 - 20) << word;
    }
    // Without this, an empty answer from pdftotext would pass, there being no word to find outside
    // the limits.
    EXPECT_GT(words, 20);
}

TEST(Translations, EveryLanguageHasItsCatalogueWhole) {
    // The order is compared too, not only which languages there are.
    EXPECT_EQ(Languages(), (std::vector<std::string>{"en", "de", "es", "fr", "zh_CN"}));
    for (const auto& [code, alike] : kSaidAlike) {
        SCOPED_TRACE(code);
        const CatalogueLanguage& language = CatalogueOf(code);
        EXPECT_EQ(language.count, CatalogueOf("en").count);
        for (int i = 0; i < language.count; ++i) {
            const CatalogueMessage& m = language.messages[i];
            // Holds both ways: a message equal to its English text must be listed as said alike,
            // and a listed one must really be equal. A translation improved later therefore has to
            // come off the list.
            EXPECT_EQ(m.id == std::string(m.forms[0]), alike.count(m.id) != 0) << "said as in English, or listed so: " << m.id;
        }
    }
}

class InEachLanguage : public testing::TestWithParam<std::string> {};

// The code itself becomes the end of the test's name. GoogleTest takes only letters, digits and
// underscores there, so "zh_CN" will do where "zh-CN" would not.
INSTANTIATE_TEST_SUITE_P(Translations, InEachLanguage, testing::Values("de", "es", "fr", "zh_CN"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(InEachLanguage, EachPreparedSessionIsSaidWhollyInTheLanguage) {
    ASSERT_TRUE(HaveTool("pdftotext") && HaveTool("pdffonts")) << "poppler-utils: tools/setup.sh test installs it";
    const std::vector<Lesson> lessons = PreparedLessons();
    ASSERT_GE(lessons.size(), 20u);
    {
        const std::string code = GetParam();
        const LanguageScope chosen(code);
        const std::vector<std::string> english = EnglishPieces(CatalogueOf(code));
        // Guards the checks below, which would find no English in any text if there were no pieces
        // to look for.
        ASSERT_GT(english.size(), 60u) << "the pieces looked for";
        // The font expected inside the worksheet; further down the other family is checked to be
        // absent, so a mixture of the two fails as well.
        const std::string font = code == "zh_CN" ? "NotoSansCJKsc" : "DejaVuSans";
        std::set<std::string> said;  // every caption and transcript line, over all sessions
        for (const Lesson& lesson : lessons) {
            SCOPED_TRACE(lesson.name);
            // A new scratch folder for each lesson, so an output left by the one before cannot
            // stand in for one that was not written.
            Scratch s;
            OutputOptions o;
            o.transcript = s / "session.md";
            o.captions = s / "session.vtt";
            o.worksheet = s / "sheet.pdf";
            o.flipbook = s / "book";
            // Made before the run, so that the flipbook has its folder to go into.
            std::filesystem::create_directory(o.flipbook);
            const std::vector<NumberStory> stories = Produce(o, lesson);
            ASSERT_FALSE(stories.empty());
            const std::string transcript = Contents(o.transcript), captions = Contents(o.captions);
            ExpectSaidInTheLanguage(transcript, english, "the transcript");
            ExpectSaidInTheLanguage(captions, english, "the captions");
            // The line break between them keeps the transcript's last line and the captions' first
            // from counting as one.
            std::istringstream lines(transcript + "\n" + captions);
            for (std::string line; std::getline(lines, line);) said.insert(line);

            // The flipbook's own controls, and its language for the browser.
            const std::string book = Contents(o.flipbook + "/index.html");
            EXPECT_NE(book.find("<html lang=\"" + LanguageTag() + "\">"), std::string::npos);
            // A pair of braces left in the page is a marked word that was not filled in.
            EXPECT_EQ(book.find("{{"), std::string::npos);
            for (const char* control : {"Back", "Forward", "Speed (- and +)", "position in the session"})
                EXPECT_NE(book.find(Tr(control)), std::string::npos) << control;
            ExpectSaidInTheLanguage(book, english, "the flipbook");

            // The worksheet, on both papers: its questions in the language,
            // found as text, in a font that has the language's letters, and
            // no word past the area both papers share.
            for (const Paper paper : {Paper::kA4, Paper::kLetter}) {
                SCOPED_TRACE(paper == Paper::kA4 ? "A4" : "Letter");
                o.paper = paper;
                // Fresh options with the worksheet alone, so the second and third runs leave the
                // transcript, captions and flipbook as they are. The sheet goes to the same path
                // each time, and everything below reads the one just written.
                OutputOptions w;
                w.worksheet = o.worksheet;
                w.paper = paper;
                Produce(w, lesson);
                const std::string text = Output("pdftotext '" + o.worksheet + "' -");
                ExpectSaidInTheLanguage(text, english, "the worksheet");
                for (const NumberStory& story : stories) {
                    // Only insertions and deletions have a question of this kind on the sheet;
                    // stories of other operations are passed over.
                    if (story.operation != LessonOperation::kInsert && story.operation != LessonOperation::kDelete)
                        continue;
                    const std::string n = std::to_string(story.number);
                    const std::string question =
                        story.operation == LessonOperation::kDelete
                            ? Tr("Delete {node}: draw the tree after; name the rotations.", {{"node", n}})
                            : Tr("Insert {node}: draw the tree after; name the rotation.", {{"node", n}});
                    // Spaces are dropped from both sides, as a question may be broken over lines
                    // anywhere on the paper.
                    EXPECT_NE(WithoutSpaces(text).find(WithoutSpaces(question)), std::string::npos) << question;
                }
                const std::string fonts = Output("pdffonts '" + o.worksheet + "'");
                EXPECT_NE(fonts.find(font), std::string::npos) << fonts;
                EXPECT_EQ(fonts.find(font == "DejaVuSans" ? "NotoSans" : "DejaVu"), std::string::npos) << fonts;
                ExpectWithinThePaper(o.worksheet, paper);
            }
        }
        // A set, so repeats do not count: it takes more than 150 different lines over the sessions
        // to pass.
        EXPECT_GT(said.size(), 150u) << "the sessions say enough to look at";
    }
    // Asked after all the lessons, so one message without a translation in any of them shows here,
    // even where it is too short for the pieces looked for above.
    EXPECT_EQ(UnknownMessages(), std::vector<std::string>{}) << "said in English: not in the catalogue";
}

// The page's narration of a session, as the web backend has the narrator
// told by the event reader.
class NarratedBackend final : public WatchedHeadless {
public:
    using WatchedHeadless::WatchedHeadless;
    void Show(const uint8_t* pixels, ShowCause cause) override {
        ForwardingBackend::Show(pixels, cause);
        // The reader gets the same picture and cause as the screen, and the sentences are taken
        // after each picture, so they are gathered in the order they arose.
        reader.OnShow(pixels, cause);
        for (std::string& sentence : narrator.TakeSentences()) said.push_back(sentence);
    }
    // Must stay declared before the reader: members are built in the order of declaration, and the
    // reader is built from this one.
    ScreenNarrator narrator;
    EventReader reader{narrator};
    std::vector<std::string> said;
};

std::vector<std::string> Narrate(const Lesson& lesson) {
    NarratedBackend backend(Keys(lesson.keys));
    ScriptedOperations scripted(lesson.ops);
    // Set for the whole run and taken away before the return, because the reader lives inside the
    // local backend and the pointer would otherwise outlast it.
    SetStepListener(&backend.reader);
    // The scripted operations are handed over only for lessons that have some; the others run on
    // their keys alone, as in Produce.
    RunProgram(backend, nullptr, lesson.ops.empty() ? nullptr : &scripted);
    SetStepListener(nullptr);
    return backend.said;
}

// The narration says the program's own words, and its own, in the
// language; in English it says the picture's words as they stand.
TEST_P(InEachLanguage, TheNarrationSaysEverySessionInTheLanguage) {
    const std::vector<Lesson> lessons = PreparedLessons();
    std::vector<std::vector<std::string>> english;
    // Gathered before the language is chosen, so these are the English sentences that the
    // translated ones are counted against.
    for (const Lesson& lesson : lessons) english.push_back(Narrate(lesson));
    // The first lesson is the first row of the named sessions. Finding the program's prompt there
    // shows that the narration does carry the picture's words.
    EXPECT_NE(std::find(english[0].begin(), english[0].end(), "Input a number from 1 to 99"), english[0].end());
    const LanguageScope chosen(GetParam());
    const std::vector<std::string> pieces = EnglishPieces(CatalogueOf(GetParam()));
    for (std::size_t i = 0; i < lessons.size(); ++i) {
        SCOPED_TRACE(lessons[i].name);
        const std::vector<std::string> said = Narrate(lessons[i]);
        // Stops the test when the counts differ, as the loop below reads both lists at the same
        // index.
        ASSERT_EQ(said.size(), english[i].size()) << "a sentence for each";
        for (std::size_t k = 0; k < said.size(); ++k) {
            SCOPED_TRACE(english[k < english[i].size() ? i : 0][k]);
            EXPECT_FALSE(said[k].empty());
            ExpectSaidInTheLanguage(said[k], pieces, "the narration");
        }
    }
    EXPECT_EQ(UnknownMessages(), std::vector<std::string>{}) << "said in English: not in the catalogue";
}

TEST(Translations, EnglishIsTheDefaultAndEveryTagFindsItsCatalogue) {
    EXPECT_EQ(CurrentLanguage(), "en");
    EXPECT_EQ(Tr("{node} is the root.", {{"node", "10"}}), "10 is the root.");
    // Tags as a browser or the environment would give them, and the catalogue each must find,
    // empty for none. Case, region and encoding are set aside, so "ES_es.UTF-8" finds es. Chinese
    // in the traditional script finds none rather than the simplified one, and "esperanto" finds
    // none though it begins with "es".
    const struct {
        const char* tag;
        const char* code;
    } cases[] = {
        {"es", "es"},           {"es-MX", "es"},       {"ES_es.UTF-8", "es"}, {"de_DE@euro", "de"},
        {"de-AT", "de"},        {"fr-CA", "fr"},       {"fr", "fr"},          {"zh", "zh_CN"},
        {"zh-CN", "zh_CN"},     {"zh-Hans-SG", "zh_CN"}, {"zh-TW", ""},       {"zh-Hant", ""},
        {"en-GB", "en"},        {"C", "en"},           {"it", ""},            {"", ""},
        {"esperanto", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchLanguage(c.tag), c.code) << c.tag;
    // A language that is refused must leave the current one as it was.
    EXPECT_FALSE(SetLanguage("it"));
    EXPECT_EQ(CurrentLanguage(), "en");
    {
        const LanguageScope spanish("es");
        EXPECT_EQ(Tr("{node} is the root.", {{"node", "10"}}), "10 es la raíz.");
        // A translation may put the slots in its own order.
        EXPECT_EQ(Tr("Delete {node}", {{"node", "7"}}), "Borrar 7");
        // A scope inside a scope: German holds from here to the end of the block. Both then end,
        // the inner first, and the check after the block shows that English is back.
        const LanguageScope german("de");
        EXPECT_EQ(Tr("Delete {node}", {{"node", "7"}}), "7 löschen");
        EXPECT_EQ(LanguageTag(), "de");
    }
    EXPECT_EQ(CurrentLanguage(), "en");
    const LanguageScope chinese("zh_CN");
    // The code has an underscore and the tag a hyphen, the form that a page's lang attribute
    // needs.
    EXPECT_EQ(LanguageTag(), "zh-CN");
}

// A page's marked words, written so that no translation ends an attribute,
// an element or a script string early; unmarked text stays as it is.
TEST(Translations, APagesMarkedWordsAreWrittenForWhereTheyStand) {
    // This message holds quotation marks, which makes it a fair trial: written as it is, it would
    // end both the attribute and the script string early.
    const std::string intro = "This program demonstrates the process of construction of AVL-tree, i.e. a binary tree, "
                              "that is \"corrected\" in its development as it was proposed by G.M.Adelson-Velsky and "
                              "E.M.Landis. Send your proposals and objections to its author - Orlena Quistral "
                              "(Tesk-Varn, gr. 15).";
    // The same message stands twice, once in an attribute and once after "js:" in a script string,
    // so one call must write it in two ways. The single braces in the middle are no mark and must
    // come through unchanged.
    const std::string page = "<html lang=\"{{lang}}\"><b title=\"{{" + intro + "}}\">{ {x} }</b><script>s = \"{{js:" +
                             intro + "}}\";</script>";
    const std::string english = TrPage(page);
    EXPECT_EQ(english.substr(0, 16), "<html lang=\"en\">");
    EXPECT_NE(english.find("title=\"This program demonstrates"), std::string::npos);
    // In the attribute the quotation marks become entities; in the script string, checked below,
    // they get a backslash instead.
    EXPECT_NE(english.find("that is &quot;corrected&quot; in"), std::string::npos) << english;
    EXPECT_NE(english.find("s = \"This program"), std::string::npos);
    EXPECT_NE(english.find("that is \\\"corrected\\\" in"), std::string::npos) << english;
    EXPECT_NE(english.find(">{ {x} }</b>"), std::string::npos);
    const LanguageScope german("de");
    const std::string translated = TrPage(page);
    EXPECT_EQ(translated.substr(0, 16), "<html lang=\"de\">");
    EXPECT_NE(translated.find("title=\"Dieses Programm zeigt"), std::string::npos) << translated;
    EXPECT_EQ(TrPage("<p>{{Back}}</p>"), "<p>Zurück</p>");
}

// Every message the sources say is in the template, with a translation in
// each language (the build's check), and the template holds no message
// that nothing says.
TEST(Catalogue, TheTemplateHoldsExactlyTheMessagesTheSourcesSay) {
    ASSERT_TRUE(HaveTool("xgettext")) << "gettext: tools/setup.sh test installs it";
    Scratch s;
    const std::string root = AVL_SOURCE_DIR;
    std::string sources;
    for (const char* folder : {"lessons", "page", "i18n"})
        for (const auto& e : std::filesystem::directory_iterator(root + "/" + folder))
            if (e.path().extension() == ".cpp") sources += " '" + e.path().string() + "'";
    // The bare -k turns off xgettext's own keywords, so only the calls named here count; TrN:1,2
    // takes its first two arguments as singular and plural. With --no-wrap a long message is not
    // folded at the page width, which the line-by-line reading below relies on.
    ASSERT_EQ(std::system(("xgettext --from-code=UTF-8 -k --keyword=Tr --keyword=TrN:1,2 --keyword=Message -C --no-location "
                           "--no-wrap -o '" + s / "said.pot" + "'" + sources + " 2>/dev/null")
                              .c_str()),
              0);
    // Reads the msgid lines of a catalogue: in msgid "ab", ten characters, the text starts at 7
    // and is 10 - 8 = 2 long. The header's empty id has eight characters and a one-letter id nine,
    // so both are passed over, in the gathered files and the template alike.
    const auto ids = [](const std::string& po) {
        std::set<std::string> found;
        std::istringstream in(po);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("msgid \"", 0) == 0 && line.size() > 9 && line.back() == '"')
                found.insert(line.substr(7, line.size() - 8));
        return found;
    };
    std::set<std::string> said = ids(Contents(s / "said.pot"));
    // The page's scripts say theirs through tr and message.
    std::string scripts;
    for (const auto& e : std::filesystem::directory_iterator(root + "/page"))
        if (e.path().extension() == ".js") scripts += " '" + e.path().string() + "'";
    ASSERT_EQ(std::system(("xgettext --from-code=UTF-8 -k --keyword=tr --keyword=message -L JavaScript --no-location "
                           "--no-wrap -o '" + s / "page.pot" + "'" + scripts + " 2>/dev/null")
                              .c_str()),
              0);
    for (const std::string& m : ids(Contents(s / "page.pot"))) said.insert(m);
    // The page marks its static words: data-i18n, the element's text (its
    // spaces made one); data-i18n-attr, the attributes named.
    const std::string html = Contents(root + "/page/index.html");
    // Brings an element's text to the form it has as a message: the entity becomes its character,
    // and runs of spaces and line breaks become one space, with none at either end, so "  a" and
    // "b " on two lines give "a b".
    const auto plain = [](std::string text) {
        for (std::size_t at; (at = text.find("&plusmn;")) != std::string::npos;) text.replace(at, 8, "\u00b1");
        std::string out;
        for (const char c : text) {
            const bool space = c == ' ' || c == '\n';
            if (space && (out.empty() || out.back() == ' ')) continue;
            out += space ? ' ' : c;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    };
    int marks = 0;
    // The longer data-i18n-attr begins with the same characters, so this one search finds both
    // kinds of mark, and they are told apart below.
    for (std::size_t at = html.find(" data-i18n"); at != std::string::npos; at = html.find(" data-i18n", at + 1)) {
        ++marks;
        const std::size_t tagStart = html.rfind('<', at), tagEnd = html.find('>', at);
        const std::string tag = html.substr(tagStart, tagEnd - tagStart);
        if (html.compare(at, 16, " data-i18n-attr=") != 0) {
            // The element's text runs only to the next "<", so a marked element must hold its
            // whole message before any child element.
            said.insert(plain(html.substr(tagEnd + 1, html.find('<', tagEnd) - tagEnd - 1)));
            continue;
        }
        // Sixteen characters of the attribute's name with its space and equals sign, and one for
        // the opening quotation mark.
        const std::size_t namesAt = at + 17;
        std::istringstream names(html.substr(namesAt, html.find('"', namesAt) - namesAt));
        for (std::string name; names >> name;) {
            // The space in front keeps a name from being found at the end of a longer one, as
            // "title" in "data-title". The 3 added below is for that space, the equals sign and
            // the quotation mark.
            const std::size_t valueAt = tag.find(" " + name + "=\"");
            ASSERT_NE(valueAt, std::string::npos) << tag;
            const std::size_t from = valueAt + name.size() + 3;
            said.insert(tag.substr(from, tag.find('"', from) - from));
        }
    }
    EXPECT_GT(marks, 20);
    // The flipbook's page marks its words {{like this}}.
    const std::string book = Contents(root + "/lessons/flipbook.html");
    for (std::size_t at = book.find("{{"); at != std::string::npos; at = book.find("{{", at + 2)) {
        // For "{{Back}}" the closing braces are at 6, so the word is 6 - 0 - 2 = 4 long. The "js:"
        // in front tells how to write the word and is no part of the message; "lang" is filled
        // with the language's tag, so it is not a message either.
        std::string word = book.substr(at + 2, book.find("}}", at) - at - 2);
        if (word.rfind("js:", 0) == 0) word.erase(0, 3);
        if (word != "lang") said.insert(word);
    }
    ASSERT_GT(said.size(), 90u);
    const std::set<std::string> held = ids(Contents(root + "/i18n/messages.pot"));
    // Compared both ways, so the first loop finds messages the template lacks and the second those
    // that no source says any more.
    for (const std::string& m : said) EXPECT_TRUE(held.count(m)) << "not in i18n/messages.pot: " << m;
    for (const std::string& m : held) EXPECT_TRUE(said.count(m)) << "said nowhere: " << m;
}

// A copy of the catalogues with one fault each: the build's check refuses
// it, naming the fault, and takes the copy unchanged.
TEST(Catalogue, ABrokenCatalogueIsRefused) {
    const std::string root = AVL_SOURCE_DIR;
    // Each row replaces the first place where "from" stands in the named file by "to", an empty
    // "to" taking it out, and "said" is a part of what the check must then print. The texts must
    // match the catalogues to the letter, line breaks included.
    const struct {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
        const char* said;
    } faults[] = {
        {"a message left out", "es.po", "msgid \"Found {node}.\"\nmsgstr \"Encontrado {node}.\"\n", "", "'Found {node}.' is missing"},
        {"an empty translation", "de.po", "msgstr \"{node} gefunden.\"", "msgstr \"\"", "is not translated"},
        {"a fuzzy one", "fr.po", "msgid \"Found {node}.\"", "#, fuzzy\nmsgid \"Found {node}.\"", "marked fuzzy"},
        {"a slot misspelt", "es.po", "msgstr \"Encontrado {node}.\"", "msgstr \"Encontrado {nodo}.\"", "has the slots"},
        {"a slot dropped", "zh_CN.po", "msgstr \"找到 {node}。\"", "msgstr \"找到了。\"", "has the slots"},
        {"a message the template lacks", "es.po", "msgid \"Found {node}.\"", "msgid \"Found it.\"\nmsgstr \"Sí.\"\n\nmsgid \"Found {node}.\"", "not in the template"},
        {"no note for the translator", "messages.pot", "#. Transcript, captions: a search found the key {node}.\n", "", "has no note"},
        {"a plural rule unknown", "fr.po", "plural=(n > 1);", "plural=(n%10==1 ? 0 : 1);", "is not one the table knows"},
        {"forms that do not fit the rule", "zh_CN.po", "nplurals=1; plural=0;", "nplurals=2; plural=0;", "does not fit"},
    };
    ASSERT_TRUE(HaveTool("python3"));
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        Scratch s;
        // The whole folder is copied, as the check is given a folder and not a file, and the fault
        // must not touch the source tree.
        std::filesystem::copy(root + "/i18n", s.dir / "i18n", std::filesystem::copy_options::recursive);
        // Runs the source tree's script on the copy. The errors and the exit status are joined to
        // the output, so one string shows both whether the copy was refused and why.
        const auto check = [&] {
            return Output("python3 '" + root + "/i18n/catalogue.py' '" + s / "i18n" + "' 2>&1; echo \"exit $?\"");
        };
        // The copy must pass before it is broken, or the refusal below could come from something
        // other than the fault.
        EXPECT_NE(check().find("exit 0"), std::string::npos) << check();
        const std::string path = s / ("i18n/" + std::string(f.file));
        std::string text = Contents(path);
        const std::size_t at = text.find(f.from);
        // When a translation is reworded its row here no longer matches, and the test says so
        // instead of checking an unbroken copy.
        ASSERT_NE(at, std::string::npos) << f.from;
        text.replace(at, std::string(f.from).size(), f.to);
        // The stream is a temporary, closed at the end of this statement, so the text is wholly on
        // disk before the check reads it.
        std::ofstream(path, std::ios::binary) << text;
        const std::string said = check();
        EXPECT_EQ(said.find("exit 0"), std::string::npos) << said;
        // A refusal alone is not enough: the message must name this fault, so one that is refused
        // for another reason fails.
        EXPECT_NE(said.find(f.said), std::string::npos) << said;
    }
}

TEST(Translations, AvlFramesTakesTheLanguageAndRefusesOneItHasNot) {
    Scratch s;
    const std::string tool = AVL_BINARY_DIR "/avl-frames";
    const std::string keys = "'" + testing_support::Prepared("single-left-root").keys + "'";
    // The tag has a region that no catalogue has, so this also goes through the matching of tags,
    // from the command line to the Spanish transcript.
    EXPECT_EQ(std::system(("'" + tool + "' --lang es-MX --transcript '" + s / "es.md" + "' " + keys).c_str()), 0);
    const std::string spanish = Contents(s / "es.md");
    EXPECT_NE(spanish.find("# Un árbol AVL, número a número"), std::string::npos) << spanish;
    EXPECT_NE(spanish.find("- Rotación: simple a la izquierda en 10"), std::string::npos) << spanish;
    EXPECT_EQ(std::system(("'" + tool + "' --transcript '" + s / "en.md" + "' " + keys).c_str()), 0);
    EXPECT_NE(Contents(s / "en.md").find("- Rotation: single left at 10"), std::string::npos);
    // Output drops the exit status, so the command prints it, and the message and the status are
    // both looked for in the one string.
    const std::string refused = Output("'" + tool + "' --lang it --transcript '" + s / "it.md" + "' " + keys +
                                       " 2>&1; echo \"exit $?\"");
    EXPECT_NE(refused.find("--lang takes one of en, de, es, fr, zh_CN, not 'it'"), std::string::npos) << refused;
    EXPECT_NE(refused.find("exit 64"), std::string::npos) << refused;
    // The refusal must come before any output is begun, leaving no file behind.
    EXPECT_FALSE(std::filesystem::exists(s / "it.md"));
}

}  // namespace
