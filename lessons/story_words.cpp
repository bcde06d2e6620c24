/*
 * Turns the facts of a lesson step into translated sentences, and writes subtrees as text. Trees
 * come in as flat lists of nodes that name their parent, with 0 for no node; they are turned into
 * child links before a recursive writer walks them down. For a rotation, the tree with its new
 * leaf is compared with the tree after it, and the nodes that changed place decide how deep both
 * halves are written. Nothing is kept between calls, so the functions may be called in any order.
 */
#include "lessons/story_words.h"

#include <algorithm>
#include <map>
#include <set>

#include "i18n/words.h"

namespace {

// 0 means an empty side, so no node may have the key 0.
struct Links {
    int left = 0;
    int right = 0;
};

std::map<int, Links> LinksOf(const std::vector<NodeState>& tree) {
    std::map<int, Links> links;
    for (const NodeState& n : tree) {
        // Makes an entry even for a node without children, with both sides 0.
        links[n.key];
        // The root hangs under nothing; without this skip it would be entered as a child of key 0.
        if (n.parent == 0) continue;
        (n.leftChild ? links[n.parent].left : links[n.parent].right) = n.key;
    }
    return links;
}

// A node whose children are moved is always written out with them, below
// any depth: "…" stands only for what stays where it was.
std::string Written(const std::map<int, Links>& links, int key, int depth, const std::set<int>& moved) {
    if (key == 0) return "-";
    const auto at = links.find(key);
    const std::string k = std::to_string(key);
    // A leaf is written bare at any depth, 30 and not 30(-, -). A key missing from the map is
    // written the same way.
    if (at == links.end() || (at->second.left == 0 && at->second.right == 0)) return k;
    const Links& l = at->second;
    // In 50(30(20, 40(35, -)), 60) written from depth 3, 40 is reached at depth 1, but 35 moves
    // under 30 in the double rotation, so 40 is written out and not as 40(…). Going on like this
    // takes depth to 0 or below, hence <= and not ==.
    if (depth <= 1 && moved.count(l.left) == 0 && moved.count(l.right) == 0) return k + "(\u2026)";
    return k + "(" + Written(links, l.left, depth - 1, moved) + ", " + Written(links, l.right, depth - 1, moved) + ")";
}

// The nodes whose parent, or side under it, differs between the two trees.
std::set<int> Moved(const std::vector<NodeState>& before, const std::vector<NodeState>& after) {
    // Key to parent and side, as they were before.
    std::map<int, std::pair<int, bool>> was;
    for (const NodeState& n : before) was[n.key] = {n.parent, n.leftChild};
    std::set<int> moved;
    for (const NodeState& n : after) {
        const auto at = was.find(n.key);
        // A node that is new in the second tree has no old place to compare, so it does not count
        // as moved.
        if (at == was.end()) continue;
        const bool isRoot = n.parent == 0;
        // The side is compared only for a node with a parent, since a root is on neither side.
        // From 10(-, 20(-, 30)) to 20(10, 30), 10 and 20 change parent while 30 stays right of 20,
        // so the set is 10 and 20.
        if (at->second.first != n.parent || (!isRoot && at->second.second != n.leftChild)) moved.insert(n.key);
    }
    return moved;
}

}  // namespace

std::string RootWords(int number) { return Tr("{node} is the root.", {{"node", std::to_string(number)}}); }

std::string CompareWords(const Comparison& c, LessonOperation operation) {
    // The list's backing array lives as long as this variable, so the one list serves whichever
    // return is taken.
    const std::initializer_list<Slot> slots = {{"number", std::to_string(c.number)}, {"key", std::to_string(c.key)}};
    if (c.direction == Direction::kRight) return Tr("{number} > {key}: move right", slots);
    if (c.direction == Direction::kLeft) return Tr("{number} < {key}: move left", slots);
    // Insertion stops at a number already there; a deletion and a search
    // stop where they find theirs.
    if (operation != LessonOperation::kInsert) return Tr("{number} = {key}: stop, found", slots);
    return Tr("{number} = {key}: stop, {number} is already in the tree", slots);
}

