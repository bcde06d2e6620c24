// --gif: the session at its real pace, one frame a picture of the lesson.
#include <memory>

#include "lessons/frames_options.h"
#include "lessons/gif.h"

namespace {

class GifSink final : public LessonSink {
public:
    explicit GifSink(SinkTools& tools)
        : tools_(tools),
          gif_(tools.options().gif, tools.options().size.width, tools.options().size.height,
               tools.options().palette) {}
    void Picture(const Shot& shot, const LessonTime& time) override {
        gif_.Add(tools_.Scaled(shot, tools_.options().size), time.cs);
    }
    void Finish(int64_t /*endCs*/) override { gif_.Finish(kFinalHoldCs); }

private:
    SinkTools& tools_;
    GifWriter gif_;
};

}  // namespace

std::unique_ptr<LessonSink> MakeGifSink(SinkTools& tools) { return std::make_unique<GifSink>(tools); }
