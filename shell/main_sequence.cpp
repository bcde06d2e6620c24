// Start-up, the main loop over typed numbers, and shutdown.
#include "avl/insert_walk.h"
#include "avl/rebalance.h"
#include "display/exit_hint.h"
#include "display/layout.h"
#include "display/rebalance_show.h"
#include "display/tree_draw.h"
#include "intro/intro.h"
#include "platform/colors.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "shell/number_entry.h"
#include "shell/program.h"
#include "steps/steps.h"

int8_t activePage = 0;
double aspect = 0.0;
int16_t graphDriver = 0;
int16_t graphMode = 0;
int8_t number = 0;
bool running = false;
Node* root = nullptr;

void ResetProgramState() {
    activePage = 0;
    aspect = 0.0;
    graphDriver = 0;
    graphMode = 0;
    number = 0;
    running = false;
    root = nullptr;
}

void StartGraphics(int16_t& driver, int16_t& mode) {
    driver = 0;  // detect
    InitGraph(driver, mode, "");
    SetGraphMode(1);
    uint16_t xasp = 0;
    uint16_t yasp = 0;
    GetAspectRatio(xasp, yasp);
    aspect = static_cast<double>(xasp) / static_cast<double>(yasp);
}

namespace {

void TellEnd() {
    TellStep([] {
        Step s;
        s.kind = StepKind::kEnd;
        s.end = StepEnd::kZeros;
        return s;
    });
}

}  // namespace

void PlantRoot(int8_t key) {
    root->key = key;
    root->settled = 1;
    PlaceAtRoot(*root);
    root->height = 0;
    root->right = nullptr;
    root->left = nullptr;
}

void InsertNumber(int8_t key) {
    SetLineStyle(kSolidLine, kNoLinePattern, kThickLine);  // the walk's path links are thick
    InsertWalk(root, key);
    // The figures the new leaf gives the path, before any rebalance, stand
    // in the tree while the new leaf and the redraw are on the screen; the
    // rebalance brings them up to date again, to the same values.
    UpdatePathHeights(root, key);
    TellStep([&] {
        Step s;
        s.kind = StepKind::kHeights;
        s.number = key;
        s.tree = root;
        return s;
    });
    SetLineStyle(kSolidLine, kNoLinePattern, kThinLine);
    Delay(1000);
    activePage = static_cast<int8_t>((activePage + 1) % 2);
    SetActivePage(activePage);
    ClearViewPort();
    DrawTree(root);
    DrawExitHint();
    SetVisualPage(activePage);
    ShowRebalance(root, activePage, key);
}

void MainSequence() {
    StartGraphics(graphDriver, graphMode);
    RunIntro();
    // Clears all but the top row and the left column; the empty fill stays
    // in effect for the number entry.
    SetFillStyle(kEmptyFill, kBlack);
    Bar(1, 1, 640, 350);

    root = NewNode();
    const int16_t first = ReadNumber();
    // The prompt asks for 1 to 99; a first 0 ends the program as it would
    // at any later prompt, rather than planting a meaningless key.
    if (first == 0) {
        TellEnd();
        CloseGraph();
        Halt(0);
    }
    PlantRoot(static_cast<int8_t>(first));
    DrawExitHint();
    DrawTree(root);
    TellStep([&] {
        Step s;
        s.kind = StepKind::kRootPlanted;
        s.number = first;
        s.node = root;
        s.tree = root;
        return s;
    });
    running = true;

    while (running) {
        number = static_cast<int8_t>(ReadNumber());
        if (number == 0) {
            running = false;
            continue;
        }
        InsertNumber(number);
    }
    TellEnd();
    CloseGraph();
    Halt(0);
}
