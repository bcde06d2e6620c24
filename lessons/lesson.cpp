#include "lessons/lesson.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "avl/node.h"
#include "platform/graph.h"
#include "shell/program.h"

namespace {

constexpr char kPrompt[] = "Input a number from 1 to 99";
constexpr uint8_t kEsc = 27;

// What the platform saw between two pictures.
struct Delta {
    bool promptDrawn = false;
    bool wrongInput = false;
    bool box = false;
    std::vector<std::string> boxTexts;  // the texts drawn before the box's verdict
    bool dotted = false;                // the line style was set to dotted
    bool ellipse = false;               // a node body was drawn
    bool echo = false;                  // the key just read was written back
    bool pathLink = false;              // a line in the path colour
    bool polled = false;                // KeyPressed was asked
    int lastKey = -1;
};

Delta Read(const std::vector<LoggedCall>& calls) {
    Delta d;
    std::vector<std::string> texts;
    int color = -1;
    for (const LoggedCall& c : calls) {
        if (c.name == "OutTextXY") {
            if (c.text == kPrompt) d.promptDrawn = true;
            if (c.text == "Wrong input") d.wrongInput = true;
            if (c.text == "Move Left" || c.text == "Move Right" || c.text == "Stop!") {
                d.box = true;
                d.boxTexts = texts;
            }
            if (d.lastKey >= 0 && c.text == std::string(1, static_cast<char>(d.lastKey))) d.echo = true;
            texts.push_back(c.text);
        } else if (c.name == "SetLineStyle") {
            if (!c.args.empty() && c.args[0] == 1) d.dotted = true;
        } else if (c.name == "FillEllipse") {
            d.ellipse = true;
        } else if (c.name == "SetColor") {
            color = c.args.empty() ? -1 : c.args[0];
        } else if (c.name == "Line") {
            if (color == 13) d.pathLink = true;
        } else if (c.name == "ReadKey") {
            if (!c.args.empty()) d.lastKey = c.args[0];
            texts.clear();
        } else if (c.name == "KeyPressed") {
            d.polled = true;
        } else if (c.name == "Bar") {
            texts.clear();  // a box starts with the bar that clears it
        }
    }
    return d;
}

// The tree as it stood at one moment: copies of the program's nodes, linked
// to each other as the originals were.
struct TreeCopy {
    std::deque<Node> nodes;
    Node* root = nullptr;
};

Node* CopyInto(TreeCopy& copy, const Node* n) {
    if (n == nullptr) return nullptr;
    copy.nodes.push_back(*n);
    Node* mine = &copy.nodes.back();
    mine->left = CopyInto(copy, n->left);
    mine->right = CopyInto(copy, n->right);
    return mine;
}

void Visit(Node* n, Node* parent, const std::function<void(Node*, Node*)>& f) {
    if (n == nullptr) return;
    f(n, parent);
    Visit(n->left, n, f);
    Visit(n->right, n, f);
}

// The node holding key, and its parent (null for the top).
std::pair<Node*, Node*> Find(Node* top, int key) {
    std::pair<Node*, Node*> found{nullptr, nullptr};
    Visit(top, nullptr, [&](Node* n, Node* parent) {
        if (n->key == key && found.first == nullptr) found = {n, parent};
    });
    return found;
}

// The turns from the top down to the node holding key: 'L' and 'R'.
bool TurnsTo(const Node* n, int key, std::string& turns) {
    if (n == nullptr) return false;
    if (n->key == key) return true;
    turns.push_back('L');
    if (TurnsTo(n->left, key, turns)) return true;
    turns.back() = 'R';
    if (TurnsTo(n->right, key, turns)) return true;
    turns.pop_back();
    return false;
}

Node* Follow(Node* n, const std::string& turns) {
    for (char t : turns) {
        if (n == nullptr) return nullptr;
        n = t == 'L' ? n->left : n->right;
    }
    return n;
}

std::string JoinNumbers(const std::vector<PathFact>& path) {
    std::string s;
    for (const PathFact& p : path) {
        if (!s.empty()) s += ", ";
        s += std::to_string(p.key) + " (height " + std::to_string(p.height) + ", balance " + SignedText(p.balance) + ")";
    }
    return s;
}

class Observer final : public ForwardingBackend {
public:
    Observer(HeadlessBackend& inner, LessonListener& out) : ForwardingBackend(inner), inner_(inner), out_(out) {
        inner_.KeepAllCaptures(false);
        inner_.SetCaptureSink([this](const Capture& c) { Kept(c); });
    }
    ~Observer() override { inner_.SetCaptureSink(nullptr); }

