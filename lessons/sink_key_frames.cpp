// --key-frames: DIR gets only the slides, as NN-event.png.
#include <memory>

#include "lessons/frames_options.h"

namespace {

// Holds nothing between slides: each is written as a complete file when it comes, so there is no
// Finish. It uses the general size option, not dirSize as FramesSink does.
class KeyFramesSink final : public LessonSink {
public:
    explicit KeyFramesSink(SinkTools& tools) : tools_(tools) {}
    void Slide(const Shot& shot, const std::string& file, int64_t /*atCs*/) override {
        tools_.WritePicture(tools_.options().dir + "/" + file, shot, tools_.options().size);
    }

private:
    SinkTools& tools_;
};

}  // namespace

std::unique_ptr<LessonSink> MakeKeyFramesSink(SinkTools& tools) { return std::make_unique<KeyFramesSink>(tools); }
