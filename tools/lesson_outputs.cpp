/*
 * Turns the pictures and number stories of a session into whichever outputs the options ask for:
 * PNG files with a tab-separated list, a GIF, a Markdown transcript, WebVTT captions and an HTML
 * flipbook. The constructor opens the chosen outputs and writes their headers; Picture and Story
 * add to them as the session goes on, and End adds the transcript's last section. Finish closes
 * the open caption, completes the page and commits the files, so it comes last. One Impl carries
 * the state between calls: a clock that starts at the first picture kept, the key-picture counter
 * and the caption still waiting for its end time.
 */
#include "tools/lesson_outputs.h"

#include <cstdio>
#include <optional>

#include "platform/graph.h"
#include "tools/gif.h"
#include "tools/out_files.h"
#include "tools/png.h"

namespace {

// The flipbook: one page, no network, opened straight from disk. The
// frames' list sits between head and tail as {f: file, t: centiseconds from
// the start, e: event, c: caption}.
const char kFlipbookHead[] = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>AVL tree session</title>
<style>
  body { margin: 0; background: #1e1e1e; color: #eee; font: 16px/1.4 system-ui, sans-serif;
         display: flex; flex-direction: column; align-items: center; }
  figure { margin: 12px 0 0; }
  #picture { display: block; width: min(96vw, calc((100vh - 190px) * 4 / 3)); aspect-ratio: 4 / 3;
             image-rendering: pixelated; background: #000; }
  figcaption { min-height: 2.8em; margin: 8px auto 0; max-width: 60em; text-align: center; font-size: 18px; }
  .controls { display: flex; gap: 8px; align-items: center; flex-wrap: wrap; justify-content: center; margin: 6px; }
  button, select { font-size: 16px; padding: 4px 12px; }
  #slider { width: min(90vw, 860px); }
  #where { color: #aaa; font-variant-numeric: tabular-nums; margin-bottom: 8px; }
</style>
</head>
<body>
<figure>
  <img id="picture" alt="the picture on the screen at this step">
  <figcaption id="caption" aria-live="polite"></figcaption>
</figure>
<div class="controls">
  <button id="back" title="Step back (Left arrow)">&#9664; Back</button>
  <button id="play" title="Play or pause (Space)">Play</button>
  <button id="forward" title="Step forward (Right arrow)">Forward &#9654;</button>
  <label>Speed
    <select id="speed" title="Speed (- and +)">
      <option value="0.25">0.25&times;</option><option value="0.5">0.5&times;</option>
      <option value="1" selected>1&times;</option><option value="2">2&times;</option>
      <option value="4">4&times;</option>
    </select>
  </label>
</div>
<input id="slider" type="range" min="0" value="0" step="1" aria-label="position in the session">
<div id="where"></div>
<script>
const frames = [
)page";

// Follows the frame list and the finalHold constant that Finish writes; the first script element
// must define both before this second one runs. Times are in centiseconds, so schedule multiplies
// by 10 for milliseconds and divides by the speed: a frame lasting 150 at speed 2 stays for 750
// ms.
const char kFlipbookTail[] = R"page(</script>
<script>
(() => {
  const $ = (id) => document.getElementById(id);
  const img = $("picture"), caption = $("caption"), slider = $("slider"), where = $("where");
  const playButton = $("play"), speed = $("speed");
  const end = frames.length ? frames[frames.length - 1].t + finalHold : 0;
  slider.max = String(end);
  let index = 0;
  let timer = null;
  const cache = new Map();

  function preload(i) {
    if (i < 0 || i >= frames.length || cache.has(i)) return;
    const picture = new Image();
    picture.src = frames[i].f;
    cache.set(i, picture);
    if (cache.size > 32) cache.delete(cache.keys().next().value);
  }
  function clock(cs) {
    const s = cs / 100;
    const m = Math.floor(s / 60);
    return m + ":" + (s - 60 * m).toFixed(2).padStart(5, "0");
  }
  function show(i) {
    if (!frames.length) return;
    index = Math.max(0, Math.min(frames.length - 1, i));
    const frame = frames[index];
    img.src = frame.f;
    img.dataset.index = String(index);
    caption.textContent = frame.c;
    slider.value = String(frame.t);
    where.textContent = (index + 1) + " / " + frames.length + "  \u00b7  " + clock(frame.t) + "  \u00b7  " + frame.e;
    preload(index + 1);
    preload(index + 2);
  }
  function duration(i) { return (i + 1 < frames.length ? frames[i + 1].t : end) - frames[i].t; }
  function schedule() {
    timer = setTimeout(() => {
      if (index + 1 >= frames.length) return pause();
      show(index + 1);
      schedule();
    }, duration(index) * 10 / Number(speed.value));
  }
  function play() {
    if (index + 1 >= frames.length) show(0);
    clearTimeout(timer);
    playButton.textContent = "Pause";
    schedule();
  }
  function pause() {
    clearTimeout(timer);
    timer = null;
    playButton.textContent = "Play";
  }
  function toggle() { timer === null ? play() : pause(); }
  function step(by) { pause(); show(index + by); }
  // The last frame shown at or before cs.
  function frameAt(cs) {
    let lo = 0, hi = frames.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (frames[mid].t <= cs) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
  function changeSpeed(by) {
    speed.selectedIndex = Math.max(0, Math.min(speed.options.length - 1, speed.selectedIndex + by));
  }

  $("back").addEventListener("click", () => step(-1));
  $("forward").addEventListener("click", () => step(1));
  playButton.addEventListener("click", toggle);
  slider.addEventListener("input", () => {
    const playing = timer !== null;
    pause();
    show(frameAt(Number(slider.value)));
    if (playing) play();
  });
  document.addEventListener("keydown", (e) => {
    if (e.target === speed) return;
    if (e.key === "ArrowRight") step(1);
    else if (e.key === "ArrowLeft") step(-1);
    else if (e.key === " ") toggle();
    else if (e.key === "+") changeSpeed(1);
    else if (e.key === "-") changeSpeed(-1);
    else if (e.key === "Home") step(-index);
    else if (e.key === "End") step(frames.length);
    else return;
    e.preventDefault();
  });
  show(0);
})();
</script>
</body>
</html>
)page";

}  // namespace

