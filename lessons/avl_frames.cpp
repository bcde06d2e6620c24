// avl-frames: runs the demonstration headless on keystrokes and writes what
// it shows: every picture with a list of them, an animated GIF, the
// pictures a slide needs, a transcript, captions and a flipbook page. See
// --help.
//
// Exit codes: the program's own; 2 when the keys ran out while the program
// waited for one; 64 for a bad command line or an output folder holding
// files that avl-frames did not write; 66 when the keys file cannot be
// read; 73 when an output cannot be written.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "lessons/keys.h"
#include "lessons/lesson.h"
#include "lessons/lesson_outputs.h"
#include "lessons/out_files.h"
#include "lessons/session.h"

namespace {

constexpr int kUsage = 64;
constexpr int kNoInput = 66;
constexpr int kCannotWrite = 73;

const char kHelp[] =
    "usage: avl-frames [OPTION]... KEYS [DIR]\n"
    "       avl-frames [OPTION]... --keys-file FILE [DIR]\n"
    "       avl-frames --print-codes KEYS | --print-codes --keys-file FILE\n"
    "Runs the AVL tree demonstration headless on the keystrokes KEYS, at its own pace\n"
    "in virtual time, and writes what it shows.\n"
    "\n"
    "  KEYS  keystrokes as typed, each number two of them (\"10\", \"5\\r\"); escapes:\n"
    "        \\r Enter, \\e Esc, \\t Tab, \\b Backspace, \\\\ backslash, \\xHH any code\n"
    "  DIR   where every picture goes as NNNN.png, listed in frames.tsv (file, virtual\n"
    "        time in ms, the call that showed it, and the event in words); a folder\n"
    "        that avl-frames wrote before is emptied first, any other must be new or\n"
    "        empty. DIR may be left out when another output is asked for.\n"
    "\n"
    "Options:\n"
    "  -f, --keys-file FILE   read KEYS from FILE (- for standard input), same escapes;\n"
    "                         its line breaks are ignored\n"
    "  -g, --gif FILE         an animated GIF of the session at its real pace\n"
    "  -k, --key-frames       DIR gets only the pictures a slide needs, as NN-event.png:\n"
    "                         each comparison box, each pre-view of a rotation, and the\n"
    "                         settled tree after each number\n"
    "  -t, --transcript FILE  the session in words, as Markdown: each comparison, the new\n"
    "                         leaf, each rotation, heights and balance factors\n"
    "  -c, --captions FILE    the same step by step as WebVTT captions, timed to the GIF\n"
    "                         and the flipbook\n"
    "  -b, --flipbook DIR     a page to step through the session (DIR/index.html; needs\n"
    "                         no network, opens from disk)\n"
    "      --flipbook-frames all|key\n"
    "                         every picture (all, the default) or only the slide ones\n"
    "  -s, --scale raw|4:3|4:3x2\n"
    "                         the pictures' size: raw 640 x 350 as drawn; 4:3 as a\n"
    "                         640 x 480 screen shows them; 4:3x2 as 1280 x 960 shows them\n"
    "                         (the default for the GIF, the slide pictures and the\n"
    "                         flipbook is 4:3, for DIR/NNNN.png raw)\n"
    "      --skip-intro       leave the intro out of every output\n"
    "      --print-codes      run nothing: write the codes of KEYS to standard output,\n"
    "                         one decimal code (0 to 255) a line, for scripts that type\n"
    "                         them; bad KEYS are refused as always (64)\n"
    "  -h, --help             this text\n"
    "\n"
    "Exit codes: the program's own (0); 2 when the keys ran out while the program\n"
    "waited for one; 64 a bad command line, or DIR holds files avl-frames did not\n"
    "write; 66 the keys file cannot be read; 73 an output cannot be written.\n";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "avl-frames: %s\nTry 'avl-frames --help'.\n", problem.c_str());
    return kUsage;
}

