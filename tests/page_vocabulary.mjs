// The page's event vocabulary against the events the program sends: every
// event of the sessions that test_page_events wrote is an object of a kind
// the module names, with the members the module gives that kind, and its
// nodes and rotations have exactly the module's members.
//   node page_vocabulary.mjs event_vocabulary.js page_events.jsonl
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { resolve } from "node:path";

const [moduleFile, eventsFile] = process.argv.slice(2);
const v = await import(pathToFileURL(resolve(moduleFile)).href);
const events = readFileSync(eventsFile, "utf8").trim().split("\n").map((l) => JSON.parse(l));
assert.ok(events.length > 0, "no events to check");

// The names the page's scripts spell as constants.
assert.equal(v.Kind.COMPARISON, "comparison box");
assert.equal(v.Kind.NEW_LEAF, "new leaf");
assert.equal(v.Kind.PRE_VIEW, "pre-view");
assert.equal(v.Kind.GLIDE_FRAME, "glide frame");
assert.equal(v.Kind.WRONG_INPUT, "wrong input");
const names = Object.values(v.Kind);
assert.equal(new Set(names).size, names.length, "two kinds share a name");
assert.deepEqual(Object.keys(v.KindFields).sort(), [...names].sort(), "a kind without its fields");

const seen = new Set();
for (const e of events) {
  assert.ok(names.includes(e.kind), `a kind the vocabulary does not name: ${e.kind}`);
  seen.add(e.kind);
  for (const field of v.KindFields[e.kind]) assert.ok(field in e, `${e.kind} without ${field}`);
  for (const n of e.nodes) {
    assert.ok(!Array.isArray(n), "a node as an array");
    assert.deepEqual(Object.keys(n), [...v.NodeFields], `a node's members: ${JSON.stringify(n)}`);
  }
  for (const r of e.rotations) {
    assert.deepEqual(Object.keys(r), [...v.RotationFields], `a rotation's members: ${JSON.stringify(r)}`);
    assert.ok(Object.values(v.Rotation).includes(r.kind), `a rotation the vocabulary does not name: ${r.kind}`);
  }
  if (e.kind === v.Kind.END) assert.ok(Object.values(v.End).includes(e.endHow), `an end it does not name: ${e.endHow}`);
}
// The sessions meet every kind but the bare picture and the path link,
// which shows with the comparison box drawn after it.
for (const kind of names) {
  if (kind !== v.Kind.PICTURE && kind !== v.Kind.PATH_LINK) assert.ok(seen.has(kind), `no ${kind} in the sessions`);
}
console.log(`page_vocabulary: ${events.length} events of ${seen.size} kinds match the vocabulary`);
