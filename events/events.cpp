// The event reader: the surface's calls since the last picture say what the
// picture is (the box's verdict drawn, the line style set to dotted, a page
// flip, the prompt, a key read and written back); the program's nodes, read
// at each wait and picture, say which leaf was linked and where, which
// rotations the rebalance made, and where every node stands.
#include "events/events.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>

#include "avl/node.h"
#include "avl/rebalance.h"
#include "display/rebalance_show.h"
#include "display/screen.h"
#include "platform/colors.h"
#include "platform/graph.h"
#include "platform/styles.h"
#include "shell/program.h"

namespace {

constexpr int kEsc = 27;
constexpr int kGlyphSize = 8;

int Arg(std::initializer_list<int> args, std::size_t i) { return i < args.size() ? *(args.begin() + i) : 0; }

bool Is(const char* name, const char* what) { return std::strcmp(name, what) == 0; }

TextPlace PlaceOf(int x, int y, int colour) {
    if (colour == kBlue) return TextPlace::kNodeKey;  // the keys in the nodes are blue; no other text is
    if (y == kEntryRow) return x >= kEchoLeft ? TextPlace::kEcho : TextPlace::kPrompt;
    if (x == kWrongInputX && y == kWrongInputY) return TextPlace::kWrongInput;
    if (x == kExitHintX && y == kExitHintY) return TextPlace::kExitHint;
    if (x < kBoxRight && y < kBoxBottom) return TextPlace::kBox;
    return TextPlace::kOther;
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

// Copies of the program's nodes, linked to each other as the originals were.
Node* CopyInto(std::deque<Node>& copy, const Node* n) {
    if (n == nullptr) return nullptr;
    copy.push_back(*n);
    Node* mine = &copy.back();
    mine->left = CopyInto(copy, n->left);
    mine->right = CopyInto(copy, n->right);
    return mine;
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

std::vector<NodeState> TreeNodes() {
    std::vector<NodeState> nodes;
    Visit(root, nullptr, [&](Node* n, Node* parent) {
        Node* slot = n;
        nodes.push_back(NodeState{n->key, parent != nullptr ? parent->key : 0, parent != nullptr && parent->left == n,
                                  HomeX(*n), n->levelY, n->drawX, n->drawY, n->height, BalanceFactor(slot),
                                  n->settled != 0});
    });
    return nodes;
}

}  // namespace

std::string RotationName(RotationKind kind) {
    switch (kind) {
#define AVL_ROTATION_KIND_NAME(id, name) \
    case RotationKind::k##id: return name;
        AVL_ROTATION_KINDS(AVL_ROTATION_KIND_NAME)
#undef AVL_ROTATION_KIND_NAME
    }
    return "rotation";
}

const char* KindName(EventKind kind) {
    switch (kind) {
#define AVL_EVENT_KIND_NAME(id, name, fields) \
    case EventKind::k##id: return name;
        AVL_EVENT_KINDS(AVL_EVENT_KIND_NAME)
#undef AVL_EVENT_KIND_NAME
    }
    return "picture";
}

const char* EndName(EndHow how) {
    switch (how) {
#define AVL_END_KIND_NAME(id, name) \
    case EndHow::k##id: return name;
        AVL_END_KINDS(AVL_END_KIND_NAME)
#undef AVL_END_KIND_NAME
    }
    return "00";
}

std::string EventName(const ProgramEvent& event) {
    std::string name = KindName(event.kind);
    // A glide frame names its place in the glide: "glide frame 3/25".
    if (event.kind == EventKind::kGlideFrame)
        name += " " + std::to_string(event.frame) + "/" + std::to_string(event.frames);
    return name;
}

struct EventReader::Impl {
    // What the calls since the last picture said.
    struct Delta {
        bool promptDrawn = false;
        bool wrongInput = false;
        bool box = false;
        std::vector<std::string> boxTexts;  // the texts drawn before the box's verdict
        std::vector<std::string> texts;     // since the last key read or bar
        bool dotted = false;                // the line style was set to dotted
        bool echo = false;                  // the key just read was written back
        bool pathLink = false;              // a line in the path colour
        bool polled = false;                // KeyPressed was asked
        bool windowClosed = false;
        int lastKey = -1;
        int colour = -1;
    };
    enum class Phase { kEntry, kWalk, kRebalance, kGlide };
    struct Text {
        ScreenText shown;
        bool fresh;  // drawn since the page was last shown
    };

    explicit Impl(EventSink& s) : sink(s) {}

    EventSink& sink;
    Delta d;
    Phase phase = Phase::kEntry;
    bool seenPrompt = false;
    bool walkStopped = false;  // the walk met the number's own key
    bool leafTold = true;      // the current number's leaf
    bool rootTold = false;
    int number = 0;
    int glide = 0;
    std::vector<RotationMade> rotations;
    std::string typed;
    std::deque<Node> before;   // the tree as the redraw showed it
    Node* beforeRoot = nullptr;
    // The screen's texts, page by page, and those of the picture shown.
    std::vector<Text> pages[2];
    std::vector<ScreenText> screen;
    int active = 0;
    int visual = 0;
    int colour = kWhite;
    // The picture last shown, to tell a new one from a wait that showed
    // the same again.
    std::vector<uint8_t> last;
    int pictures = 0;
    bool momentOpen = false;  // a wait or flip began and no picture came yet
    int64_t momentUs = 0;     // when it began
    bool justShown = false;   // a picture came since the last call

    void Track(const char* name, std::initializer_list<int> args, std::string_view text);
    void Draw(int x, int y, std::string_view text);
    void Cover(int x1, int y1, int x2, int y2);
    std::vector<ScreenText> NewlyVisible(bool flip);
    bool ReadTree(ProgramEvent& leaf);
    void Classify(ProgramEvent& e, bool flip, bool leafFound, const ProgramEvent& leaf);
    void ReadRotations();
    bool RotationComing() const;
    void Unshown(ProgramEvent e, int64_t timeUs);
    void Moment(int64_t timeUs);
    void Show(const uint8_t* pixels, ShowCause cause);
};

void EventReader::Impl::Track(const char* name, std::initializer_list<int> args, std::string_view text) {
    if (Is(name, "OutTextXY")) {
        const std::string drawn(text);
        if (drawn == kPromptText) d.promptDrawn = true;
        if (drawn == kWrongInputText) d.wrongInput = true;
        if (drawn == kMoveLeftText || drawn == kMoveRightText || drawn == kStopText) {
            d.box = true;
            d.boxTexts = d.texts;
        }
        if (d.lastKey >= 0 && drawn == std::string(1, static_cast<char>(d.lastKey))) d.echo = true;
        d.texts.push_back(drawn);
        Draw(Arg(args, 0), Arg(args, 1), text);
    } else if (Is(name, "SetLineStyle")) {
        if (args.size() > 0 && Arg(args, 0) == kDottedLine) d.dotted = true;
    } else if (Is(name, "SetColor")) {
        d.colour = args.size() > 0 ? Arg(args, 0) : -1;
        colour = Arg(args, 0) & 15;
    } else if (Is(name, "Line")) {
        if (d.colour == kLightMagenta) d.pathLink = true;
    } else if (Is(name, "ReadKey")) {
        if (args.size() > 0) d.lastKey = Arg(args, 0);
        d.texts.clear();
    } else if (Is(name, "KeyPressed")) {
        d.polled = true;
    } else if (Is(name, "Bar")) {
        d.texts.clear();  // a box starts with the bar that clears it
        Cover(Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3));
    } else if (Is(name, "WindowClosed")) {
        d.windowClosed = true;
    } else if (Is(name, "SetActivePage")) {
        if (Arg(args, 0) <= 1) active = Arg(args, 0);
    } else if (Is(name, "SetVisualPage")) {
        if (Arg(args, 0) <= 1) visual = Arg(args, 0);
    } else if (Is(name, "ClearViewPort") || Is(name, "ClearDevice")) {
        pages[active].clear();
    } else if (Is(name, "InitGraph") || Is(name, "SetGraphMode")) {
        // Both pages cleared, page 0 active and shown, the default pen.
        pages[0].clear();
        pages[1].clear();
        active = 0;
        visual = 0;
        colour = kWhite;
    }
}

void EventReader::Impl::Draw(int x, int y, std::string_view text) {
    if (text.empty()) return;
    std::vector<Text>& page = pages[active];
    // The same text drawn again in its place says nothing new.
    const auto same =
        std::find_if(page.begin(), page.end(), [&](const Text& t) { return t.shown.x == x && t.shown.y == y; });
    if (same != page.end()) {
        if (same->shown.text == text) {
            same->shown.colour = colour;
            return;
        }
        page.erase(same);
    }
    page.push_back(Text{ScreenText{x, y, colour, TextPlace::kOther, std::string(text)}, true});
}

void EventReader::Impl::Cover(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    std::erase_if(pages[active], [&](const Text& t) {
        const int right = t.shown.x + kGlyphSize * static_cast<int>(t.shown.text.size()) - 1;
        const int bottom = t.shown.y + kGlyphSize - 1;
        return t.shown.x <= x2 && right >= x1 && t.shown.y <= y2 && bottom >= y1;
    });
}

std::vector<ScreenText> EventReader::Impl::NewlyVisible(bool flip) {
    std::vector<Text>& shown = pages[visual];
    const auto onScreen = [&](const ScreenText& t) {
        return std::any_of(screen.begin(), screen.end(),
                           [&](const ScreenText& s) { return s.x == t.x && s.y == t.y && s.text == t.text; });
    };
    // After a flip, what the picture before did not show; otherwise what
    // was drawn since, even where it stood before it was cleared (a second
    // "Wrong input" is news too).
    std::vector<ScreenText> news;
    for (Text& t : shown) {
        t.shown.place = PlaceOf(t.shown.x, t.shown.y, t.shown.colour);
        if (flip ? !onScreen(t.shown) : t.fresh) news.push_back(t.shown);
    }
    screen.clear();
    for (Text& t : shown) {
        t.fresh = false;
        screen.push_back(t.shown);
    }
    return news;
}

// The root once it is planted, and the current number's leaf once the walk
// has linked it: read from the program's tree, whatever reached the screen.
bool EventReader::Impl::ReadTree(ProgramEvent& leaf) {
    if (root == nullptr) return false;
    leaf.kind = EventKind::kNewLeaf;
    if (!rootTold && root->key != 0) {
        rootTold = true;
        leaf.root = true;
        leaf.number = root->key;
        leaf.key = 0;
        leaf.nodes = TreeNodes();
        return true;
    }
    if (phase != Phase::kWalk || leafTold || walkStopped) return false;
    const auto [node, parent] = Find(root, number);
    if (node == nullptr || parent == nullptr) return false;
    leafTold = true;
    leaf.number = number;
    leaf.key = parent->key;
    leaf.leftChild = parent->left == node;
    leaf.nodes = TreeNodes();
    return true;
}

// The rotations just made: each marked the node it raised as not settled.
// The node it rose over held its place in the tree as the redraw showed it.
void EventReader::Impl::ReadRotations() {
    rotations.clear();
    std::vector<Node*> risen;
    Visit(root, nullptr, [&](Node* n, Node*) {
        if (n->settled == 0) risen.push_back(n);
    });
    for (Node* r : risen) {
        std::string turns;
        if (!TurnsTo(root, r->key, turns)) continue;
        // A fresh copy per rotation, so that the heights brought up to date
        // below are those the rebalance saw at that node.
        std::deque<Node> copy;
        Node* top = CopyInto(copy, beforeRoot);
        Node* x = Follow(top, turns);
        if (x == nullptr) continue;
        RotationMade rot{RotationKind::kUnrecognised, x->key, 0, r->key, 0};
        const auto is = [&](const Node* n) { return n != nullptr && n->key == r->key; };
        if (is(x->right)) rot.kind = RotationKind::kSingleLeft;
        else if (is(x->left)) rot.kind = RotationKind::kSingleRight;
        else if (x->right != nullptr && is(x->right->left)) rot.kind = RotationKind::kDoubleRightLeft;
        else if (x->left != nullptr && is(x->left->right)) rot.kind = RotationKind::kDoubleLeftRight;
        // The rebalance brings the heights up to date from the new node
        // upwards before it judges a node; here with the program's own
        // height update, on the copy, up to the node that rotated.
        std::vector<Node*> chain;
        Node* at = Find(top, number).first;
        while (at != nullptr) {
            chain.push_back(at);
            if (at == x) break;
            at = Find(top, at->key).second;
        }
        for (Node*& n : chain) UpdateHeight(n);
        rot.balance = BalanceFactor(x);
        rotations.push_back(rot);
    }
}

// Whether the rebalance about to run will rotate: the program's own
// rebalance, run on a copy of its tree.
bool EventReader::Impl::RotationComing() const {
    std::deque<Node> copy;
    Node* top = CopyInto(copy, root);
    bool noRotation = true;
    RebalancePath(top, static_cast<int16_t>(number), noRotation);
    return !noRotation;
}

void EventReader::Impl::Classify(ProgramEvent& e, bool flip, bool leafFound, const ProgramEvent& leaf) {
    if (e.cause == ShowCause::kCloseGraph) {
        e.kind = EventKind::kEnd;
        e.endHow = d.windowClosed ? EndHow::kWindowClosed : d.lastKey == kEsc ? EndHow::kEsc : EndHow::kZeros;
    } else if (!seenPrompt) {
        e.kind = EventKind::kIntro;
    } else if (d.wrongInput) {
        e.kind = EventKind::kWrongInput;
        e.key = d.lastKey;
    } else if (d.box) {
        e.kind = EventKind::kComparison;
        if (phase != Phase::kWalk) {  // the walk of a new number begins
            number = ::number;
            walkStopped = false;
            // A number already in the tree gets no leaf: the walk stops at it.
            leafTold = Find(root, number).first != nullptr;
            rotations.clear();
        }
        e.number = number;
        e.direction = Direction::kStop;
        const std::vector<std::string>& t = d.boxTexts;
        if (t.size() >= 3) {
            e.number = std::atoi(t[t.size() - 3].c_str());
            const std::string& sign = t[t.size() - 2];
            e.direction = sign == "<" ? Direction::kLeft : sign == ">" ? Direction::kRight : Direction::kStop;
            e.key = std::atoi(t.back().c_str());
        }
        if (e.direction == Direction::kStop) walkStopped = true;
        phase = Phase::kWalk;
    } else if (d.dotted) {
        e.kind = EventKind::kPreView;
        ReadRotations();
        e.rotations = rotations;
        e.nodes = TreeNodes();
        phase = Phase::kGlide;
        glide = 0;
    } else if (flip && phase == Phase::kWalk) {
        e.kind = EventKind::kRedraw;
        before.clear();
        beforeRoot = CopyInto(before, root);
        e.rotationComing = RotationComing();
        e.nodes = TreeNodes();
        phase = Phase::kRebalance;
    } else if (flip && phase == Phase::kGlide && glide < kGlideFrames) {
        e.kind = EventKind::kGlideFrame;
        e.frame = ++glide;
        e.frames = kGlideFrames;
        e.nodes = TreeNodes();
    } else if (flip && (phase == Phase::kRebalance || phase == Phase::kGlide)) {
        e.kind = EventKind::kSettled;
        e.rotations = rotations;
        e.nodes = TreeNodes();
        phase = Phase::kEntry;
    } else if (leafFound) {
        const ShowCause cause = e.cause;
        e.kind = leaf.kind;
        e.number = leaf.number;
        e.key = leaf.key;
        e.leftChild = leaf.leftChild;
        e.root = leaf.root;
        e.nodes = leaf.nodes;
        e.cause = cause;
    } else if (d.promptDrawn || d.polled) {
        e.kind = EventKind::kPrompt;
        phase = Phase::kEntry;
    } else if (d.echo) {
        e.kind = EventKind::kEcho;
        e.key = d.lastKey;
        typed += static_cast<char>(d.lastKey);
        e.typed = typed;
    } else if (d.pathLink) {
        e.kind = EventKind::kPathLink;
    } else {
        e.kind = EventKind::kPicture;
    }
    const bool ofTheNumber = e.kind == EventKind::kPathLink || e.kind == EventKind::kRedraw ||
                             e.kind == EventKind::kPreView || e.kind == EventKind::kGlideFrame ||
                             e.kind == EventKind::kSettled;
    if (ofTheNumber) e.number = number;
}

void EventReader::Impl::Unshown(ProgramEvent e, int64_t timeUs) {
    e.timeUs = timeUs;
    e.picture = pictures;
    e.newPicture = false;
    e.pixels = nullptr;
    sink.OnEvent(e);
}

// A wait or a flip that showed no picture: what the program did meanwhile
// is told with the picture already on the screen.
void EventReader::Impl::Moment(int64_t timeUs) {
    ProgramEvent leaf;
    if (ReadTree(leaf)) Unshown(std::move(leaf), timeUs);
}

void EventReader::Impl::Show(const uint8_t* pixels, ShowCause cause) {
    momentOpen = false;
    const bool flip = cause == ShowCause::kSetVisualPage;
    const bool fresh = flip || last.empty() || std::memcmp(last.data(), pixels, kPagePixels) != 0;
    if (fresh) {
        ++pictures;
        last.assign(pixels, pixels + kPagePixels);
    }
    ProgramEvent e;
    e.timeUs = CurrentBackend().NowUs();
    e.cause = cause;
    e.picture = pictures;
    e.newPicture = fresh;
    e.pixels = fresh ? pixels : nullptr;
    e.texts = NewlyVisible(flip);
    if (d.promptDrawn) {
        seenPrompt = true;
        typed.clear();  // a new number is asked for
    }
    ProgramEvent leaf;
    const bool leafFound = ReadTree(leaf);
    Classify(e, flip, leafFound, leaf);
    // A leaf the picture is not named after is told first, as what the
    // program did before this picture.
    if (leafFound && e.kind != EventKind::kNewLeaf) Unshown(std::move(leaf), e.timeUs);
    sink.OnEvent(e);
    d = Delta{};
    justShown = true;
}

EventReader::EventReader(EventSink& sink) : impl_(std::make_unique<Impl>(sink)) {}

EventReader::~EventReader() = default;

int EventReader::pictures() const { return impl_->pictures; }

void EventReader::OnCall(const char* name, std::initializer_list<int> args, std::string_view text) {
    Impl& m = *impl_;
    if (m.momentOpen) {
        m.momentOpen = false;
        m.Moment(m.momentUs);
    }
    // ReadKey and KeyPressed are told after their wait, which begins by
    // showing the drawn page; Delay, a flip and CloseGraph before it.
    if ((Is(name, "ReadKey") || Is(name, "KeyPressed")) && !m.justShown) m.Moment(CurrentBackend().NowUs());
    m.Track(name, args, text);
    if (Is(name, "Delay") || Is(name, "SetVisualPage") || Is(name, "CloseGraph")) {
        m.momentOpen = true;
        m.momentUs = CurrentBackend().NowUs();
    }
    m.justShown = false;
}

void EventReader::OnShow(const uint8_t* pixels, ShowCause cause) { impl_->Show(pixels, cause); }

void EventReader::Finish() {
    Impl& m = *impl_;
    if (m.momentOpen) {
        m.momentOpen = false;
        m.Moment(m.momentUs);
    }
}
