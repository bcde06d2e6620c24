import { test } from "node:test";
import assert from "node:assert/strict";
import { pageModule } from "./modules.mjs";

const { EventLog, stepTarget, timelineView } = await pageModule("timeline.js");
const { Kind } = await pageModule("event_vocabulary.js");
const { lineAt, wordsAt } = await pageModule("procedure.js");

const node = (key, parent, drawX, drawY, height, balance) => ({ key, parent, drawX, drawY, height, balance });
const none = { rotations: [], nodes: [] };
// Typing 10 (the root) and then 20, 30 (a single left rotation), as the
// events come: picture index i, kind, what they carry.
function session() {
  const log = new EventLog();
  const rotation = { kind: "single left", unbalanced: 10, balance: 2, risen: 20 };
  const before = [node(10, 0, 319, 18, 2, 2), node(20, 10, 479, 60, 1, 1), node(30, 20, 559, 102, 0, 0)];
  const after = [node(20, 0, 319, 18, 1, 0), node(10, 20, 159, 60, 0, 0), node(30, 20, 479, 60, 0, 0)];
  const events = [
    { i: 0, kind: Kind.INTRO, name: "intro", ...none },
    { i: 1, kind: Kind.PROMPT, name: "prompt", ...none },
    { i: 2, kind: Kind.ECHO, name: "echo", ...none },
    { i: 3, kind: Kind.NEW_LEAF, name: "new leaf", number: 10, ...none, nodes: [node(10, 0, 319, 18, 0, 0)] },
    { i: 4, kind: Kind.PROMPT, name: "prompt", ...none },
    { i: 5, kind: Kind.COMPARISON, name: "comparison", number: 20, key: 10, way: ">", ...none },
    { i: 6, kind: Kind.NEW_LEAF, name: "new leaf", number: 20, ...none },
    { i: 6, kind: Kind.REDRAW, name: "redraw", number: 20, ...none },
    { i: 7, kind: Kind.SETTLED, name: "settled", ...none, nodes: [node(10, 0, 319, 18, 1, 1), node(20, 10, 479, 60, 0, 0)] },
    { i: 8, kind: Kind.PROMPT, name: "prompt", ...none },
    { i: 9, kind: Kind.COMPARISON, name: "comparison", number: 30, key: 10, way: ">", ...none },
    { i: 10, kind: Kind.COMPARISON, name: "comparison", number: 30, key: 20, way: ">", ...none },
    { i: 11, kind: Kind.NEW_LEAF, name: "new leaf", number: 30, ...none, nodes: before },
    { i: 12, kind: Kind.PRE_VIEW, name: "pre-view", ...none, rotations: [rotation], nodes: before },
    { i: 13, kind: Kind.GLIDE_FRAME, name: "glide frame 1/2", ...none },
    { i: 14, kind: Kind.GLIDE_FRAME, name: "glide frame 2/2", ...none },
    { i: 15, kind: Kind.SETTLED, name: "settled", ...none, rotations: [rotation], nodes: after },
    { i: 16, kind: Kind.PROMPT, name: "prompt", ...none },
    { i: 17, kind: Kind.END, name: "end", ...none },
  ];
  for (const e of events) log.add(e);
  return { log, count: 18, before, after };
}

test("stepping by a unit goes to the next picture that starts one, either way, and stays at the ends", () => {
  const { log, count } = session();
  const cases = [
    // unit, from, dir, to
    ["picture", 7, +1, 8], ["picture", 7, -1, 6], ["picture", 0, -1, 0], ["picture", 17, +1, 17],
    ["comparison", 0, +1, 5], ["comparison", 5, +1, 9], ["comparison", 9, +1, 10], ["comparison", 10, +1, 10],
    ["comparison", 17, -1, 10], ["comparison", 9, -1, 5], ["comparison", 5, -1, 5],
    ["rotation", 0, +1, 12], ["rotation", 12, +1, 12], ["rotation", 17, -1, 12], ["rotation", 12, -1, 12],
    // A number starts with its first comparison, or its leaf in an empty tree.
    ["number", 0, +1, 3], ["number", 3, +1, 5], ["number", 5, +1, 9], ["number", 9, +1, 9],
    ["number", 10, -1, 9], ["number", 8, -1, 5], ["number", 5, -1, 3],
  ];
  for (const [unit, from, dir, to] of cases)
    assert.equal(stepTarget(log, from, dir, count, unit), to, `by ${unit} from ${from} ${dir > 0 ? "forward" : "back"}`);
});

