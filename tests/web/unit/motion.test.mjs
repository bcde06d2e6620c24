import { test } from "node:test";
import assert from "node:assert/strict";
import { pageModule } from "./modules.mjs";

const { MotionPlan, kIntroBoost } = await pageModule("motion.js");
const { Kind } = await pageModule("event_vocabulary.js");

test("with motion off the intro and the glide are not drawn until their last picture; with it on, all is", () => {
  const e = (kind) => ({ kind });
  const off = new MotionPlan(false), on = new MotionPlan(true);
  const steps = [
    // what happens, the plan with motion off
    ["start", { freeze: true, boost: kIntroBoost }],
    [e(Kind.INTRO), { freeze: true, boost: kIntroBoost }],
    ["waits for a key", { freeze: false, boost: 1 }],
    [e(Kind.PROMPT), { freeze: false, boost: 1 }],
    [e(Kind.COMPARISON), { freeze: false, boost: 1 }],
    [e(Kind.REDRAW), { freeze: false, boost: 1 }],
    [e(Kind.PRE_VIEW), { freeze: true, boost: 1 }],
    [e(Kind.GLIDE_FRAME), { freeze: true, boost: 1 }],
    ["waits for a key", { freeze: true, boost: 1 }],
    [e(Kind.SETTLED), { freeze: false, boost: 1 }],
    [e(Kind.PROMPT), { freeze: false, boost: 1 }],
  ];
  for (const [what, plan] of steps) {
    const step = (p) => what === "start" ? p.now : what === "waits for a key" ? p.waitsForKey() : p.see(what);
    assert.deepEqual(step(off), plan, `motion off: ${what.kind ?? what}`);
    assert.deepEqual(step(on), { freeze: false, boost: 1 }, `motion on: ${what.kind ?? what}`);
  }
  // Turned on in the middle of a glide: drawn again at once.
  const p = new MotionPlan(false);
  p.waitsForKey();
  p.see(e(Kind.PRE_VIEW));
  assert.deepEqual(p.set(true), { freeze: false, boost: 1 });
  assert.deepEqual(p.set(false), { freeze: true, boost: 1 });
});
