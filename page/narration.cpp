#include "page/narration.h"

#include <algorithm>
#include <cstring>

namespace {

// Where this program's screen puts what.
constexpr int kBoxRight = 80;     // the comparison box: from (0, 0) to here ...
constexpr int kBoxBottom = 20;    // ... and down to here
constexpr int kEntryRow = 330;    // the entry line: the prompt, then the keys' echo
constexpr int kEchoLeft = 320;    // where the echo of the typed keys begins
constexpr int kKeyColour = 1;     // the keys in the nodes are blue; no other text is
constexpr int kGlyphSize = 8;
// The lines of one paragraph stand under each other, at most this far apart.
constexpr int kParagraphLineGap = 16;

int Arg(std::initializer_list<int> args, std::size_t i) { return i < args.size() ? *(args.begin() + i) : 0; }

bool InBox(int x, int y) { return x < kBoxRight && y < kBoxBottom; }

// Runs of blanks become one blank; none at either end.
std::string Collapse(std::string_view text) {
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

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The comparison signs of the box, as they are read out.
std::string SignWords(const std::string& token) {
    if (token == ">") return "greater than";
    if (token == "<") return "less than";
    if (token == "=") return "equals";
    return token;
}

}  // namespace

void ScreenNarrator::OnCall(const char* name, std::initializer_list<int> args, std::string_view text) {
    if (std::strcmp(name, "OutTextXY") == 0) {
        Draw(Arg(args, 0), Arg(args, 1), text);
    } else if (std::strcmp(name, "Bar") == 0) {
        Cover(Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3));
    } else if (std::strcmp(name, "Line") == 0) {
        if (dotted_ && active_ == visual_) dottedShown_ = true;
    } else if (std::strcmp(name, "SetColor") == 0) {
        colour_ = Arg(args, 0) & 15;
    } else if (std::strcmp(name, "SetLineStyle") == 0) {
        dotted_ = Arg(args, 0) == 1;
    } else if (std::strcmp(name, "SetActivePage") == 0) {
        if (Arg(args, 0) <= 1) active_ = Arg(args, 0);
    } else if (std::strcmp(name, "SetVisualPage") == 0) {
        if (Arg(args, 0) <= 1) visual_ = Arg(args, 0);
    } else if (std::strcmp(name, "ClearViewPort") == 0 || std::strcmp(name, "ClearDevice") == 0) {
        pages_[active_].clear();
    } else if (std::strcmp(name, "InitGraph") == 0 || std::strcmp(name, "SetGraphMode") == 0) {
        // Both pages cleared, page 0 active and shown, the default pen.
        pages_[0].clear();
        pages_[1].clear();
        active_ = 0;
        visual_ = 0;
        colour_ = 15;
        dotted_ = false;
    }
}

void ScreenNarrator::Draw(int x, int y, std::string_view text) {
    if (text.empty()) return;
    std::vector<Text>& page = pages_[active_];
    // The same text drawn again in its place says nothing new.
    const auto same = std::find_if(page.begin(), page.end(), [&](const Text& t) { return t.x == x && t.y == y; });
    if (same != page.end()) {
        if (same->text == text) {
            same->colour = colour_;
            return;
        }
        page.erase(same);
    }
    page.push_back(Text{x, y, colour_, std::string(text), true});
    if (y == kEntryRow) {
        if (x >= kEchoLeft) Echo(text);
        else echo_.clear();
    }
}

void ScreenNarrator::Echo(std::string_view text) {
    echo_ += text;
    if (echo_.size() < 2) return;
    // One or two digits; a one-digit number is echoed with the Enter or
    // space that ended it.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(echo_[0])) {
        const int number = digit(echo_[1]) ? (echo_[0] - '0') * 10 + (echo_[1] - '0') : echo_[0] - '0';
        if (number != 0) numbers_.push_back(number);
    }
    echo_.clear();
}

void ScreenNarrator::Cover(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    std::vector<Text>& page = pages_[active_];
    std::erase_if(page, [&](const Text& t) {
        const int right = t.x + kGlyphSize * static_cast<int>(t.text.size()) - 1;
        const int bottom = t.y + kGlyphSize - 1;
        return t.x <= x2 && right >= x1 && t.y <= y2 && bottom >= y1;
    });
}

