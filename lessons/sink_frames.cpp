// DIR: every picture as NNNN.png, listed in frames.tsv with its time, the
// call that showed it and its event.
#include <cstdio>
#include <memory>

#include "lessons/frames_options.h"
#include "lessons/out_files.h"

namespace {

// Writes each picture as a whole file at once, while the list stays open under a temporary name
// until Finish commits it; a run that fails earlier leaves no new frames.tsv.
class FramesSink final : public LessonSink {
public:
    explicit FramesSink(SinkTools& tools) : tools_(tools), list_(tools.options().dir + "/frames.tsv") {
        list_.Write("file\ttime_ms\tcause\tevent\n");
    }

    void Shown(const Shot& shot) override {
        const OutputOptions& o = tools_.options();
        // A skipped intro picture gets no file and no row, but later ones keep their shot's index
        // as number.
        if (shot.intro && !o.dirIntro) return;
        const std::string numbered = PictureFileName(shot.index);
        tools_.WritePicture(o.dir + "/" + numbered, shot, o.dirSize);
        char time[48];
        // Microseconds as milliseconds with three decimals: 5007 gives 5.007, the padding keeping
        // the zeros.
        std::snprintf(time, sizeof time, "%lld.%03lld", static_cast<long long>(shot.timeUs / 1000),
                      static_cast<long long>(shot.timeUs % 1000));
        list_.Write(numbered + "\t" + time + "\t" + ShowCauseName(shot.event.cause) + "\t" + EventName(shot.event) +
                    "\n");
    }

    void Finish(int64_t /*endCs*/) override { list_.Commit(); }

private:
    SinkTools& tools_;
    OutFile list_;
};

}  // namespace

std::unique_ptr<LessonSink> MakeFramesSink(SinkTools& tools) { return std::make_unique<FramesSink>(tools); }
