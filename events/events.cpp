// The event reader: the steps told since the last picture say what the
// picture is; the tree they carry says where every node stands and what
// its figures are. Nothing here reads the surface's calls or runs the
// tree's logic: what happened is what the program told.
#include "events/events.h"

#include <cstring>
#include <functional>

#include "avl/node.h"
#include "display/screen.h"
#include "platform/graph.h"

namespace {

// Brings shown up to pixels, copying only the band from the first to the
// last row that differs (most pictures change a few rows of the page);
// gives whether any row did. An empty shown takes the whole picture.
bool CatchUp(std::vector<uint8_t>& shown, const uint8_t* pixels) {
    if (shown.empty()) {
        shown.assign(pixels, pixels + kPagePixels);
        return true;
    }
    auto same = [&](int y) {
        const std::ptrdiff_t at = std::ptrdiff_t{y} * kScreenWidth;
        return std::memcmp(shown.data() + at, pixels + at, kScreenWidth) == 0;
    };
    int first = 0;
    int end = kScreenHeight;
    while (first < end && same(first)) ++first;
    if (first == end) return false;
    while (same(end - 1)) --end;
    const std::ptrdiff_t at = std::ptrdiff_t{first} * kScreenWidth;
    std::memcpy(shown.data() + at, pixels + at, static_cast<std::size_t>(end - first) * kScreenWidth);
    return true;
}

void Visit(const Node* n, const Node* parent, const std::function<void(const Node*, const Node*)>& f) {
    if (n == nullptr) return;
    f(n, parent);
    Visit(n->left, n, f);
    Visit(n->right, n, f);
}

// The tree as the program holds it. atHome: the picture drew it at its home
// points, which a new leaf's draw point does not yet hold.
std::vector<NodeState> TreeNodes(const Node* tree, bool atHome) {
    std::vector<NodeState> nodes;
    Visit(tree, nullptr, [&](const Node* n, const Node* parent) {
        Node* slot = const_cast<Node*>(n);  // BalanceFactor takes a slot; it only reads
        const int homeX = HomeX(*n);
        nodes.push_back(NodeState{n->key, parent != nullptr ? parent->key : 0, parent != nullptr && parent->left == n,
                                  homeX, n->levelY, atHome ? homeX : n->drawX, atHome ? n->levelY : n->drawY,
                                  n->height, BalanceFactor(slot), n->settled != 0});
    });
    return nodes;
}

RotationKind KindOf(StepRotation r) {
    switch (r) {
        case StepRotation::kSingleLeft: return RotationKind::kSingleLeft;
        case StepRotation::kSingleRight: return RotationKind::kSingleRight;
        case StepRotation::kDoubleLeftRight: return RotationKind::kDoubleLeftRight;
        case StepRotation::kDoubleRightLeft: return RotationKind::kDoubleRightLeft;
    }
    return RotationKind::kUnrecognised;
}

const char* VerdictText(StepWay way) {
    switch (way) {
        case StepWay::kLeft: return kMoveLeftText;
        case StepWay::kRight: return kMoveRightText;
        case StepWay::kStop: break;
    }
    return kStopText;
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

const char* OperationName(LessonOperation operation) {
    switch (operation) {
#define AVL_OPERATION_KIND_NAME(id, name) \
    case LessonOperation::k##id: return name;
        AVL_OPERATION_KINDS(AVL_OPERATION_KIND_NAME)
#undef AVL_OPERATION_KIND_NAME
    }
    return "insert";
}

std::string EventName(const ProgramEvent& event) {
    std::string name = KindName(event.kind);
    // A glide frame names its place in the glide: "glide frame 3/25".
    if (event.kind == EventKind::kGlideFrame)
        name += " " + std::to_string(event.frame) + "/" + std::to_string(event.frames);
    return name;
}

struct EventReader::Impl {
    // What the steps told since the last picture.
    struct Told {
        bool prompt = false;
        bool echo = false;
        bool wrongInput = false;
        bool compare = false;
        bool pathLink = false;
        bool leaf = false;
        bool preView = false;
        bool glide = false;
        bool settled = false;
        bool end = false;
        bool notFound = false;
        bool found = false;
        bool successor = false;
        bool unlinked = false;
        bool visited = false;
        // The last of each of these kinds told.
        ::Step echoStep;
        ::Step wrongStep;
        ::Step compareStep;
        ::Step endStep;
        ProgramEvent leafEvent;        // the new leaf, but for its nodes
        int frame = 0;
        int frames = 0;
        std::vector<ScreenText> texts;
    };
    // Where the insertion of the current number stands.
    enum class Phase { kEntry, kWalk, kWalked, kRebalance };

    explicit Impl(EventSink& s) : sink(s) {}

    EventSink& sink;
    Told told;
    Phase phase = Phase::kEntry;
    bool seenPrompt = false;
    bool exitHintTold = false;
    int number = 0;
    const Node* tree = nullptr;  // the whole tree, as the last step that had it told it
    std::vector<RotationMade> rotations;
    LessonOperation operation = LessonOperation::kInsert;
    std::vector<int> visitedKeys;
    ::Step lessonStep;  // the lesson mode's last step that names a picture
    std::string typed;
    // The redraw's picture, held until the rebalance tells whether it
    // rotates; its figures are taken then, before any rotation.
    bool redrawHeld = false;
    ProgramEvent redraw;
    // The picture last shown, to tell a new one from a wait that showed
    // the same again.
    std::vector<uint8_t> last;
    int pictures = 0;

    void Step(const ::Step& s);
    void Show(const uint8_t* pixels, ShowCause cause);
    void Name(ProgramEvent& e, bool flip);
    void TellLeaf(int64_t timeUs);
    void TellRedraw(bool rotationComing);
    void Text(int x, int y, TextPlace place, std::string text) {
        told.texts.push_back(ScreenText{x, y, place, std::move(text)});
    }
};

void EventReader::Impl::Step(const ::Step& s) {
    if (s.tree != nullptr) tree = s.tree;
    switch (s.kind) {
        case StepKind::kIntroFrame:
            break;
        case StepKind::kIntroText:
            for (int i = 0; i < s.lineCount; ++i) Text(s.lines[i].x, s.lines[i].y, TextPlace::kOther, std::string(s.lines[i].text));
            break;
        case StepKind::kPrompt:
            told.prompt = true;
            seenPrompt = true;
            phase = Phase::kEntry;
            // The prompt written afresh asks for a new number; without its
            // text it is the same prompt again, after "Wrong input".
            if (!s.text.empty()) {
                typed.clear();
                Text(kEntryLeft, kEntryRow, TextPlace::kPrompt, std::string(s.text));
            }
            break;
        case StepKind::kEcho:
            told.echo = true;
            told.echoStep = s;
            typed = std::string(s.text);
            Text(kEchoLeft + kEchoStep * s.frame, kEntryRow, TextPlace::kEcho, std::string(1, static_cast<char>(s.key)));
            break;
        case StepKind::kWrongInput:
            told.wrongInput = true;
            told.wrongStep = s;
            Text(kWrongInputX, kWrongInputY, TextPlace::kWrongInput, std::string(s.text));
            break;
        case StepKind::kNumberTaken:
            break;
        case StepKind::kExitHint:
            // It stays on every picture from its first on.
            if (!exitHintTold) Text(kExitHintX, kExitHintY, TextPlace::kExitHint, std::string(s.text));
            exitHintTold = true;
            break;
        case StepKind::kCompare:
            if (phase != Phase::kWalk) {  // the walk of a new number begins
                number = s.number;
                rotations.clear();
                phase = Phase::kWalk;
            }
            told.compare = true;
            told.compareStep = s;
            Text(kBoxNumberX, kBoxTop, TextPlace::kBox, std::to_string(s.number));
            Text(kBoxSignX, kBoxTop, TextPlace::kBox,
                 s.way == StepWay::kLeft ? "<" : s.way == StepWay::kRight ? ">" : "=");
            Text(kBoxKeyX, kBoxTop, TextPlace::kBox, std::to_string(s.key));
            Text(s.way == StepWay::kStop ? kBoxStopX : kBoxLeft, kBoxWayY, TextPlace::kBox, VerdictText(s.way));
            break;
        case StepKind::kPathLink:
            told.pathLink = true;
            break;
        case StepKind::kRootPlanted:
        case StepKind::kLinked: {
            const bool isRoot = s.kind == StepKind::kRootPlanted;
            ProgramEvent& leaf = told.leafEvent;
            leaf = ProgramEvent{};
            leaf.kind = EventKind::kNewLeaf;
            leaf.timeUs = CurrentBackend().NowUs();
            leaf.number = s.number;
            leaf.key = isRoot ? 0 : s.key;
            leaf.leftChild = !isRoot && s.leftChild;
            leaf.root = isRoot;
            leaf.operation = operation;
            told.leaf = true;
            if (s.node != nullptr) Text(HomeX(*s.node), s.node->levelY, TextPlace::kNodeKey, std::to_string(s.number));
            break;
        }
        case StepKind::kHeights:
            phase = Phase::kWalked;
            break;
        case StepKind::kChoice:
            if (redrawHeld) TellRedraw(true);
            break;
        case StepKind::kRotated:
            rotations.push_back(
                RotationMade{KindOf(s.rotation), s.key, s.balance, s.risen, s.heavyBalance});
            break;
        case StepKind::kRebalanced:
            if (redrawHeld) TellRedraw(s.rotated);
            phase = Phase::kRebalance;
            break;
        case StepKind::kPreView:
            told.preView = true;
            break;
        case StepKind::kGlideFrame:
            told.glide = true;
            told.frame = s.frame;
            told.frames = s.frames;
            break;
        case StepKind::kSettled:
            told.settled = true;
            break;
        case StepKind::kEnd:
            told.end = true;
            told.endStep = s;
            break;
        case StepKind::kOperation:
            operation = static_cast<LessonOperation>(s.operation);
            rotations.clear();
            visitedKeys.clear();
            number = 0;
            break;
        case StepKind::kNotFound:
            told.notFound = true;
            lessonStep = s;
            Text(kBoxLeft, kBoxWayY, TextPlace::kBox, "Not found");
            break;
        case StepKind::kFound:
            told.found = true;
            lessonStep = s;
            break;
        case StepKind::kSuccessor:
            if (phase != Phase::kWalk) number = s.number;
            phase = Phase::kWalk;
            told.successor = true;
            lessonStep = s;
            Text(kBoxNumberX, kBoxTop, TextPlace::kBox, std::to_string(s.number));
            Text(kBoxSignX, kBoxTop, TextPlace::kBox, "<");
            Text(kBoxKeyX, kBoxTop, TextPlace::kBox, std::to_string(s.key));
            Text(kBoxLeft, kBoxWayY, TextPlace::kBox, "Successor");
            break;
        case StepKind::kUnlinked:
            told.unlinked = true;
            lessonStep = s;
            tree = s.tree;  // an empty tree is told too
            break;
        case StepKind::kVisited:
            told.visited = true;
            lessonStep = s;
            visitedKeys.push_back(s.key);
            break;
    }
}

// The new leaf, told with the picture already on the screen.
void EventReader::Impl::TellLeaf(int64_t timeUs) {
    if (!told.leaf) return;
    told.leaf = false;
    ProgramEvent e = std::move(told.leafEvent);
    e.timeUs = timeUs;
    e.picture = pictures;
    e.newPicture = false;
    e.nodes = TreeNodes(tree, true);
    sink.OnEvent(e);
}

void EventReader::Impl::TellRedraw(bool rotationComing) {
    redrawHeld = false;
    redraw.rotationComing = rotationComing;
    redraw.nodes = TreeNodes(tree, true);
    sink.OnEvent(redraw);
    redraw = ProgramEvent{};
}

// The steps since the last picture, most telling first: what the picture
// shows that the one before did not.
void EventReader::Impl::Name(ProgramEvent& e, bool flip) {
    if (e.cause == ShowCause::kCloseGraph) {
        e.kind = EventKind::kEnd;
        // The program tells how it ends; a window closed ends it from outside.
        e.endHow = !told.end ? EndHow::kWindowClosed
                   : told.endStep.end == StepEnd::kEsc ? EndHow::kEsc
                                                    : EndHow::kZeros;
    } else if (!seenPrompt) {
        e.kind = EventKind::kIntro;
    } else if (told.notFound || told.found || told.successor || (flip && told.unlinked) || told.visited) {
        const ::Step& l = lessonStep;
        e.number = l.number;  // a visit's: the order, 1 to 4
        e.key = l.key;
        if (told.notFound) e.kind = EventKind::kNotFound;
        if (told.found) e.kind = EventKind::kFound;
        if (told.successor) e.kind = EventKind::kSuccessor;
        if (flip && told.unlinked) e.kind = EventKind::kRemoval;
        if (told.visited) {
            e.kind = EventKind::kVisit;
            e.frame = l.frame;
            e.frames = l.frames;
            e.visited = visitedKeys;
        }
        if (e.kind != EventKind::kNotFound && e.kind != EventKind::kSuccessor) e.nodes = TreeNodes(tree, true);
    } else if (told.wrongInput) {
        e.kind = EventKind::kWrongInput;
        e.key = told.wrongStep.key;
    } else if (told.compare) {
        const ::Step& c = told.compareStep;
        e.kind = EventKind::kComparison;
        e.number = c.number;
        e.key = c.key;
        e.direction = c.way == StepWay::kLeft    ? Direction::kLeft
                      : c.way == StepWay::kRight ? Direction::kRight
                                                 : Direction::kStop;
    } else if (told.preView) {
        e.kind = EventKind::kPreView;
        e.rotations = rotations;
        e.nodes = TreeNodes(tree, false);
    } else if (flip && phase == Phase::kWalked) {
        e.kind = EventKind::kRedraw;
    } else if (flip && told.glide) {
        e.kind = EventKind::kGlideFrame;
        e.frame = told.frame;
        e.frames = told.frames;
        e.nodes = TreeNodes(tree, false);
    } else if (flip && told.settled) {
        e.kind = EventKind::kSettled;
        e.rotations = rotations;
        e.nodes = TreeNodes(tree, true);
        phase = Phase::kEntry;
    } else if (told.leaf) {
        const ProgramEvent& leaf = told.leafEvent;
        e.kind = EventKind::kNewLeaf;
        e.number = leaf.number;
        e.key = leaf.key;
        e.leftChild = leaf.leftChild;
        e.root = leaf.root;
        e.nodes = TreeNodes(tree, true);
        told.leaf = false;
    } else if (told.prompt) {
        e.kind = EventKind::kPrompt;
    } else if (told.echo) {
        e.kind = EventKind::kEcho;
        e.key = told.echoStep.key;
        e.typed = typed;
    } else if (told.pathLink) {
        e.kind = EventKind::kPathLink;
    } else {
        e.kind = EventKind::kPicture;
    }
    const bool ofTheNumber = e.kind == EventKind::kPathLink || e.kind == EventKind::kRedraw ||
                             e.kind == EventKind::kPreView || e.kind == EventKind::kGlideFrame ||
                             e.kind == EventKind::kSettled;
    if (ofTheNumber) e.number = number;
}

void EventReader::Impl::Show(const uint8_t* pixels, ShowCause cause) {
    const bool flip = cause == ShowCause::kSetVisualPage;
    // A flip is a new picture even where it shows the same pixels again.
    const bool fresh = CatchUp(last, pixels) || flip;
    const int64_t now = CurrentBackend().NowUs();
    ProgramEvent e;
    e.timeUs = now;
    e.cause = cause;
    e.texts = std::move(told.texts);
    told.texts.clear();
    Name(e, flip);
    e.operation = operation;
    // A leaf the picture is not named after was linked before this picture
    // and is told first, with the picture that was on the screen.
    if (told.leaf) TellLeaf(told.leafEvent.timeUs);
    if (fresh) ++pictures;
    e.picture = pictures;
    e.newPicture = fresh;
    e.pixels = fresh ? pixels : nullptr;
    told = Told{};
    if (e.kind == EventKind::kRedraw) {
        // The rebalance runs after this picture is on the screen.
        redrawHeld = true;
        redraw = std::move(e);
        redraw.pixels = fresh ? last.data() : nullptr;  // the caller's pixels last only this show
        return;
    }
    sink.OnEvent(e);
}

EventReader::EventReader(EventSink& sink) : impl_(std::make_unique<Impl>(sink)) {}

EventReader::~EventReader() = default;

int EventReader::pictures() const { return impl_->pictures; }

void EventReader::OnStep(const Step& step) { impl_->Step(step); }

void EventReader::OnShow(const uint8_t* pixels, ShowCause cause) { impl_->Show(pixels, cause); }

void EventReader::Finish() {
    Impl& m = *impl_;
    m.TellLeaf(m.told.leafEvent.timeUs);
    if (m.redrawHeld) m.TellRedraw(false);
}
