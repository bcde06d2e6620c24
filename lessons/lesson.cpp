/*
 * Turns the event reader's stream into captions, slide names and stories for a LessonListener.
 * RunLesson joins a headless backend to an EventReader, whose events reach OnEvent; there one
 * switch words the picture and adds to the story being gathered. A story opens with a comparison,
 * a number not found, a traversal's first visit or the root, and CloseStory hands it over. Refused
 * keys wait in wrongKeys_ until the next story takes them, or go to End if none follows.
 */
#include "lessons/lesson.h"

#include <cctype>

#include "events/events.h"
#include "i18n/words.h"
#include "lessons/ops.h"
#include "lessons/story_words.h"

namespace {

// Finish takes an empty endHow_ to mean that no end event came, so the zeros too need a text of
// their own.
std::string EndWords(EndHow how) {
    switch (how) {
        case EndHow::kEsc: return Tr("Esc");
        case EndHow::kWindowClosed: return Tr("the window closed");
        case EndHow::kZeros: break;
    }
    return "00";
}

// The lesson's words for each event: every picture named and captioned,
// and each number's story gathered from its events.
class Lesson final : public EventSink {
public:
    explicit Lesson(LessonListener& out) : out_(out) {}

    void OnEvent(const ProgramEvent& e) override {
        Shot s;
        s.index = e.picture;
        s.timeUs = e.timeUs;
        s.event = e;
        s.event.pixels = nullptr;
        s.pixels = e.pixels;
        // Closing waits until the picture has been told, so that the listener gets a number's last
        // picture before its story.
        bool closes = false;
        switch (e.kind) {
            case EventKind::kEnd:
                endHow_ = EndWords(e.endHow);
                s.caption = EndSentence(endHow_);
                break;
            case EventKind::kIntro:
                s.intro = true;
                s.caption = Tr("The intro");
                break;
            case EventKind::kWrongInput: {
                const std::string key = KeyInWords(e.key);
                // Kept outside story_, because the number being typed has no story yet; the next
                // story to open takes the list.
                wrongKeys_.push_back(key);
                s.caption = WrongKeyWords(key);
                break;
            }
            case EventKind::kComparison: {
                // Called at each box, but only the first opens a story: walking_ is set below, and
                // the later boxes then join it.
                OpenStory(e.number, e.operation);
                const Comparison c{e.number, e.key, e.direction};
                story_.comparisons.push_back(c);
                if (c.direction == Direction::kStop) story_.duplicate = true;
                s.caption = CompareWords(c, e.operation);
                s.keyName = "comparison-" + std::to_string(c.number) + "-" + std::to_string(c.key);
                walking_ = true;
                break;
            }
            case EventKind::kPreView:
                // Rotations and path are provisional here: the settled event sets both again from
                // what it carries.
                ReadRotations(e);
                story_.path = PathOf(e.nodes);
                s.caption = RotationText();
                // An event without nodes leaves the tree gathered earlier in place.
                if (!e.nodes.empty()) story_.tree = e.nodes;
                s.keyName = "pre-view-" + std::to_string(story_.number);
                walking_ = false;
                break;
            case EventKind::kRedraw:
                s.caption = Tr("The tree drawn afresh with {node}, before rebalancing", {{"node", std::to_string(story_.number)}});
                walking_ = false;
                break;
            case EventKind::kGlideFrame:
                s.caption = Tr("The nodes glide to their new places");
                break;
            case EventKind::kSettled:
                ReadRotations(e);
                story_.path = PathOf(e.nodes);
                if (!e.nodes.empty()) story_.tree = e.nodes;
                walking_ = false;
                s.keyName = "settled-" + std::to_string(story_.number);
                if (story_.operation != LessonOperation::kInsert) {
                    // A deletion may settle once for the removal and once for each
                    // rotation: its story closes at the next prompt.
                    s.caption = Tr("The tree settled");
                    break;
                }
                s.caption = PathSentence(story_);
                closes = true;
                break;
            case EventKind::kNewLeaf:
                if (e.root) {
                    // The root needs no walk, so no comparison has opened its story. This branch
                    // opens it, hands it the refused keys and has it closed after the picture.
                    story_ = NumberStory{};
                    story_.number = e.number;
                    story_.root = true;
                    story_.wrongKeys = std::move(wrongKeys_);
                    wrongKeys_.clear();
                    if (!e.nodes.empty()) story_.path.push_back(PathFact{e.number, e.nodes[0].height, e.nodes[0].balance});
                    storyOpen_ = true;
                    story_.tree = e.nodes;
                    s.caption = RootWords(e.number);
                    s.keyName = "root-" + std::to_string(e.number);
                    closes = true;
                } else {
                    // The walk's boxes have already opened this story; the leaf adds only where it
                    // hangs, and the story stays open.
                    story_.parent = e.key;
                    story_.leftChild = e.leftChild;
                    s.caption = LeafWords(e.number, e.key, e.leftChild);
                }
                break;
            case EventKind::kPrompt:
                // A deletion, search or traversal is known to be complete only when the program
                // asks for the next operation; an insertion closes when its tree settles.
                if (storyOpen_ && story_.operation != LessonOperation::kInsert) CloseStory();
                s.caption = PromptWords(e.operation);
                walking_ = false;
                break;
            case EventKind::kEcho:
                s.caption = Tr("Typed {keys}", {{"keys", e.typed}});
                break;
            case EventKind::kPathLink:
                s.caption = Tr("The path goes on");
                break;
            case EventKind::kNotFound:
                // After a walk, walking_ is still set and this adds to the story of its boxes;
                // with no box before it, it opens a story.
                OpenStory(e.number, e.operation);
                story_.notFound = true;
                s.caption = NotFoundWords(e.number);
                break;
            case EventKind::kFound:
                story_.found = true;
                s.caption = FoundWords(e.number);
                break;
            case EventKind::kSuccessor:
                story_.successor = e.key;
                s.caption = SuccessorWords(e.number, e.key);
                break;
            case EventKind::kRemoval:
                story_.removed = true;
                // Without a successor, an empty list can mean that the last node went. With one,
                // at least the successor's key remains in the tree, so an empty list is no news
                // and the tree is kept.
                if (!e.nodes.empty() || story_.successor == 0) story_.tree = e.nodes;
                s.caption = RemovalWords(e.number, story_.successor);
                s.keyName = "removal-" + std::to_string(e.number);
                walking_ = false;
                break;
            case EventKind::kVisit:
                if (e.frame == 1) {
                    // A visit's e.number carries the kind of traversal, not a key, so the story's
                    // number is 0 and the value goes to order. Only frame 1 opens a story; later
                    // frames replace its visited list and tree.
                    OpenStory(0, e.operation);
                    story_.order = e.number;
                }
                story_.visited = e.visited;
                story_.tree = e.nodes;
                s.caption = VisitWords(e.number, e.visited);
                break;
            case EventKind::kPicture:
                break;
        }
        // A step that no picture shows is told in words all the same.
        if (e.newPicture) out_.Picture(s);
        else if (e.kind == EventKind::kNewLeaf || e.kind == EventKind::kPreView) out_.Unshown(s);
        if (closes) CloseStory();
    }

