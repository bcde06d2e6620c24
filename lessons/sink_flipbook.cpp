// --flipbook: a page to step through the session, every picture of the
// lesson or (--flipbook-frames key) only the slides.
#include <memory>

#include "lessons/flipbook.h"
#include "lessons/frames_options.h"

namespace {

// Feeds one FlipbookWriter from either of two callbacks: the flipbookKeyFrames option decides
// whether Picture or Slide adds pages, and the other then does nothing, so no shot is added by
// both.
class FlipbookSink final : public LessonSink {
public:
    explicit FlipbookSink(SinkTools& tools)
        : tools_(tools), page_(tools.options().flipbook, tools.options().size, tools.options().palette) {}
    void Picture(const Shot& shot, const LessonTime& time) override {
        if (!tools_.options().flipbookKeyFrames) Add(shot, time.cs, PictureFileName(shot.index));
    }
    void Slide(const Shot& shot, const std::string& file, int64_t atCs) override {
        if (tools_.options().flipbookKeyFrames) Add(shot, atCs, file);
    }
    void Finish(int64_t /*endCs*/) override { page_.Finish(kFinalHoldCs); }

private:
    void Add(const Shot& shot, int64_t atCs, const std::string& name) {
        // Scaled may return the buffer that the tools share between sinks, good only until the
        // next scaling, so it is fetched anew for each page.
        page_.Add(tools_.Scaled(shot, tools_.options().size), atCs, name, EventName(shot.event), shot.caption);
    }

    SinkTools& tools_;
    FlipbookWriter page_;
};

}  // namespace

std::unique_ptr<LessonSink> MakeFlipbookSink(SinkTools& tools) { return std::make_unique<FlipbookSink>(tools); }