test("the tree at a picture is that of the last event that tells it, none after the end", () => {
  const { log, before, after } = session();
  assert.deepEqual(log.nodesAt(0), []);
  assert.deepEqual(log.nodesAt(4).map((n) => n.key), [10]);
  assert.deepEqual(log.nodesAt(11), before);
  assert.deepEqual(log.nodesAt(14), before, "through the glide, the pre-view's tree");
  assert.deepEqual(log.nodesAt(16), after);
  assert.deepEqual(log.nodesAt(17), []);
  // A picture before any event and one far past the last.
  assert.deepEqual(new EventLog().nodesAt(3), []);
  assert.deepEqual(log.nodesAt(99), []);
});

test("nodes sent as rows are read by their fields", () => {
  const log = new EventLog();
  const e = log.add({ i: 0, kind: Kind.NEW_LEAF, rotations: [], nodes: [[10, 0, 319, 18, 0, 0], [5, 10, 159, 60, 1, -1]] });
  assert.deepEqual(e.nodes[1], node(5, 10, 159, 60, 1, -1));
});

test("a picture's words and line are its own events', or the last one before it", () => {
  const { log } = session();
  assert.equal(wordsAt(log, 6), "new leaf 20; redraw");
  assert.equal(wordsAt(log, 12), "pre-view: single left rotation at 10, 20 rises");
  assert.equal(wordsAt(log, 15), "settled: single left rotation at 10, 20 rises");
  assert.equal(wordsAt(log, 7), "settled, no rotation");
  // The lines: 4 for a step right, 6 the leaf, 8 the heights, 10 the left rotation.
  assert.deepEqual([5, 6, 11, 12, 13, 16].map((i) => lineAt(log, i)), [4, 8, 6, 10, 14, 1]);
});

test("the controls: live is the last picture, Forward only while reviewing", () => {
  const cases = [
    // count, reviewing, expected
    [0, -1, { at: -1, max: 1, value: 1, backDisabled: true, forwardDisabled: true, liveHidden: true }],
    [1, -1, { at: 0, max: 1, value: 1, backDisabled: true, forwardDisabled: true, liveHidden: true }],
    [10, -1, { at: 9, max: 10, value: 10, backDisabled: false, forwardDisabled: true, liveHidden: true }],
    [10, 0, { at: 0, max: 10, value: 1, backDisabled: true, forwardDisabled: false, liveHidden: false }],
    [10, 4, { at: 4, max: 10, value: 5, backDisabled: false, forwardDisabled: false, liveHidden: false }],
    [10, 9, { at: 9, max: 10, value: 10, backDisabled: false, forwardDisabled: true, liveHidden: false }],
  ];
  for (const [count, reviewing, expected] of cases)
    assert.deepEqual(timelineView(count, reviewing), expected, `${count} pictures, reviewing ${reviewing}`);
});

const { LineMarks, lineOf } = await pageModule("procedure.js");

test("after the number is found already there, the procedure stays at its stop until the next prompt", () => {
  const log = new EventLog();
  const events = [
    { i: 0, kind: Kind.PROMPT }, { i: 1, kind: Kind.COMPARISON, way: "=", number: 3, key: 3 },
    { i: 2, kind: Kind.REDRAW }, { i: 3, kind: Kind.SETTLED }, { i: 4, kind: Kind.PROMPT },
    { i: 5, kind: Kind.COMPARISON, way: "<", number: 2, key: 3 }, { i: 6, kind: Kind.NEW_LEAF },
    { i: 6, kind: Kind.REDRAW }, { i: 7, kind: Kind.SETTLED },
  ];
  for (const e of events) log.add({ rotations: [], nodes: [], ...e });
  assert.deepEqual(log.events.map(lineOf), [1, 5, 0, 0, 1, 3, 6, 8, 9]);
  assert.deepEqual([1, 2, 3, 4, 7].map((i) => lineAt(log, i)), [5, 5, 5, 1, 9]);
});

