// What avl-frames makes of a session as it runs: the pictures and their
// list, the animated GIF, the slide pictures, the transcript, the captions,
// the flipbook page and the worksheet, each a sink (lessons/lesson_sink.h)
// written as the pictures come, so that memory stays flat however long the
// session.
#pragma once

#include <memory>
#include <string>

#include "lessons/lesson.h"
#include "lessons/lesson_sink.h"

class LessonOutputs final : public LessonListener {
public:
    // Opens every output the options ask for, in the order of the output
    // table, under a temporary name; throws WriteError. The folders must
    // have been prepared.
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
int SlideDigits(const std::vector<ScriptedKey>& keys, const OutputOptions& options,
                const std::vector<LessonOp>* operations = nullptr);
