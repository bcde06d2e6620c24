// The insertion procedure shown beside the picture, and the line each of
// the program's events stands at.
import { Kind } from "./event_vocabulary.js";

// The rebalance up the path, the same for insertion and deletion.
const kRebalanceLines = [
  "  height(p) \u2190 1 + max(height(p.left), height(p.right))",
  "  bf(p) \u2190 height(p.right) \u2212 height(p.left)",
  "  if bf(p) = +2 and bf(p.right) \u2265 0: rotate left at p",
  "  if bf(p) = \u22122 and bf(p.left) \u2264 0: rotate right at p",
  "  if bf(p) = \u22122 and bf(p.left) > 0: rotate left at p.left, then right at p",
  "  if bf(p) = +2 and bf(p.right) < 0: rotate right at p.right, then left at p",
];

export const kCode = [
  "insert(x): node \u2190 root",
  "while node \u2260 nil:",
  "  if x < node.key: node \u2190 node.left",
  "  else if x > node.key: node \u2190 node.right",
  "  else: x is there already; stop",
  "link x as a new leaf where the walk ended",
  "for each node p up the path from the leaf:",
  ...kRebalanceLines,
  "the nodes glide to their new places",
];

// The lesson mode's procedures, beside insertion's: deletion (the walk,
// the successor, the removal, the same rebalance up the path), search, and
// the four traversals.
export const kProcedures = {
  insert: kCode,
  delete: [
    "delete(x): node \u2190 root",
    "while node \u2260 nil:",
    "  if x < node.key: node \u2190 node.left",
    "  else if x > node.key: node \u2190 node.right",
    "  else: x is found; stop",
    "if node = nil: x is not in the tree; stop",
    "if node has two children:",
    "  s \u2190 the smallest node of node.right (its in-order successor)",
    "  node.key \u2190 s.key; node \u2190 s",
    "take node out: its one child, if any, takes its place",
    "for each node p up the path from node's parent:",
    ...kRebalanceLines,
    "the nodes glide to their new places",
  ],
  search: [
    "search(x): node \u2190 root",
    "while node \u2260 nil:",
    "  if x < node.key: node \u2190 node.left",
    "  else if x > node.key: node \u2190 node.right",
    "  else: x is found; stop",
    "x is not in the tree",
  ],
  in: ["inorder(node):", "  if node = nil: return", "  inorder(node.left)", "  visit(node)", "  inorder(node.right)"],
  pre: ["preorder(node):", "  if node = nil: return", "  visit(node)", "  preorder(node.left)", "  preorder(node.right)"],
  post: ["postorder(node):", "  if node = nil: return", "  postorder(node.left)", "  postorder(node.right)", "  visit(node)"],
  level: [
    "levelorder(root): queue \u2190 [root]",
    "while queue is not empty:",
    "  node \u2190 take the first of the queue",
    "  visit(node)",
    "  put node.left and node.right, where there are, at the end of the queue",
  ],
};
const kVisitLine = { in: 4, pre: 3, post: 5, level: 4 };

const kRotationLine = { "single left": 10, "single right": 11, "double left-right": 12, "double right-left": 13 };

// The procedure an event belongs to: its operation's, and for a traversal
// the order's (e.order, which the page notes from the digit typed). A new
// leaf is always insertion's; the picture of a first root shows with the
// next prompt, whose operation the event already names.
export function procedureOf(e) {
  if (e.kind === Kind.NEW_LEAF) return "insert";
  switch (e.operation) {
    case "delete": return "delete";
    case "search": return "search";
    case "traverse": return e.order || "in";
    default: return "insert";
  }
}

function rotationLine(e, first) {
  const r = e.rotations.length > 0 ? e.rotations[e.rotations.length - 1] : null;
  return r ? (kRotationLine[r.kind] || 9) + first - 10 : first - 1;
}

// The line of event e in its procedure, 1-based; 0 for an event that is
// no step of it.
export function lineOf(e) {
  if (e.afterStop) return 0;
  const procedure = procedureOf(e);
  if (procedure === "insert") return insertLineOf(e);
  if (procedure === "delete" || procedure === "search") {
    if (e.towardsSuccessor) return 8;
    switch (e.kind) {
      case Kind.PROMPT: case Kind.ECHO: return 1;
      case Kind.COMPARISON: return e.way === "<" ? 3 : e.way === ">" ? 4 : 5;
      case Kind.PATH_LINK: return 2;
      case Kind.FOUND: return 5;
      case Kind.NOT_FOUND: return 6;
      case Kind.SUCCESSOR: return 8;
      case Kind.REMOVAL: return 10;
      case Kind.PRE_VIEW: return procedure === "delete" ? rotationLine(e, 14) : 0;
      case Kind.GLIDE_FRAME: return procedure === "delete" ? 18 : 0;
      case Kind.SETTLED: return procedure === "delete" && e.rotations.length > 0 ? 18 : 0;
      default: return 0;
    }
  }
  switch (e.kind) {
    case Kind.PROMPT: case Kind.ECHO: return 1;
    case Kind.VISIT: return kVisitLine[procedure];
    default: return 0;
  }
}