bool ScreenNarrator::OnScreen(const Text& t) const {
    return std::any_of(screen_.begin(), screen_.end(),
                       [&](const Text& s) { return s.x == t.x && s.y == t.y && s.text == t.text; });
}

std::vector<std::string> ScreenNarrator::OnShow(bool flip) {
    std::vector<Text>& shown = pages_[visual_];
    // What is new on the screen: after a flip, what the picture before did
    // not show; otherwise what was drawn since, even where it stood before
    // it was cleared (a second "Wrong input" is news too).
    std::vector<const Text*> news;
    for (const Text& t : shown)
        if (flip ? !OnScreen(t) : t.fresh) news.push_back(&t);

    std::vector<std::string> said;
    preViewShown_ = dottedShown_;
    if (dottedShown_) {
        // The new links, dotted over the picture: the pre-view of a
        // rebalance. The nodes then glide, page after page, until a
        // picture shows them where the one before did.
        dottedShown_ = false;
        rebalancing_ = true;
        said.emplace_back("The tree is rebalanced");
    } else if (rebalancing_) {
        const bool moved = std::any_of(news.begin(), news.end(), [](const Text* t) { return t->colour == kKeyColour; });
        if (!flip || !moved) {
            rebalancing_ = false;
            said.emplace_back("Settled");
        }
    }

    // Consecutive texts that read as one sentence: the box's, or the lines
    // of a paragraph. Sentences keep the order in which they were drawn.
    enum class Kind { kNode, kBox, kParagraph };
    struct Block {
        Kind kind;
        std::vector<const Text*> texts;
    };
    std::vector<Block> blocks;
    for (const Text* t : news) {
        if (t->y == kEntryRow && t->x >= kEchoLeft) continue;  // the echo: the user's own keys
        Block* last = blocks.empty() ? nullptr : &blocks.back();
        if (t->colour == kKeyColour) {
            // While the nodes glide, their keys move but nothing is added.
            if (!rebalancing_) blocks.push_back(Block{Kind::kNode, {t}});
        } else if (InBox(t->x, t->y)) {
            if (last != nullptr && last->kind == Kind::kBox) last->texts.push_back(t);
            else blocks.push_back(Block{Kind::kBox, {t}});
        } else {
            const Text* above = last != nullptr && last->kind == Kind::kParagraph ? last->texts.back() : nullptr;
            if (above != nullptr && t->x == above->x && t->y > above->y && t->y - above->y <= kParagraphLineGap)
                last->texts.push_back(t);
            else blocks.push_back(Block{Kind::kParagraph, {t}});
        }
    }
    for (Block& block : blocks) {
        if (block.kind == Kind::kNode) {
            said.push_back("New node " + Collapse(block.texts.front()->text));
        } else if (block.kind == Kind::kParagraph) {
            std::string sentence;
            for (const Text* t : block.texts) {
                const std::string words = Collapse(t->text);
                if (words.empty()) continue;
                if (!sentence.empty()) sentence += ' ';
                sentence += words;
            }
            if (!sentence.empty()) said.push_back(sentence);
        } else {
            // The box: the comparison on its first row, the way on below.
            std::vector<const Text*>& texts = block.texts;
            std::stable_sort(texts.begin(), texts.end(),
                             [](const Text* a, const Text* b) { return a->y != b->y ? a->y < b->y : a->x < b->x; });
            std::string comparison;
            std::string way;
            for (const Text* t : texts) {
                const bool first = t->y == texts.front()->y;
                const std::string words = first ? SignWords(Collapse(t->text)) : Lower(Collapse(t->text));
                std::string& row = first ? comparison : way;
                if (words.empty()) continue;
                if (!row.empty()) row += ' ';
                row += words;
            }
            said.push_back(way.empty() ? comparison : comparison + ": " + way);
        }
    }

    for (Text& t : shown) t.fresh = false;
    screen_ = shown;
    for (const Text& t : screen_)
        if (t.y == kEntryRow && t.x < kEchoLeft) promptSeen_ = true;
    return said;
}

std::vector<int> ScreenNarrator::TakeNumbers() {
    std::vector<int> taken;
    taken.swap(numbers_);
    return taken;
}
