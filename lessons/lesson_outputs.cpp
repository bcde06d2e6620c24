#include "lessons/lesson_outputs.h"

#include <cstdio>
#include <optional>

#include "platform/graph.h"
#include "lessons/flipbook.h"
#include "lessons/gif.h"
#include "lessons/out_files.h"
#include "lessons/png.h"
#include "lessons/story_words.h"
#include "lessons/worksheet.h"

namespace {

std::string TwoDigits(int n) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d", n);
    return s;
}

}  // namespace

std::string VttTime(int64_t cs) {
    char s[32];
    const int64_t ms = cs * 10;
    std::snprintf(s, sizeof s, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return s;
}

std::string StoryMarkdown(const NumberStory& story, const std::vector<NodeState>& before) {
    std::string s = "## " + std::to_string(story.number) + "\n\n";
    for (const std::string& key : story.wrongKeys) s += "- Wrong input: " + key + " is not accepted.\n";
    if (story.root) {
        s += "- " + std::to_string(story.number) + " is the root.\n";
    }
    for (const Comparison& c : story.comparisons) {
        const std::string n = std::to_string(c.number);
        const std::string k = std::to_string(c.key);
        if (c.sign == '>') s += "- " + n + " > " + k + ": move right\n";
        else if (c.sign == '<') s += "- " + n + " < " + k + ": move left\n";
        else s += "- " + n + " = " + k + ": stop, " + n + " is already in the tree\n";
    }
    if (!story.root && !story.duplicate && story.parent != 0)
        s += "- New leaf " + std::to_string(story.number) + ", the " + (story.leftChild ? "left" : "right") +
             " child of " + std::to_string(story.parent) + ".\n";
    if (!story.root) {
        if (story.rotations.empty()) s += "- No rotation.\n";
        for (const Rotation& r : story.rotations) {
            s += "- Rotation: " + RotationWords(r) + ".\n";
            s += "- Before and after: `" + RotationBeforeAfter(before, story, r) + "`\n";
        }
    }
    if (!story.path.empty()) {
        if (story.root) s += "- Height and balance factor: ";
        else if (story.rotations.empty()) s += "- After rebalancing, along the path: ";
        else s += "- After rebalancing, along the path from the root down as the tree now stands: ";
        s += PathWords(PathInTreeOrder(story)) + ".\n";
    }
    return s + "\n";
}

struct LessonOutputs::Impl {
    OutputOptions o;
    std::optional<OutFile> list;        // frames.tsv
    std::optional<GifWriter> gif;
    std::optional<OutFile> transcript;
    std::optional<OutFile> captions;
    std::optional<FlipbookWriter> page;
    std::optional<WorksheetWriter> worksheet;
    bool started = false;               // the first picture of the outputs was seen
    int64_t startUs = 0;
    int64_t lastCs = 0;
    int keyFrames = 0;
    int cues = 0;
    std::string cueText;
    int64_t cueStart = 0;
    std::vector<NodeState> tree;        // as the last number left it
    std::vector<uint8_t> scaled;

    const uint8_t* Scaled(const Shot& shot, PictureSize size) {
        if (size.width == kScreenWidth && size.height == kScreenHeight) return shot.pixels;
        ScalePicture(shot.pixels, kScreenWidth, kScreenHeight, size, scaled);
        return scaled.data();
    }

    void WritePicture(const std::string& path, const Shot& shot, PictureSize size) {
        WriteWholeFile(path, EncodeIndexedPng(Scaled(shot, size), size.width, size.height, o.palette));
    }

    void Cue(int64_t endCs) {
        if (!captions || cueText.empty() || endCs <= cueStart) return;
        captions->Write(std::to_string(++cues) + "\n" + VttTime(cueStart) + " --> " + VttTime(endCs) + "\n" +
                        cueText + "\n\n");
    }
};

LessonOutputs::LessonOutputs(OutputOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.o = std::move(options);
    if (!m.o.dir.empty() && !m.o.keyFramesOnly) {
        m.list.emplace(m.o.dir + "/frames.tsv");
        m.list->Write("file\ttime_ms\tcause\tevent\n");
    }
    if (!m.o.gif.empty()) m.gif.emplace(m.o.gif, m.o.size.width, m.o.size.height, m.o.palette);
    if (!m.o.transcript.empty()) {
        m.transcript.emplace(m.o.transcript);
        m.transcript->Write(
            "# An AVL tree, one number at a time\n\n"
            "Each number is walked down from the root: a smaller number goes left, a larger one right, "
            "until it is linked as a new leaf. The heights are then brought up to date along the path, and a "
            "node whose balance factor (the height of its right subtree less that of its left one; an empty "
            "subtree has height -1) has reached +2 or -2 is rotated. A subtree is written key(left, right), "
            "with - for an empty side and \u2026 for the part below that the rotation leaves as it was.\n\n");
    }
    if (!m.o.captions.empty()) {
        m.captions.emplace(m.o.captions);
        m.captions->Write("WEBVTT\n\n");
    }
    if (!m.o.worksheet.empty()) m.worksheet.emplace(m.o.worksheet, m.o.worksheetFormat, m.o.paper);
    if (!m.o.flipbook.empty()) m.page.emplace(m.o.flipbook, m.o.size, m.o.palette);
}

LessonOutputs::~LessonOutputs() = default;

void LessonOutputs::Picture(const Shot& shot) {
    Impl& m = *impl_;
    const bool key = !shot.keyName.empty();
    char numbered[32];
    std::snprintf(numbered, sizeof numbered, "%04d.png", shot.index);
    if (m.list && (!shot.intro || m.o.dirIntro)) {
        m.WritePicture(m.o.dir + "/" + numbered, shot, m.o.dirSize);
        char time[48];
        std::snprintf(time, sizeof time, "%lld.%03lld", static_cast<long long>(shot.timeUs / 1000),
                      static_cast<long long>(shot.timeUs % 1000));
        m.list->Write(std::string(numbered) + "\t" + time + "\t" + shot.cause + "\t" + shot.event + "\n");
    }
    if (shot.intro && !m.o.intro) return;
    if (!m.started) {
        m.started = true;
        m.startUs = shot.timeUs;
    }
    const int64_t cs = Centis(shot.timeUs - m.startUs);
    m.lastCs = cs;
    if (key) ++m.keyFrames;
    const std::string keyFile = key ? TwoDigits(m.keyFrames) + "-" + shot.keyName + ".png" : "";
    if (key && m.o.keyFramesOnly) m.WritePicture(m.o.dir + "/" + keyFile, shot, m.o.size);
    if (m.gif) m.gif->Add(m.Scaled(shot, m.o.size), cs);
    if (m.captions && shot.caption != m.cueText) {
        m.Cue(cs);
        m.cueText = shot.caption;
        m.cueStart = cs;
    }
    if (m.page && (!m.o.flipbookKeyFrames || key)) {
        const std::string file = m.o.flipbookKeyFrames ? keyFile : numbered;
        m.page->Add(m.Scaled(shot, m.o.size), cs, file, shot.event, shot.caption);
    }
}

// Only the captions tell of a step that no picture shows: from its time on,
// until the next picture's words.
void LessonOutputs::Unshown(const Shot& shot) {
    Impl& m = *impl_;
    if (!m.started || (shot.intro && !m.o.intro)) return;
    const int64_t cs = Centis(shot.timeUs - m.startUs);
    if (m.captions && shot.caption != m.cueText) {
        m.Cue(cs);
        m.cueText = shot.caption;
        m.cueStart = cs;
    }
}

void LessonOutputs::Story(const NumberStory& story) {
    Impl& m = *impl_;
    if (m.transcript) m.transcript->Write(StoryMarkdown(story, m.tree));
    if (m.worksheet) m.worksheet->Add(story, m.tree);
    m.tree = story.tree;
}

void LessonOutputs::End(const std::string& how, const std::vector<std::string>& wrongKeys) {
    if (!impl_->transcript) return;
    std::string s = "## End\n\n";
    for (const std::string& key : wrongKeys) s += "- Wrong input: " + key + " is not accepted.\n";
    s += "- The session ends: " + how + ".\n";
    impl_->transcript->Write(s);
}

void LessonOutputs::Finish() {
    Impl& m = *impl_;
    const int64_t endCs = m.lastCs + kFinalHoldCs;
    if (m.list) m.list->Commit();
    if (m.gif) m.gif->Finish(kFinalHoldCs);
    if (m.transcript) m.transcript->Commit();
    if (m.worksheet) m.worksheet->Finish();
    if (m.captions) {
        m.Cue(endCs);
        m.captions->Commit();
    }
    if (m.page) m.page->Finish(kFinalHoldCs);
}
