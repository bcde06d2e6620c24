// The program's pace and its hold. The program is held while paused, while
// a picture of the timeline is reviewed, and while a question waits for its
// answer; the web backend's clock runs at `rate` and stands while held.
export class Pace {
  constructor(apply) {
    this.apply = apply;        // (rate, held) => void, once the program runs
    this.running = false;
    this.rate = 1;
    this.boost = 1;            // a factor on the rate the student chose, for a stretch that asks nothing
    this.paused = false;
    this.reviewing = false;
    this.asking = false;
  }
  get held() { return this.paused || this.reviewing || this.asking; }
  // Why the program is held, in words for the help line; "" when it is not.
  get heldWhy() {
    if (this.asking) return "The program waits for your answer to the question.";
    if (this.reviewing && this.paused) return "The program is paused while you look back; Resume and Back to live let it go on.";
    if (this.reviewing) return "The program waits while you look back; Back to live lets it go on.";
    if (this.paused) return "The program is paused; Resume lets it go on.";
    return "";
  }
  set(changes) {
    Object.assign(this, changes);
    if (this.running) this.apply(this.rate * this.boost, this.held);
  }
  start() {
    this.running = true;
    this.apply(this.rate * this.boost, this.held);
  }
}
