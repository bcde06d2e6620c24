// The tree and its rotations in the transcript's words: a subtree written
// key(left, right), "-" for a missing child, a leaf as its key alone.

import { Kind } from "./event_vocabulary.js";

function signed(n) { return (n > 0 ? "+" : "") + n; }

// The whole tree from its nodes (each with key and parent, 0 for the root).
// A node is its parent's left child by `leftChild` where told, else by
// being the smaller key, as in any search tree.
export function treeWords(nodes) {
  const byKey = new Map(nodes.map((n) => [n.key, { left: 0, right: 0 }]));
  let root = 0;
  for (const n of nodes) {
    if (n.parent === 0) { root = n.key; continue; }
    const links = byKey.get(n.parent);
    if (!links) continue;
    const left = n.leftChild !== undefined ? n.leftChild : n.key < n.parent;
    if (left) links.left = n.key; else links.right = n.key;
  }
  const written = (key, depth) => {
    if (key === 0) return "-";
    const links = byKey.get(key);
    if (!links || (links.left === 0 && links.right === 0) || depth > nodes.length) return String(key);
    return `${key}(${written(links.left, depth + 1)}, ${written(links.right, depth + 1)})`;
  };
  return root === 0 ? "" : written(root, 0);
}

// "Rotation: single left at 10, whose balance factor was +2; 20 rises."
export function rotationSentence(r) {
  return `Rotation: ${r.kind} at ${r.unbalanced}, whose balance factor was ${signed(r.balance)}; ${r.risen} rises.`;
}

// The caption of the step an event shows, in the narration's and the
// transcript's words; "" for an event that adds no step (the echo of a
// key, a glide frame: the rotation's words stay through the glide).
const kPromptWords = {
  delete: "The program waits for a number to delete.",
  search: "The program waits for a number to find.",
  traverse: "The program waits for a traversal: 1 in-order, 2 pre-order, 3 post-order, 4 level-order.",
};
const kOrderNames = { in: "in-order", pre: "pre-order", post: "post-order", level: "level-order" };

export function stepWords(e) {
  const lesson = e.operation !== undefined && e.operation !== "insert";
  switch (e.kind) {
    case Kind.PROMPT: return (lesson && kPromptWords[e.operation]) || "The program waits for a number.";
    case Kind.NOT_FOUND: return `${e.number} is not in the tree: nothing changes.`;
    case Kind.FOUND: return `Found ${e.number}.`;
    case Kind.SUCCESSOR:
      return `${e.key} is the in-order successor of ${e.number}: it gives its key, and its own node is taken out.`;
    case Kind.REMOVAL: {
      const tree = treeWords(e.nodes);
      return `${e.key} is taken out` + (tree ? ": " + tree + "." : "; the tree is empty.");
    }
    case Kind.VISIT:
      return `Visit ${e.key}. ${kOrderNames[e.order] ? kOrderNames[e.order].charAt(0).toUpperCase() + kOrderNames[e.order].slice(1) : "The order"} so far: ${e.visited.join(", ")}.`;
    case Kind.WRONG_INPUT: return "Wrong input: a number is two digits, or one digit and Enter.";
    case Kind.COMPARISON:
      if (e.way === "<") return `${e.number} less than ${e.key}: move left.`;
      if (e.way === ">") return `${e.number} greater than ${e.key}: move right.`;
      if (lesson) return `${e.number} equals ${e.key}: stop, found.`;
      return `${e.number} equals ${e.key}: stop! ${e.number} is in the tree already.`;
    case Kind.NEW_LEAF: return `New node ${e.number}.`;
    case Kind.REDRAW: return "The heights are brought up to date along the path" +
                             (e.rotationComing ? "; the tree is out of balance." : ".");
    case Kind.PRE_VIEW:
      // After a deletion each rotation of the way up has a pre-view of its own.
      if (e.operation === "delete" && e.rotations.length > 0) return rotationSentence(e.rotations[e.rotations.length - 1]);
      return e.rotations.map(rotationSentence).join(" ") ||
                               "The new links are shown dotted.";
    case Kind.SETTLED: {
      const tree = treeWords(e.nodes);
      return (e.rotations.length > 0 ? "Settled" : "Settled, no rotation") + (tree ? ": " + tree + "." : ".");
    }
    case Kind.END: return "The demonstration has ended.";
    default: return "";
  }
}

// The caption of picture i: the words of the last event up to it that has some.
export function captionAt(log, i) {
  for (let k = log.lastAt(i); k >= 0; --k) {
    const words = stepWords(log.events[k]);
    if (words !== "") return words;
  }
  return "";
}