    std::vector<LoggedCall>& log() { return calls_; }

    void Show(const uint8_t* pixels, const char* cause) override {
        Judge(cause);
        calls_.clear();
        ForwardingBackend::Show(pixels, cause);
    }

    void Finish(const ProgramOutcome& outcome) {
        SettleGlide();
        if (storyOpen_) {  // the session ended inside a number
            ReadTree();
            out_.Story(story_);
            storyOpen_ = false;
        }
        std::string how = endHow_;
        if (how.empty()) how = outcome.keysRanOut ? "the keys ran out" : "the program ended";
        out_.End(how, wrongKeys_);
    }

private:
    enum class Phase { kEntry, kWalk, kRebalance, kGlide };

    struct Held {
        Shot shot;
        std::vector<uint8_t> pixels;
    };

    // Names the picture about to be shown and reads what it says about the
    // tree, while the program's globals are as they were when it was made.
    void Judge(const char* cause) {
        const Delta d = Read(calls_);
        Shot& s = next_;
        s = Shot{};
        s.cause = cause;
        flip_ = std::strcmp(cause, "SetVisualPage") == 0;
        if (d.promptDrawn) {
            seenPrompt_ = true;
            typed_.clear();  // a new number is asked for
        }

        if (std::strcmp(cause, "CloseGraph") == 0) {
            s.event = "end";
            endHow_ = d.lastKey == kEsc ? "Esc" : "00";
            s.caption = endHow_ + ": the program ends";
        } else if (!seenPrompt_) {
            s.event = "intro";
            s.intro = true;
            s.caption = "The intro";
        } else if (d.wrongInput) {
            s.event = "wrong input";
            const std::string key = KeyInWords(d.lastKey);
            wrongKeys_.push_back(key);
            s.caption = "Wrong input: " + key + " is not accepted";
        } else if (d.box) {
            s.event = "comparison box";
            OpenStory();
            Comparison c{number, 0, '='};
            if (d.boxTexts.size() >= 3) {
                c.number = std::atoi(d.boxTexts[d.boxTexts.size() - 3].c_str());
                c.sign = d.boxTexts[d.boxTexts.size() - 2].empty() ? '?' : d.boxTexts[d.boxTexts.size() - 2][0];
                c.key = std::atoi(d.boxTexts.back().c_str());
            }
            story_.comparisons.push_back(c);
            if (c.sign == '=') story_.duplicate = true;
            s.caption = CompareText(c);
            s.keyName = "comparison-" + std::to_string(c.number) + "-" + std::to_string(c.key);
            phase_ = Phase::kWalk;
        } else if (d.dotted) {
            s.event = "pre-view";
            ReadRotations();
            ReadPath();
            s.caption = RotationText();
            s.keyName = "pre-view-" + std::to_string(story_.number);
            phase_ = Phase::kGlide;
            glide_ = 0;
        } else if (flip_ && phase_ == Phase::kWalk) {
            s.event = "redraw";
            s.caption = "The tree drawn afresh with " + std::to_string(story_.number) + ", before rebalancing";
            before_ = TreeCopy{};
            before_.root = CopyInto(before_, root);
            phase_ = Phase::kRebalance;
        } else if (flip_ && phase_ == Phase::kRebalance) {
            ReadPath();
            Settled(s);
        } else if (flip_ && phase_ == Phase::kGlide) {
            s.event = "glide frame";  // numbered once the glide is over
            s.caption = "The nodes glide to their new places";
            ++glide_;
        } else if (d.ellipse && (d.promptDrawn || phase_ == Phase::kWalk)) {
            s.event = "new leaf";
            ReadLeaf(s);
        } else if (d.promptDrawn || d.polled) {
            s.event = "prompt";
            s.caption = "Type a number from 1 to 99, or 00 to end";
            phase_ = Phase::kEntry;
        } else if (d.echo) {
            s.event = "echo";
            typed_ += static_cast<char>(d.lastKey);
            s.caption = "Typed " + typed_;
        } else if (d.pathLink) {
            s.event = "path link";
            s.caption = "The path goes on";
        } else {
            s.event = "picture";
        }
    }

