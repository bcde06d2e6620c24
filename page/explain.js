// The lesson's panels that follow what the program does, read from its
// events: the procedure with the line the program is at, the heights and
// balance factors over the picture, and Predict's questions. None of them
// holds any logic of the tree.
import { kProcedures, procedureOf, linesOf, placeAt, LineMarks } from "./procedure.js";
import { placeLabels, drawLabels } from "./overlay.js";
import { Predictor } from "./predict.js";
import { kScreenWidth, kScreenHeight } from "./screen.js";
import { Kind } from "./event_vocabulary.js";
import { treeWords, rotationSentence, captionAt } from "./tree_words.js";

// Scrolls the boxes around el that scroll, so that el is in view: inside
// each box and below what of `stuck` stays in view over the box's top
// (sticky, above el).
function keepInView(el, stuck) {
  const win = el.ownerDocument.defaultView;
  for (let box = el.parentElement; box && box !== el.ownerDocument.body; box = box.parentElement) {
    if (!/(auto|scroll)/.test(win.getComputedStyle(box).overflowY) || box.scrollHeight <= box.clientHeight) continue;
    const b = box.getBoundingClientRect(), r = el.getBoundingClientRect();
    // What stays stuck at the top of the box (the picture, and on a phone
    // upright the procedure under it) hides what scrolls under it.
    let top = b.top;
    for (const s of stuck) {
      if (s.hidden || s.contains(el) || !box.contains(s) || win.getComputedStyle(s).position !== "sticky") continue;
      const p = s.getBoundingClientRect();
      if (p.left < r.right && p.right > r.left) top = Math.max(top, p.bottom);
    }
    if (r.top < top) box.scrollTop -= top - r.top;
    else if (r.bottom > b.bottom) box.scrollTop += Math.min(r.bottom - b.bottom, r.top - top);
  }
}

