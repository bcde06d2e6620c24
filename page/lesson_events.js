"use strict";
// The lesson's tools that follow what the program does, read from the
// events of the run (the web backend sends each as JSON, page/page_events.h):
// the words of each moment on the timeline and its steps by comparison,
// rotation and number; the procedure with the line the program is at; the
// heights and balance factors over the picture; and the questions of the
// predict mode, asked before each rebalance and judged by what the program
// then does. None of them holds any logic of the tree.
(function (page) {
  var lesson = page.lesson;
  var byId = function (id) { return document.getElementById(id); };
  var events = page.events = [];  // every event, in order
  var firstAt = [];               // index of the first event of each picture

  // ---- the procedure, and the line each event stands at
  var kCode = [
    "insert(x): node \u2190 root",
    "while node \u2260 nil:",
    "  if x < node.key: node \u2190 node.left",
    "  else if x > node.key: node \u2190 node.right",
    "  else: x is there already; stop",
    "link x as a new leaf where the walk ended",
    "for each node p up the path from the leaf:",
    "  height(p) \u2190 1 + max(height(p.left), height(p.right))",
    "  bf(p) \u2190 height(p.right) \u2212 height(p.left)",
    "  if bf(p) = +2 and bf(p.right) \u2265 0: rotate left at p",
    "  if bf(p) = \u22122 and bf(p.left) \u2264 0: rotate right at p",
    "  if bf(p) = \u22122 and bf(p.left) > 0: rotate left at p.left, then right at p",
    "  if bf(p) = +2 and bf(p.right) < 0: rotate right at p.right, then left at p",
    "the nodes glide to their new places",
  ];
  var kRotationLine = { "single left": 10, "single right": 11, "double left-right": 12, "double right-left": 13 };
  // 1-based; 0 for an event that is no step of the procedure.
  function lineOf(e) {
    switch (e.kind) {
      case "prompt": case "echo": return 1;
      case "comparison box": return e.way === "<" ? 3 : e.way === ">" ? 4 : 5;
      case "path link": return 2;
      case "new leaf": return 6;
      case "redraw": return 8;
      case "pre-view": return e.rotations.length > 0 ? kRotationLine[e.rotations[0].kind] || 9 : 9;
      case "glide frame": return 14;
      case "settled": return e.rotations.length > 0 ? 14 : 9;
      default: return 0;
    }
  }
  lesson.lineOf = lineOf;
  var codeBox = byId("code"), codeLines = byId("code-lines");
  kCode.forEach(function (text) {
    var li = document.createElement("li");
    li.textContent = text;
    codeLines.appendChild(li);
  });
  var lineShown = 0;
  lesson.lines = [];  // every line highlighted live, in order, for the tests
  function highlight(line) {
    if (line === lineShown) return;
    if (lineShown > 0) codeLines.children[lineShown - 1].classList.remove("now");
    if (line > 0) codeLines.children[line - 1].classList.add("now");
    lineShown = line;
    codeBox.setAttribute("aria-description", line > 0 ? "Line " + line + ": " + kCode[line - 1] : "");
  }
  // The line at picture i: that of the last event up to it that has one.
  function lineAt(i) {
    for (var k = lastEventAt(i); k >= 0; --k) {
      var line = lineOf(events[k]);
      if (line > 0) return line;
    }
    return 0;
  }

  // ---- events by picture
  function lastEventAt(i) {
    // The last event whose picture is at most i.
    var lo = 0, hi = events.length - 1, found = -1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (events[mid].i <= i) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }
  function eventsOf(i) {
    var out = [];
    for (var k = firstAt[i]; k !== undefined && k < events.length && events[k].i === i; ++k) out.push(events[k]);
    return out;
  }
  function describe(e) {
    if (e.kind === "comparison box") return e.number + " " + e.way + " " + e.key;
    if (e.kind === "new leaf") return "new leaf " + e.number;
    if (e.kind === "pre-view" || e.kind === "settled") {
      var r = e.rotations[0];
      if (r) return e.name + ": " + r.kind + " rotation at " + r.unbalanced + ", " + r.risen + " rises";
      return e.kind === "settled" ? "settled, no rotation" : e.name;
    }
    return e.name;
  }
  lesson.wordsAt = function (i) {
    return eventsOf(i).filter(function (e) { return e.kind !== "picture"; }).map(describe).join("; ");
  };
  // Whether picture i begins a step of the unit: a comparison, a rotation
  // (its pre-view), a number (its first comparison, or its leaf when the
  // tree was empty).
  lesson.momentStarts = function (i, unit) {
    return eventsOf(i).some(function (e) {
      if (unit === "comparison") return e.kind === "comparison box";
      if (unit === "rotation") return e.kind === "pre-view";
      if (unit === "number") return e.startsNumber;
      return true;
    });
  };
  var inNumber = false;  // between a number's first comparison (or leaf) and the next prompt

  // ---- heights and balance factors, over the picture
  var overlay = byId("overlay"), overlayContext = null, overlayStyle = null, overlayDrawn = "";
  lesson.labels = [];  // what the overlay shows: {key, height, balance, x, y} in the program's pixels
  page.onFit = function (style) {
    overlayStyle = style;
    overlay.style.left = style.left;
    overlay.style.top = style.top;
    overlay.style.width = style.width;
    overlay.style.height = style.height;
    drawOverlay();
  };
  function nodesAt(i) {
    for (var k = lastEventAt(i); k >= 0; --k) {
      var e = events[k];
      if (e.nodes.length > 0 || e.kind === "settled" || e.kind === "new leaf") return e.nodes;
      if (e.kind === "intro" || e.kind === "end") return [];
    }
    return [];
  }
  function drawOverlay() {
    var shown = lesson.settings.bf && page.shownIndex >= 0;
    overlay.hidden = !shown;
    if (!shown) {
      lesson.labels = [];
      overlayDrawn = "";
      return;
    }
    var ratio = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(parseFloat(overlay.style.width || "640") * ratio));
    var h = Math.max(1, Math.round(parseFloat(overlay.style.height || "350") * ratio));
    if (overlay.width !== w || overlay.height !== h) {
      overlay.width = w;
      overlay.height = h;
    }
    overlayContext = overlayContext || overlay.getContext("2d");
    var c = overlayContext, sx = w / 640, sy = h / 350;
    var size = Math.max(9, Math.round(11 * Math.min(sx, sy * 350 / 480)));
    c.font = "600 " + size + "px system-ui, sans-serif";
    c.textBaseline = "bottom";
    c.lineWidth = Math.max(2, size / 4);
    c.strokeStyle = "#000";
    var nodes = nodesAt(page.shownIndex);
    // The same figures in the same places need no new drawing.
    var drawn = w + "x" + h + ":" + nodes.map(function (n) { return [n.key, n.drawX, n.drawY, n.height, n.balance].join(","); }).join(";");
    if (drawn === overlayDrawn) return;
    overlayDrawn = drawn;
    lesson.labels = nodes.map(function (n) {
      return { key: n.key, height: n.height, balance: n.balance, x: n.drawX, y: n.drawY };
    });
    c.clearRect(0, 0, w, h);
    lesson.labels.forEach(function (l) {
      var text = "h" + l.height + " bf" + (l.balance > 0 ? "+" : "") + l.balance;
      // To the right of the node, clear of its key.
      var x = (l.x + 12) * sx, y = (l.y + 5) * sy;
      c.strokeText(text, x, y);
      c.fillStyle = Math.abs(l.balance) >= 2 ? "#f66" : "#fff";
      c.fillText(text, x, y);
    });
  }

  // ---- predict: a question before each rebalance
  var question = byId("question"), verdict = byId("verdict"), score = byId("score");
  var answers = Array.prototype.slice.call(document.querySelectorAll("#predict [data-answer]"));
  var predict = lesson.predict = { asked: 0, right: 0, pending: null, log: [] };
  lesson.asking = false;
  function showScore() { score.textContent = "Score: " + predict.right + " of " + predict.asked; }
  function ask(e) {
    lesson.asking = true;
    predict.pending = { number: e.number, answer: null };
    question.textContent = "What happens now? " + e.number + " is linked in; the heights are brought up to date.";
    verdict.textContent = "";
    answers.forEach(function (b) { b.disabled = false; });
    page.say("What happens now? No rotation, single left, single right, double left-right or double right-left?");
    lesson.applyPace();
    if (document.activeElement === byId("picture") || document.activeElement === document.body) answers[0].focus({ preventScroll: true });
  }
  function answer(kind) {
    if (!lesson.asking || !predict.pending) return;
    predict.pending.answer = kind;
    lesson.asking = false;
    answers.forEach(function (b) { b.disabled = true; });
    question.textContent = "Your answer: " + kind + ". Watch what the program does.";
    if (answers.indexOf(document.activeElement) >= 0) byId("picture").focus({ preventScroll: true });
    lesson.applyPace();
  }
  answers.forEach(function (b) {
    b.addEventListener("mousedown", function (e) { e.preventDefault(); });
    b.addEventListener("click", function () { answer(b.dataset.answer); });
  });
  // The program's own answer: the rotation its pre-view shows, or none
  // when it settles without one.
  function judge(e) {
    var p = predict.pending;
    if (!p || p.answer === null) return;
    var done = e.rotations.length > 0 ? e.rotations[0].kind : "none";
    predict.pending = null;
    predict.asked++;
    var right = done === p.answer;
    if (right) predict.right++;
    predict.log.push({ number: p.number, answer: p.answer, done: done, right: right });
    var words = (right ? "Right: " : "Not quite: ") + (done === "none" ? "no rotation" : done + " rotation") +
                (e.rotations.length > 0 ? " at " + e.rotations[0].unbalanced + ", whose balance factor is " +
                 (e.rotations[0].balance > 0 ? "+" : "") + e.rotations[0].balance + "." : ": every balance factor is -1, 0 or +1.");
    verdict.textContent = words;
    question.textContent = "";
    showScore();
    page.say(words + " Score: " + predict.right + " of " + predict.asked + ".");
  }

  // ---- the events, as the program makes them
  page.programEvent = function (json) {
    var e = JSON.parse(json);
    if (e.kind === "comparison box" || e.kind === "new leaf") {
      e.startsNumber = !inNumber;
      inNumber = true;
    } else if (e.kind === "prompt" || e.kind === "echo" || e.kind === "wrong input") {
      inNumber = false;
    }
    if (firstAt[e.i] === undefined) firstAt[e.i] = events.length;
    events.push(e);
    var line = lineOf(e);
    if (line > 0) {
      lesson.lines.push(line);
      if (lesson.reviewing < 0) highlight(line);
    }
    if (lesson.settings.predict && lesson.reviewing < 0) {
      if (e.kind === "redraw") ask(e);
      else if (e.kind === "pre-view" || e.kind === "settled") judge(e);
    }
    if (lesson.settings.bf && lesson.reviewing < 0) drawOverlay();
  };
  // A live picture's own events follow it (programEvent); a picture
  // reviewed has had its events.
  lesson.onPicture = function (index, live) {
    if (live) return;
    highlight(lineAt(index));
    if (lesson.settings.bf) drawOverlay();
  };
  lesson.onFlag = function (name, on) {
    if (name === "code") codeBox.hidden = !on;
    if (name === "bf") drawOverlay();
    if (name === "predict") {
      byId("predict").hidden = !on;
      // Turned off while asking: the program goes on, and nothing is scored.
      if (!on && lesson.asking) {
        answer("none");
        predict.pending = null;
        question.textContent = "";
      }
    }
    if (name === "code") window.dispatchEvent(new Event("resize"));
  };
  lesson.onFlag("code", lesson.settings.code);
  lesson.onFlag("bf", lesson.settings.bf);
  lesson.onFlag("predict", lesson.settings.predict);
  if (page.onFit && overlayStyle === null) page.onFit(byId("picture").style);
  showScore();
})(avlPage);
