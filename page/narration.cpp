#include "page/narration.h"

#include "i18n/words.h"

namespace {

// The lines of one paragraph stand under each other, at most this far apart.
constexpr int kParagraphLineGap = 16;

// The program's own words, which its pictures show in English and the
// narration says in the page's language (each paragraph of the screen goes
// through the catalogue as it stands).
[[maybe_unused]] constexpr std::string_view kProgramWords[] = {
    Message("Input a number from 1 to 99"),
    Message("Wrong input"),
    Message("00 - Exit"),
    Message("Delete a number from 1 to 99"),
    Message("Find a number from 1 to 99"),
    Message("Visit: 1 in 2 pre 3 post 4 level"),
    Message("Not found"),
    Message("Successor"),
    Message("This program demonstrates the process of construction of AVL-tree, i.e. a binary tree, that is "
            "\"corrected\" in its development as it was proposed by G.M.Adelson-Velsky and E.M.Landis. Send your "
            "proposals and objections to its author - Orlena Quistral (Tesk-Varn, gr. 15)."),
};

// Runs of blanks become one blank; none at either end.
std::string Collapse(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Comparison(const ProgramEvent& e) {
    const std::initializer_list<Slot> slots = {{"number", std::to_string(e.number)}, {"key", std::to_string(e.key)}};
    switch (e.direction) {
        case Direction::kLeft: return Tr("{number} less than {key}: move left", slots);
        case Direction::kRight: return Tr("{number} greater than {key}: move right", slots);
        case Direction::kStop: break;
    }
    return Tr("{number} equals {key}: stop!", slots);
}

}  // namespace

void ScreenNarrator::OnEvent(const ProgramEvent& e) {
    if (e.kind == EventKind::kNewLeaf && e.root) numbers_.push_back(e.number);
    if (e.kind == EventKind::kComparison && !walking_) {
        walking_ = true;
        numbers_.push_back(e.number);
    }
    if (e.kind == EventKind::kRedraw) walking_ = false;

    if (e.kind == EventKind::kPreView) {
        said_.push_back(Tr("The tree is rebalanced"));
        preView_ = true;
    }
    if (e.kind == EventKind::kSettled && !e.rotations.empty()) said_.push_back(Tr("Settled"));
    // The lesson mode's steps, which the picture shows by a ring or a box's
    // lower row.
    switch (e.kind) {
        case EventKind::kNotFound:
            said_.push_back(Tr("{number} is not in the tree", {{"number", std::to_string(e.number)}}));
            break;
        case EventKind::kFound: said_.push_back(Tr("Found {number}", {{"number", std::to_string(e.number)}})); break;
        case EventKind::kSuccessor:
            said_.push_back(Tr("The in-order successor of {number} is {key}",
                               {{"number", std::to_string(e.number)}, {"key", std::to_string(e.key)}}));
            break;
        case EventKind::kRemoval: said_.push_back(Tr("{key} is taken out", {{"key", std::to_string(e.key)}})); break;
        case EventKind::kVisit: {
            std::string order;
            for (const int key : e.visited) order += (order.empty() ? "" : ", ") + std::to_string(key);
            said_.push_back(Tr("Visit {key}; the order so far: {order}", {{"key", std::to_string(e.key)}, {"order", order}}));
            break;
        }
        default: break;
    }

    // The texts in the order drawn; the lines of a paragraph read as one
    // sentence.
    bool leafSaid = false;
    bool boxSaid = false;
    const ScreenText* above = nullptr;  // the paragraph's last line so far
    std::string paragraph;
    const auto endParagraph = [&] {
        // The program's own words, which its picture shows in English, are
        // said in the page's language.
        if (!paragraph.empty()) said_.push_back(Tr(paragraph));
        paragraph.clear();
        above = nullptr;
    };
    const auto sayLeaf = [&] {
        if (leafSaid || e.kind != EventKind::kNewLeaf) return;
        leafSaid = true;
        said_.push_back(Tr("New node {node}", {{"node", std::to_string(e.number)}}));
    };
    for (const ScreenText& t : e.texts) {
        if (t.place == TextPlace::kPrompt) promptSeen_ = true;
        switch (t.place) {
            case TextPlace::kEcho:  // the user's own keys
                continue;
            case TextPlace::kNodeKey:
                endParagraph();
                if (Collapse(t.text) == std::to_string(e.number)) sayLeaf();
                continue;
            case TextPlace::kBox:
                endParagraph();
                if (!boxSaid && e.kind == EventKind::kComparison) said_.push_back(Comparison(e));
                boxSaid = true;
                continue;
            default:
                break;
        }
        const std::string words = Collapse(t.text);
        const bool below = above != nullptr && t.x == above->x && t.y > above->y && t.y - above->y <= kParagraphLineGap;
        if (!below) endParagraph();
        above = &t;
        if (words.empty()) continue;
        if (!paragraph.empty()) paragraph += ' ';
        paragraph += words;
    }
    endParagraph();
    sayLeaf();  // a leaf whose key no picture shows is told all the same
}

std::vector<std::string> ScreenNarrator::TakeSentences() {
    std::vector<std::string> taken;
    taken.swap(said_);
    return taken;
}

std::vector<int> ScreenNarrator::TakeNumbers() {
    std::vector<int> taken;
    taken.swap(numbers_);
    return taken;
}
