#include "lessons/story_words.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

struct Links {
    int left = 0;
    int right = 0;
};

std::map<int, Links> LinksOf(const std::vector<NodeState>& tree) {
    std::map<int, Links> links;
    for (const NodeState& n : tree) {
        links[n.key];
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
    if (at == links.end() || (at->second.left == 0 && at->second.right == 0)) return k;
    const Links& l = at->second;
    if (depth <= 1 && moved.count(l.left) == 0 && moved.count(l.right) == 0) return k + "(\u2026)";
    return k + "(" + Written(links, l.left, depth - 1, moved) + ", " + Written(links, l.right, depth - 1, moved) + ")";
}

// The nodes whose parent, or side under it, differs between the two trees.
std::set<int> Moved(const std::vector<NodeState>& before, const std::vector<NodeState>& after) {
    std::map<int, std::pair<int, bool>> was;
    for (const NodeState& n : before) was[n.key] = {n.parent, n.leftChild};
    std::set<int> moved;
    for (const NodeState& n : after) {
        const auto at = was.find(n.key);
        if (at == was.end()) continue;
        const bool isRoot = n.parent == 0;
        if (at->second.first != n.parent || (!isRoot && at->second.second != n.leftChild)) moved.insert(n.key);
    }
    return moved;
}

}  // namespace

std::string RootWords(int number) { return std::to_string(number) + " is the root."; }

std::string CompareWords(const Comparison& c, LessonOperation operation) {
    const std::string n = std::to_string(c.number);
    const std::string k = std::to_string(c.key);
    if (c.direction == Direction::kRight) return n + " > " + k + ": move right";
    if (c.direction == Direction::kLeft) return n + " < " + k + ": move left";
    // Insertion stops at a number already there; a deletion and a search
    // stop where they find theirs.
    if (operation != LessonOperation::kInsert) return n + " = " + k + ": stop, found";
    return n + " = " + k + ": stop, " + n + " is already in the tree";
}

std::string LeafWords(int number, int parent, bool leftChild) {
    return "New leaf " + std::to_string(number) + ", the " + (leftChild ? "left" : "right") + " child of " +
           std::to_string(parent) + ".";
}

std::string WrongKeyWords(const std::string& key) { return "Wrong input: " + key + " is not accepted."; }

std::string RotationSentence(const Rotation& r) { return "Rotation: " + RotationWords(r) + "."; }

std::string PathSentence(const NumberStory& story) {
    std::string s;
    if (story.root) s = "Height and balance factor: ";
    else if (story.rotations.empty()) s = "After rebalancing, along the path: ";
    else s = "After rebalancing, along the path from the root down as the tree now stands: ";
    return s + PathWords(PathInTreeOrder(story)) + ".";
}

std::string EndSentence(const std::string& how) { return "The session ends: " + how + "."; }

std::string PathWords(const std::vector<PathFact>& path) {
    std::string s;
    for (const PathFact& p : path) {
        if (!s.empty()) s += ", ";
        s += std::to_string(p.key) + " (height " + std::to_string(p.height) + ", balance factor " +
             SignedText(p.balance) + ")";
    }
    return s;
}

std::vector<PathFact> PathInTreeOrder(const NumberStory& story) {
    std::map<int, int> depth;  // key -> depth, from the tree's parent links, root first
    for (const NodeState& n : story.tree) depth[n.key] = n.parent == 0 ? 0 : depth[n.parent] + 1;
    std::vector<PathFact> path = story.path;
    std::stable_sort(path.begin(), path.end(), [&](const PathFact& a, const PathFact& b) {
        const auto da = depth.find(a.key), db = depth.find(b.key);
        if (da == depth.end() || db == depth.end()) return false;
        if (da->second != db->second) return da->second < db->second;
        return a.key < b.key;
    });
    return path;
}

std::string RotationWords(const Rotation& r) {
    return RotationName(r.kind) + " at " + std::to_string(r.unbalanced) + ", whose balance factor was " +
           SignedText(r.balance) + "; " + std::to_string(r.risen) + " rises";
}

std::string SubtreeWords(const std::vector<NodeState>& tree, int key, int depth) {
    return Written(LinksOf(tree), key, depth, {});
}

std::vector<NodeState> TreeWithLeaf(const std::vector<NodeState>& before, const NumberStory& story) {
    std::vector<NodeState> tree = before;
    if (story.duplicate || story.root || story.parent == 0) return tree;
    NodeState leaf{};
    leaf.key = story.number;
    leaf.parent = story.parent;
    leaf.leftChild = story.leftChild;
    tree.push_back(leaf);
    return tree;
}

std::string RotationBeforeAfter(const std::vector<NodeState>& before, const NumberStory& story, const Rotation& r) {
    const std::vector<NodeState> withLeaf = TreeWithLeaf(before, story);
    const std::set<int> moved = Moved(withLeaf, story.tree);
    return Written(LinksOf(withLeaf), r.unbalanced, 3, moved) + " becomes " +
           Written(LinksOf(story.tree), r.risen, 3, moved);
}

std::string PromptWords(LessonOperation operation) {
    switch (operation) {
        case LessonOperation::kDelete: return "Type a number from 1 to 99 to delete, or 00 to end";
        case LessonOperation::kSearch: return "Type a number from 1 to 99 to find, or 00 to end";
        case LessonOperation::kTraverse: return "Type 1 (in-order), 2 (pre-order), 3 (post-order) or 4 (level-order), or 00 to end";
        case LessonOperation::kInsert: break;
    }
    return "Type a number from 1 to 99, or 00 to end";
}

std::string NotFoundWords(int number) { return std::to_string(number) + " is not in the tree: nothing changes."; }

std::string FoundWords(int number) { return "Found " + std::to_string(number) + "."; }

std::string SuccessorWords(int number, int successor) {
    return std::to_string(number) + " has two children: its in-order successor, the smallest key of its right subtree, is " +
           std::to_string(successor) + ".";
}

std::string RemovalWords(int number, int successor) {
    if (successor != 0) {
        return std::to_string(successor) + " takes the place of " + std::to_string(number) + ", and the node " +
               std::to_string(successor) + " stood in is taken out.";
    }
    return std::to_string(number) + " is taken out of the tree.";
}

std::string OrderName(int order) {
    switch (order) {
        case 1: return "in-order";
        case 2: return "pre-order";
        case 3: return "post-order";
        case 4: return "level-order";
        default: break;
    }
    return "traversal";
}

std::string VisitWords(int order, const std::vector<int>& visited) {
    std::string s = "Visit " + (visited.empty() ? std::string() : std::to_string(visited.back())) + " (" + OrderName(order) + ": ";
    for (std::size_t i = 0; i < visited.size(); ++i) s += (i > 0 ? ", " : "") + std::to_string(visited[i]);
    return s + ")";
}
