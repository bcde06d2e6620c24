// One output of avl-frames (the pictures, the GIF, the captions, ...) as a
// sink of the lesson: LessonOutputs fans each picture, slide, story and the
// end out to the sinks the command line asked for, in the order of the
// output table (lessons/frames_options.h), and keeps what they share: the
// lesson's clock, the slides' numbering, the tree the number before left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson.h"
#include "lessons/palette.h"
#include "lessons/png.h"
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

// What the sinks share: the options, and one scaler and PNG encoder, whose
// buffers are kept from one picture to the next.
class SinkTools {
public:
    explicit SinkTools(const OutputOptions& options) : options_(options) {}
    const OutputOptions& options() const { return options_; }
    // The picture at size: shot's own pixels at 640 x 350, else a buffer
    // valid until the next call.
    const uint8_t* Scaled(const Shot& shot, PictureSize size);
    // The picture at size as a PNG in the options' palette; throws WriteError.
    void WritePicture(const std::string& path, const Shot& shot, PictureSize size);

private:
    const OutputOptions& options_;
    std::vector<uint8_t> scaled_;
    PngEncoder png_;
};

// Where a picture stands on the lesson's clock, which starts at its first
// picture (the intro's only with --intro).
struct LessonTime {
    int64_t cs = 0;         // the picture's own time
    int64_t changedCs = 0;  // when the picture on the screen last changed:
                            // the start of the GIF frame it is part of
};

// A picture's file name in DIR and the flipbook: 0042.png.
std::string PictureFileName(int index);

class LessonSink {
public:
    virtual ~LessonSink() = default;
    // Every picture as it comes, the intro's too, before the lesson's
    // clock: the pictures of DIR number them all.
    virtual void Shown(const Shot& /*shot*/) {}
    // A picture of the lesson (the intro's only with --intro).
    virtual void Picture(const Shot& /*shot*/, const LessonTime& /*time*/) {}
    // A step that no picture shows, inside the lesson.
    virtual void Unshown(const Shot& /*shot*/, const LessonTime& /*time*/) {}
    // A picture that a slide needs, under its file name NN-name.png.
    virtual void Slide(const Shot& /*shot*/, const std::string& /*file*/, int64_t /*atCs*/) {}
    // A number's story; before is the tree as the number before left it.
    virtual void Story(const NumberStory& /*story*/, const std::vector<NodeState>& /*before*/) {}
    // How the session ended, and keys refused after the last number.
    virtual void End(const std::string& /*how*/, const std::vector<std::string>& /*wrongKeys*/) {}
    // Completes the file and gives it its name; endCs is where the last
    // picture's hold ends. Throws WriteError.
    virtual void Finish(int64_t /*endCs*/) {}
};
