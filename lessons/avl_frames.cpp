// avl-frames: runs the demonstration headless on keystrokes and writes what
// it shows: every picture with a list of them, an animated GIF, the
// pictures a slide needs, a transcript, captions and a flipbook page. See
// --help, which lists the exit codes and their messages.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "i18n/words.h"
#include "lessons/frames_options.h"
#include "lessons/keys.h"
#include "lessons/keys_file.h"
#include "lessons/ops.h"
#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/out_files.h"
#include "lessons/palette.h"
#include "lessons/session.h"
#include "lessons/worksheet.h"

namespace {

// These four follow the numbering of sysexits.h. kExitHelp spells the same numbers out as text, so
// a change here needs one there too. kDataError is returned just for an overlong keys file;
// malformed KEYS or OPS end in kUsage.
constexpr int kUsage = 64;
constexpr int kDataError = 65;
constexpr int kNoInput = 66;
constexpr int kCannotWrite = 73;

// --help: the usage, the options from their table, the exit codes.
const char kUsageHelp[] =
    "usage: avl-frames [OPTION]... KEYS [DIR]\n"
    "       avl-frames [OPTION]... --keys-file FILE [DIR]\n"
    "       avl-frames [OPTION]... --ops OPS [DIR]\n"
    "       avl-frames --print-codes KEYS | --print-codes --keys-file FILE\n"
    "Runs the AVL tree demonstration headless on the keystrokes KEYS, at its own pace\n"
    "in virtual time, and writes what it shows.\n"
    "\n"
    "  KEYS  keystrokes as typed, each number two of them (\"10\", \"5\\r\"); escapes:\n"
    "        \\r Enter, \\e Esc, \\t Tab, \\b Backspace, \\\\ backslash, \\xHH any code\n"
    "  DIR   where every picture goes as NNNN.png, listed in frames.tsv (file, virtual\n"
    "        time in ms, the call that showed it, and the event in words); the files\n"
    "        avl-frames wrote there before, as its marker DIR/.avl-frames lists them,\n"
    "        are removed first, and a folder holding anything else (or one of them\n"
    "        changed) is refused. Only a marker of the user's own, in a folder of\n"
    "        theirs, is believed, and only their own files are removed; root writing\n"
    "        in another user's folder gives what it makes to that user. DIR may be\n"
    "        left out when another output is asked for.\n"
    "\n"
    "Options:\n"
    ;

const char kExitHelp[] =
    "\n"
    "Exit codes, each with one line on standard error (file names in single quotes,\n"
    "and control characters as $'\\n', when they hold more than plain characters):\n"
    "  0   the program ended as it does, on 00 or Esc\n"
    "  2   the keys ran out while the program waited for one\n"
    "  64  a bad command line or bad KEYS; two outputs that are one file or one\n"
    "      folder (\"... are one file\"); an output that would replace the keys file\n"
    "      or avl-frames itself, or that takes a name avl-frames gives its own files\n"
    "      in DIR; the keys file inside DIR; a folder holding files that avl-frames\n"
    "      did not write there, or that changed since (\"DIR holds files that\n"
    "      avl-frames did not write (NAMES); they are kept\"): nothing is removed\n"
    "  65  the keys file is longer than 1 MiB\n"
    "  66  the keys file cannot be read (\"cannot read FILE: REASON\": missing, a\n"
    "      folder, standard input closed)\n"
    "  73  an output cannot be written (\"cannot write FILE: REASON\", \"cannot make\n"
    "      DIR\", \"cannot write in DIR\", \"... is not a folder\", \"... is a folder, not\n"
    "      a file\", \"... is not a regular file\": a device, a fifo or a link to one\n"
    "      is never replaced, \"... goes through a link in a folder that other users\n"
    "      can change\", past a file-size limit \"File too large\"); no half-written\n"
    "      file is left\n"
    "  75  an output folder is in use by another avl-frames (\"DIR is in use by\n"
    "      another avl-frames\"): run again once that one ends\n"
    "Every file is made new under a temporary name (.avl-frames-XXXXXXXX.NAME.tmp)\n"
    "and renamed into place once whole; ended by a signal (SIGINT, SIGTERM, SIGHUP,\n"
    "SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE and the others that can be caught),\n"
    "avl-frames removes its temporary files and ends by the signal, and the next run\n"
    "removes any that a killed run left.\n";

// Returns the exit code instead of exiting, so main can report and leave in one statement, return
// Usage(...). The problem text goes in as an argument, not as the format, so a percent sign typed
// by the user prints as it is.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "avl-frames: %s\nTry 'avl-frames --help'.\n", problem.c_str());
    return kUsage;
}

