/*
 * Fans a lesson's pictures, stories and end out to the sinks that the options ask for, and words
 * the stories as Markdown. Picture does the central work: it starts the clock, notes when the
 * screen really changed and numbers the slides, and the sinks get the results. Story passes on
 * each story with the tree left by the one before. Finish comes last, since it reckons the end
 * from the last picture's time. SlideDigits runs the same class with no output named, so that its
 * count follows the same rules.
 */
#include "lessons/lesson_outputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "i18n/words.h"
#include "lessons/frames_options.h"
#include "lessons/story_words.h"
#include "platform/graph.h"

namespace {

std::string Digits(int n, int width) {
    char s[24];
    // The width is a minimum: 7 at width 2 gives 07, but 123 gives 123.
    std::snprintf(s, sizeof s, "%0*d", width, n);
    return s;
}

}  // namespace

std::string VttText(const std::string& text) {
    std::string out;
    // Starts true so that leading line breaks go too. A skipped CR leaves it as it is, so two CR
    // LF pairs in a row shrink to one LF.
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
    // A centisecond is 10 ms: 6234 becomes 62340 ms, that is 1 minute, 2 seconds and 340 ms,
    // written 00:01:02.340. Hours are not wrapped.
    const int64_t ms = cs * 10;
    std::snprintf(s, sizeof s, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return s;
}

namespace {

std::string TreeLine(const std::vector<NodeState>& tree) {
    if (tree.empty()) return Tr("The tree is empty.");
    // The list is in preorder, so its first node is the root and the words start from there.
    return Tr("The tree: `{tree}`", {{"tree", SubtreeWords(tree, tree[0].key, 99)}});
}

// The lesson mode's deletion, search and traversal, told as insertion's
// numbers are: the walk's boxes, what it found, the rotations on the way up.
std::string OperationMarkdown(const NumberStory& story, const std::vector<NodeState>& before) {
    std::string s;
    // A traversal has neither a number nor a walk, so it is told apart from the rest and returns
    // early.
    if (story.operation == LessonOperation::kTraverse) {
        switch (story.order) {
            case 1: s = "## " + Tr("In-order traversal"); break;
            case 2: s = "## " + Tr("Pre-order traversal"); break;
            case 3: s = "## " + Tr("Post-order traversal"); break;
            case 4: s = "## " + Tr("Level-order traversal"); break;
            default: s = "## " + Tr("Traversal"); break;
        }
        if (story.visited.empty()) return s + "\n\n- " + Tr("Visits: none: the tree is empty.") + "\n\n";
        std::string keys;
        for (std::size_t i = 0; i < story.visited.size(); ++i) keys += (i > 0 ? Tr(", ") : "") + std::to_string(story.visited[i]);
        return s + "\n\n- " + Tr("Visits: {visits}.", {{"visits", keys}}) + "\n\n";
    }
    const bool deleting = story.operation == LessonOperation::kDelete;
    const std::string n = std::to_string(story.number);
    s = "## " + (deleting ? Tr("Delete {node}", {{"node", n}}) : Tr("Search {node}", {{"node", n}})) + "\n\n";
    for (const std::string& key : story.wrongKeys) s += "- " + WrongKeyWords(key) + "\n";
    for (const Comparison& c : story.comparisons) s += "- " + CompareWords(c, story.operation) + "\n";
    // Without the number nothing in the tree changed, so search and deletion both end here; a
    // search that found it ends just below.
    if (story.notFound) return s + "- " + NotFoundWords(story.number) + "\n\n";
    if (!deleting) return s + "- " + FoundWords(story.number) + "\n\n";
    if (story.successor != 0) s += "- " + SuccessorWords(story.number, story.successor) + "\n";
    if (story.successor == 0) {
        // With no successor the node had at most one child. It is looked for in before, where the
        // node still hangs: deleting 20 when 10 names it as parent gives one child, 10. The second
        // test leaves out a node that names itself as parent.
        int children = 0;
        int child = 0;
        for (const NodeState& n : before) {
            if (n.parent == story.number && n.key != story.number) {
                ++children;
                child = n.key;
            }
        }
        if (children == 0) s += "- " + Tr("{node}, a leaf, is taken out.", {{"node", n}}) + "\n";
        if (children == 1) {
            s += "- " + Tr("{node} is replaced by its only child, {child}.", {{"node", n}, {"child", std::to_string(child)}}) +
                 "\n";
        }
    } else {
        s += "- " + RemovalWords(story.number, story.successor) + "\n";
    }
    if (story.rotations.empty()) s += "- " + Tr("No rotation.") + "\n";
    for (const Rotation& r : story.rotations) s += "- " + RotationSentence(r) + "\n";
    return s + "- " + TreeLine(story.tree) + "\n\n";
}

}  // namespace

std::string StoryMarkdown(const NumberStory& story, const std::vector<NodeState>& before) {
    if (story.operation != LessonOperation::kInsert) return OperationMarkdown(story, before);
    std::string s = "## " + std::to_string(story.number) + "\n\n";
    for (const std::string& key : story.wrongKeys) s += "- " + WrongKeyWords(key) + "\n";
    if (story.root) s += "- " + RootWords(story.number) + "\n";
    for (const Comparison& c : story.comparisons) s += "- " + CompareWords(c) + "\n";
    // A parent of 0 means that no leaf event reached the story, as when the session ends during
    // the walk.
    if (!story.root && !story.duplicate && story.parent != 0)
        s += "- " + LeafWords(story.number, story.parent, story.leftChild) + "\n";
    if (!story.root) {
        if (story.rotations.empty()) s += "- " + Tr("No rotation.") + "\n";
        for (const Rotation& r : story.rotations) {
            s += "- " + RotationSentence(r) + "\n";
            s += "- " + Tr("Before and after: `{rotation}`", {{"rotation", RotationBeforeAfter(before, story, r)}}) + "\n";
        }
    }
    if (!story.path.empty()) s += "- " + PathSentence(story) + "\n";
    return s + "\n";
}

struct LessonOutputs::Impl {
    OutputOptions o;
    // Holds a reference to o, so o must be declared first and an Impl must stay where it is.
    SinkTools tools{o};
    std::vector<std::unique_ptr<LessonSink>> sinks;  // in the output table's order
    bool slides = false;                // the options ask for slides
    bool started = false;               // the first picture of the outputs was seen
    int64_t startUs = 0;
    LessonTime time;                    // the last picture's
    int keyFrames = 0;
    // A copy, empty until the first picture, against which the next one is compared.
    std::vector<uint8_t> lastPixels;    // the picture shown before, as drawn
    std::optional<Shot> introSlide;     // the intro's last picture, for the slides
    // Owns the pixels that introSlide points at, so the kept shot does not depend on the caller's
    // buffer.
    std::vector<uint8_t> introPixels;
    std::vector<NodeState> tree;        // as the last number left it

    void Slide(const Shot& shot, const std::string& name, int64_t atCs) {
        // Counted before use, so numbers start at 1: a third slide root-50 with two digits becomes
        // 03-root-50.png.
        ++keyFrames;
        const std::string file = Digits(keyFrames, o.slideDigits) + "-" + name + ".png";
        for (const auto& sink : sinks) sink->Slide(shot, file, atCs);
    }
};

LessonOutputs::LessonOutputs(OutputOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    // Must precede the loop, which reads the options and hands the sinks tools that refer to them.
    m.o = std::move(options);
    for (const FramesOption& row : kFramesOptions) {
        // Rows that make no sink, or whose output was not asked for, are passed over; the table's
        // order becomes the order in which sinks are called.
        if (row.make == nullptr || !row.asked(m.o)) continue;
        m.sinks.push_back(row.make(m.tools));
    }
    m.slides = SlidesWanted(m.o);
}

// Defined here because destroying the unique_ptr needs the complete Impl.
LessonOutputs::~LessonOutputs() = default;

void LessonOutputs::Picture(const Shot& shot) {
    Impl& m = *impl_;
    // Comes before the intro test, so that the sinks see each picture here; the rest, the clock
    // included, passes over an intro not asked for.
    for (const auto& sink : m.sinks) sink->Shown(shot);
    if (shot.intro && !m.o.intro) return;
    if (!m.started) {
        m.started = true;
        m.startUs = shot.timeUs;
    }
    // Measured from the start each time, so rounding does not add up: 25000 microseconds give 3
    // cs.
    m.time.cs = Centis(shot.timeUs - m.startUs);
    const std::size_t size = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    // A repeated picture leaves changedCs alone: if the screen changed at 40 cs and the same
    // pixels come again at 70, it stays 40. The empty test comes first, as there is nothing yet to
    // compare with.
    if (m.lastPixels.empty() || std::memcmp(m.lastPixels.data(), shot.pixels, size) != 0) {
        m.time.changedCs = m.time.cs;
        m.lastPixels.assign(shot.pixels, shot.pixels + size);
    }
    // With the intro, the slides start with its last picture.
    if (shot.intro && m.slides) {
        // Each picture of the intro replaces the one before, so the last one is left when the
        // lesson proper begins.
        m.introSlide = shot;
        m.introPixels.assign(shot.pixels, shot.pixels + size);
        m.introSlide->pixels = m.introPixels.data();
    } else if (m.introSlide) {
        // The kept slide is told only now, but with its own time, and ahead of this picture's
        // slide, so that the numbers follow the session.
        const int64_t at = Centis(m.introSlide->timeUs - m.startUs);
        m.Slide(*m.introSlide, "intro", at);
        m.introSlide.reset();
    }
    if (!shot.keyName.empty()) m.Slide(shot, shot.keyName, m.time.cs);
    for (const auto& sink : m.sinks) sink->Picture(shot, m.time);
}

// A step that no picture shows, once the outputs have started.
void LessonOutputs::Unshown(const Shot& shot) {
    Impl& m = *impl_;
    if (!m.started || (shot.intro && !m.o.intro)) return;
    for (const auto& sink : m.sinks) sink->Unshown(shot, m.time);
}

void LessonOutputs::Story(const NumberStory& story) {
    Impl& m = *impl_;
    for (const auto& sink : m.sinks) sink->Story(story, m.tree);
    // Replaced only after the sinks have had the old tree, which is the state before this story.
    m.tree = story.tree;
}

void LessonOutputs::End(const std::string& how, const std::vector<std::string>& wrongKeys) {
    for (const auto& sink : impl_->sinks) sink->End(how, wrongKeys);
}

void LessonOutputs::Finish() {
    Impl& m = *impl_;
    // A last picture at 500 cs gives an end of 800.
    const int64_t endCs = m.time.cs + kFinalHoldCs;
    for (const auto& sink : m.sinks) sink->Finish(endCs);
}

int LessonOutputs::slides() const { return impl_->keyFrames; }

int SlideDigits(const std::vector<ScriptedKey>& keys, const OutputOptions& options,
                const std::vector<LessonOp>* operations) {
    // The output paths stay empty. The key-frame and intro options are carried over, since the
    // intro can add a slide to the count.
    OutputOptions counting;
    counting.keyFramesOnly = options.keyFramesOnly;
    counting.flipbookKeyFrames = options.flipbookKeyFrames;
    counting.intro = options.intro;
    counting.dirIntro = options.dirIntro;
    LessonOutputs counter(counting);
    RunLesson(keys, counter, operations);
    int digits = 2;
    // Two digits reach 99; at 150 one division leaves 15 and the result is 3.
    for (int n = counter.slides(); n >= 100; n /= 10) ++digits;
    return digits;
}