namespace {

// Gives s as a double-quoted literal for the page's script. Bytes from 0x80 up pass through
// unchanged, as the page is declared UTF-8; the cast to unsigned char keeps them from comparing as
// negative and being taken for control characters.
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

// Pads to at least two digits and never cuts: 7 gives "07", 100 gives "100".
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

// Hours are not wrapped at 24, while minutes and seconds are taken modulo 60. For example, 372345
// centiseconds are 3723450 ms, which gives "01:02:03.450".
std::string VttTime(int64_t cs) {
    char s[32];
    const int64_t ms = cs * 10;
    std::snprintf(s, sizeof s, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return s;
}

// Builds one transcript section in the order things happened: rejected input, the walk down, the
// new leaf, the rotations, then the heights along the path. Parts with no data are left out,
// except that a number other than the root with no rotations gets an explicit "No rotation" line,
// duplicates included.
std::string StoryMarkdown(const NumberStory& story) {
    std::string s = "## " + std::to_string(story.number) + "\n\n";
    for (const std::string& key : story.wrongKeys) s += "- Wrong input: " + key + " is not accepted.\n";
    if (story.root) {
        s += "- " + std::to_string(story.number) + " is the root.\n";
    }
    // Any sign other than '>' or '<' is written as equality. A number 7 compared with key 5 under
    // '>' gives "7 > 5: move right".
    for (const Comparison& c : story.comparisons) {
        const std::string n = std::to_string(c.number);
        const std::string k = std::to_string(c.key);
        if (c.sign == '>') s += "- " + n + " > " + k + ": move right\n";
        else if (c.sign == '<') s += "- " + n + " < " + k + ": move left\n";
        else s += "- " + n + " = " + k + ": stop, " + n + " is already in the tree\n";
    }
    // A parent of 0 stands for no parent, so no leaf line is written then.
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

// Each optional is filled by the constructor only if its output was asked for, and the other
// methods test the optional itself to decide whether to write.
struct LessonOutputs::Impl {
    OutputOptions o;
    std::optional<OutFile> list;        // frames.tsv
    std::optional<GifWriter> gif;
    std::optional<OutFile> transcript;
    std::optional<OutFile> captions;
    std::optional<OutFile> page;        // the flipbook's index.html
    bool started = false;               // the first picture of the outputs was seen
    // Time of the first picture kept; the GIF, captions and flipbook count from here.
    int64_t startUs = 0;
    int64_t lastCs = 0;
    // Counts key pictures even when no output is limited to them, so the list and the flipbook
    // give the same picture the same number.
    int keyFrames = 0;
    int cues = 0;
    // The caption now showing, not yet written because its end is unknown; empty when there is
    // none.
    std::string cueText;
    int64_t cueStart = 0;
    bool firstPageFrame = true;
    // Reused between pictures to hold the latest scaled copy.
    std::vector<uint8_t> scaled;

    // The pointer is borrowed: it is either the shot's own pixels or the shared buffer, which the
    // next scaling overwrites. Use it before calling again.
    const uint8_t* Scaled(const Shot& shot, PictureSize size) {
        if (size.width == kScreenWidth && size.height == kScreenHeight) return shot.pixels;
        ScalePicture(shot.pixels, kScreenWidth, kScreenHeight, size, scaled);
        return scaled.data();
    }

    void WritePicture(const std::string& path, const Shot& shot, PictureSize size) {
        WriteWholeFile(path, EncodeIndexedPng(Scaled(shot, size), size.width, size.height));
    }

    // Writes the pending caption as a cue ending at endCs. A caption that lasted no time is
    // dropped, and the counter rises only past this check, so cue numbers have no gaps.
    void Cue(int64_t endCs) {
        if (!captions || cueText.empty() || endCs <= cueStart) return;
        captions->Write(std::to_string(++cues) + "\n" + VttTime(cueStart) + " --> " + VttTime(endCs) + "\n" +
                        cueText + "\n\n");
    }
};

LessonOutputs::LessonOutputs(OutputOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    // The options are moved from here on, so everything below reads m.o.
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

// Defined here, where Impl is a complete type, because destroying the unique_ptr needs it.
LessonOutputs::~LessonOutputs() = default;

// Hands one picture to every output that wants it. A skipped intro picture returns before the
// clock starts, so it adds neither time nor a key-picture number.
void LessonOutputs::Picture(const Shot& shot) {
    Impl& m = *impl_;
    if (shot.intro && m.o.skipIntro) return;
    if (!m.started) {
        m.started = true;
        m.startUs = shot.timeUs;
    }
    const int64_t cs = Centis(shot.timeUs - m.startUs);
    // Recorded even if no file is written for this picture, since Finish measures the end of the
    // last caption from it.
    m.lastCs = cs;
    const bool key = !shot.keyName.empty();
    if (key) ++m.keyFrames;
    const std::string keyFile = key ? TwoDigits(m.keyFrames) + "-" + shot.keyName + ".png" : "";
    char numbered[32];
    // Uses the shot's own index, not a count kept here: index 12 gives "0012.png".
    std::snprintf(numbered, sizeof numbered, "%04d.png", shot.index);

    if (m.list && (!m.o.keyFramesOnly || key)) {
        const std::string file = m.o.keyFramesOnly ? keyFile : numbered;
        // Key pictures take the common output size; the full run of pictures has a size of its
        // own.
        if (m.o.keyFramesOnly) m.WritePicture(m.o.dir + "/" + file, shot, m.o.size);
        else m.WritePicture(m.o.dir + "/" + file, shot, m.o.dirSize);
        char time[48];
        // The list keeps the session's own time, not shifted by startUs: 1234567 microseconds give
        // "1234.567".
        std::snprintf(time, sizeof time, "%lld.%03lld", static_cast<long long>(shot.timeUs / 1000),
                      static_cast<long long>(shot.timeUs % 1000));
        m.list->Write(file + "\t" + time + "\t" + shot.cause + "\t" + shot.event + "\n");
    }
    if (m.gif) m.gif->Add(m.Scaled(shot, m.o.size), cs);
    // A changed caption ends the old cue at the moment the new one begins, so cues never overlap,
    // and an unchanged one simply runs on. If "A" starts at 0 and the caption changes at 250, its
    // cue runs from 00:00:00.000 to 00:00:02.500. An empty caption leaves a gap.
    if (m.captions && shot.caption != m.cueText) {
        m.Cue(cs);
        m.cueText = shot.caption;
        m.cueStart = cs;
    }
    if (m.page && (!m.o.flipbookKeyFrames || key)) {
        const std::string file = m.o.flipbookKeyFrames ? keyFile : numbered;
        m.WritePicture(m.o.flipbook + "/" + file, shot, m.o.size);
        // The separator goes before each entry but the first, so the list needs no knowledge of
        // which entry is last.
        m.page->Write(std::string(m.firstPageFrame ? "" : ",\n") + "{f:" + Json(file) + ",t:" + std::to_string(cs) +
                      ",e:" + Json(shot.event) + ",c:" + Json(shot.caption) + "}");
        m.firstPageFrame = false;
    }
}

void LessonOutputs::Story(const NumberStory& story) {
    if (impl_->transcript) impl_->transcript->Write(StoryMarkdown(story));
}

// Adds to the transcript only, and must come before Finish commits it.
void LessonOutputs::End(const std::string& how, const std::vector<std::string>& wrongKeys) {
    if (!impl_->transcript) return;
    std::string s = "## End\n\n";
    for (const std::string& key : wrongKeys) s += "- Wrong input: " + key + " is not accepted.\n";
    s += "- The session ends: " + how + ".\n";
    impl_->transcript->Write(s);
}

// Completes what only the end can settle. The same final hold is given to the GIF, the last
// caption and the flipbook.
void LessonOutputs::Finish() {
    Impl& m = *impl_;
    const int64_t endCs = m.lastCs + kFinalHoldCs;
    if (m.list) m.list->Commit();
    if (m.gif) m.gif->Finish(kFinalHoldCs);
    if (m.transcript) m.transcript->Commit();
    if (m.captions) {
        // No later caption will close the last cue, so it is closed here, before the commit.
        m.Cue(endCs);
        m.captions->Commit();
    }
    if (m.page) {
        // Closes the array opened in the page's head. With no pictures it is left empty, which the
        // page's script allows for.
        m.page->Write("\n];\nconst finalHold = " + std::to_string(kFinalHoldCs) + ";\n");
        m.page->Write(kFlipbookTail);
        m.page->Commit();
    }
}