// Standard input, output and error closed when the program starts would
// make the first files it opens take their numbers: they are opened on
// /dev/null. True when standard input was closed.
bool OpenStandardStreams() {
    bool inputClosed = false;
    // The order matters: open takes the lowest free number, so going upwards, a closed descriptor
    // normally gets its own number back from open.
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means that the descriptor is closed; one that is open, or that fails in some
        // other way, is left alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 0) inputClosed = true;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // When open already returned fd there is nothing to move, and closing it would undo the
        // work. The copy is needed when a lower number was still free, for example after /dev/null
        // could not be opened for it.
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    // Once /dev/null stands in, a later read would just meet an empty input, so the fact that it
    // was closed has to be handed on from here.
    return inputClosed;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before anything that opens a file. The result is kept for ReadKeysFile.
    const bool stdinClosed = OpenStandardStreams();
    // getopt's tables, from the options' rows.
    std::vector<option> longOptions;
    // The leading colon makes getopt_long return ':' for a missing value and '?' for an unknown
    // option, so that the switch below can tell them apart.
    std::string letters = ":";
    for (const FramesOption& row : kFramesOptions) {
        if (row.name == nullptr) continue;
        // With a null flag pointer getopt_long returns row.code, the same value the short letter
        // gives, so both spellings reach one case.
        longOptions.push_back({row.name, row.value == nullptr ? no_argument : required_argument, nullptr, row.code});
        if (row.letter()) letters += std::string(1, static_cast<char>(row.code)) + (row.value == nullptr ? "" : ":");
    }
    // getopt_long is given no count; it stops at this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    OutputOptions out;
    std::string keysFile;
    std::string opsText;
    bool opsGiven = false;
    bool scaleGiven = false;
    bool intro = false;
    bool skipIntro = false;
    bool printCodes = false;
    int opt = 0;
    // Silences getopt's own messages, leaving the one from Usage.
    opterr = 0;
    while ((opt = getopt_long(argc, argv, letters.c_str(), longOptions.data(), nullptr)) != -1) {
        // An output's place or switch goes where its row says.
        if (const FramesOption* row = FindFramesOption(opt); row != nullptr && row->make != nullptr) {
            // path and flag are pointers to members of OutputOptions, so a row that has make set
            // needs no case in the switch. Given twice, such an option keeps its last value.
            if (row->path != nullptr) out.*(row->path) = optarg;
            if (row->flag != nullptr) out.*(row->flag) = true;
            continue;
        }
        switch (opt) {
            case 'f': keysFile = optarg; break;
            case kOptionOps:
                opsText = optarg;
                // Kept apart from the text so that an empty OPS still counts as given and reaches
                // ParseOps. An empty --keys-file name, in contrast, counts as not given.
                opsGiven = true;
                break;
            case kOptionFlipbookFrames:
                if (std::strcmp(optarg, "all") == 0) out.flipbookKeyFrames = false;
                else if (std::strcmp(optarg, "key") == 0) out.flipbookKeyFrames = true;
                else return Usage(std::string("--flipbook-frames takes all or key, not '") + optarg + "'");
                break;
            case 's':
                if (!ParseScale(optarg, out.size))
                    return Usage(std::string("--scale takes raw, 4:3 or 4:3x2, not '") + optarg + "'");
                scaleGiven = true;
                break;
            case kOptionSkipIntro: skipIntro = true; break;
            case kOptionIntro: intro = true; break;
            case kOptionPalette:
                if (!ParsePalette(optarg, out.palette))
                    return Usage(std::string("--palette takes screen or print, not '") + optarg + "'");
                break;
            case kOptionPaper:
                if (!ParsePaper(optarg, out.paper))
                    return Usage(std::string("--paper takes a4 or letter, not '") + optarg + "'");
                break;
            case kOptionLang: {
                // An empty result means that no language matched; the message then lists the known
                // ones, separated by commas.
                const std::string code = MatchLanguage(optarg);
                if (code.empty()) {
                    std::string known;
                    for (const std::string& l : Languages()) known += (known.empty() ? "" : ", ") + l;
                    return Usage("--lang takes one of " + known + ", not '" + optarg + "'");
                }
                SetLanguage(code);
                break;
            }
            case kOptionPrintCodes: printCodes = true; break;
            // Acts as soon as it is met: a bad option before it still ends in a usage error, and
            // options after it are not looked at.
            case 'h':
                std::fputs(kUsageHelp, stdout);
                std::fputs(OptionsHelp().c_str(), stdout);
                std::fputs(kExitHelp, stdout);
                return 0;
            case ':': return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
            default: return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    // Without --scale, size and dirSize each keep their own default; with it, both take the one
    // given.
    if (scaleGiven) out.dirSize = out.size;
    if (intro && skipIntro) return Usage("--intro and --skip-intro ask for opposite things");
    // The two switches act on different outputs with opposite defaults. With neither, intro is
    // false and dirIntro true; --intro makes both true, --skip-intro makes both false.
    out.intro = intro;
    out.dirIntro = !skipIntro;
    if (!out.worksheet.empty() && !WorksheetFormatOf(out.worksheet, out.worksheetFormat))
        return Usage("--worksheet writes FILE.pdf or FILE.svg, not " + out.worksheet);

    std::string typed;
    // getopt_long has moved the options to the front, so optind is the first plain word. With "10
    // out", KEYS takes "10" and DIR "out"; after --ops or --keys-file nothing is taken for KEYS,
    // and the first plain word is DIR.
    int positional = optind;
    std::vector<LessonOp> ops;
    if (opsGiven) {
        if (!keysFile.empty()) return Usage("--ops and --keys-file both say what to type: give one");
        std::string error;
        if (!ParseOps(opsText, ops, &error)) return Usage("bad OPS: " + error);
        // From here on operations are keystrokes like any others. The parsed list is kept as well,
        // for SlideDigits and RunLesson.
        typed = OpsKeys(ops);
    } else if (keysFile.empty()) {
        if (positional >= argc) return Usage("no KEYS given");
        typed = argv[positional++];
    } else {
        std::string reason;
        switch (ReadKeysFile(keysFile, stdinClosed, typed, reason)) {
            case KeysFileRead::kRead: break;
            case KeysFileRead::kCannotRead:
                std::fprintf(stderr, "avl-frames: cannot read %s: %s\n",
                             keysFile == "-" ? "standard input" : Shown(keysFile).c_str(), reason.c_str());
                return kNoInput;
            case KeysFileRead::kTooLong:
                std::fprintf(stderr, "avl-frames: the keys file %s is longer than 1 MiB, far more than a lesson needs\n",
                             keysFile == "-" ? "on standard input" : Shown(keysFile).c_str());
                return kDataError;
        }
    }
    if (positional < argc) out.dir = argv[positional++];
    if (positional < argc) return Usage(std::string("one argument too many: ") + argv[positional]);
    // Handled before the check for an output, since this mode needs none, and before
    // PrepareOutputs, so it returns without preparing any output place.
    if (printCodes) {
        for (const FramesOption& row : kFramesOptions)
            if (row.Given(out)) return Usage("--print-codes writes the codes only: no DIR or output option with it");
        std::vector<uint8_t> codes;
        std::string error;
        if (!ParseKeyCodes(typed, codes, &error)) {
            std::fprintf(stderr, "avl-frames: bad KEYS: %s\n", error.c_str());
            return kUsage;
        }
        for (const uint8_t code : codes) std::printf("%d\n", code);
        // printf may only have filled a buffer, so a full disk can show up as late as the flush.
        // ferror also catches a write that failed earlier, while the codes were being printed.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "avl-frames: cannot write standard output: %s\n", std::strerror(errno));
            return kCannotWrite;
        }
        return 0;
    }
    // A switch alone (--key-frames) writes nothing.
    bool anyOutput = false;
    // Requiring a path is what leaves the plain switches out of the count.
    for (const FramesOption& row : kFramesOptions) anyOutput = anyOutput || (row.path != nullptr && row.Given(out));
    if (!anyOutput) return Usage("nothing to write: give DIR or an output option");
    if (out.dir.empty() && out.keyFramesOnly) return Usage("--key-frames needs DIR");

    std::vector<ScriptedKey> keys;
    std::string error;
    // Parsed before PrepareOutputs is called, so a typing mistake in KEYS ends the run with the
    // output places still untouched.
    if (!ParseKeys(typed, keys, &error)) {
        std::fprintf(stderr, "avl-frames: bad KEYS: %s\n", error.c_str());
        return kUsage;
    }

    // Every output place is judged before the session runs, so that a
    // long session is not run for nothing.
    RemoveTemporaryFilesOnSignals();
    OutputPlan plan;
    for (const FramesOption& row : kFramesOptions) {
        // Rows are added whether or not their option was given, so a path in the plan may be
        // empty; the same holds for the keys file below.
        if (row.place == FramesOption::Place::kFolder) plan.folders.push_back({row.Role(), out.*(row.path)});
        if (row.place == FramesOption::Place::kFile) plan.files.push_back({row.Role(), out.*(row.path)});
    }
    plan.inputs = {{"--keys-file", keysFile}};
    try {
        PrepareOutputs(plan);
    } catch (const FolderError& e) {
        // The message is printed without the usual prefix and the exit code comes from the
        // exception, so codes with no constant in this file can be returned here.
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return e.code;
    }

    // The slides' names sort as they came however many there are.
    bool slides = false;
    for (const FramesOption& row : kFramesOptions)
        slides = slides || (row.takesSlides != nullptr && row.takesSlides(out) && row.asked(out));
    // Null tells SlideDigits and RunLesson that the keys did not come from --ops.
    const std::vector<LessonOp>* operations = opsGiven ? &ops : nullptr;
    // Must be set before LessonOutputs is built from out below.
    if (slides) out.slideDigits = SlideDigits(keys, out, operations);
    ProgramOutcome outcome;
    try {
        // Construction, the run and Finish share one try, so a WriteError from any of them is
        // reported the same way. When one is thrown before Finish, Finish is skipped and outputs
        // is destroyed before the handler runs.
        LessonOutputs outputs(out);
        outcome = RunLesson(keys, outputs, operations);
        outputs.Finish();
    } catch (const WriteError& e) {
        std::fprintf(stderr, "avl-frames: cannot write %s: %s\n", Shown(e.path).c_str(), e.reason.c_str());
        return kCannotWrite;
    }
    // Running out of keys is not an exception: Finish has already been called by now, and the
    // outcome supplies the exit code.
    if (outcome.keysRanOut) std::fprintf(stderr, "avl-frames: the keys ran out while the program waited for one\n");
    return outcome.exitCode;
}
