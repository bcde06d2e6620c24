// The lesson's tools around the program: its pace and pause, the timeline
// of every picture shown so far, the examples, the projector's colours and
// the switches of the panels. They reach the program only through the web
// backend's exported functions (the pace, the picture reviewed, the
// display's colours) and never take a printable key: every key typed still
// goes to the program, in order, also while it is held.
import { kStepUnits, stepTarget, timelineView } from "./timeline.js";
import { numbersLink, opsLink } from "./link.js";
import { wordsAt } from "./procedure.js";

// `page` is the core, `log` the events, `pace` the hold, `settings` the
// link's, `startWith(hash)` a new start. `onFlag(name, on)` hears the
// panels' switches.
export function createLesson({ doc, win, page, log, pace, settings, startWith, sessions, lessons = [], onFlag }) {
  const byId = (id) => doc.getElementById(id);
  const box = byId("lesson"), toggle = byId("lesson-toggle");
  const slider = byId("slider"), moment = byId("moment");
  const pauseButton = byId("pause"), liveButton = byId("live"), stepButton = byId("step-by");
  const lesson = { rate: 1, reviewing: -1, stepBy: "picture", settings, predict: null, labels: [], lines: [] };
  const Module = () => win.Module;

  function holdChanged() { page.setHeld(pace.heldWhy); }

  // ---- buttons: a click leaves the focus where it was, so that the keys
  // go on reaching the program; Tab still reaches every button.
  function onClick(el, handler) {
    el.addEventListener("mousedown", (e) => e.preventDefault());
    el.addEventListener("click", handler);
  }
  function pressed(el, on) { el.setAttribute("aria-pressed", on ? "true" : "false"); }

  function showLesson(shown) {
    box.hidden = !shown;
    toggle.setAttribute("aria-expanded", shown ? "true" : "false");
    // The timeline and the caption were not followed while the box was hidden.
    if (shown) {
      updateTimeline();
      if (lesson.onShown) lesson.onShown();
    }
    win.dispatchEvent(new Event("resize"));
  }
  lesson.show = showLesson;
  lesson.hidden = () => box.hidden;
  onClick(toggle, () => showLesson(box.hidden));

  // ---- the pace
  function setSpeed(rate) {
    lesson.rate = settings.speed = rate;
    for (const b of box.querySelectorAll("[data-speed]")) pressed(b, Number(b.dataset.speed) === rate);
    pace.set({ rate });
  }
  for (const b of box.querySelectorAll("[data-speed]")) onClick(b, () => setSpeed(Number(b.dataset.speed)));
  function setPaused(paused) {
    pauseButton.textContent = paused ? "Resume" : "Pause";
    pressed(pauseButton, paused);
    pace.set({ paused });
    holdChanged();
  }
  // Pause is a switch of its own, also while reviewing: Back to live goes
  // on only when the program is not paused as well.
  onClick(pauseButton, () => setPaused(!pace.paused));

  // ---- the timeline: every picture shown so far, kept by the backend
  function describeMoment(index) {
    const words = wordsAt(log, index);
    const frame = page.frames[index];
    return "Picture " + (index + 1) + " of " + page.pictures + (words ? ": " + words : frame ? " (" + frame.cause + ")" : "");
  }
  let timelineDue = false;
  // Sets only what changed, so that the page is laid out again only then.
  function set(el, name, value) { if (el[name] !== value) el[name] = value; }
  function updateTimeline() {
    timelineDue = false;
    const n = page.pictures;
    const v = timelineView(n, lesson.reviewing);
    set(slider, "max", String(v.max));
    set(slider, "value", String(v.value));
    const words = n > 0 ? describeMoment(v.at) : "No picture yet";
    if (slider.getAttribute("aria-valuetext") !== words) slider.setAttribute("aria-valuetext", words);
    set(byId("back"), "disabled", v.backDisabled);
    set(byId("forward"), "disabled", v.forwardDisabled);
    set(liveButton, "hidden", v.liveHidden);
    set(moment, "textContent", lesson.reviewing >= 0 ? words : "");
  }
  lesson.updateTimeline = updateTimeline;
  // While the program runs, the slider follows a few times a second, not
  // at every picture; a hidden box catches up when shown.
  function timelineSoon() {
    if (timelineDue || box.hidden) return;
    timelineDue = true;
    setTimeout(updateTimeline, 250);
  }
  lesson.review = (index) => {
    const n = page.pictures;
    if (n === 0 || page.state === "loading") return;
    index = Math.max(0, Math.min(n - 1, index));
    lesson.reviewing = index;
    pace.set({ reviewing: true });
    holdChanged();
    Module()._avl_review(index);
    updateTimeline();
  };
  function backToLive() {
    if (lesson.reviewing < 0) return;
    lesson.reviewing = -1;
    Module()._avl_review(-1);
    pace.set({ reviewing: false });
    holdChanged();
    updateTimeline();
  }
  lesson.backToLive = backToLive;
  function step(dir) {
    const from = lesson.reviewing >= 0 ? lesson.reviewing : page.pictures - 1;
    const to = stepTarget(log, from, dir, page.pictures, lesson.stepBy);
    if (to !== from) lesson.review(to);
  }
  onClick(byId("back"), () => step(-1));
  onClick(byId("forward"), () => step(+1));
  onClick(liveButton, backToLive);
  onClick(stepButton, () => {
    lesson.stepBy = kStepUnits[(kStepUnits.indexOf(lesson.stepBy) + 1) % kStepUnits.length];
    stepButton.textContent = "By " + lesson.stepBy;
    stepButton.setAttribute("aria-label", "Step by " + lesson.stepBy);
  });
  slider.addEventListener("input", () => lesson.review(Number(slider.value) - 1));

  // ---- the operation: insertion (the classic program), deletion, search or
  // a traversal. The choice reaches the program at its next prompt, or at
  // once at a prompt waiting for a number not yet begun, which is asked
  // again; the program says which operation each prompt is for.
  const operationButtons = Array.from(box.querySelectorAll("[data-operation]"));
  let chosen = 0;
  function showOperation(operation) {
    for (const b of operationButtons) pressed(b, Number(b.dataset.operation) === operation);
  }
  lesson.setOperation = (operation) => {
    chosen = operation;
    showOperation(operation);
    if (!pace.running) return;
    Module()._avl_set_operation(operation);
    if (page.wake) setTimeout(page.wake, 0);
  };
  for (const b of operationButtons) onClick(b, () => lesson.setOperation(Number(b.dataset.operation)));
  page.on("operation", (operation) => showOperation(operation));

  // ---- the display's colours
  function setPalette(name) {
    settings.palette = name;
    pressed(byId("palette-toggle"), name === "projector");
    if (pace.running) Module()._avl_set_palette(name === "projector" ? 1 : 0);
  }
  onClick(byId("palette-toggle"), () => setPalette(settings.palette === "projector" ? "standard" : "projector"));

  // ---- the panels whose content follows the events
  function setFlag(name, id, on) {
    settings[name] = on;
    pressed(byId(id), on);
    onFlag(name, on);
  }
  onClick(byId("code-toggle"), () => setFlag("code", "code-toggle", !settings.code));
  onClick(byId("bf-toggle"), () => setFlag("bf", "bf-toggle", !settings.bf));
  onClick(byId("predict-toggle"), () => setFlag("predict", "predict-toggle", !settings.predict));

  // ---- examples: the prepared sessions, and random numbers
  const examples = byId("examples"), examplesToggle = byId("examples-toggle");
  function showExamples(shown) {
    examples.hidden = !shown;
    examplesToggle.setAttribute("aria-expanded", shown ? "true" : "false");
  }
  onClick(examplesToggle, () => showExamples(examples.hidden));
  function startNumbers(numbers) { startWith(numbersLink(numbers, settings)); }
  // N different numbers from 1 to 99, typed as keys: into the program when
  // it asks for numbers, else from a new start.
  lesson.randomNumbers = (count) => {
    const pool = [];
    for (let k = 1; k <= 99; ++k) pool.push(k);
    const numbers = [];
    for (let i = 0; i < count; ++i) numbers.push(pool.splice(Math.floor(Math.random() * pool.length), 1)[0]);
    if (page.state === "running" && doc.body.dataset.stage === "numbers") page.typeNumbers(numbers, true);
    else startNumbers(numbers);
    return numbers;
  };
  function addExample(label, handler) {
    const b = doc.createElement("button");
    b.type = "button";
    b.textContent = label;
    // The menu closes with a choice.
    onClick(b, () => {
      showExamples(false);
      handler();
    });
    examples.appendChild(b);
  }
  for (const n of [5, 10, 20]) addExample(n + " random numbers", () => lesson.randomNumbers(n));
  for (const session of sessions) {
    const label = session.shows.charAt(0).toUpperCase() + session.shows.slice(1);
    addExample(label + " (" + session.numbers.join(", ") + ")", () => startNumbers(session.numbers));
  }

  // The lesson mode's prepared lessons: deletion's cases, search, the traversals.
  for (const prepared of lessons) {
    const label = prepared.shows.charAt(0).toUpperCase() + prepared.shows.slice(1);
    const ops = prepared.ops.split(" ");
    addExample("Lesson mode: " + label + " (" + ops.join(", ") + ")", () => startWith(opsLink(ops, settings)));
  }

  page.on("show", (index, live) => { if (live) timelineSoon(); });
  page.on("moduleRuns", () => {
    pace.start();
    if (chosen !== 0) lesson.setOperation(chosen);
    if (settings.palette !== "standard") setPalette(settings.palette);
  });
  page.on("ended", () => updateTimeline());

  lesson.start = (linked) => {
    setSpeed(settings.speed);
    setPalette(settings.palette);
    setFlag("code", "code-toggle", settings.code);
    setFlag("bf", "bf-toggle", settings.bf);
    setFlag("predict", "predict-toggle", settings.predict);
    if (linked) showLesson(true);
    updateTimeline();
  };
  lesson.holdChanged = holdChanged;
  return lesson;
}