std::string LeafWords(int number, int parent, bool leftChild) {
    const std::initializer_list<Slot> slots = {{"node", std::to_string(number)}, {"parent", std::to_string(parent)}};
    return leftChild ? Tr("New leaf {node}, the left child of {parent}.", slots)
                     : Tr("New leaf {node}, the right child of {parent}.", slots);
}

std::string WrongKeyWords(const std::string& key) { return Tr("Wrong input: {key} is not accepted.", {{"key", key}}); }

std::string RotationSentence(const Rotation& r) { return Tr("Rotation: {rotation}.", {{"rotation", RotationWords(r)}}); }

// The root is tested first, since a first number has no path to rebalance. The facts go through
// PathInTreeOrder in all three cases; only the wording differs.
std::string PathSentence(const NumberStory& story) {
    const std::initializer_list<Slot> slots = {{"path", PathWords(PathInTreeOrder(story))}};
    if (story.root) return Tr("Height and balance factor: {path}.", slots);
    if (story.rotations.empty()) return Tr("After rebalancing, along the path: {path}.", slots);
    return Tr("After rebalancing, along the path from the root down as the tree now stands: {path}.", slots);
}

std::string EndSentence(const std::string& how) { return Tr("The session ends: {how}.", {{"how", how}}); }

std::string PathWords(const std::vector<PathFact>& path) {
    std::string s;
    for (const PathFact& p : path) {
        if (!s.empty()) s += Tr(", ");
        s += Tr("{node} (height {height}, balance factor {balance})",
                {{"node", std::to_string(p.key)}, {"height", std::to_string(p.height)}, {"balance", SignedText(p.balance)}});
    }
    return s;
}

std::vector<PathFact> PathInTreeOrder(const NumberStory& story) {
    std::map<int, int> depth;  // key -> depth, from the tree's parent links, root first
    // A parent must be listed before its children: one not yet seen would be read as depth 0.
    for (const NodeState& n : story.tree) depth[n.key] = n.parent == 0 ? 0 : depth[n.parent] + 1;
    std::vector<PathFact> path = story.path;
    // With 30 added to 10(-, 20), the walk gives 10, 20, 30. After the rotation 20 is at depth 0
    // and the others at 1, so the order becomes 20, 10, 30. On one level, smaller keys stand
    // further left in a search tree, so comparing keys gives left to right.
    std::stable_sort(path.begin(), path.end(), [&](const PathFact& a, const PathFact& b) {
        const auto da = depth.find(a.key), db = depth.find(b.key);
        if (da == depth.end() || db == depth.end()) return false;
        if (da->second != db->second) return da->second < db->second;
        return a.key < b.key;
    });
    return path;
}

std::string RotationWords(const Rotation& r) {
    const std::initializer_list<Slot> slots = {
        {"node", std::to_string(r.unbalanced)}, {"balance", SignedText(r.balance)}, {"risen", std::to_string(r.risen)}};
    switch (r.kind) {
        case RotationKind::kSingleLeft:
            return Tr("single left at {node}, whose balance factor was {balance}; {risen} rises", slots);
        case RotationKind::kSingleRight:
            return Tr("single right at {node}, whose balance factor was {balance}; {risen} rises", slots);
        case RotationKind::kDoubleLeftRight:
            return Tr("double left-right at {node}, whose balance factor was {balance}; {risen} rises", slots);
        case RotationKind::kDoubleRightLeft:
            return Tr("double right-left at {node}, whose balance factor was {balance}; {risen} rises", slots);
        case RotationKind::kUnrecognised: break;
    }
    // Reached for an unrecognised kind: the sentence still gives the node, its balance factor and
    // the risen node, but names no type.
    return Tr("rotation at {node}, whose balance factor was {balance}; {risen} rises", slots);
}

