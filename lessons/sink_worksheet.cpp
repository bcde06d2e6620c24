// --worksheet: the questions and answers of every number, laid out at the end.
#include <memory>

#include "lessons/frames_options.h"
#include "lessons/worksheet.h"

namespace {

class WorksheetSink final : public LessonSink {
public:
    explicit WorksheetSink(SinkTools& tools)
        : sheet_(tools.options().worksheet, tools.options().worksheetFormat, tools.options().paper) {}
    void Story(const NumberStory& story, const std::vector<NodeState>& before) override { sheet_.Add(story, before); }
    void Finish(int64_t /*endCs*/) override { sheet_.Finish(); }

private:
    WorksheetWriter sheet_;
};

}  // namespace

std::unique_ptr<LessonSink> MakeWorksheetSink(SinkTools& tools) { return std::make_unique<WorksheetSink>(tools); }
