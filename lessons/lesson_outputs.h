// What avl-frames makes of a session as it runs: the pictures and their
// list, the animated GIF, the slide pictures, the transcript, the captions
// and the flipbook page, each written as the pictures come, so that memory
// stays flat however long the session.
#pragma once

#include <memory>
#include <string>

#include "lessons/lesson.h"
#include "lessons/palette.h"
#include "lessons/scale.h"
#include "lessons/worksheet.h"

struct OutputOptions {
    std::string dir;             // the pictures and frames.tsv; empty: none
    bool keyFramesOnly = false;  // dir gets only the pictures a slide needs
    PictureSize dirSize{640, 350};
    PictureSize size{640, 480};  // the GIF, the slide pictures and the flipbook
    std::string gif;
    std::string transcript;      // Markdown
    std::string captions;        // WebVTT
    std::string flipbook;        // a folder
    std::string worksheet;       // PDF or SVG
    WorksheetFormat worksheetFormat = WorksheetFormat::kPdf;
    Paper paper = Paper::kA4;
    bool flipbookKeyFrames = false;
    // The intro's pictures: the GIF, the slides, the flipbook and the
    // captions start after them unless intro; DIR/NNNN.png and frames.tsv
    // hold them unless dirIntro is false.
    bool intro = false;
    bool dirIntro = true;
    const PaletteColor* palette = kPalette;  // the colours of every picture
    // The slides' numbers have this many digits, so that their names sort
    // in the session's order (SlideDigits).
    int slideDigits = 2;
};

// The last picture of a GIF or a flipbook stays this long before it loops.
inline constexpr int64_t kFinalHoldCs = 300;

// No caption cue is shorter: a class reads it.
inline constexpr int64_t kMinCueCs = 100;

// Virtual microseconds to whole centiseconds, the GIF's unit of time.
inline int64_t Centis(int64_t us) { return (us + 5000) / 10000; }

class LessonOutputs final : public LessonListener {
public:
    // Opens every output under a temporary name; throws WriteError. The
    // folders must have been prepared.
    explicit LessonOutputs(OutputOptions options);
    ~LessonOutputs() override;

    void Picture(const Shot& shot) override;
    void Unshown(const Shot& shot) override;
    void Story(const NumberStory& story) override;
    void End(const std::string& how, const std::vector<std::string>& wrongKeys) override;

    // Completes every file and gives it its name; throws WriteError.
    void Finish();
    int slides() const;  // the slides so far

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Markdown text of one number's story, as the transcript has it;
// before is the tree as the number before left it.
std::string StoryMarkdown(const NumberStory& story, const std::vector<NodeState>& before);

// A cue's text as WebVTT carries it: &, < and > as character references,
// no empty line.
std::string VttText(const std::string& text);

// WebVTT time: 00:01:02.340.
std::string VttTime(int64_t cs);

// The digits that the slides' numbers need in a session with these
// options: two, or as many as their count has (001-... from 100 slides).
// Runs the session once, writing nothing.
int SlideDigits(const std::vector<ScriptedKey>& keys, const OutputOptions& options);