test("the lines a number passed stay marked until the next number, and the loop keeps the last way down", () => {
  const marks = new LineMarks();
  const steps = [
    // line reached, now, passed
    // 5 into a tree of 3 and 4: left at 4, right at 3, then the leaf.
    [1, 1, []], [2, 2, []], [4, 4, [2]], [2, 2, [4]], [3, 3, [2, 4]], [2, 2, [3]], [6, 6, [2, 3]],
    [7, 7, [2, 3, 6]], [8, 8, [2, 3, 6, 7]], [9, 9, [2, 3, 6, 7, 8]], [9, 9, [2, 3, 6, 7, 8]],
    // Waiting for the next number, the last one's way stays in view.
    [1, 1, [2, 3, 6, 7, 8, 9]],
    // A rotation: its line and the glide keep the heights' lines marked.
    [2, 2, []], [4, 4, [2]], [2, 2, [4]], [6, 6, [2, 4]], [7, 7, [2, 4, 6]], [8, 8, [2, 4, 6, 7]],
    [10, 10, [2, 4, 6, 7, 8]], [14, 14, [2, 4, 6, 7, 8, 10]], [14, 14, [2, 4, 6, 7, 8, 10]],
    [1, 1, [2, 4, 6, 7, 8, 10, 14]],
    // A number found already there.
    [2, 2, []], [5, 5, [2]], [1, 1, [2, 5]],
  ];
  for (const [line, now, passed] of steps) assert.deepEqual(marks.reach(line), { now, passed }, `line ${line}`);
  assert.deepEqual(marks.only(10), { now: 10, passed: [] });
  assert.deepEqual(marks.reach(14), { now: 14, passed: [10] });
});

const { linesOf } = await pageModule("procedure.js");

test("the walk's loop and the way up the path are lit from the steps that pass them", () => {
  const cases = [
    [{ kind: Kind.PROMPT }, [1]],
    [{ kind: Kind.COMPARISON, way: "<" }, [2, 3]],
    [{ kind: Kind.COMPARISON, way: ">" }, [2, 4]],
    [{ kind: Kind.COMPARISON, way: "=" }, [2, 5]],
    [{ kind: Kind.NEW_LEAF }, [2, 6]],
    [{ kind: Kind.REDRAW }, [7, 8]],
    [{ kind: Kind.PRE_VIEW, rotations: [{ kind: "double right-left" }] }, [13]],
    [{ kind: Kind.SETTLED, rotations: [] }, [9]],
    [{ kind: Kind.GLIDE_FRAME }, [14]],
    [{ kind: Kind.REDRAW, afterStop: true }, []],
    [{ kind: Kind.PICTURE }, []],
  ];
  for (const [e, lines] of cases) assert.deepEqual(linesOf({ rotations: [], ...e }), lines, JSON.stringify(e));
  // Every line of the procedure is lit by some step.
  const lit = new Set(cases.flatMap(([e]) => linesOf({ rotations: [], ...e })));
  for (const kind of ["single left", "single right", "double left-right"])
    for (const l of linesOf({ kind: Kind.PRE_VIEW, rotations: [{ kind }] })) lit.add(l);
  assert.deepEqual([...lit].sort((a, b) => a - b), Array.from({ length: 14 }, (_, i) => i + 1));
});

const { captionAt } = await pageModule("tree_words.js");

