// Motion for those who ask their system for less of it: with the Motion
// switch off, the intro and each glide jump to their last picture. The
// program runs as ever and the timeline keeps every picture; only the
// canvas is not drawn meanwhile (and the intro, which asks nothing, runs
// faster).
import { Kind } from "./event_vocabulary.js";

export const kIntroBoost = 16;  // the intro's pace with motion off

export class MotionPlan {
  constructor(motion) {
    this.motion = motion;
    this.inIntro = true;
    this.gliding = false;
  }
  // What the page does now: {freeze: the canvas keeps its picture, boost:
  // the pace's factor}.
  get now() {
    if (this.motion) return { freeze: false, boost: 1 };
    if (this.inIntro) return { freeze: true, boost: kIntroBoost };
    return { freeze: this.gliding, boost: 1 };
  }
  // An event of the program. The pre-view's dotted links are shown; the
  // glide after them is not, until the tree has settled.
  see(e) {
    if (e.kind === Kind.PROMPT || e.kind === Kind.END) this.inIntro = false;
    if (e.kind === Kind.PRE_VIEW) this.gliding = true;
    else if (e.kind === Kind.SETTLED || e.kind === Kind.PROMPT || e.kind === Kind.END) this.gliding = false;
    return this.now;
  }
  // The program waits for a key: the intro's last picture is the one it waits at.
  waitsForKey() {
    this.inIntro = false;
    return this.now;
  }
  set(motion) {
    this.motion = motion;
    return this.now;
  }
}