    void Finish(const ProgramOutcome& outcome) {
        CloseStory();  // the session ended inside a number
        std::string how = endHow_;
        // Without an end event, the outcome has to say how the session ended.
        if (how.empty()) how = outcome.keysRanOut ? Tr("the keys ran out") : Tr("the program ended");
        out_.End(how, wrongKeys_);
    }

private:
    // Does nothing in the middle of a walk that already has its story. Otherwise it hands over a
    // story still open before overwriting it, and moves the refused keys into the new one; the
    // clear is needed because a moved-from vector has no promised contents.
    void OpenStory(int number, LessonOperation operation) {
        if (storyOpen_ && walking_) return;
        CloseStory();
        story_ = NumberStory{};
        story_.number = number;
        story_.operation = operation;
        story_.wrongKeys = std::move(wrongKeys_);
        wrongKeys_.clear();
        storyOpen_ = true;
    }

    // Does nothing when no story is open, so callers need not check. story_ keeps its values until
    // the next story replaces it.
    void CloseStory() {
        if (!storyOpen_) return;
        out_.Story(story_);
        storyOpen_ = false;
    }

    void ReadRotations(const ProgramEvent& e) {
        story_.rotations = e.rotations;
    }

    // The search path, from the root down to the number, with the heights
    // the nodes now hold.
    std::vector<PathFact> PathOf(const std::vector<NodeState>& nodes) const {
        // The keys in the order walked, even if a rotation has since moved their nodes: inserting
        // 30 past 50 and 20 gives 50, 20, 30. After a stop at an equal key, the last comparison
        // already holds the number, and adding it would list the node twice. Keys that nodes lacks
        // are skipped.
        std::vector<int> keys;
        for (const Comparison& c : story_.comparisons) keys.push_back(c.key);
        if (!story_.duplicate) keys.push_back(story_.number);
        std::vector<PathFact> path;
        for (int key : keys) {
            for (const NodeState& n : nodes)
                if (n.key == key) {
                    path.push_back(PathFact{key, n.height, n.balance});
                    break;
                }
        }
        return path;
    }

