#include "lessons/lesson_outputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/graph.h"
#include "lessons/flipbook.h"
#include "lessons/gif.h"
#include "lessons/out_files.h"
#include "lessons/png.h"
#include "lessons/story_words.h"
#include "lessons/worksheet.h"

namespace {

std::string Digits(int n, int width) {
    char s[24];
    std::snprintf(s, sizeof s, "%0*d", width, n);
    return s;
}

}  // namespace

std::string VttText(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";  // also keeps "-->" out of a cue
        else if (c == '\r') continue;
        else if (c == '\n' && lineStart) continue;  // an empty line would end the cue
        else out += c;
        lineStart = c == '\n';
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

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
    for (const std::string& key : story.wrongKeys) s += "- " + WrongKeyWords(key) + "\n";
    if (story.root) s += "- " + RootWords(story.number) + "\n";
    for (const Comparison& c : story.comparisons) s += "- " + CompareWords(c) + "\n";
    if (!story.root && !story.duplicate && story.parent != 0)
        s += "- " + LeafWords(story.number, story.parent, story.leftChild) + "\n";
    if (!story.root) {
        if (story.rotations.empty()) s += "- No rotation.\n";
        for (const Rotation& r : story.rotations) {
            s += "- " + RotationSentence(r) + "\n";
            s += "- Before and after: `" + RotationBeforeAfter(before, story, r) + "`\n";
        }
    }
    if (!story.path.empty()) s += "- " + PathSentence(story) + "\n";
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
    std::vector<std::string> cueLines;  // the cue being shown, not yet written
    std::vector<bool> cueMinor;         // its lines that only say what the screen does
    int64_t cueStart = 0;
    std::string lastCaption;
    int64_t changedCs = 0;              // where the GIF's frame on screen began
    std::vector<uint8_t> lastPixels;    // the picture shown before, as drawn
    std::optional<Shot> introSlide;     // the intro's last picture, for the slides
    std::vector<uint8_t> introPixels;
    std::vector<NodeState> tree;        // as the last number left it
    std::vector<uint8_t> scaled;
    PngEncoder png;

    const uint8_t* Scaled(const Shot& shot, PictureSize size) {
        if (size.width == kScreenWidth && size.height == kScreenHeight) return shot.pixels;
        ScalePicture(shot.pixels, kScreenWidth, kScreenHeight, size, scaled);
        return scaled.data();
    }

    void WritePicture(const std::string& path, const Shot& shot, PictureSize size) {
        WriteWholeFile(path, png.Encode(Scaled(shot, size), size.width, size.height, o.palette));
    }

    void WriteCue(int64_t endCs) {
        if (cueLines.empty() || endCs <= cueStart) return;
        const bool story = std::find(cueMinor.begin(), cueMinor.end(), false) != cueMinor.end();
        std::string text;
        for (std::size_t i = 0; i < cueLines.size(); ++i)
            if (!story || !cueMinor[i]) text += VttText(cueLines[i]) + "\n";
        captions->Write(std::to_string(++cues) + "\n" + VttTime(cueStart) + " --> " + VttTime(endCs) + "\n" + text +
                        "\n");
    }

    // A step's words from atCs, the start of a GIF frame. A cue stays on
    // for a second at least, so that a class can read it: words that come
    // sooner join the cue on the screen as a line of their own. In a cue
    // that tells a step of the tree's story, the lines that only say what
    // the screen does (the prompt, the echo, the redraw, the glide) give way.
    void Caption(int64_t atCs, const Shot& shot) {
        const std::string& text = shot.caption;
        if (!captions || text.empty() || text == lastCaption) return;
        lastCaption = text;
        const bool minor = shot.event == "prompt" || shot.event == "echo" || shot.event == "redraw" ||
                           shot.event == "path link" || shot.event.rfind("glide frame", 0) == 0 || shot.intro;
        if (cueLines.empty() || atCs - cueStart >= kMinCueCs) {
            WriteCue(atCs);
            cueStart = atCs;
            cueLines = {text};
            cueMinor = {minor};
            return;
        }
        if (std::find(cueLines.begin(), cueLines.end(), text) != cueLines.end()) return;
        cueLines.push_back(text);
        cueMinor.push_back(minor);
    }

    void Slide(const Shot& shot, const std::string& name, int64_t atCs) {
        ++keyFrames;
        const std::string slide = Digits(keyFrames, o.slideDigits) + "-" + name + ".png";
        if (o.keyFramesOnly && !o.dir.empty()) WritePicture(o.dir + "/" + slide, shot, o.size);
        if (page && o.flipbookKeyFrames) page->Add(Scaled(shot, o.size), atCs, slide, shot.event, shot.caption);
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
    const std::size_t size = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    if (m.lastPixels.empty() || std::memcmp(m.lastPixels.data(), shot.pixels, size) != 0) {
        m.changedCs = cs;
        m.lastPixels.assign(shot.pixels, shot.pixels + size);
    }
    // With the intro, the slides start with its last picture.
    if (shot.intro && (m.o.keyFramesOnly || m.o.flipbookKeyFrames)) {
        m.introSlide = shot;
        m.introPixels.assign(shot.pixels, shot.pixels + size);
        m.introSlide->pixels = m.introPixels.data();
    } else if (m.introSlide) {
        const int64_t at = Centis(m.introSlide->timeUs - m.startUs);
        m.Slide(*m.introSlide, "intro", at);
        m.introSlide.reset();
    }
    if (key) m.Slide(shot, shot.keyName, cs);
    if (m.gif) m.gif->Add(m.Scaled(shot, m.o.size), cs);
    m.Caption(m.changedCs, shot);
    if (m.page && !m.o.flipbookKeyFrames) m.page->Add(m.Scaled(shot, m.o.size), cs, numbered, shot.event, shot.caption);
}

// Only the captions tell of a step that no picture shows: its words join
// the captions at the GIF frame on the screen, as a shown step's do.
void LessonOutputs::Unshown(const Shot& shot) {
    Impl& m = *impl_;
    if (!m.started || (shot.intro && !m.o.intro)) return;
    m.Caption(m.changedCs, shot);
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
    for (const std::string& key : wrongKeys) s += "- " + WrongKeyWords(key) + "\n";
    s += "- " + EndSentence(how) + "\n";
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
        m.WriteCue(endCs);
        m.captions->Commit();
    }
    if (m.page) m.page->Finish(kFinalHoldCs);
}

int LessonOutputs::slides() const { return impl_->keyFrames; }

int SlideDigits(const std::vector<ScriptedKey>& keys, const OutputOptions& options) {
    OutputOptions counting;
    counting.keyFramesOnly = options.keyFramesOnly;
    counting.flipbookKeyFrames = options.flipbookKeyFrames;
    counting.intro = options.intro;
    counting.dirIntro = options.dirIntro;
    LessonOutputs counter(counting);
    RunLesson(keys, counter);
    int digits = 2;
    for (int n = counter.slides(); n >= 100; n /= 10) ++digits;
    return digits;
}