    void Kept(const Capture& c) {
        next_.timeUs = c.timeUs;
        if (phase_ == Phase::kGlide && flip_ && next_.event == "glide frame") {
            held_.push_back(Held{next_, c.pixels});
            return;
        }
        SettleGlide();
        Emit(next_, c.pixels.data());
        if (next_.event == "settled" || (next_.event == "new leaf" && story_.root)) CloseStory();
    }

    void Emit(Shot& s, const uint8_t* pixels) {
        s.index = ++shown_;
        s.pixels = pixels;
        out_.Picture(s);
    }

    // The glide is over when a picture other than a page flip comes: the
    // last flip held is the settled tree, the ones before it the frames.
    void SettleGlide() {
        if (held_.empty()) return;
        const int frames = static_cast<int>(held_.size()) - 1;
        for (int i = 0; i < frames; ++i)
            held_[i].shot.event = "glide frame " + std::to_string(i + 1) + "/" + std::to_string(frames);
        Settled(held_.back().shot);
        for (Held& h : held_) Emit(h.shot, h.pixels.data());
        held_.clear();
        CloseStory();
    }

    void Settled(Shot& s) {
        s.event = "settled";
        s.caption = "Settled: " + JoinNumbers(story_.path);
        s.keyName = "settled-" + std::to_string(story_.number);
        phase_ = Phase::kEntry;
    }

    void OpenStory() {
        if (storyOpen_ && phase_ == Phase::kWalk) return;
        if (storyOpen_) CloseStory();
        story_ = NumberStory{};
        story_.number = number;
        story_.wrongKeys = std::move(wrongKeys_);
        wrongKeys_.clear();
        storyOpen_ = true;
    }

    void CloseStory() {
        if (!storyOpen_) return;
        ReadTree();
        out_.Story(story_);
        storyOpen_ = false;
    }

    void ReadLeaf(Shot& s) {
        if (root == nullptr) return;
        if (phase_ != Phase::kWalk) {  // the first number: the root
            story_ = NumberStory{};
            story_.number = root->key;
            story_.root = true;
            story_.wrongKeys = std::move(wrongKeys_);
            wrongKeys_.clear();
            story_.path.push_back(PathFact{root->key, root->height, BalanceFactor(root)});
            storyOpen_ = true;
            s.caption = std::to_string(root->key) + " is the root";
            s.keyName = "root-" + std::to_string(root->key);
            return;
        }
        const auto [leaf, parent] = Find(root, story_.number);
        if (leaf == nullptr || parent == nullptr) return;
        story_.parent = parent->key;
        story_.leftChild = parent->left == leaf;
        s.caption = std::to_string(story_.number) + " is linked as the " + (story_.leftChild ? "left" : "right") +
                    " child of " + std::to_string(parent->key);
    }

    void ReadTree() {
        story_.tree.clear();
        Visit(root, nullptr, [&](Node* n, Node* parent) {
            story_.tree.push_back(NodeState{n->key, parent == nullptr ? 0 : parent->key,
                                            parent != nullptr && parent->left == n, HomeX(*n), n->levelY, n->drawX,
                                            n->drawY, n->height, BalanceFactor(n)});
        });
    }

    // The keys of the search path, from the root down to the number.
    std::vector<int> PathKeys() const {
        std::vector<int> keys;
        for (const Comparison& c : story_.comparisons) keys.push_back(c.key);
        if (!story_.duplicate) keys.push_back(story_.number);
        return keys;
    }