    std::string RotationText() const {
        std::string s;
        for (const Rotation& r : story_.rotations) s += (s.empty() ? "" : " ") + RotationSentence(r);
        return s;
    }

    LessonListener& out_;
    // While set, OpenStory joins the open story instead of starting one. The pre-view, the settled
    // tree, a removal and a prompt clear it too.
    bool walking_ = false;  // from the first comparison box until the redraw
    std::string endHow_;
    std::vector<std::string> wrongKeys_;
    NumberStory story_;
    bool storyOpen_ = false;
};

// Listens to the program's steps for as long as it lives.
class ListeningScope {
public:
    explicit ListeningScope(StepListener& listener) { SetStepListener(&listener); }
    // Runs also when an exception leaves RunProgram, so that no pointer to a dead reader stays
    // registered. It sets null, not the former listener, so scopes must not nest.
    ~ListeningScope() { SetStepListener(nullptr); }
    // A copy's destructor would end the listening while the first scope still needs it.
    ListeningScope(const ListeningScope&) = delete;
    ListeningScope& operator=(const ListeningScope&) = delete;
};

}  // namespace

std::string SignedText(int value) { return value > 0 ? "+" + std::to_string(value) : std::to_string(value); }

std::string KeyInWords(int code) {
    switch (code) {
        case 13: return Tr("Enter");
        case 9: return Tr("Tab");
        case 8: return Tr("Backspace");
        case 32: return Tr("space");
        case 0: return Tr("a key without a character");
        default: break;
    }
    // 33 to 126 are the visible ASCII characters; the rest, without a word above, are named by
    // number.
    if (code > 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
    return Tr("code {code}", {{"code", std::to_string(code)}});
}

ProgramOutcome RunLesson(const std::vector<ScriptedKey>& keys, LessonListener& listener,
                         const std::vector<LessonOp>* operations) {
    // Each object is declared after those it is given, so it is also destroyed before them.
    HeadlessBackend inner(keys);
    ScriptedOperations scripted(operations != nullptr ? *operations : std::vector<LessonOp>{});
    inner.KeepAllCaptures(false);
    Lesson lesson(listener);
    EventReader reader(lesson);
    ReadingBackend backend(inner, reader);
    ProgramOutcome outcome;
    {
        const ListeningScope listening(reader);
        // Without operations the program gets null, not the empty sequence built above.
        outcome = RunProgram(backend, nullptr, operations != nullptr ? &scripted : nullptr);
    }
    // The reader finishes first, so that whatever it still sends reaches the lesson before End.
    reader.Finish();
    lesson.Finish(outcome);
    return outcome;
}