test("the caption names the step on the screen, and the rotation through its glide", () => {
  const { log } = session();
  const cases = [
    [0, ""],
    [1, "The program waits for a number."],
    [2, "The program waits for a number."],
    [5, "20 greater than 10: move right."],
    [6, "The heights are brought up to date along the path."],
    [7, "Settled, no rotation: 10(-, 20)."],
    [12, "Rotation: single left at 10, whose balance factor was +2; 20 rises."],
    [14, "Rotation: single left at 10, whose balance factor was +2; 20 rises."],
    [15, "Settled: 20(10, 30)."],
    [17, "The demonstration has ended."],
  ];
  for (const [i, words] of cases) assert.equal(captionAt(log, i), words, `picture ${i}`);
});

const { placeAt, kProcedures } = await pageModule("procedure.js");

test("the lesson mode's events stand at the lines of their own procedures", () => {
  // Deleting 20 (two children: the successor 25 is found down the right
  // subtree), with a rotation on the way up; then a search that fails and
  // a pre-order traversal.
  const rotation = { kind: "single right", unbalanced: 30, balance: -2, risen: 25 };
  const cases = [
    // event, procedure, line
    [{ kind: Kind.PROMPT, operation: "delete" }, "delete", 1],
    [{ kind: Kind.COMPARISON, operation: "delete", way: "=", number: 20, key: 20 }, "delete", 5],
    [{ kind: Kind.PATH_LINK, operation: "delete", number: 20 }, "delete", 8],
    [{ kind: Kind.COMPARISON, operation: "delete", way: "<", number: 20, key: 30 }, "delete", 8],
    [{ kind: Kind.SUCCESSOR, operation: "delete", number: 20, key: 25 }, "delete", 8],
    [{ kind: Kind.REMOVAL, operation: "delete", number: 20, key: 25 }, "delete", 10],
    [{ kind: Kind.PRE_VIEW, operation: "delete", rotations: [rotation] }, "delete", 15],
    [{ kind: Kind.GLIDE_FRAME, operation: "delete" }, "delete", 18],
    [{ kind: Kind.SETTLED, operation: "delete", rotations: [rotation] }, "delete", 18],
    [{ kind: Kind.PROMPT, operation: "search" }, "search", 1],
    [{ kind: Kind.COMPARISON, operation: "search", way: "<", number: 5, key: 25 }, "search", 3],
    [{ kind: Kind.NOT_FOUND, operation: "search", number: 5 }, "search", 6],
    [{ kind: Kind.PROMPT, operation: "traverse" }, "in", 1],
    [{ kind: Kind.ECHO, operation: "traverse", typed: "2" }, "pre", 1],
    [{ kind: Kind.VISIT, operation: "traverse", key: 25, visited: [25] }, "pre", 3],
    // The first root's picture shows with the next prompt: still insertion's.
    [{ kind: Kind.NEW_LEAF, operation: "traverse", number: 10 }, "insert", 6],
  ];
  const log = new EventLog();
  cases.forEach(([e], i) => log.add({ i, rotations: [], nodes: [], ...e }));
  cases.forEach(([e, procedure, line], i) => {
    assert.deepEqual(placeAt(log, i), { procedure, line }, `${e.kind} (${e.operation})`);
    assert.ok(line <= kProcedures[procedure].length);
  });
  assert.equal(kProcedures.delete[14], "  if bf(p) = \u22122 and bf(p.left) \u2264 0: rotate right at p");
  assert.equal(kProcedures.pre[2], "  visit(node)");
  // The caption: the mode's words, with the order written out as it grows.
  assert.equal(captionAt(log, 4), "25 is the in-order successor of 20: it gives its key, and its own node is taken out.");
  assert.equal(captionAt(log, 5), "25 is taken out; the tree is empty.");
  assert.equal(captionAt(log, 6), "Rotation: single right at 30, whose balance factor was -2; 25 rises.");
  assert.equal(captionAt(log, 11), "5 is not in the tree: nothing changes.");
  assert.equal(captionAt(log, 14), "Visit 25. Pre-order so far: 25.");
});
