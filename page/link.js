// The page's link: index.html#keys=10,20,30&speed=0.5&code=1&bf=1&predict=1&palette=projector&lang=es
// types the numbers, sets the lesson's tools and the page's language. Its parts come in any order;
// a part that cannot be read is named and leaves its setting at the default.
// index.html#ops=10,20,30,-20,?30,in opens the lesson mode and carries the
// operations out, spelt as avl-frames' --ops spells them; the program reads
// them itself (and names what it cannot read).

export const kSpeeds = [0.25, 0.5, 1, 2, 4];
export const kPalettes = ["standard", "projector"];

export function defaultSettings() {
  return { speed: 1, code: false, bf: false, predict: false, palette: "standard" };
}

// Switches are written 1/0 by the page itself; people also write true/false
// and yes/no.
const kOn = ["1", "true", "yes", "on"];
const kOff = ["0", "false", "no", "off"];
function readSwitch(value) {
  const v = value.trim().toLowerCase();
  if (kOn.includes(v)) return true;
  if (kOff.includes(v)) return false;
  return undefined;
}

function readNumbers(value) {
  const numbers = [], refused = [];
  for (const item of value.split(",")) {
    const s = item.trim();
    if (s === "") continue;
    if (/^[0-9]{1,2}$/.test(s) && Number(s) >= 1) numbers.push(Number(s));
    else refused.push(s);
  }
  return { numbers, refused };
}

// What a link says: the numbers to type, the settings (defaults where the
// link is silent or unreadable), whether it set any, and the words for what
// could not be read, each a sentence of its own.
export function readLink(hash) {
  const settings = defaultSettings();
  const problems = [];
  let numbers = [];
  let ops = "";
  let found = false;
  for (const part of hash.replace(/^#/, "").split("&")) {
    if (part === "") continue;
    const eq = part.indexOf("=");
    const name = eq < 0 ? part : part.slice(0, eq);
    let value;
    try {
      value = decodeURIComponent(eq < 0 ? "" : part.slice(eq + 1));
    } catch (e) {
      // Cut short by a mail client or a course platform ("#keys=%").
      problems.push(name === "keys" ? "The link's numbers could not be read, so none are typed."
                                    : `The link's ${name} could not be read, so it is left as it was.`);
      continue;
    }
    if (name === "ops") {
      ops = value.trim();
      found = true;
      continue;
    }
    if (name === "keys") {
      const read = readNumbers(value);
      numbers = read.numbers;
      if (read.refused.length > 0)
        problems.push(`The link's ${read.refused.join(", ")} could not be read as numbers from 1 to 99, so ${read.refused.length === 1 ? "it is" : "they are"} left out.`);
      continue;
    }
    let ok = false;
    if (name === "speed") {
      ok = kSpeeds.includes(Number(value)) && value.trim() !== "";
      if (ok) settings.speed = Number(value);
    } else if (name === "code" || name === "bf" || name === "predict") {
      const on = readSwitch(value);
      ok = on !== undefined;
      if (ok) settings[name] = on;
    } else if (name === "palette") {
      ok = kPalettes.includes(value);
      if (ok) settings.palette = value;
    } else if (name === "lang") {
      // A language tag (settings.lang only where the link names one);
      // whether a catalogue has it the page decides. It is no lesson tool,
      // so it does not open the lesson's row.
      if (/^[A-Za-z]{2,3}([-_][A-Za-z0-9]{1,8})*$/.test(value.trim())) {
        settings.lang = value.trim();
        continue;
      }
    } else {
      problems.push(`The link's ${name} is not a setting of this page.`);
      continue;
    }
    if (ok) found = true;
    else problems.push(`The link's ${name}=${value} could not be read, so it is left at its default.`);
  }
  return { numbers, ops, settings, found, problems };
}

// The part of a link for the settings that differ from the defaults.
export function settingsLink(settings) {
  const d = defaultSettings();
  let out = "";
  if (settings.speed !== d.speed) out += "&speed=" + settings.speed;
  for (const name of ["code", "bf", "predict"]) if (settings[name]) out += "&" + name + "=1";
  if (settings.palette !== d.palette) out += "&palette=" + settings.palette;
  if (settings.lang) out += "&lang=" + encodeURIComponent(settings.lang);
  return out;
}

export function numbersLink(numbers, settings) {
  return "#keys=" + numbers.join(",") + settingsLink(settings);
}

// A link that carries out the operations, each in the lesson mode's
// spelling ("40", "-40", "?30", "in").
export function opsLink(ops, settings) {
  return "#ops=" + ops.join(",") + settingsLink(settings);
}
