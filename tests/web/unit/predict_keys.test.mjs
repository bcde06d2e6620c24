import { test } from "node:test";
import assert from "node:assert/strict";
import { pageModule } from "./modules.mjs";

const { Predictor, judgeAnswer, kAnswers } = await pageModule("predict.js");
const { Kind } = await pageModule("event_vocabulary.js");
const { padKey, numberKeys, isPageKey } = await pageModule("keys.js");

const redraw = (number) => ({ kind: Kind.REDRAW, number, rotations: [], nodes: [] });
const preView = (kind, unbalanced, balance, risen) =>
  ({ kind: Kind.PRE_VIEW, rotations: [{ kind, unbalanced, balance, risen }], nodes: [] });
const settled = { kind: Kind.SETTLED, rotations: [], nodes: [] };

test("an answer is judged by the rotation the program then shows, or by a tree that settles without one", () => {
  for (const answer of kAnswers) {
    for (const [done, e] of [["single left", preView("single left", 10, 2, 20)],
                             ["double right-left", preView("double right-left", 10, 2, 15)],
                             ["none", settled]]) {
      const v = judgeAnswer(answer, e);
      assert.equal(v.done, done);
      assert.equal(v.right, answer === done, `${answer} against ${done}`);
      assert.ok(v.words.startsWith(answer === done ? "Right: " : "Not quite: "), v.words);
    }
  }
  assert.equal(judgeAnswer("single right", preView("single right", 30, -2, 20)).words,
               "Right: single right rotation at 30, whose balance factor is -2.");
});

test("a question is asked at the redraw, scored once, and an unanswered or dropped one scores nothing", () => {
  const p = new Predictor();
  assert.deepEqual(p.see(redraw(30)), { ask: 30 });
  assert.equal(p.asking, true);
  // Nothing is judged until answered: the program is held meanwhile.
  assert.equal(p.answer("single left"), true);
  assert.equal(p.answer("single right"), false, "one answer a question");
  assert.equal(p.asking, false);
  assert.equal(p.see(preView("single left", 10, 2, 20)).verdict.right, true);
  // The settled tree after the same rotation is no second verdict.
  assert.equal(p.see({ ...settled, rotations: [{ kind: "single left" }] }), null);

  p.see(redraw(40));
  p.answer("double left-right");
  assert.equal(p.see(settled).verdict.right, false);

  p.see(redraw(50));
  p.drop();
  assert.equal(p.see(settled), null);
  assert.equal(p.answer("none"), false);
  assert.deepEqual(p.log.map((r) => [r.number, r.answer, r.done, r.right]),
                   [[30, "single left", "single left", true], [40, "double left-right", "none", false]]);
  assert.equal(p.scoreWords, "Score: 1 of 2");
});

test("numbers are typed as a person types them: two digits, or one digit and Enter", () => {
  assert.deepEqual(numberKeys([10, 5, 99], false), ["continue", "continue", "1", "0", "5", "enter", "9", "9"]);
  assert.deepEqual(numberKeys([3], true), ["3", "enter"]);
  assert.deepEqual(numberKeys([], false), ["continue", "continue"]);
  assert.deepEqual([padKey("continue").key, padKey("enter").code, padKey("esc").key, padKey("7").code],
                   [" ", "Enter", "Escape", "Digit7"]);
  assert.throws(() => padKey("x"), RangeError);
});

test("Tab always moves the focus; every other key on the picture is the program's", () => {
  const key = (k, mods = {}) => ({ key: k, ctrlKey: false, altKey: false, metaKey: false, ...mods });
  const cases = [
    // key, focus, the page's
    [key("Tab"), "picture", true], [key("Tab", { shiftKey: true }), "picture", true], [key("Tab"), "button", true],
    [key("Tab", { ctrlKey: true }), "picture", false],
    [key("Enter"), "picture", false], [key("5"), "picture", false], [key("Backspace"), "picture", false],
    [key("Enter"), "button", true], [key("5"), "button", false], [key(" "), "button", false],
    [key("ArrowLeft"), "slider", true], [key("End"), "slider", true], [key("7"), "slider", false],
    [key("ArrowLeft"), "picture", false], [key("Enter", { ctrlKey: true }), "button", false],
  ];
  for (const [e, on, page] of cases)
    assert.equal(isPageKey(e, on), page, `${e.key}${e.shiftKey ? " with Shift" : ""}${e.ctrlKey ? " with Ctrl" : ""} on ${on}`);
});
