"use strict";
// The lesson's tools around the program: its pace and pause, the timeline
// of every picture shown so far, the examples, the projector's colours,
// and the settings a link carries. They reach the program only through the
// web backend's exported functions (the pace, the picture reviewed, the
// display's colours) and never take a printable key: every key typed still
// goes to the program, in order, also while it is held.
(function (page) {
  var lesson = page.lesson = {
    rate: 1,          // the program's time per real time
    paused: false,    // held by the Pause button
    reviewing: -1,    // the picture of the timeline on the canvas; -1: live
    stepBy: "picture",
    settings: { speed: 1, code: false, bf: false, predict: false, palette: "standard" },
  };
  var kSpeeds = [0.25, 0.5, 1, 2, 4];
  var kStepUnits = ["picture", "comparison", "rotation", "number"];
  var byId = function (id) { return document.getElementById(id); };
  var box = byId("lesson"), toggle = byId("lesson-toggle");
  var slider = byId("slider"), moment = byId("moment");
  var pauseButton = byId("pause"), liveButton = byId("live"), stepButton = byId("step-by");
  var moduleReady = false;

  // ---- the settings a link carries: #keys=10,20,30&speed=0.5&code=1&bf=1&predict=1&palette=projector
  function readLink() {
    var parts = location.hash.replace(/^#/, "").split("&");
    var found = false;
    parts.forEach(function (part) {
      var eq = part.indexOf("=");
      if (eq < 0) return;
      var name = part.slice(0, eq), value;
      // A setting cut short ("speed=%") is left at its default.
      try { value = decodeURIComponent(part.slice(eq + 1)); } catch (e) { return; }
      var s = lesson.settings;
      if (name === "speed" && kSpeeds.indexOf(Number(value)) >= 0) { s.speed = Number(value); found = true; }
      else if (name === "code") { s.code = value === "1"; found = true; }
      else if (name === "bf") { s.bf = value === "1"; found = true; }
      else if (name === "predict") { s.predict = value === "1"; found = true; }
      else if (name === "palette" && (value === "projector" || value === "standard")) { s.palette = value; found = true; }
    });
    return found;
  }
  page.linkSettings = function () {
    var s = lesson.settings, out = "";
    if (s.speed !== 1) out += "&speed=" + s.speed;
    if (s.code) out += "&code=1";
    if (s.bf) out += "&bf=1";
    if (s.predict) out += "&predict=1";
    if (s.palette !== "standard") out += "&palette=" + s.palette;
    return out;
  };

  // ---- buttons: a click leaves the focus where it was, so that the keys
  // go on reaching the program; Tab still reaches every button.
  function onClick(el, handler) {
    el.addEventListener("mousedown", function (e) { e.preventDefault(); });
    el.addEventListener("click", handler);
  }
  function pressed(el, on) { el.setAttribute("aria-pressed", on ? "true" : "false"); }
  // On a control of the page's own: Tab moves between them, Enter works a
  // button, the arrows, Home, End and the page keys move the slider.
  var kSliderKeys = ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"];
  page.controlKey = function (e) {
    var el = document.activeElement;
    if (!el || el === document.body || el.id === "picture" || e.ctrlKey || e.altKey) return false;
    if (!box.contains(el) && el !== toggle) return false;
    if (e.key === "Tab") return true;
    if (e.key === "Enter" && el.tagName === "BUTTON") return true;
    return el === slider && kSliderKeys.indexOf(e.key) >= 0;
  };

  function showLesson(shown) {
    box.hidden = !shown;
    toggle.setAttribute("aria-expanded", shown ? "true" : "false");
    window.dispatchEvent(new Event("resize"));
  }
  onClick(toggle, function () { showLesson(box.hidden); });

  // ---- the pace, and holding the program. The program is held while
  // paused, while a picture of the timeline is reviewed, and while a
  // question waits for its answer.
  lesson.held = function () { return lesson.paused || lesson.reviewing >= 0 || !!lesson.asking; };
  lesson.applyPace = function () {
    if (!moduleReady) return;
    Module._avl_set_pace(lesson.rate, lesson.held() ? 1 : 0);
    var rewait = page.rewait;
    if (rewait) setTimeout(rewait, 0);
  };
  function setSpeed(rate) {
    lesson.rate = lesson.settings.speed = rate;
    Array.prototype.forEach.call(box.querySelectorAll("[data-speed]"), function (b) {
      pressed(b, Number(b.dataset.speed) === rate);
    });
    lesson.applyPace();
  }
  Array.prototype.forEach.call(box.querySelectorAll("[data-speed]"), function (b) {
    onClick(b, function () { setSpeed(Number(b.dataset.speed)); });
  });
  function setPaused(paused) {
    lesson.paused = paused;
    pauseButton.textContent = paused ? "Resume" : "Pause";
    pressed(pauseButton, paused);
    lesson.applyPace();
  }
  onClick(pauseButton, function () {
    if (lesson.reviewing >= 0) backToLive();
    else setPaused(!lesson.paused);
  });

  // ---- the timeline: every picture shown so far, kept by the backend
  function pictureCount() { return page.pictures; }
  function describeMoment(index) {
    var words = page.lesson.wordsAt ? page.lesson.wordsAt(index) : "";
    var frame = page.frames[index];
    return "Picture " + (index + 1) + " of " + pictureCount() + (words ? ": " + words : frame ? " (" + frame.cause + ")" : "");
  }
  var timelineDue = false;
  // Sets only what changed, so that the page is laid out again only then.
  function set(el, name, value) { if (el[name] !== value) el[name] = value; }
  function updateTimeline() {
    timelineDue = false;
    var n = pictureCount();
    var at = lesson.reviewing >= 0 ? lesson.reviewing : n - 1;
    set(slider, "max", String(Math.max(n, 1)));
    set(slider, "value", String(at + 1));
    var words = n > 0 ? describeMoment(at) : "No picture yet";
    if (slider.getAttribute("aria-valuetext") !== words) slider.setAttribute("aria-valuetext", words);
    set(byId("back"), "disabled", at <= 0);
    set(byId("forward"), "disabled", lesson.reviewing < 0 || at >= n - 1);
    set(liveButton, "hidden", lesson.reviewing < 0);
    set(moment, "textContent", lesson.reviewing >= 0 ? words : "");
  }
  // While the program runs, the slider follows a few times a second, not
  // at every picture.
  function timelineSoon() {
    if (timelineDue || box.hidden) return;
    timelineDue = true;
    setTimeout(updateTimeline, 250);
  }
  lesson.review = function (index) {
    var n = pictureCount();
    if (n === 0 || page.state === "loading") return;
    index = Math.max(0, Math.min(n - 1, index));
    var wasLive = lesson.reviewing < 0;
    lesson.reviewing = index;
    if (wasLive) lesson.applyPace();
    Module._avl_review(index);
    updateTimeline();
  };
  function backToLive() {
    if (lesson.reviewing < 0) return;
    lesson.reviewing = -1;
    Module._avl_review(-1);
    lesson.applyPace();
    updateTimeline();
  }
  lesson.backToLive = backToLive;
  // The next picture from `from` in direction dir (+1, -1) that starts a
  // moment of the unit stepped by; pictures alone without the events.
  function stepTarget(from, dir) {
    var n = pictureCount();
    if (lesson.stepBy !== "picture" && lesson.momentStarts) {
      for (var i = from + dir; i >= 0 && i < n; i += dir)
        if (lesson.momentStarts(i, lesson.stepBy)) return i;
      return from;
    }
    return from + dir;
  }
  function step(dir) {
    var from = lesson.reviewing >= 0 ? lesson.reviewing : pictureCount() - 1;
    var to = stepTarget(from, dir);
    if (to !== from) lesson.review(to);
  }
  onClick(byId("back"), function () { step(-1); });
  onClick(byId("forward"), function () { step(+1); });
  onClick(liveButton, backToLive);
  onClick(stepButton, function () {
    lesson.stepBy = kStepUnits[(kStepUnits.indexOf(lesson.stepBy) + 1) % kStepUnits.length];
    stepButton.textContent = "By " + lesson.stepBy;
    stepButton.setAttribute("aria-label", "Step by " + lesson.stepBy);
  });
  slider.addEventListener("input", function () { lesson.review(Number(slider.value) - 1); });

  // ---- the display's colours
  function setPalette(name) {
    lesson.settings.palette = name;
    pressed(byId("palette-toggle"), name === "projector");
    if (moduleReady) Module._avl_set_palette(name === "projector" ? 1 : 0);
  }
  onClick(byId("palette-toggle"), function () {
    setPalette(lesson.settings.palette === "projector" ? "standard" : "projector");
  });

  // ---- the panels whose content follows the events (lesson_events.js)
  function setFlag(name, id, on) {
    lesson.settings[name] = on;
    pressed(byId(id), on);
    if (lesson.onFlag) lesson.onFlag(name, on);
  }
  onClick(byId("code-toggle"), function () { setFlag("code", "code-toggle", !lesson.settings.code); });
  onClick(byId("bf-toggle"), function () { setFlag("bf", "bf-toggle", !lesson.settings.bf); });
  onClick(byId("predict-toggle"), function () { setFlag("predict", "predict-toggle", !lesson.settings.predict); });

  // ---- examples: the prepared sessions, and random numbers
  var examples = byId("examples"), examplesToggle = byId("examples-toggle");
  function showExamples(shown) {
    examples.hidden = !shown;
    examplesToggle.setAttribute("aria-expanded", shown ? "true" : "false");
  }
  onClick(examplesToggle, function () { showExamples(examples.hidden); });
  function startNumbers(numbers) { page.startWith("#keys=" + numbers.join(",") + page.linkSettings()); }
  // N different numbers from 1 to 99, typed as keys: into the program when
  // it asks for numbers, else from a new start.
  lesson.randomNumbers = function (count) {
    var pool = [];
    for (var k = 1; k <= 99; ++k) pool.push(k);
    var numbers = [];
    for (var i = 0; i < count; ++i) numbers.push(pool.splice(Math.floor(Math.random() * pool.length), 1)[0]);
    if (page.state === "running" && document.body.dataset.stage === "numbers") page.typeNumbers(numbers, true);
    else startNumbers(numbers);
    return numbers;
  };
  function addExample(label, name, handler) {
    var b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    if (name) b.setAttribute("aria-label", name);
    // The menu closes with a choice.
    onClick(b, function () {
      showExamples(false);
      handler();
    });
    examples.appendChild(b);
  }
  [5, 10, 20].forEach(function (n) {
    addExample(n + " random numbers", null, function () { lesson.randomNumbers(n); });
  });
  (window.avlSessions || []).forEach(function (session) {
    var label = session.shows.charAt(0).toUpperCase() + session.shows.slice(1);
    addExample(label + " (" + session.numbers.join(", ") + ")", null, function () { startNumbers(session.numbers); });
  });

  // ---- what the page's core tells
  page.onShow = function (index, live) {
    if (live) timelineSoon();
    if (lesson.onPicture) lesson.onPicture(index, live);
  };
  page.onModuleRuns = function () {
    moduleReady = true;
    lesson.applyPace();
    if (lesson.settings.palette !== "standard") setPalette(lesson.settings.palette);
  };

  var linked = readLink();
  setSpeed(lesson.settings.speed);
  setPalette(lesson.settings.palette);
  setFlag("code", "code-toggle", lesson.settings.code);
  setFlag("bf", "bf-toggle", lesson.settings.bf);
  setFlag("predict", "predict-toggle", lesson.settings.predict);
  if (linked) showLesson(true);
  updateTimeline();
})(avlPage);
