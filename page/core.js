// The page's core: the picture, the keys and the keypad, full screen, and
// everything the program's web backend calls. The backend reaches it as
// the global `avlPage`; the lesson's tools listen to it through `on`.
import { fitPicture } from "./screen.js";
import { padKey, describeKey, numberKeys, isPageKey } from "./keys.js";
import { Narration } from "./narration.js";
import { tr, message } from "./i18n.js";

const kFrameLogLimit = 100000;
// What avl_key_down gives.
const kTaken = 1, kFullScreen = 2, kQueued = 4;
// e.key and e.code go to the module as NUL-terminated UTF-8, each in a
// room of 64 bytes (a longer name is no key of the program's).
const kKeyTextRoom = 64;

const kHelp = {
  loading: message("Loading\u2026"),
  intro: message("Press any key to continue."),
  numbers: message("Type a number from 1 to 99: two digits, or one digit and Enter. 00 or Esc ends."),
  ended: message("The demonstration has ended."),
};

// The help at the lesson mode's prompts, by operation.
const kOperationHelp = [
  kHelp.numbers,
  "Delete: type a number from 1 to 99, two digits, or one digit and Enter. 00 or Esc ends.",
  "Find: type a number from 1 to 99, two digits, or one digit and Enter. 00 or Esc ends.",
  "Visit: type 1 in-order, 2 pre-order, 3 post-order or 4 level-order, then Enter. 00 or Esc ends.",
];

