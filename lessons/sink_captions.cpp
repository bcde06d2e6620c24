// --captions: the lesson step by step as WebVTT cues, each starting where a
// GIF frame starts.
#include <algorithm>
#include <memory>

#include "lessons/frames_options.h"
#include "lessons/lesson_outputs.h"
#include "lessons/out_files.h"

namespace {

// Steps that only say what the screen does, not what happens to the tree.
bool ScreenOnly(const Shot& shot) {
    switch (shot.event.kind) {
        case EventKind::kPrompt:
        case EventKind::kEcho:
        case EventKind::kRedraw:
        case EventKind::kPathLink:
        case EventKind::kGlideFrame: return true;
        default: return shot.intro;
    }
}

class CaptionsSink final : public LessonSink {
public:
    explicit CaptionsSink(SinkTools& tools) : file_(tools.options().captions) { file_.Write("WEBVTT\n\n"); }

    // Words join the captions at the GIF frame on the screen, also for a
    // step that no picture shows.
    void Picture(const Shot& shot, const LessonTime& time) override { Caption(time.changedCs, shot); }
    void Unshown(const Shot& shot, const LessonTime& time) override { Caption(time.changedCs, shot); }

    void Finish(int64_t endCs) override {
        WriteCue(endCs);
        file_.Commit();
    }

private:
    void WriteCue(int64_t endCs) {
        if (lines_.empty() || endCs <= start_) return;
        const bool story = std::find(minor_.begin(), minor_.end(), false) != minor_.end();
        std::string text;
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (!story || !minor_[i]) text += VttText(lines_[i]) + "\n";
        file_.Write(std::to_string(++cues_) + "\n" + VttTime(start_) + " --> " + VttTime(endCs) + "\n" + text + "\n");
    }

    // A step's words from atCs, the start of a GIF frame. A cue stays on
    // for a second at least, so that a class can read it: words that come
    // sooner join the cue on the screen as a line of their own. In a cue
    // that tells a step of the tree's story, the lines that only say what
    // the screen does (the prompt, the echo, the redraw, the glide) give way.
    void Caption(int64_t atCs, const Shot& shot) {
        const std::string& text = shot.caption;
        if (text.empty() || text == last_) return;
        last_ = text;
        const bool minor = ScreenOnly(shot);
        if (lines_.empty() || atCs - start_ >= kMinCueCs) {
            WriteCue(atCs);
            start_ = atCs;
            lines_ = {text};
            minor_ = {minor};
            return;
        }
        if (std::find(lines_.begin(), lines_.end(), text) != lines_.end()) return;
        lines_.push_back(text);
        minor_.push_back(minor);
    }

    OutFile file_;
    int cues_ = 0;
    std::vector<std::string> lines_;  // the cue being shown, not yet written
    std::vector<bool> minor_;         // its lines that only say what the screen does
    int64_t start_ = 0;
    std::string last_;
};

}  // namespace

std::unique_ptr<LessonSink> MakeCaptionsSink(SinkTools& tools) { return std::make_unique<CaptionsSink>(tools); }
