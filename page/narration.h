// The web page's narration: what the screen says, in words, as it appears.
// It reads the texts that the surface is asked to draw, where, in which
// colour and on which page, and the dotted lines of the rebalance pre-view,
// through the call listener; it knows where this program's screen puts
// what (the comparison box at the top left, the entry line at the bottom,
// the keys in the nodes), and nothing of how the program decides.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inspect.h"

class ScreenNarrator final : public CallListener {
public:
    void OnCall(const char* name, std::initializer_list<int> args, std::string_view text) override;

    // The shown page has just reached the screen, by a page flip or because
    // a wait showed what was drawn on it. Gives what became visible, as
    // sentences, oldest first.
    std::vector<std::string> OnShow(bool flip);

    // The numbers that the entry line has echoed since the last call, in
    // order; "00", which ends the program, is not one.
    std::vector<int> TakeNumbers();

    // The entry line's prompt has been on the screen: the intro is over.
    bool promptSeen() const { return promptSeen_; }

    // The picture of the last OnShow is the pre-view of a rebalance: the
    // new links drawn dotted over the tree.
    bool preViewShown() const { return preViewShown_; }

private:
    struct Text {
        int x;
        int y;
        int colour;
        std::string text;
        bool fresh;  // drawn since the page was last shown
    };

    void Draw(int x, int y, std::string_view text);
    void Cover(int x1, int y1, int x2, int y2);
    bool OnScreen(const Text& t) const;
    void Echo(std::string_view text);

    std::vector<Text> pages_[2];
    std::vector<Text> screen_;  // the texts of the picture on the screen
    int active_ = 0;
    int visual_ = 0;
    int colour_ = 15;
    bool dotted_ = false;
    bool dottedShown_ = false;  // dotted lines drawn on the shown page since it was last shown
    bool rebalancing_ = false;  // from the pre-view until the nodes stand still
    bool preViewShown_ = false;
    bool promptSeen_ = false;
    std::string echo_;
    std::vector<int> numbers_;
};
