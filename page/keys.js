// The keys the page hands to the program: a key-down as the browser
// reports it, the keypad's taps as the keys they stand for, and numbers
// typed as a person would (two digits, or one digit and Enter).

const kPadKeys = {
  continue: { key: " ", code: "Space" },
  enter: { key: "Enter", code: "Enter" },
  esc: { key: "Escape", code: "Escape" },
};

function press(key, code) {
  return { key, code, shift: false, ctrl: false, alt: false, altGraph: false, meta: false, numLock: false, repeat: false };
}

// The key a keypad button stands for ("continue", "enter", "esc", a digit).
export function padKey(name) {
  const k = kPadKeys[name];
  if (k) return press(k.key, k.code);
  if (!/^[0-9]$/.test(name)) throw new RangeError(`no keypad key ${name}`);
  return press(name, "Digit" + name);
}

// A browser key-down described for the program's translation.
export function describeKey(e) {
  const state = (name) => !!(e.getModifierState && e.getModifierState(name));
  return { key: e.key, code: e.code || "", shift: e.shiftKey, ctrl: e.ctrlKey, alt: e.altKey,
           altGraph: state("AltGraph"), meta: e.metaKey, numLock: state("NumLock"), repeat: e.repeat };
}

// The keypad keys that type `numbers`, after the two that close the intro
// unless it is over.
export function numberKeys(numbers, afterIntro) {
  const keys = afterIntro ? [] : ["continue", "continue"];
  for (const n of numbers) {
    keys.push(...String(n).split(""));
    if (n < 10) keys.push("enter");
  }
  return keys;
}

// Whether a key-down belongs to the page rather than the program. `on` is
// what has the focus: "picture" (or nothing), "button", "slider" or
// "control" (any other of the page's own). Tab and Shift+Tab always move
// the focus; on a button, Enter and Space work it; on the slider, the
// arrows, Home, End and the page keys move it. Everything else typed,
// digits and Enter on the picture included, is the program's.
const kSliderKeys = ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"];
export function isPageKey(e, on) {
  if (e.key === "Tab" && !e.ctrlKey && !e.altKey && !e.metaKey) return true;
  if (on === "picture" || e.ctrlKey || e.altKey) return false;
  if (on === "button") return e.key === "Enter";
  if (on === "slider") return kSliderKeys.includes(e.key);
  return false;
}
