// The timeline's logic: the program's events by picture, the steps by
// picture, comparison, rotation and number, and what the controls show.
// Pictures are 0-based here; an event's `i` is the index of the picture
// that was on the screen when it came.
import { Kind } from "./event_vocabulary.js";

export const kStepUnits = ["picture", "comparison", "rotation", "number"];
// The traversals, by the digit typed at their prompt.
export const kTraversalOrders = ["in", "pre", "post", "level"];

// A node as the page reads it. Events carry nodes with named fields; the
// positional form [key, parent, drawX, drawY, height, balance] is read here
// and nowhere else.
export function readNode(n) {
  if (!Array.isArray(n)) return n;
  return { key: n[0], parent: n[1], drawX: n[2], drawY: n[3], height: n[4], balance: n[5] };
}

// Every event in order, with the picture each one came with. Events come
// with non-decreasing picture indices.
export class EventLog {
  constructor() {
    this.events = [];
    this.firstAt = [];     // index of the first event of each picture
    this.inNumber = false; // between a number's first comparison (or leaf) and the next prompt
  }

  add(e) {
    if (e.nodes) e.nodes = e.nodes.map(readNode);
    if (e.kind === Kind.COMPARISON || e.kind === Kind.NEW_LEAF) {
      e.startsNumber = !this.inNumber;
      this.inNumber = true;
    } else if (e.kind === Kind.PROMPT || e.kind === Kind.ECHO || e.kind === Kind.WRONG_INPUT) {
      this.inNumber = false;
    }
    // After a comparison that finds the number already there the walk has
    // stopped: what the program shows until the next prompt is no step of
    // the insertion.
    if (e.kind === Kind.PROMPT || e.kind === Kind.ECHO || e.kind === Kind.WRONG_INPUT) this.stopped = false;
    e.afterStop = this.stopped === true;
    // In the lesson mode the walk goes on from the number found: deletion
    // and search have their own steps after it.
    if (e.kind === Kind.COMPARISON && e.way === "=" && (e.operation === undefined || e.operation === "insert"))
      this.stopped = true;
    // A deletion's walk that found its number goes on to the successor.
    if (e.kind === Kind.PROMPT || e.kind === Kind.ECHO) this.found = false;
    e.towardsSuccessor = this.found === true && (e.kind === Kind.COMPARISON || e.kind === Kind.PATH_LINK);
    if (e.kind === Kind.COMPARISON && e.way === "=" && e.operation === "delete") this.found = true;
    // A traversal's order is the digit typed at its prompt.
    if (e.kind === Kind.ECHO && e.operation === "traverse" && e.typed) {
      const order = kTraversalOrders[Number(e.typed.charAt(0)) - 1];
      if (order) this.order = order;
    }
    if (this.order) e.order = this.order;
    if (this.firstAt[e.i] === undefined) this.firstAt[e.i] = this.events.length;
    this.events.push(e);
    return e;
  }

  // The index of the last event whose picture is at most i, or -1.
  lastAt(i) {
    let lo = 0, hi = this.events.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (this.events[mid].i <= i) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }

  // The events that came with picture i.
  of(i) {
    const out = [];
    for (let k = this.firstAt[i]; k !== undefined && k < this.events.length && this.events[k].i === i; ++k)
      out.push(this.events[k]);
    return out;
  }

  // Whether picture i begins a step of the unit: a comparison, a rotation
  // (its pre-view), a number (its first comparison, or its leaf when the
  // tree was empty); every picture for "picture".
  starts(i, unit) {
    return this.of(i).some((e) => {
      if (unit === "comparison") return e.kind === Kind.COMPARISON;
      if (unit === "rotation") return e.kind === Kind.PRE_VIEW;
      if (unit === "number") return e.startsNumber === true;
      return true;
    });
  }

  // The tree as picture i shows it: the nodes of the last event up to it
  // that tells them; none before the first or after the end.
  nodesAt(i) {
    for (let k = this.lastAt(i); k >= 0; --k) {
      const e = this.events[k];
      if (e.nodes.length > 0 || e.kind === Kind.SETTLED || e.kind === Kind.NEW_LEAF) return e.nodes;
      if (e.kind === Kind.INTRO || e.kind === Kind.END) return [];
    }
    return [];
  }
}

// The picture one step from `from` in direction dir (+1 or -1) among
// `count` pictures: the next one for "picture", else the next that starts a
// step of the unit; `from` itself when there is none.
export function stepTarget(log, from, dir, count, unit) {
  if (unit === "picture") {
    const to = from + dir;
    return to >= 0 && to < count ? to : from;
  }
  for (let i = from + dir; i >= 0 && i < count; i += dir)
    if (log.starts(i, unit)) return i;
  return from;
}

// What the timeline's controls show for `count` pictures with picture
// `reviewing` on the canvas (-1: the live one, the last).
export function timelineView(count, reviewing) {
  const at = reviewing >= 0 ? reviewing : count - 1;
  return {
    at,
    max: Math.max(count, 1),
    value: Math.max(at, 0) + 1,
    backDisabled: at <= 0,
    forwardDisabled: reviewing < 0 || at >= count - 1,
    liveHidden: reviewing < 0,
  };
}