export function createPage(doc, win) {
  const byId = (id) => doc.getElementById(id);
  const mainBox = byId("main"), screenBox = byId("screen"), canvas = byId("picture");
  const statusLine = byId("status"), textScreen = byId("text");
  const keypad = byId("keypad"), keypadToggle = byId("keypad-toggle");
  const narration = new Narration(byId("narration"));
  const listeners = {};
  const helpWords = { ...kHelp };
  let context = null, picture = null, moduleRuns = false;
  let linkNote = "";  // said after the help, e.g. that a part of the link could not be read
  let heldNote = "";  // why the program is held, when it is

  const page = {
    state: "loading",   // loading, running, ended
    keys: [],       // key-downs and taps that came before the module ran, oldest first
    typed: [],      // every code typed, for checking the translation
    frames: [],     // {hash, t, at, cause} of every picture shown: t on the program's clock, at on the page's
    said: narration.said,  // every sentence of the narration, in order
    numbers: [],    // every number the program took, in order
    ops: [],        // every operation carried out, spelt as in a link ("-40"), in order
    linkedOps: "",  // the operations the link names, for the program to read
    operation: 0,   // the operation the program's prompt is for: 0 insert, 1 delete, 2 search, 3 traverse
    rewait: null,   // set while the program waits at all: it looks again at its pace
    exitCode: null,
    pictures: 0,    // live pictures shown
    shownIndex: -1, // which picture of the session the canvas shows
    canvas,
  };
  // The lesson's tools hear of the page's moments here: "fit" (the
  // picture's place), "show" (index, live), "moduleRuns", "event" (each of
  // the program's events, parsed), "ended".
  // Set by the backend while the program waits for a key.
  let wake = null;
  Object.defineProperty(page, "wake", {
    get: () => wake,
    set: (fn) => { wake = fn; if (fn) emit("waitsForKey"); },
    enumerable: true,
  });
  page.on = (name, fn) => { (listeners[name] = listeners[name] || []).push(fn); };
  function emit(name, ...args) { for (const fn of listeners[name] || []) fn(...args); }

  // ---- the help, which follows the stage the program is in, in the
  // page's language (each of its words is a message of the catalogue)
  function help() {
    const stage = doc.body.dataset.stage || "loading";
    const held = page.state === "running" && heldNote ? " " + heldNote : "";
    statusLine.textContent = tr(helpWords[stage]) + held + linkNote;
  }
  // Says the help again, in the language just chosen.
  page.retell = help;
  page.stage = (stage) => { doc.body.dataset.stage = stage; help(); };
  page.setLinkNote = (sentences) => { linkNote = sentences.map((s) => " (" + s + ")").join(""); help(); };
  // Said in place of "Loading..." when the program cannot load at all.
  page.setLoadingNote = (words) => { helpWords.loading = words; help(); };
  page.setHeld = (why) => { if (why !== heldNote) { heldNote = why; help(); } };
  function setState(state) {
    page.state = state;
    doc.body.dataset.state = state;
  }

  // ---- the picture: the largest 4:3 rectangle that fits, in whole device pixels
  const app = byId("app");
  function fit() {
    const appHeight = app.clientHeight + "px";
    if (doc.documentElement.style.getPropertyValue("--app-height") !== appHeight)
      doc.documentElement.style.setProperty("--app-height", appHeight);
    const f = fitPicture(screenBox.clientWidth, screenBox.clientHeight, win.devicePixelRatio || 1);
    canvas.style.width = f.cssWidth + "px";
    canvas.style.height = f.cssHeight + "px";
    canvas.style.left = f.left + "px";
    canvas.style.top = f.top + "px";
    emit("fit", canvas.style);
  }
  page.fit = fit;
  // The area changes size with the window, with the keypad, and on entering
  // or leaving full screen only once the new layout is done.
  if (win.ResizeObserver) {
    const watch = new win.ResizeObserver(fit);
    watch.observe(screenBox);
    watch.observe(app);
  }
  win.addEventListener("resize", fit);
  doc.addEventListener("fullscreenchange", () => { fit(); focusPicture(); });

  // ---- keys. The program's own translation (the same as the window's)
  // runs in the module: the page describes each key-down to it and learns
  // whether the key was the program's.
  const encoder = new TextEncoder();
  function putText(at, text) {
    let bytes = encoder.encode(text);
    if (bytes.length >= kKeyTextRoom) bytes = bytes.subarray(0, 0);
    win.Module.HEAPU8.set(bytes, at);
    win.Module.HEAPU8[at + bytes.length] = 0;
  }
  function translate(p) {
    const M = win.Module;
    const at = M._avl_key_texts();
    putText(at, p.key);
    putText(at + kKeyTextRoom, p.code);
    return M._avl_key_down(+p.shift, +p.ctrl, +p.alt, +p.altGraph, +p.meta, +p.numLock, +p.repeat);
  }
  // One key for the program: translated at once while the module runs,
  // kept in order until it does.
  function press(p) {
    if (!moduleRuns) {
      page.keys.push(p);
      return kTaken;
    }
    const result = translate(p);
    if ((result & kQueued) && page.wake) setTimeout(page.wake, 0);
    return result;
  }
  page.press = press;
  page.padKey = padKey;
  page.typeNumbers = (numbers, afterIntro) => { for (const k of numberKeys(numbers, afterIntro)) press(padKey(k)); };
  page.moduleRuns = () => {
    moduleRuns = true;
    emit("moduleRuns");
    const early = page.keys;
    page.keys = [];
    for (const p of early) press(p);
  };

  // What has the focus, for judging whose a key is.
  function focusKind() {
    const el = doc.activeElement;
    if (!el || el === doc.body || el === canvas) return "picture";
    if (el.tagName === "BUTTON") return "button";
    if (el.tagName === "INPUT" && el.type === "range") return "slider";
    return "control";
  }
  const takenDown = {};  // e.code of keys down whose key-down was the program's
  // Where the focus is shows once the keyboard moves it.
  doc.addEventListener("pointerdown", () => { doc.body.dataset.focus = "pointer"; }, true);
  doc.addEventListener("keydown", (e) => {
    if (e.key === "Tab") doc.body.dataset.focus = "keys";
    // Once the program has ended the keys are the page's again.
    if (page.state === "ended") return;
    // Input methods and the system's own shortcuts keep their keys.
    if (e.isComposing || e.metaKey || e.key === "Process" || e.key === "Dead") return;
    if (isPageKey(e, focusKind())) return;
    const p = describeKey(e);
    // Until the module runs nobody can say which Ctrl and Alt combinations
    // are the program's: they stay the browser's.
    if (!moduleRuns && (p.ctrl || p.alt) && !p.altGraph) return;
    const result = press(p);
    if ((result & kFullScreen) && !e.repeat) toggleFullScreen();
    if (result & kTaken) {
      e.preventDefault();
      takenDown[e.code] = true;
    }
  });
  // A focused button must not take the key-up of a key that was the program's.
  doc.addEventListener("keyup", (e) => {
    if (!takenDown[e.code]) return;
    delete takenDown[e.code];
    e.preventDefault();
  });

  // ---- the keypad: each tap is a key, through the same translation and
  // into the same key buffer, in order however fast the taps come
  for (const button of keypad.querySelectorAll("button")) {
    // A tap leaves the focus where it was.
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", () => { if (page.state !== "ended") press(padKey(button.dataset.key)); });
  }
  function showKeypad(shown) {
    doc.body.dataset.keypad = shown ? "shown" : "hidden";
    keypadToggle.setAttribute("aria-pressed", shown ? "true" : "false");
  }
  // Shown where there is a touch screen and no mouse; either way at a tap.
  showKeypad(!!(win.matchMedia && win.matchMedia("(pointer: coarse)").matches));
  keypadToggle.addEventListener("mousedown", (e) => e.preventDefault());
  keypadToggle.addEventListener("click", () => showKeypad(doc.body.dataset.keypad !== "shown"));

  // ---- focus and full screen
  function focusPicture() { if (page.state !== "ended") canvas.focus({ preventScroll: true }); }
  page.focusPicture = focusPicture;
  function toggleFullScreen() {
    // With the keypad, the keypad goes to full screen too.
    const box = doc.body.dataset.keypad === "shown" ? mainBox : screenBox;
    if (doc.fullscreenElement) doc.exitFullscreen();
    else if (box.requestFullscreen) box.requestFullscreen().catch(() => {});
  }
  const fullButton = byId("full");
  fullButton.addEventListener("mousedown", (e) => e.preventDefault());
  fullButton.addEventListener("click", () => { toggleFullScreen(); focusPicture(); });
  screenBox.addEventListener("click", focusPicture);
  win.addEventListener("load", focusPicture);

  // ---- what the program calls
  page.open = (width, height) => {
    context = canvas.getContext("2d", { alpha: false });
    if (!context) return false;
    canvas.width = width;
    canvas.height = height;
    setState("running");
    page.stage("intro");
    return true;
  };
  // A picture's hash is worked out from the backend's timeline when it is
  // read, not as the picture is shown.
  function frameEntry(index, timeMs, cause) {
    let hash = null;
    return {
      get hash() {
        if (hash === null) hash = win.Module._avl_picture_hash(index) >>> 0;
        return hash;
      },
      t: timeMs, at: performance.now(), cause,
    };
  }
  // The backend's RGBA bytes, at in memory, become the canvas's picture
  // without a copy; only the rectangle that changed is put. A live picture
  // (cause set) goes into the frame log; one of the timeline (index >= 0)
  // is a picture shown before, shown again.
  // While frozen, the canvas keeps its picture and the changes wait.
  let frozen = false, behind = false;
  page.freeze = (on) => {
    frozen = on;
    if (!on && behind && picture !== null) {
      context.putImageData(picture, 0, 0);
      behind = false;
    }
  };
  page.show = (memory, at, x, y, w, h, timeMs, cause, index) => {
    if (picture === null || picture.data.buffer !== memory || picture.at !== at) {
      picture = new ImageData(new Uint8ClampedArray(memory, at, canvas.width * canvas.height * 4), canvas.width, canvas.height);
      picture.at = at;
      if (frozen) behind = true;
    }
    // A live picture waits while frozen; a picture reviewed is always drawn,
    // whole when the canvas is behind.
    if (frozen && cause !== null) behind = behind || (w > 0 && h > 0);
    else if (behind) {
      context.putImageData(picture, 0, 0);
      behind = false;
    } else if (w > 0 && h > 0) context.putImageData(picture, 0, 0, x, y, w, h);
    if (cause !== null) {
      if (page.frames.length < kFrameLogLimit) page.frames.push(frameEntry(page.pictures, timeMs, cause));
      page.shownIndex = page.pictures++;
    } else {
      page.shownIndex = index;
    }
    emit("show", page.shownIndex, cause !== null);
  };
  page.say = (sentence) => narration.say(sentence);
  page.number = (n) => { page.numbers.push(n); };
  page.opDone = (word) => { page.ops.push(word); };
  page.operationNow = (operation) => {
    page.operation = operation;
    helpWords.numbers = kOperationHelp[operation] || kHelp.numbers;
    help();
    emit("operation", operation);
  };
  page.linkProblem = (sentence) => emit("linkProblem", sentence);
  page.outOfBalance = (key, balance) => emit("outOfBalance", key, balance);
  page.programEvent = (json) => emit("event", JSON.parse(json));
  // What the program did, for scripts around the page (a course platform's
  // bridge): an "avl-event" on the document whose detail.kind names it,
  // "pre-view" when the new links of a rebalance are shown.
  page.event = (kind) => { doc.dispatchEvent(new CustomEvent("avl-event", { detail: { kind } })); };
  page.close = () => {
    setState("ended");
    page.stage("ended");
    for (const b of keypad.querySelectorAll("button")) b.disabled = true;
    emit("ended");
    page.say("The demonstration has ended.");
  };
  page.errorLine = (line) => {
    textScreen.textContent += line + "\n";
    page.say(line);
    if (win.console) console.error(line);
  };
  page.exit = (code) => {
    page.exitCode = code;
    if (page.state !== "ended") page.close();
  };
  return page;
}
