/*
 * Keeps the options in one table, and from it writes the --help lines and the manual's roff, finds
 * the row of a getopt code and tells whether slides are wanted. An output's row also carries small
 * functions that read OutputOptions and the function that makes its sink, so a caller can walk
 * kFramesOptions without knowing any single output. The functions only read the table and their
 * arguments, so they can be called in any order. The order of the rows is the order of the entries
 * in both texts.
 */
#include "lessons/frames_options.h"

#include <array>

// Each output's sink, one file each (lessons/sink_*.cpp).
std::unique_ptr<LessonSink> MakeFramesSink(SinkTools& tools);
// These functions share the signature of FramesOption::make, because kRows stores their addresses
// in that field.
std::unique_ptr<LessonSink> MakeGifSink(SinkTools& tools);
std::unique_ptr<LessonSink> MakeKeyFramesSink(SinkTools& tools);
std::unique_ptr<LessonSink> MakeTranscriptSink(SinkTools& tools);
std::unique_ptr<LessonSink> MakeCaptionsSink(SinkTools& tools);
std::unique_ptr<LessonSink> MakeFlipbookSink(SinkTools& tools);
std::unique_ptr<LessonSink> MakeWorksheetSink(SinkTools& tools);

namespace {

using Place = FramesOption::Place;

// A row that stops after its manual text leaves the other fields at kNone and null: it is no
// output of its own. The DIR row and the key-frames row share OutputOptions::dir, and their
// conditions exclude each other: with DIR given, keyFramesOnly chooses between the two sinks, and
// without DIR neither is asked for. A help text must not end in a line break, while a manual text
// must, because the two builders below join them differently.
const FramesOption kRows[] = {
    // DIR, the argument after KEYS: every picture and frames.tsv (the usage
    // above the options tells of it).
    {0, nullptr, nullptr, nullptr, nullptr, Place::kFolder, &OutputOptions::dir, nullptr,
     [](const OutputOptions& o) { return !o.dir.empty() && !o.keyFramesOnly; }, MakeFramesSink},
    {'f', "keys-file", "FILE",
     "read KEYS from FILE (- for standard input), same escapes;\n"
     "its line breaks are ignored; at most 1 MiB",
     R"man(Read
.I KEYS
from
.I FILE
.RB ( \-
for standard input), with the same escapes; its line breaks are ignored.
It is read as a stream, and refused past 1 MiB.
)man"},
    {kOptionOps, "ops", "OPS",
     "the lesson mode, in place of KEYS: operations one after another,\n"
     "separated by blanks or commas: N inserts, -N deletes, ?N searches,\n"
     "in, pre, post and level traverse (\"10 20 30 -20 ?10 in\")",
     R"man(Run the lesson mode, which goes beyond the classic demonstration, in place of
.IR KEYS :
the operations of
.I OPS
one after another, separated by blanks or commas.
A number from 1 to 99 inserts it, as the classic program does;
.BI \- N
deletes
.IR N ,
.BI ? N
searches for it, and
.BR in ,
.BR pre ,
.B post
and
.B level
traverse the tree.
Each prompt names its operation; there is no intro, and the session ends
after the last operation as "00" ends it.
)man"},
    {'g', "gif", "FILE",
     "an animated GIF of the session at its real pace",
     R"man(An animated GIF of the session at its real pace.
It loops, shows every picture for as long as the program does, and holds
the last one for 3 seconds.
)man",
     Place::kFile, &OutputOptions::gif, nullptr,
     [](const OutputOptions& o) { return !o.gif.empty(); }, MakeGifSink},
    {'k', "key-frames", nullptr,
     "DIR gets only the pictures a slide needs, as NN-event.png:\n"
     "each comparison box, each pre-view of a rotation, and the\n"
     "settled tree after each number; no frames.tsv; numbered\n"
     "with the digits their count needs (001- from 100 slides)",
     R"man(.I DIR
gets only the pictures a slide needs, as
.IR NN-event .png:
each comparison box, each pre-view of a rotation, and the settled tree after
each number; no
.IR frames.tsv .
The numbers have as many digits as their count needs (two, or
.I 001-
from 100 slides), so that the names sort in order.
)man",
     Place::kNone, nullptr, &OutputOptions::keyFramesOnly,
     [](const OutputOptions& o) { return o.keyFramesOnly && !o.dir.empty(); }, MakeKeyFramesSink,
     [](const OutputOptions& o) { return o.keyFramesOnly; }},
    {'t', "transcript", "FILE",
     "the session in words, as Markdown: each comparison, the new\n"
     "leaf, each rotation, heights and balance factors",
     R"man(The session in words, as Markdown: each comparison, the new leaf, each
rotation, and the heights and balance factors along the path.
)man",
     Place::kFile, &OutputOptions::transcript, nullptr,
     [](const OutputOptions& o) { return !o.transcript.empty(); }, MakeTranscriptSink},
    {'c', "captions", "FILE",
     "the same step by step as WebVTT captions, timed to the GIF\n"
     "and the flipbook",
     R"man(The same step by step as WebVTT captions, timed to the GIF and the
flipbook.
)man",
     Place::kFile, &OutputOptions::captions, nullptr,
     [](const OutputOptions& o) { return !o.captions.empty(); }, MakeCaptionsSink},
    {'b', "flipbook", "DIR",
     "a page to step through the session (DIR/index.html; needs\n"
     "no network, opens from disk)",
     R"man(A page to step through the session,
.IR DIR /index.html,
which opens from disk and needs no network: \(<- and \(-> step, Space plays
and pauses, + and \- change the speed.
)man",
     Place::kFolder, &OutputOptions::flipbook, nullptr,
     [](const OutputOptions& o) { return !o.flipbook.empty(); }, MakeFlipbookSink,
     [](const OutputOptions& o) { return o.flipbookKeyFrames; }},
    {kOptionFlipbookFrames, "flipbook-frames", "all|key",
     "every picture (all, the default) or only the slide ones",
     R"man(Every picture in the flipbook
.RB ( all ,
the default) or only the slide pictures
.RB ( key ).
)man"},
    {'s', "scale", "raw|4:3|4:3x2",
     "the pictures' size: raw 640 x 350 as drawn; 4:3 as a\n"
     "640 x 480 screen shows them; 4:3x2 as 1280 x 960 shows them\n"
     "(the default for the GIF, the slide pictures and the\n"
     "flipbook is 4:3, for DIR/NNNN.png raw)",
     R"man(The pictures' size:
.B raw
640 \(mu 350 as drawn;
.B 4:3
as a 640 \(mu 480 screen shows them;
.B 4:3x2
as 1280 \(mu 960 shows them.
The GIF, the slide pictures and the flipbook default to
.BR 4:3 ,
the pictures in
.I DIR
to
.BR raw .
)man"},
    {kOptionPalette, "palette", "screen|print",
     "the pictures' colours: the screen's (the default), or for\n"
     "paper: white background, dark lines and text, the tree's\n"
     "colours apart in grey",
     R"man(The pictures' colours, in
.IR DIR ,
the slides, the GIF and the flipbook: the screen's
.RB ( screen ,
the default), or for paper
.RB ( print ):
a white background, dark lines and text, and the tree's colours apart in
grey.
Only the colours change; every pixel keeps its place.
)man"},
    {'w', "worksheet", "FILE",
     "an exercise sheet, PDF or SVG by FILE's extension: for each\n"
     "number the tree before it and the question, then answer\n"
     "pages with the tree after, the rotation, the heights and\n"
     "balance factors",
     R"man(An exercise sheet, as PDF or SVG by
.IR FILE 's
extension: for each number a page with the tree before it, drawn from the
program's own node places and keys, and the question (\(lqinsert 25: draw
the tree after; name the rotation\(rq); then answer pages with the tree
after each number, the rotation, and the heights and balance factors, in
the transcript's words.
Its text is text, selectable and searchable.
)man",
     Place::kFile, &OutputOptions::worksheet, nullptr,
     [](const OutputOptions& o) { return !o.worksheet.empty(); }, MakeWorksheetSink},
    {kOptionPaper, "paper", "a4|letter",
     "the worksheet's page size (a4 by default)",
     R"man(The worksheet's page size
.RB ( a4
by default); either way everything on it fits on both.
)man"},
    {kOptionLang, "lang", "LANG",
     "the language of the transcript, the captions, the\n"
     "worksheet and the flipbook's controls: en (the default),\n"
     "es, de, fr or zh_CN (also as es-MX, de_DE.UTF-8, zh-Hans);\n"
     "the pictures and file names stay as they are",
     R"man(The language of the words in the transcript, the captions, the worksheet
and the flipbook's controls:
.B en
(English, the default),
.B es
(Spanish),
.B de
(German),
.B fr
(French) or
.B zh_CN
(Chinese, Simplified).
A region or a character set may follow, as in
.B es\-MX
or
.BR de_DE.UTF\-8 .
The pictures, the program's own words in them, and the names of the files
stay as they are.
)man"},
    {kOptionIntro, "intro", nullptr,
     "the GIF, the slides, the flipbook and the captions start\n"
     "with the intro (by default they start at the first prompt;\n"
     "DIR and frames.tsv always have every picture)",
     R"man(The GIF, the slides, the flipbook and the captions start with the intro.
Without it they start at the first prompt;
.I DIR
and its
.I frames.tsv
always have every picture.
)man"},
    {kOptionSkipIntro, "skip-intro", nullptr,
     "leave the intro out of every output, DIR too",
     R"man(Leave the intro out of every output,
.I DIR
too.
)man"},
    {kOptionPrintCodes, "print-codes", nullptr,
     "run nothing: write the codes of KEYS to standard output,\n"
     "one decimal code (0 to 255) a line, for scripts that type\n"
     "them; bad KEYS are refused as always (64)",
     R"man(Run nothing: write the codes of
.I KEYS
to standard output, one decimal code (0 to 255) a line, for scripts that
type them.
Bad
.I KEYS
are refused as always (64).
)man"},
    {'h', "help", nullptr,
     "this text",
     R"man(List the options and exit.
)man"},
};

// --help's column of the options' texts.
constexpr std::size_t kHelpColumn = 25;

// The roff of an option's name: \-\-key\-frames.
std::string Roff(const std::string& text) {
    // A backslash goes before each '-', so keys-file becomes keys\-file. Roff then prints a real
    // minus sign, where a bare '-' may come out as a typographic hyphen. Other characters pass
    // unchanged, so a name must hold none that roff treats specially.
    std::string out;
    for (const char c : text) {
        if (c == '-') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// A view of kRows, not a copy, so a pointer to a row stays good as long as the program runs. The
// header's extern declaration is what makes this const visible to other files.
const std::span<const FramesOption> kFramesOptions(kRows);

// Each entry is the letter, name and value, then blanks up to kHelpColumn, then the help text with
// its later lines indented to the same column. The part "  -g, --gif FILE" has 16 characters and
// gets 9 blanks.
std::string OptionsHelp() {
    std::string out;
    for (const FramesOption& row : kFramesOptions) {
        // The DIR row has null for its name, help and manual, so it is passed over before they are
        // read.
        if (row.name == nullptr) continue;
        // Both beginnings are six characters wide, so the long names line up with or without a
        // letter. The code of a letter option is the letter itself, hence the cast.
        std::string line = row.letter() ? std::string("  -") + static_cast<char>(row.code) + ", " : "      ";
        line += std::string("--") + row.name;
        // At least two blanks must part this from the text, so 23 characters is the most that
        // stays on one line. "  -t, --transcript FILE" has exactly 23; "  -s, --scale
        // raw|4:3|4:3x2" has 27, and its text starts on the next line. The same test keeps the
        // subtraction below from going under zero.
        if (row.value != nullptr) line += std::string(" ") + row.value;
        // A name too long for the column takes a line of its own.
        if (line.size() + 2 > kHelpColumn) line += "\n" + std::string(kHelpColumn, ' ');
        else line += std::string(kHelpColumn - line.size(), ' ');
        // The indentation follows every line break, so a text ending in one would leave a line of
        // blanks before the next option.
        for (const char* c = row.help; *c != '\0'; ++c) {
            line += *c;
            if (*c == '\n') line += std::string(kHelpColumn, ' ');
        }
        out += line + "\n";
    }
    return out;
}

// An entry is .TP, a line naming the option, and the row's manual text. The macro .BR sets its
// arguments in bold and roman by turns, so adding or dropping one argument changes the font of all
// those after it.
std::string OptionsManual() {
    std::string out;
    for (const FramesOption& row : kFramesOptions) {
        if (row.name == nullptr) continue;
        // With a letter, the tag starts with a bold argument and a roman one, the quoted comma and
        // blank, so that the long name after them is bold again.
        std::string tag = row.letter() ? std::string("\\-") + static_cast<char>(row.code) + " \", \" " : "";
        tag += "\\-\\-" + Roff(row.name);
        out += ".TP\n";
        // A switch with a letter has three arguments to alternate; without one only the bold name
        // is left, and .B is enough.
        if (row.value == nullptr) {
            out += (row.letter() ? ".BR " : ".B ") + tag + "\n";
        } else if (std::string(row.value).find('|') != std::string::npos) {
            // Choices: each word bold, the bars between them roman.
            std::string words;
            // The blanks make each bar an argument of its own: a4|letter becomes a4 | letter, and
            // after the roman blank added below, .BR sets a4 bold, the bar roman and letter bold.
            for (const char* c = row.value; *c != '\0'; ++c)
                words += *c == '|' ? std::string(" | ") : std::string(1, *c);
            out += ".BR " + tag + " \" \" " + words + "\n";
        } else {
            // The value sits in a roman place and switches itself to italic and back. For the GIF
            // the line is .BR \-g ", " \-\-gif " \fIFILE\fP".
            out += ".BR " + tag + " \" \\fI" + row.value + "\\fP\"\n";
        }
        // Nothing is added after the text, so its own last line break is what lets the next .TP
        // begin a line, where roff looks for requests.
        out += row.manual;
    }
    return out;
}

// The rows' asked functions are not consulted: keyFramesOnly counts even without DIR, and
// flipbookKeyFrames even without a flipbook folder.
bool SlidesWanted(const OutputOptions& options) {
    for (const FramesOption& row : kFramesOptions)
        if (row.takesSlides != nullptr && row.takesSlides(options)) return true;
    return false;
}

// The DIR row has code 0, and the test of the name keeps it from being found by that code. The
// result points into kRows, so the caller must not free it. If two rows had the same code, the
// later one would never be found.
const FramesOption* FindFramesOption(int code) {
    for (const FramesOption& row : kFramesOptions)
        if (row.name != nullptr && row.code == code) return &row;
    return nullptr;
}