// With no moved nodes given, depth alone decides: 10(-, 20(-, 30)) at depth 2 is written 10(-,
// 20(…)).
std::string SubtreeWords(const std::vector<NodeState>& tree, int key, int depth) {
    return Written(LinksOf(tree), key, depth, {});
}

std::vector<NodeState> TreeWithLeaf(const std::vector<NodeState>& before, const NumberStory& story) {
    std::vector<NodeState> tree = before;
    // There is no leaf to link here, so the tree is returned as it was; for a first number that is
    // without the number itself.
    if (story.duplicate || story.root || story.parent == 0) return tree;
    // Only the links are filled in; the height, balance factor and screen place stay zero, so the
    // result serves for comparing and writing links, not for drawing.
    NodeState leaf{};
    leaf.key = story.number;
    leaf.parent = story.parent;
    leaf.leftChild = story.leftChild;
    tree.push_back(leaf);
    return tree;
}

std::string RotationBeforeAfter(const std::vector<NodeState>& before, const NumberStory& story, const Rotation& r) {
    const std::vector<NodeState> withLeaf = TreeWithLeaf(before, story);
    // The leaf is added before comparing, so that it too counts as moved if the rotation gives it
    // a new parent or side.
    const std::set<int> moved = Moved(withLeaf, story.tree);
    return Tr("{before} becomes {after}", {{"before", Written(LinksOf(withLeaf), r.unbalanced, 3, moved)},
                                           {"after", Written(LinksOf(story.tree), r.risen, 3, moved)}});
}

std::string PromptWords(LessonOperation operation) {
    switch (operation) {
        case LessonOperation::kDelete: return Tr("Type a number from 1 to 99 to delete, or 00 to end");
        case LessonOperation::kSearch: return Tr("Type a number from 1 to 99 to find, or 00 to end");
        case LessonOperation::kTraverse:
            return Tr("Type 1 (in-order), 2 (pre-order), 3 (post-order) or 4 (level-order), or 00 to end");
        case LessonOperation::kInsert: break;
    }
    return Tr("Type a number from 1 to 99, or 00 to end");
}

std::string NotFoundWords(int number) {
    return Tr("{node} is not in the tree: nothing changes.", {{"node", std::to_string(number)}});
}

std::string FoundWords(int number) { return Tr("Found {node}.", {{"node", std::to_string(number)}}); }

std::string SuccessorWords(int number, int successor) {
    return Tr("{node} has two children: its in-order successor, the smallest key of its right subtree, is {successor}.",
              {{"node", std::to_string(number)}, {"successor", std::to_string(successor)}});
}

std::string RemovalWords(int number, int successor) {
    // 0 means that no successor took the node's place.
    if (successor != 0) {
        return Tr("{successor} takes the place of {node}, and the node {successor} stood in is taken out.",
                  {{"node", std::to_string(number)}, {"successor", std::to_string(successor)}});
    }
    return Tr("{node} is taken out of the tree.", {{"node", std::to_string(number)}});
}

// The numbers are those the traversal prompt in PromptWords offers, so the two must change
// together.
std::string OrderName(int order) {
    switch (order) {
        case 1: return Tr("in-order");
        case 2: return Tr("pre-order");
        case 3: return Tr("post-order");
        case 4: return Tr("level-order");
        default: break;
    }
    return Tr("traversal");
}

// The last entry of visited is the node being visited now: order 1 with 10 and 15 gives "Visit 15
// (in-order: 10, 15)". An empty list leaves both places blank, since back() may not be called on
// it.
std::string VisitWords(int order, const std::vector<int>& visited) {
    std::string keys;
    for (std::size_t i = 0; i < visited.size(); ++i) keys += (i > 0 ? Tr(", ") : "") + std::to_string(visited[i]);
    return Tr("Visit {node} ({order}: {visits})", {{"node", visited.empty() ? std::string() : std::to_string(visited.back())},
                                                 {"order", OrderName(order)}, {"visits", keys}});
}
