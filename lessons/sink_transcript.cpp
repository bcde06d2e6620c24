// --transcript: each number's story in Markdown, then how the session ended.
#include <memory>

#include "i18n/words.h"
#include "lessons/frames_options.h"
#include "lessons/lesson_outputs.h"
#include "lessons/out_files.h"
#include "lessons/story_words.h"

namespace {

// The heading and the introduction go out on construction, so they stand before every story.
// Commit is called in Finish alone, so End must have written its section by then.
class TranscriptSink final : public LessonSink {
public:
    explicit TranscriptSink(SinkTools& tools) : file_(tools.options().transcript) {
        // The notation explained here is the one Written in story_words.cpp produces: key(left,
        // right), - and …. A change to either must be made in both, or the transcript explains
        // signs it does not use.
        file_.Write("# " + Tr("An AVL tree, one number at a time") + "\n\n" +
                    Tr("Each number is walked down from the root: a smaller number goes left, a larger one right, "
                       "until it is linked as a new leaf. The heights are then brought up to date along the path, and a "
                       "node whose balance factor (the height of its right subtree less that of its left one; an empty "
                       "subtree has height -1) has reached +2 or -2 is rotated. A subtree is written key(left, right), "
                       "with - for an empty side and … for the part below that the rotation leaves as it was.") +
                    "\n\n");
    }
    void Story(const NumberStory& story, const std::vector<NodeState>& before) override {
        file_.Write(StoryMarkdown(story, before));
    }
    void End(const std::string& how, const std::vector<std::string>& wrongKeys) override {
        // Refused keys are listed first, one bullet each, and the reason for ending comes last.
        // With no wrong keys the section holds that one bullet.
        std::string s = "## " + Tr("End") + "\n\n";
        for (const std::string& key : wrongKeys) s += "- " + WrongKeyWords(key) + "\n";
        s += "- " + EndSentence(how) + "\n";
        file_.Write(s);
    }
    void Finish(int64_t /*endCs*/) override { file_.Commit(); }

private:
    OutFile file_;
};

}  // namespace

std::unique_ptr<LessonSink> MakeTranscriptSink(SinkTools& tools) { return std::make_unique<TranscriptSink>(tools); }
