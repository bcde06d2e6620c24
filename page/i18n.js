// The page's language: which catalogue its own words come from (the
// build's table of i18n/*.po), chosen by the link's lang=, else by the
// browser's languages, else English; the menu that changes it; the words
// of the page's static controls, marked in index.html with data-i18n (the
// element's text is the message) or data-i18n-attr (the attributes named,
// whose values are the messages). The program's own picture never changes.
import { catalogues } from "./i18n_table.js";

let chosen = "en";
const listeners = [];
// Messages asked for that no catalogue holds: each one is a fault of the
// page (it was shown in English), which the tests look for.
export const unknownMessages = [];

// The catalogue for a language tag ("es", "de-AT", "zh-Hans", "fr_CA"):
// its code ("es", "zh_CN"), "en" for English, or "" when there is none.
export function matchLanguage(tag) {
  const t = String(tag).split(/[.@]/)[0].replace(/-/g, "_").toLowerCase();
  const primary = t.split("_")[0];
  if (primary === "en") return "en";
  if (primary === "zh") {
    const traditional = t.includes("hant") || ["zh_tw", "zh_hk", "zh_mo"].includes(t);
    return traditional ? "" : (catalogues.zh_CN ? "zh_CN" : "");
  }
  return Object.prototype.hasOwnProperty.call(catalogues, primary) ? primary : "";
}

// The language a page opens in: the link's choice where it names a
// catalogue, else the first of the browser's languages that has one, else
// English.
export function chooseLanguage(linkLang, browserLanguages) {
  for (const tag of [linkLang || "", ...(browserLanguages || [])]) {
    const code = tag ? matchLanguage(tag) : "";
    if (code) return code;
  }
  return "en";
}

export function currentLanguage() { return chosen; }
// The tag for HTML's lang attribute: "en", "es", "zh-CN".
export function languageTag() { return chosen.replace(/_/g, "-"); }
// "en" and the code of every catalogue, each with its own name.
export function languages() {
  const codes = Object.keys(catalogues).filter((c) => c !== "en").sort();
  return ["en", ...codes].map((code) => ({ code, name: catalogues[code] ? catalogues[code].name : "English" }));
}

export function setLanguage(code) {
  const next = Object.prototype.hasOwnProperty.call(catalogues, code) ? code : "en";
  if (next === chosen) return;
  chosen = next;
  for (const fn of listeners) fn(chosen);
}
export function onLanguage(fn) { listeners.push(fn); }

function fill(text, slots) {
  return text.replace(/\{([a-z_]+)\}/g, (whole, name) =>
    Object.prototype.hasOwnProperty.call(slots, name) ? String(slots[name]) : whole);
}

// Marks a message for the catalogue where it is said later, by tr of a
// text known only when it is shown; gives it unchanged.
export function message(text) { return text; }

// The message in the chosen language, its slots ({name}) filled.
export function tr(message, slots = {}) {
  const english = catalogues.en ? catalogues.en.messages : {};
  const forms = (catalogues[chosen] || catalogues.en || { messages: {} }).messages[message];
  if (!forms || !Object.prototype.hasOwnProperty.call(english, message)) {
    if (!unknownMessages.includes(message)) unknownMessages.push(message);
    return fill(message, slots);
  }
  return fill(forms[0], slots);
}

// The marked words of the page in the chosen language. The English of each
// is kept on its element the first time, so that every change starts from it.
export function translatePage(doc) {
  doc.documentElement.lang = languageTag();
  for (const el of doc.querySelectorAll("[data-i18n]")) {
    if (el.dataset.i18n === "") el.dataset.i18n = el.textContent.replace(/\s+/g, " ").trim();
    el.textContent = tr(el.dataset.i18n);
  }
  for (const el of doc.querySelectorAll("[data-i18n-attr]")) {
    for (const name of el.dataset.i18nAttr.split(/\s+/).filter(Boolean)) {
      const kept = "i18nEn" + name.replace(/(^|-)([a-z])/g, (w, d, c) => c.toUpperCase());
      if (el.dataset[kept] === undefined) el.dataset[kept] = el.getAttribute(name) || "";
      el.setAttribute(name, tr(el.dataset[kept]));
    }
  }
}

// The menu: one choice a language, each in its own name and its own
// language, so that anyone finds theirs; picking one calls onPick.
export function languageMenu(doc, select, onPick) {
  select.textContent = "";
  for (const { code, name } of languages()) {
    const option = doc.createElement("option");
    option.value = code;
    option.textContent = name;
    option.lang = code.replace(/_/g, "-");
    select.append(option);
  }
  select.value = chosen;
  onLanguage((code) => { select.value = code; });
  select.addEventListener("change", () => onPick(select.value));
}
