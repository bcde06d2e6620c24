// The worksheet: an exercise sheet made of a session, written through
// cairo, which writes PDF with the text as text (fonts embedded, with the
// map back to characters that makes it selectable and searchable). For
// each number a question page shows the tree before it, drawn as vectors
// from the program's own node places and keys; answer pages follow with the
// tree after it, the rotation and the heights and balance factors, in the
// transcript's words.
//
// The SVG form is written here, from the same drawing: cairo's SVG surface
// turns every glyph into an outline, and a sheet's words must stay words.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "events/events.h"
#include "lessons/lesson.h"

enum class Paper { kA4, kLetter };
enum class WorksheetFormat { kPdf, kSvg };

// a4 or letter.
bool ParsePaper(const std::string& name, Paper& paper);
// By the file's extension: .pdf or .svg, in any case.
bool WorksheetFormatOf(const std::string& path, WorksheetFormat& format);

struct PageSize {
    double width;  // points
    double height;
};
PageSize PaperSize(Paper paper);

// Everything is drawn inside the rectangle that A4 and US Letter share,
// centred on the page, so a sheet printed on the other paper loses nothing.
inline constexpr PageSize kSharedArea{595.276, 792.0};

class WorksheetWriter {
public:
    // Opens the file under a temporary name; throws WriteError.
    WorksheetWriter(const std::string& path, WorksheetFormat format, Paper paper);
    ~WorksheetWriter();
    WorksheetWriter(const WorksheetWriter&) = delete;
    WorksheetWriter& operator=(const WorksheetWriter&) = delete;

    // One number's story; before is the tree as the number before left it.
    void Add(const NumberStory& story, const std::vector<NodeState>& before);
    // Draws every page and gives the file its name; throws WriteError.
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