    void ReadPath() {
        story_.path.clear();
        for (int key : PathKeys()) {
            Node* n = Find(root, key).first;
            if (n != nullptr) story_.path.push_back(PathFact{key, n->height, BalanceFactor(n)});
        }
    }

    // The rotations just made: each marked the node it raised as not
    // settled. The node it rose over held its place in the tree before.
    void ReadRotations() {
        story_.rotations.clear();
        std::vector<Node*> risen;
        Visit(root, nullptr, [&](Node* n, Node*) {
            if (n->settled == 0) risen.push_back(n);
        });
        for (Node* r : risen) {
            std::string turns;
            if (!TurnsTo(root, r->key, turns)) continue;
            // A fresh copy per rotation, so that the heights brought up to
            // date below are those the rebalance saw at that node.
            TreeCopy copy;
            copy.root = CopyInto(copy, before_.root);
            Node* x = Follow(copy.root, turns);
            if (x == nullptr) continue;
            Rotation rot{"", x->key, 0, r->key};
            const auto is = [&](const Node* n) { return n != nullptr && n->key == r->key; };
            if (is(x->right)) rot.kind = "single left";
            else if (is(x->left)) rot.kind = "single right";
            else if (x->right != nullptr && is(x->right->left)) rot.kind = "double right-left";
            else if (x->left != nullptr && is(x->left->right)) rot.kind = "double left-right";
            else rot.kind = "rotation";
            // The rebalance brings the heights up to date from the new node
            // upwards before it judges a node; here with the program's own
            // height update, on the copy, up to the node that rotated.
            std::vector<Node*> chain;
            Node* at = Find(copy.root, story_.number).first;
            while (at != nullptr) {
                chain.push_back(at);
                if (at == x) break;
                at = Find(copy.root, at->key).second;
            }
            for (Node*& n : chain) UpdateHeight(n);
            rot.balance = BalanceFactor(x);
            story_.rotations.push_back(rot);
        }
    }

    std::string CompareText(const Comparison& c) const {
        const std::string n = std::to_string(c.number);
        const std::string k = std::to_string(c.key);
        if (c.sign == '>') return n + " > " + k + ": move right";
        if (c.sign == '<') return n + " < " + k + ": move left";
        return n + " = " + k + ": stop, " + n + " is already in the tree";
    }

    std::string RotationText() const {
        std::string s;
        for (const Rotation& r : story_.rotations) {
            if (!s.empty()) s += "; ";
            s += r.kind + " rotation at " + std::to_string(r.unbalanced) + " (balance " + SignedText(r.balance) +
                 "): " + std::to_string(r.risen) + " rises";
        }
        if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        return s;
    }

    HeadlessBackend& inner_;
    LessonListener& out_;
    std::vector<LoggedCall> calls_;
    Shot next_;
    bool flip_ = false;
    bool seenPrompt_ = false;
    Phase phase_ = Phase::kEntry;
    int glide_ = 0;
    int shown_ = 0;
    std::vector<Held> held_;
    std::string typed_;
    std::string endHow_;
    std::vector<std::string> wrongKeys_;
    NumberStory story_;
    bool storyOpen_ = false;
    TreeCopy before_;
};

}  // namespace

std::string SignedText(int value) { return value > 0 ? "+" + std::to_string(value) : std::to_string(value); }

std::string KeyInWords(int code) {
    switch (code) {
        case 13: return "Enter";
        case 9: return "Tab";
        case 8: return "Backspace";
        case 32: return "space";
        case 0: return "a key without a character";
        default: break;
    }
    if (code > 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
    return "code " + std::to_string(code);
}

ProgramOutcome RunLesson(const std::vector<ScriptedKey>& keys, LessonListener& listener) {
    HeadlessBackend inner(keys);
    Observer observer(inner, listener);
    const ProgramOutcome outcome = RunProgram(observer, &observer.log());
    observer.Finish(outcome);
    return outcome;
}