bool ReadKeysFile(const std::string& path, std::string& text, std::string& error) {
    std::ostringstream all;
    if (path == "-") {
        all << std::cin.rdbuf();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = std::strerror(errno);
            return false;
        }
        all << in.rdbuf();
        if (in.bad()) {
            error = std::strerror(errno);
            return false;
        }
    }
    text.clear();
    const std::string raw = all.str();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n') continue;
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    enum { kFlipbookFrames = 1000, kSkipIntro, kPrintCodes };
    static const option kOptions[] = {
        {"keys-file", required_argument, nullptr, 'f'},
        {"gif", required_argument, nullptr, 'g'},
        {"key-frames", no_argument, nullptr, 'k'},
        {"transcript", required_argument, nullptr, 't'},
        {"captions", required_argument, nullptr, 'c'},
        {"flipbook", required_argument, nullptr, 'b'},
        {"flipbook-frames", required_argument, nullptr, kFlipbookFrames},
        {"scale", required_argument, nullptr, 's'},
        {"skip-intro", no_argument, nullptr, kSkipIntro},
        {"print-codes", no_argument, nullptr, kPrintCodes},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    OutputOptions out;
    std::string keysFile;
    bool scaleGiven = false;
    bool printCodes = false;
    int opt = 0;
    opterr = 0;
    while ((opt = getopt_long(argc, argv, ":f:g:kt:c:b:s:h", kOptions, nullptr)) != -1) {
        switch (opt) {
            case 'f': keysFile = optarg; break;
            case 'g': out.gif = optarg; break;
            case 'k': out.keyFramesOnly = true; break;
            case 't': out.transcript = optarg; break;
            case 'c': out.captions = optarg; break;
            case 'b': out.flipbook = optarg; break;
            case kFlipbookFrames:
                if (std::strcmp(optarg, "all") == 0) out.flipbookKeyFrames = false;
                else if (std::strcmp(optarg, "key") == 0) out.flipbookKeyFrames = true;
                else return Usage(std::string("--flipbook-frames takes all or key, not '") + optarg + "'");
                break;
            case 's':
                if (!ParseScale(optarg, out.size))
                    return Usage(std::string("--scale takes raw, 4:3 or 4:3x2, not '") + optarg + "'");
                scaleGiven = true;
                break;
            case kSkipIntro: out.skipIntro = true; break;
            case kPrintCodes: printCodes = true; break;
            case 'h': std::fputs(kHelp, stdout); return 0;
            case ':': return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
            default: return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (scaleGiven) out.dirSize = out.size;

    std::string typed;
    int positional = optind;
    if (keysFile.empty()) {
        if (positional >= argc) return Usage("no KEYS given");
        typed = argv[positional++];
    } else {
        std::string error;
        if (!ReadKeysFile(keysFile, typed, error)) {
            std::fprintf(stderr, "avl-frames: cannot read %s: %s\n", keysFile.c_str(), error.c_str());
            return kNoInput;
        }
    }
    if (positional < argc) out.dir = argv[positional++];
    if (positional < argc) return Usage(std::string("one argument too many: ") + argv[positional]);
    if (printCodes) {
        if (!out.dir.empty() || out.keyFramesOnly || !out.gif.empty() || !out.transcript.empty() ||
            !out.captions.empty() || !out.flipbook.empty())
            return Usage("--print-codes writes the codes only: no DIR or output option with it");
        std::vector<uint8_t> codes;
        std::string error;
        if (!ParseKeyCodes(typed, codes, &error)) {
            std::fprintf(stderr, "avl-frames: bad KEYS: %s\n", error.c_str());
            return kUsage;
        }
        for (const uint8_t code : codes) std::printf("%d\n", code);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "avl-frames: cannot write standard output: %s\n", std::strerror(errno));
            return kCannotWrite;
        }
        return 0;
    }
    if (out.dir.empty() && out.gif.empty() && out.transcript.empty() && out.captions.empty() &&
        out.flipbook.empty())
        return Usage("nothing to write: give DIR or an output option");
    if (out.dir.empty() && out.keyFramesOnly) return Usage("--key-frames needs DIR");

    std::vector<ScriptedKey> keys;
    std::string error;
    if (!ParseKeys(typed, keys, &error)) {
        std::fprintf(stderr, "avl-frames: bad KEYS: %s\n", error.c_str());
        return kUsage;
    }

    // Every output place is judged before the session runs, so that a
    // long session is not run for nothing.
    try {
        for (const std::string* file : {&out.gif, &out.transcript, &out.captions})
            if (!file->empty()) CheckOutputFile(*file);
        for (const std::string* dir : {&out.dir, &out.flipbook}) {
            if (dir->empty()) continue;
            std::vector<std::string> extra;
            for (const std::string* file : {&out.gif, &out.transcript, &out.captions})
                if (!file->empty() && FolderOf(*file) == *dir) extra.push_back(BaseName(*file));
            PrepareOutputFolder(*dir, extra);
        }
    } catch (const FolderError& e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return e.code;
    }

    ProgramOutcome outcome;
    try {
        LessonOutputs outputs(out);
        outcome = RunLesson(keys, outputs);
        outputs.Finish();
    } catch (const WriteError& e) {
        std::fprintf(stderr, "avl-frames: cannot write %s: %s\n", e.path.c_str(), e.reason.c_str());
        return kCannotWrite;
    }
    if (outcome.keysRanOut) std::fprintf(stderr, "avl-frames: the keys ran out while the program waited for one\n");
    return outcome.exitCode;
}
