// The page put together: the core that the program's web backend calls
// (the global `avlPage`), the link read once, the pace, the lesson's tools
// and the panels that explain. `Module` is the program's, set up here
// before its script runs.
import { createPage } from "./core.js";
import { readLink, numbersLink, opsLink } from "./link.js";
import { EventLog } from "./timeline.js";
import { Pace } from "./pace.js";
import { createLesson } from "./lesson.js";
import { createExplain } from "./explain.js";
import { MotionPlan } from "./motion.js";
import { chooseLanguage, setLanguage, currentLanguage, onLanguage, translatePage, languageMenu, unknownMessages, message } from "./i18n.js";

const doc = document, win = window;
const page = createPage(doc, win);
const link = readLink(win.location.hash);

// ---- the language: the link's, else the browser's, else English. The
// page's own words follow it at once, and so does the narration, which the
// program phrases (it is told once it runs, before its first words).
setLanguage(chooseLanguage(link.settings.lang, win.navigator.languages || [win.navigator.language]));
function tellProgram() {
  const M = win.Module;
  if (!M || !M._avl_set_language || !M.HEAPU8) return;
  const bytes = new TextEncoder().encode(currentLanguage()).subarray(0, 15);
  const at = M._avl_language_text();
  M.HEAPU8.set(bytes, at);
  M.HEAPU8[at + bytes.length] = 0;
  M._avl_set_language();
}
let programRuns = false;
onLanguage(() => {
  translatePage(doc);
  page.retell();
  if (programRuns) tellProgram();
});
translatePage(doc);
page.retell();
// The page's words that no catalogue holds, for the tests: each is a fault.
page.unknownMessages = unknownMessages;
// A choice from the menu is kept in the link (so a reload keeps it, and
// the replay and share links carry it) without starting again.
languageMenu(doc, doc.getElementById("language"), (code) => {
  link.settings.lang = code;
  setLanguage(code);
  const parts = win.location.hash.replace(/^#/, "").split("&").filter((p) => p !== "" && !p.startsWith("lang="));
  parts.push("lang=" + encodeURIComponent(code));
  if (win.history && win.history.replaceState) win.history.replaceState(null, "", "#" + parts.join("&"));
  if (!doc.getElementById("share-line").hidden) doc.getElementById("share").href = numbersLink(page.numbers, link.settings);
});
const log = new EventLog();
page.events = log.events;
const pace = new Pace((rate, held) => {
  win.Module._avl_set_pace(rate, held ? 1 : 0);
  const rewait = page.rewait;
  if (rewait) setTimeout(rewait, 0);
});

// ---- starting again, replaying, and links that type numbers.
function pageAddress() { return win.location.href.split("#")[0]; }
// A new fragment is a new start; the same one again, a reload.
win.addEventListener("hashchange", () => win.location.reload());
// A start with no numbers keeps the language the link chose.
function startWith(hash) {
  if (hash === "" && link.settings.lang) hash = "#lang=" + encodeURIComponent(link.settings.lang);
  if (win.location.hash === hash) win.location.reload();
  else if (hash === "") win.location.assign(pageAddress());
  else win.location.hash = hash;
}
page.startWith = startWith;

let explain = null;
const lesson = page.lesson = createLesson({
  doc, win, page, log, pace, settings: link.settings, startWith, sessions: win.avlSessions || [], lessons: win.avlLessons || [],
  onFlag: (name, on) => { if (explain) explain.onFlag(name, on); },
});
explain = createExplain({ doc, win, page, log, pace, lesson });

page.linkedOps = link.ops;
let linkProblems = link.problems;
page.on("linkProblem", (sentence) => page.setLinkNote(linkProblems = linkProblems.concat([sentence])));
// The same session again: the numbers typed, or, once the lesson mode has
// carried out anything but insertions, the operations.
function replayLink() {
  const lessonMode = link.ops !== "" || page.ops.some((w) => !/^[0-9]+$/.test(w));
  return lessonMode ? opsLink(page.ops, link.settings) : numbersLink(page.numbers, link.settings);
}
doc.getElementById("again").addEventListener("click", () => startWith(""));
doc.getElementById("replay").addEventListener("click", () => startWith(replayLink()));
page.on("ended", () => {
  if (page.numbers.length === 0 && page.ops.length === 0) return;
  doc.getElementById("share").href = replayLink();
  doc.getElementById("replay").hidden = false;
  doc.getElementById("share-line").hidden = false;
});

// ---- motion: a switch, off at first, where the system asks for less motion
const lessMotion = !!(win.matchMedia && win.matchMedia("(prefers-reduced-motion: reduce)").matches);
const motion = new MotionPlan(!lessMotion);
const motionButton = doc.getElementById("motion-toggle");
motionButton.hidden = !lessMotion;
function follow(now) {
  page.freeze(now.freeze);
  if (pace.boost !== now.boost) pace.set({ boost: now.boost });
}
motionButton.addEventListener("mousedown", (e) => e.preventDefault());
motionButton.addEventListener("click", () => {
  const on = motionButton.getAttribute("aria-pressed") !== "true";
  motionButton.setAttribute("aria-pressed", on ? "true" : "false");
  follow(motion.set(on));
});
page.on("event", (e) => follow(motion.see(e)));
page.on("waitsForKey", () => follow(motion.waitsForKey()));
page.on("moduleRuns", () => follow(motion.now));
follow(motion.now);

page.setLinkNote(link.problems);
// Opened from disk, the served form cannot load its program (a browser
// fetches no WebAssembly from a file): the single file beside it can.
// The program's own script tag comes after this one.
doc.addEventListener("DOMContentLoaded", () => {
  if (win.location.protocol === "file:" && doc.querySelector('script[src="avl.js"]'))
    page.setLoadingNote(message("Opened from disk, this page cannot load its program: open avl-demo.html, " +
                                "the same page as one file, from the same folder, or serve the folder from a web server."));
});
lesson.start(link.found);
page.fit();
page.focusPicture();
// index.html#keys=10,5,15 types the two keys that close the intro and then
// each number, as a person would.
if (link.numbers.length > 0) page.typeNumbers(link.numbers);

win.avlPage = page;
win.Module = {
  print: (text) => { if (win.console) console.log(text); },
  printErr: (text) => { if (win.console) console.error(text); },
  onRuntimeInitialized: () => { programRuns = true; tellProgram(); page.moduleRuns(); },
  onAbort: (what) => {
    page.errorLine("The demonstration could not run: " + what);
    page.exit(1);
  },
};
