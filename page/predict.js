// Predict: before each rebalance the student is asked what happens, and
// the answer is judged by what the program then does: the rotation its
// pre-view shows, or none when it settles without one.
import { Kind } from "./event_vocabulary.js";

export const kAnswers = ["none", "single left", "single right", "double left-right", "double right-left"];

function signed(n) { return (n > 0 ? "+" : "") + n; }

// The verdict on `answer` from the event that shows what was done (a
// pre-view or a settled tree).
// After a deletion the rotations of the way up come one after the other,
// and each pre-view's is the last of its list.
export function judgeAnswer(answer, e) {
  const r = e.rotations.length === 0 ? null : e.operation === "delete" ? e.rotations[e.rotations.length - 1] : e.rotations[0];
  const done = r ? r.kind : "none";
  const right = done === answer;
  const words = (right ? "Right: " : "Not quite: ") +
    (r ? `${done} rotation at ${r.unbalanced}, whose balance factor is ${signed(r.balance)}.`
       : "no rotation: every balance factor is -1, 0 or +1.");
  return { done, right, words };
}

// The questions and the score. The question is asked at each redraw (the
// walk is over, the rebalance comes next) and judged at the next pre-view
// or settled tree; an unanswered question scores nothing.
export class Predictor {
  constructor() {
    this.asked = 0;
    this.right = 0;
    this.pending = null;   // {number, answer}: answer null while asking
    this.log = [];
  }
  get asking() { return this.pending !== null && this.pending.answer === null; }

  // Gives whether e asks (a question opens) or judges (a verdict), or null.
  see(e) {
    if (e.kind === Kind.REDRAW && e.operation !== "delete") {
      this.pending = { number: e.number, answer: null };
      return { ask: e.number };
    }
    if (e.kind !== Kind.PRE_VIEW && e.kind !== Kind.SETTLED) return null;
    const p = this.pending;
    if (!p || p.answer === null) return null;
    this.pending = null;
    const verdict = judgeAnswer(p.answer, e);
    this.asked++;
    if (verdict.right) this.right++;
    this.log.push({ number: p.number, answer: p.answer, done: verdict.done, right: verdict.right });
    return { verdict };
  }

  // A node out of balance on the way up after a deletion: asked before
  // its rotation, judged at its pre-view.
  outOfBalance(key) {
    this.pending = { number: key, answer: null, deletion: true };
    return { ask: key };
  }

  answer(kind) {
    if (!this.asking) return false;
    this.pending.answer = kind;
    return true;
  }

  // Predict turned off while asking: nothing is scored.
  drop() { this.pending = null; }

  get scoreWords() { return `Score: ${this.right} of ${this.asked}`; }
}