function insertLineOf(e) {
  switch (e.kind) {
    case Kind.PROMPT: case Kind.ECHO: return 1;
    case Kind.COMPARISON: return e.way === "<" ? 3 : e.way === ">" ? 4 : 5;
    case Kind.PATH_LINK: return 2;
    case Kind.NEW_LEAF: return 6;
    case Kind.REDRAW: return 8;
    case Kind.PRE_VIEW: return e.rotations.length > 0 ? kRotationLine[e.rotations[0].kind] || 9 : 9;
    case Kind.GLIDE_FRAME: return 14;
    case Kind.SETTLED: return e.rotations.length > 0 ? 14 : 9;
    default: return 0;
  }
}

// The lines event e passes, in order, ending at its own: a walk tests its
// loop (line 2) before each comparison, and insertion's once more where it
// ends at an empty place, before the new leaf; insertion's heights are
// brought up to date going up the path (line 7) from the leaf.
export function linesOf(e) {
  const line = lineOf(e);
  if (line === 0) return [];
  const procedure = procedureOf(e);
  if (procedure === "insert") {
    if (e.kind === Kind.COMPARISON || e.kind === Kind.NEW_LEAF) return [2, line];
    if (e.kind === Kind.REDRAW) return [7, line];
  } else if ((procedure === "delete" || procedure === "search") && e.kind === Kind.COMPARISON && !e.towardsSuccessor) {
    return [2, line];
  }
  return [line];
}

// The procedure and line at picture i: those of the last event up to it
// that has a line.
export function lineAt(log, i) {
  for (let k = log.lastAt(i); k >= 0; --k) {
    const line = lineOf(log.events[k]);
    if (line > 0) return line;
  }
  return 0;
}
export function placeAt(log, i) {
  for (let k = log.lastAt(i); k >= 0; --k) {
    const e = log.events[k];
    const line = lineOf(e);
    if (line > 0) return { procedure: procedureOf(e), line };
  }
  return { procedure: "insert", line: 0 };
}

// The words of one event, for the timeline's moments.
export function describeEvent(e) {
  if (e.kind === Kind.COMPARISON) return e.number + " " + e.way + " " + e.key;
  if (e.kind === Kind.NOT_FOUND) return e.number + " not found";
  if (e.kind === Kind.FOUND) return e.number + " found";
  if (e.kind === Kind.SUCCESSOR) return "successor " + e.key;
  if (e.kind === Kind.REMOVAL) return e.key + " taken out";
  if (e.kind === Kind.VISIT) return "visit " + e.key + " (" + e.visited.join(", ") + ")";
  if (e.kind === Kind.NEW_LEAF) return "new leaf " + e.number;
  if (e.kind === Kind.PRE_VIEW || e.kind === Kind.SETTLED) {
    const r = e.rotations[0];
    if (r) return e.name + ": " + r.kind + " rotation at " + r.unbalanced + ", " + r.risen + " rises";
    return e.kind === Kind.SETTLED ? "settled, no rotation" : e.name;
  }
  return e.name;
}

// The words of picture i: each of its events' words. "picture" events
// (a picture with nothing else to tell) have none.
export function wordsAt(log, i) {
  return log.of(i).filter((e) => e.kind !== Kind.PICTURE).map(describeEvent).join("; ");
}

// The marks on the procedure's lines as the program goes: the line it is at
// ("now"), and the lines it passed ("passed"), in line order. The loop's
// test and the heights' and balance factors' lines go by in a picture or
// less, faster than they can be seen, so the lines a number passed stay
// marked while the program waits for the next one. Going back up the walk's
// loop leaves marked only the way just taken, so the marks show the
// number's last way down, not every turn of it.
export class LineMarks {
  constructor() {
    this.now = 0;
    this.passed = [];
  }
  // Line `line` reached; gives the marks.
  reach(line) {
    if (line !== this.now) {
      if (this.now === 1 || this.now === 0) this.passed = [];    // a number starts
      else if (line === 1 || line > this.now) this.passed.push(this.now);
      else this.passed = [this.now];                             // back up the loop
      this.now = line;
    }
    const passed = [...new Set(this.passed)].filter((l) => l !== this.now).sort((a, b) => a - b);
    return { now: this.now, passed };
  }
  // One line alone, as for a picture reviewed.
  only(line) {
    this.now = line;
    this.passed = [];
    return { now: line, passed: [] };
  }
}
