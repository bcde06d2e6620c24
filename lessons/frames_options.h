// avl-frames' options, one row each, in the order --help lists them. A row
// of an output also says where its value goes, whether it names a file or a
// folder, when it is asked for, and makes its sink; LessonOutputs makes the
// asked ones in this order. --help's option lines and the manual's OPTIONS
// section are both made from the rows (a test holds the manual page to
// them).
#pragma once

#include <memory>
#include <span>
#include <string>

#include "lessons/lesson_sink.h"

// getopt's codes of the options without a letter.
enum FramesOptionCode {
    kOptionFlipbookFrames = 1000,
    kOptionSkipIntro,
    kOptionIntro,
    kOptionPalette,
    kOptionPaper,
    kOptionPrintCodes,
    kOptionOps,
    kOptionLang,
};

struct FramesOption {
    enum class Place { kNone, kFile, kFolder };

    int code;               // getopt's: the letter, or a FramesOptionCode
    const char* name;       // the long option without its dashes; null for DIR, an argument
    const char* value;      // the value's name ("FILE", "all|key"); null for a switch
    const char* help;       // its --help text, lines apart by '\n'
    const char* manual;     // its manual entry (roff) after the line naming it
    // An output's own: where its file or folder goes (the place judged
    // before the run) or the switch it sets, when it is asked for, its sink.
    Place place = Place::kNone;
    std::string OutputOptions::* path = nullptr;
    bool OutputOptions::* flag = nullptr;
    bool (*asked)(const OutputOptions&) = nullptr;
    std::unique_ptr<LessonSink> (*make)(SinkTools&) = nullptr;
    // Whether the options make it show the slides (LessonSink::Slide) in
    // place of every picture; null: it never does.
    bool (*takesSlides)(const OutputOptions&) = nullptr;

    bool letter() const { return code < 256; }
    // "--gif", or "DIR" for the argument.
    std::string Role() const { return name == nullptr ? "DIR" : std::string("--") + name; }
    // The output's place or switch given on the command line.
    bool Given(const OutputOptions& o) const {
        return (path != nullptr && !(o.*path).empty()) || (flag != nullptr && o.*flag);
    }
};

extern const std::span<const FramesOption> kFramesOptions;

// The Options part of --help: "  -g, --gif FILE         an animated GIF ...".
std::string OptionsHelp();
// The manual's OPTIONS section, each entry ".TP", the line naming it, its text.
std::string OptionsManual();
// Whether the options ask for slides of any output, asked for or not: the
// intro's last picture is kept for them, and they are counted.
bool SlidesWanted(const OutputOptions& options);
// The row of a getopt code; null for none.
const FramesOption* FindFramesOption(int code);
