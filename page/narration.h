// The web page's narration: what the screen says, in words, as it appears.
// It phrases the events of the run (events/events.h): the texts the
// program's steps wrote for each picture, in the order written, with the
// comparison box read from the comparison itself and a node's key read out
// when it is a new leaf; the pre-view and the settled tree of a rotation
// are announced.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "events/events.h"

class ScreenNarrator final : public EventSink {
public:
    void OnEvent(const ProgramEvent& event) override;

    // The sentences said since the last call, oldest first.
    std::vector<std::string> TakeSentences();

    // The numbers the user gave since the last call, in order; "00", which
    // ends the program, is not one.
    std::vector<int> TakeNumbers();

    // The entry line's prompt has been on the screen: the intro is over.
    bool promptSeen() const { return promptSeen_; }

    // Whether a pre-view (the new links drawn dotted: a rotation) was shown
    // since the last call; the page tells its embedding platform of it.
    bool TakePreView() { return std::exchange(preView_, false); }

private:
    std::vector<std::string> said_;
    bool preView_ = false;
    std::vector<int> numbers_;
    bool walking_ = false;  // the current number's walk has begun
    bool promptSeen_ = false;
};
