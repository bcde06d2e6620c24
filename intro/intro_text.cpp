// The intro as a whole, and its text drawn over the animation's last frame.
#include <iterator>

#include "intro/intro.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "steps/steps.h"

namespace {

constexpr StepLine kIntroLines[] = {
    {80, 170, "   This program demonstrates the process of"},
    {80, 182, "construction of AVL-tree, i.e. a binary tree,"},
    {80, 194, "that is \"corrected\" in its development as it was"},
    {80, 206, "proposed by G.M.Adelson-Velsky and E.M.Landis."},
    {80, 220, "   Send your proposals and objections to its"},
    {80, 232, "author - Orlena Quistral (Tesk-Varn, gr. 15)."},
};

}  // namespace

void ShowIntroText() {
    // Drawn straight onto the page that shows the final picture: nothing is
    // cleared, so the letters stay behind the text.
    for (const StepLine& line : kIntroLines) OutTextXY(line.x, line.y, line.text);
    TellStep([] {
        Step s;
        s.kind = StepKind::kIntroText;
        s.lines = kIntroLines;
        s.lineCount = static_cast<int>(std::size(kIntroLines));
        return s;
    });
    ReadKey();
}

void RunIntro() {
    PlayIntroAnimation();
    ReadKey();  // any key; the code does not matter
    ShowIntroText();
}