export function createExplain({ doc, win, page, log, pace, lesson }) {
  const byId = (id) => doc.getElementById(id);
  const settings = lesson.settings;

  // ---- the procedure
  const codeBox = byId("code"), codeLines = byId("code-lines"), screenBox = byId("screen");
  let procedure = "";
  let codeText = [];
  let marks = new LineMarks();
  let shown = { now: 0, passed: [] };
  // The procedure in the panel: insertion's, or the lesson mode's for the
  // operation at work; a new one starts unmarked.
  function showProcedure(name) {
    if (name === procedure) return;
    procedure = name;
    codeText = kProcedures[name];
    codeLines.replaceChildren();
    for (const text of codeText) {
      const li = doc.createElement("li");
      li.textContent = text;
      codeLines.appendChild(li);
    }
    codeBox.dataset.procedure = name;
    marks = new LineMarks();
    shown = { now: 0, passed: [] };
  }
  showProcedure("insert");
  function mark(next) {
    const items = codeLines.children;
    for (const l of shown.passed) if (!next.passed.includes(l)) items[l - 1].classList.remove("passed");
    for (const l of next.passed) items[l - 1].classList.add("passed");
    if (shown.now !== next.now) {
      if (shown.now > 0) items[shown.now - 1].classList.remove("now");
      if (next.now > 0) {
        items[next.now - 1].classList.add("now");
        // The line the program is at stays in view in the panel's own scroll.
        if (!codeBox.hidden && !lesson.asking) keepInView(items[next.now - 1], [screenBox, codeBox]);
      }
      codeBox.setAttribute("aria-description", next.now > 0 ? "Line " + next.now + ": " + codeText[next.now - 1] : "");
    }
    shown = next;
  }

  // ---- heights and balance factors, over the picture. After a deletion the
  // program brings the heights up to date only on its way up, after the
  // tree without the node is drawn: the figures shown are worked out from
  // the tree in the picture, so that they are true at every picture (and
  // +-2 stands in red before each rotation).
  function withTrueFigures(nodes) {
    const byKey = new Map(nodes.map((n) => [n.key, { ...n, left: null, right: null }]));
    for (const n of byKey.values()) {
      const p = byKey.get(n.parent);
      if (p && p !== n) {
        if (n.key < p.key) p.left = n;
        else p.right = n;
      }
    }
    const height = (n) => (n === null ? -1 : n.h !== undefined ? n.h : (n.h = 1 + Math.max(height(n.left), height(n.right))));
    return Array.from(byKey.values(), (n) => ({ ...nodes.find((m) => m.key === n.key), height: height(n), balance: height(n.right) - height(n.left) }));
  }
  function figuresAt(index) {
    for (let k = log.lastAt(index); k >= 0; --k) {
      const e = log.events[k];
      if (e.nodes.length > 0 || e.kind === Kind.SETTLED || e.kind === Kind.NEW_LEAF)
        return e.operation === "delete" && e.kind !== Kind.NEW_LEAF ? withTrueFigures(e.nodes) : e.nodes;
      if (e.kind === Kind.INTRO || e.kind === Kind.END) return [];
    }
    return [];
  }
  const overlay = byId("overlay");
  let overlayContext = null, overlayDrawn = "";
  function measure(text, size) {
    overlayContext.font = "600 " + size + "px system-ui, sans-serif";
    return overlayContext.measureText(text).width;
  }
  function drawOverlay() {
    const shown = settings.bf && page.shownIndex >= 0;
    overlay.hidden = !shown;
    if (!shown) {
      lesson.labels = [];
      overlayDrawn = "";
      return;
    }
    const ratio = win.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(parseFloat(overlay.style.width || String(kScreenWidth)) * ratio));
    const h = Math.max(1, Math.round(parseFloat(overlay.style.height || String(kScreenHeight)) * ratio));
    if (overlay.width !== w || overlay.height !== h) {
      overlay.width = w;
      overlay.height = h;
    }
    overlayContext = overlayContext || overlay.getContext("2d");
    const nodes = figuresAt(page.shownIndex);
    // The same figures in the same places need no new drawing.
    const drawn = w + "x" + h + ":" + nodes.map((n) => [n.key, n.drawX, n.drawY, n.height, n.balance].join(",")).join(";");
    if (drawn === overlayDrawn) return;
    overlayDrawn = drawn;
    lesson.labels = nodes.map((n) => ({ key: n.key, height: n.height, balance: n.balance, x: n.drawX, y: n.drawY }));
    drawLabels(overlayContext, placeLabels(nodes, w, h, measure), w, h);
  }
  page.on("fit", (style) => {
    overlay.style.left = style.left;
    overlay.style.top = style.top;
    overlay.style.width = style.width;
    overlay.style.height = style.height;
    drawOverlay();
  });

  // ---- predict: a question before each rebalance
  const question = byId("question"), verdict = byId("verdict"), score = byId("score");
  const answers = Array.from(doc.querySelectorAll("#predict [data-answer]"));
  const predictor = lesson.predict = new Predictor();
  function showScore() { score.textContent = predictor.scoreWords; }
  function asking(on) {
    lesson.asking = on;
    pace.set({ asking: on });
    lesson.holdChanged();
  }
  // The question takes no focus: keys typed meanwhile stay the program's,
  // held in order, unless the student moves to an answer.
  function ask(number, deletion) {
    question.textContent = deletion
      ? "What happens now? On the way up after the deletion, " + number + " is out of balance."
      : "What happens now? " + number + " is linked in; the heights are brought up to date.";
    verdict.textContent = "";
    for (const b of answers) b.disabled = false;
    page.say("What happens now? No rotation, single left, single right, double left-right or double right-left?");
    asking(true);
    keepInView(byId("predict"), [screenBox, codeBox]);
  }
  function answer(kind) {
    if (!predictor.answer(kind)) return;
    for (const b of answers) b.disabled = true;
    question.textContent = "Your answer: " + kind + ". Watch what the program does.";
    if (answers.includes(doc.activeElement)) page.focusPicture();
    asking(false);
  }
  for (const b of answers) {
    b.addEventListener("mousedown", (e) => e.preventDefault());
    b.addEventListener("click", () => answer(b.dataset.answer));
  }
  function judged(v) {
    verdict.textContent = v.words;
    question.textContent = "";
    showScore();
    page.say(v.words + " " + predictor.scoreWords + ".");
  }
  lesson.asking = false;

  // ---- for screen readers: which rotation, as it is shown, and the tree
  // as it now stands in the picture's description
  const treeNow = byId("tree-now");
  let treeSaid = "";
  function describeTree(index) {
    const words = treeWords(log.nodesAt(index));
    const text = words === "" ? "" : "The tree now: " + words + ".";
    if (text !== treeSaid) treeNow.textContent = treeSaid = text;
  }

  // ---- the caption: the step on the screen, in words, under the picture
  const caption = byId("caption");
  let captionShown = "";
  function showCaption(index) {
    if (lesson.hidden()) return;
    const words = captionAt(log, index);
    if (words !== captionShown) caption.textContent = captionShown = words;
  }
  lesson.onShown = () => showCaption(lesson.reviewing >= 0 ? lesson.reviewing : page.shownIndex);

  // ---- the events, as the program makes them
  page.on("event", (raw) => {
    const e = log.add(raw);
    if (e.kind === Kind.PRE_VIEW) {
      const told = e.operation === "delete" ? e.rotations.slice(-1) : e.rotations;
      for (const r of told) page.say(rotationSentence(r));
    }
    if (lesson.reviewing < 0 && (e.kind === Kind.NEW_LEAF || e.kind === Kind.SETTLED))
      describeTree(e.i);
    const lines = linesOf(e);
    if (lines.length > 0) {
      lesson.lines.push(...lines);
      if (lesson.reviewing < 0) {
        showProcedure(procedureOf(e));
        let next;
        for (const line of lines) next = marks.reach(line);
        mark(next);
      }
    }
    if (settings.predict && lesson.reviewing < 0) {
      const r = predictor.see(e);
      if (r && r.ask !== undefined) ask(r.ask);
      else if (r && r.verdict) judged(r.verdict);
    }
    if (settings.bf && lesson.reviewing < 0) drawOverlay();
    if (lesson.reviewing < 0) showCaption(e.i);
  });
  page.on("outOfBalance", (key) => {
    if (!settings.predict || lesson.reviewing >= 0) return;
    const r = predictor.outOfBalance(key);
    ask(r.ask, true);
  });
  // A live picture's own events follow it; a picture reviewed has had its events.
  page.on("show", (index, live) => {
    if (live) return;
    describeTree(index);
    const at = placeAt(log, index);
    showProcedure(at.procedure);
    mark(marks.only(at.line));
    if (settings.bf) drawOverlay();
  });

  function onFlag(name, on) {
    if (name === "code") {
      codeBox.hidden = !on;
      win.dispatchEvent(new Event("resize"));
    }
    if (name === "bf") drawOverlay();
    if (name === "predict") {
      byId("predict").hidden = !on;
      // Turned off while asking: the program goes on, and nothing is scored.
      if (!on && lesson.asking) {
        predictor.drop();
        for (const b of answers) b.disabled = true;
        question.textContent = "";
        asking(false);
      }
    }
  }
  showScore();
  return { onFlag, drawOverlay };
}
