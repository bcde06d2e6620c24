#include "lessons/lesson_outputs.h"

#include <cstdio>
#include <optional>

#include "platform/graph.h"
#include "lessons/gif.h"
#include "lessons/out_files.h"
#include "lessons/png.h"
// The flipbook: one page, no network, opened straight from disk
// (lessons/flipbook.html, embedded by the build). The frames' list is
// written where the page marks it, as {f: file, t: centiseconds from the
// start, e: event, c: caption}.
#include "lessons/flipbook_page.h"

namespace {

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            // Also keeps "</script>" and the like out of the page's script.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string TwoDigits(int n) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d", n);
    return s;
}

std::string PathText(const std::vector<PathFact>& path) {
    std::string s;
    for (const PathFact& p : path) {
        if (!s.empty()) s += ", ";
        s += std::to_string(p.key) + " (height " + std::to_string(p.height) + ", balance factor " +
             SignedText(p.balance) + ")";
    }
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

std::string StoryMarkdown(const NumberStory& story) {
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
        for (const Rotation& r : story.rotations)
            s += "- Rotation: " + r.kind + " at " + std::to_string(r.unbalanced) + ", whose balance factor was " +
                 SignedText(r.balance) + "; " + std::to_string(r.risen) + " rises.\n";
    }
    if (!story.path.empty())
        s += std::string("- ") + (story.root ? "Height and balance factor: " : "After rebalancing, along the path: ") +
             PathText(story.path) + ".\n";
    return s + "\n";
}

struct LessonOutputs::Impl {
    OutputOptions o;
    std::optional<OutFile> list;        // frames.tsv
    std::optional<GifWriter> gif;
    std::optional<OutFile> transcript;
    std::optional<OutFile> captions;
    std::optional<OutFile> page;        // the flipbook's index.html
    bool started = false;               // the first picture of the outputs was seen
    int64_t startUs = 0;
    int64_t lastCs = 0;
    int keyFrames = 0;
    int cues = 0;
    std::string cueText;
    int64_t cueStart = 0;
    bool firstPageFrame = true;
    std::vector<uint8_t> scaled;
    PngEncoder png;

    const uint8_t* Scaled(const Shot& shot, PictureSize size) {
        if (size.width == kScreenWidth && size.height == kScreenHeight) return shot.pixels;
        ScalePicture(shot.pixels, kScreenWidth, kScreenHeight, size, scaled);
        return scaled.data();
    }

    void WritePicture(const std::string& path, const Shot& shot, PictureSize size) {
        WriteWholeFile(path, png.Encode(Scaled(shot, size), size.width, size.height));
    }

    void Cue(int64_t endCs) {
        if (!captions || cueText.empty() || endCs <= cueStart) return;
        captions->Write(std::to_string(++cues) + "\n" + VttTime(cueStart) + " --> " + VttTime(endCs) + "\n" +
                        VttText(cueText) + "\n\n");
    }
};

LessonOutputs::LessonOutputs(OutputOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.o = std::move(options);
    if (!m.o.dir.empty()) {
        m.list.emplace(m.o.dir + "/frames.tsv");
        m.list->Write("file\ttime_ms\tcause\tevent\n");
    }
    if (!m.o.gif.empty()) m.gif.emplace(m.o.gif, m.o.size.width, m.o.size.height);
    if (!m.o.transcript.empty()) {
        m.transcript.emplace(m.o.transcript);
        m.transcript->Write(
            "# An AVL tree, one number at a time\n\n"
            "Each number is walked down from the root: a smaller number goes left, a larger one right, "
            "until it is linked as a new leaf. The heights are then brought up to date along the path, and a "
            "node whose balance factor (the height of its right subtree less that of its left one; an empty "
            "subtree has height -1) has reached +2 or -2 is rotated.\n\n");
    }
    if (!m.o.captions.empty()) {
        m.captions.emplace(m.o.captions);
        m.captions->Write("WEBVTT\n\n");
    }
    if (!m.o.flipbook.empty()) {
        m.page.emplace(m.o.flipbook + "/index.html");
        m.page->Write(kFlipbookHead);
    }
}

LessonOutputs::~LessonOutputs() = default;

void LessonOutputs::Picture(const Shot& shot) {
    Impl& m = *impl_;
    if (shot.intro && m.o.skipIntro) return;
    if (!m.started) {
        m.started = true;
        m.startUs = shot.timeUs;
    }
    const int64_t cs = Centis(shot.timeUs - m.startUs);
    m.lastCs = cs;
    const bool key = !shot.keyName.empty();
    if (key) ++m.keyFrames;
    const std::string keyFile = key ? TwoDigits(m.keyFrames) + "-" + shot.keyName + ".png" : "";
    char numbered[32];
    std::snprintf(numbered, sizeof numbered, "%04d.png", shot.index);

    if (m.list && (!m.o.keyFramesOnly || key)) {
        const std::string file = m.o.keyFramesOnly ? keyFile : numbered;
        if (m.o.keyFramesOnly) m.WritePicture(m.o.dir + "/" + file, shot, m.o.size);
        else m.WritePicture(m.o.dir + "/" + file, shot, m.o.dirSize);
        char time[48];
        std::snprintf(time, sizeof time, "%lld.%03lld", static_cast<long long>(shot.timeUs / 1000),
                      static_cast<long long>(shot.timeUs % 1000));
        m.list->Write(file + "\t" + time + "\t" + shot.cause + "\t" + shot.event + "\n");
    }
    if (m.gif) m.gif->Add(m.Scaled(shot, m.o.size), cs);
    if (m.captions && shot.caption != m.cueText) {
        m.Cue(cs);
        m.cueText = shot.caption;
        m.cueStart = cs;
    }
    if (m.page && (!m.o.flipbookKeyFrames || key)) {
        const std::string file = m.o.flipbookKeyFrames ? keyFile : numbered;
        m.WritePicture(m.o.flipbook + "/" + file, shot, m.o.size);
        m.page->Write(std::string(m.firstPageFrame ? "" : ",\n") + "{f:" + Json(file) + ",t:" + std::to_string(cs) +
                      ",e:" + Json(shot.event) + ",c:" + Json(shot.caption) + "}");
        m.firstPageFrame = false;
    }
}

// Only the captions tell of a step that no picture shows: from its time on,
// until the next picture's words.
void LessonOutputs::Unshown(const Shot& shot) {
    Impl& m = *impl_;
    if (!m.started || (shot.intro && m.o.skipIntro)) return;
    const int64_t cs = Centis(shot.timeUs - m.startUs);
    if (m.captions && shot.caption != m.cueText) {
        m.Cue(cs);
        m.cueText = shot.caption;
        m.cueStart = cs;
    }
}

void LessonOutputs::Story(const NumberStory& story) {
    if (impl_->transcript) impl_->transcript->Write(StoryMarkdown(story));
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
    if (m.captions) {
        m.Cue(endCs);
        m.captions->Commit();
    }
    if (m.page) {
        m.page->Write("\n];\nconst finalHold = " + std::to_string(kFinalHoldCs) + ";\n");
        m.page->Write(kFlipbookTail);
        m.page->Commit();
    }
}
