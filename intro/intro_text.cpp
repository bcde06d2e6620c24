// The intro as a whole, and its text drawn over the animation's last frame.
#include "intro/intro.h"
#include "platform/console.h"
#include "platform/graph.h"

void ShowIntroText() {
    // Drawn straight onto the page that shows the final picture: nothing is
    // cleared, so the letters stay behind the text.
    OutTextXY(80, 170, "   This program demonstrates the process of");
    OutTextXY(80, 182, "construction of AVL-tree, i.e. a binary tree,");
    OutTextXY(80, 194, "that is \"corrected\" in its development as it was");
    OutTextXY(80, 206, "proposed by G.M.Adelson-Velsky and E.M.Landis.");
    OutTextXY(80, 220, "   Send your proposals and objections to its");
    OutTextXY(80, 232, "author - Orlena Quistral (Tesk-Varn, gr. 15).");
    ReadKey();
}

void RunIntro() {
    PlayIntroAnimation();
    ReadKey();  // any key; the code does not matter
    ShowIntroText();
}
