// The page in the class's language, in a real browser: chosen by the link's
// lang= and by the browser's language, its controls, help line and
// narration in it, <html lang> following, the menu changing it on an open
// page and the links keeping it; the program's own picture the same pixels
// as the English page's at the same moment.
//
//   node language_e2e.mjs WEB_DIR
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { servePage, poll } from "./page_support.mjs";

const [webDir] = process.argv.slice(2);
if (!webDir) {
  console.error("usage: node language_e2e.mjs WEB_DIR");
  process.exit(64);
}
const i18nDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "i18n");

// A language's catalogue as translators write it: each msgid and its first
// msgstr (the page's controls count nothing).
function readCatalogue(code) {
  const text = fs.readFileSync(path.join(i18nDir, code + ".po"), "utf8");
  const words = new Map();
  const entry = /^msgid ("(?:[^"\\]|\\.)*")\n(?:msgid_plural .*\n)?msgstr(?:\[0\])? ("(?:[^"\\]|\\.)*")$/gm;
  for (const m of text.matchAll(entry)) words.set(JSON.parse(m[1]), JSON.parse(m[2]));
  return words;
}
function inLanguage(code) {
  if (code === "en") return (id, slots = {}) => fill(id, slots);
  const words = readCatalogue(code);
  return (id, slots = {}) => {
    assert.ok(words.has(id) && words.get(id) !== "", `${code}.po has no translation of "${id}"`);
    return fill(words.get(id), slots);
  };
}
function fill(text, slots) { return text.replace(/\{([a-z_]+)\}/g, (w, name) => String(slots[name] ?? w)); }

const kDesk = { viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 };
// 30 makes the tree rotate: the program then waits for the next number
// with the settled tree in its picture.
const kKeys = "keys=10,20,30&speed=4";
let served, baseUrl, browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(webDir, "index.html")), `no page in ${webDir}: run page/build.sh`);
  served = await servePage(webDir);
  ({ baseUrl, browser } = served);
});
after(async () => { await served?.stop(); });

async function openPage(hash, locale) {
  const context = await browser.newContext({ ...kDesk, locale });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
  await page.goto(baseUrl + hash);
  return { page, context, problems };
}
const waitFor = (page, fn, what, arg) => poll(() => page.evaluate(fn, arg), 60000, what);
// The program waits for the number after 30, its tree settled.
const settled = (page) => waitFor(page, () => avlPage.numbers.length === 3 && avlPage.wake !== null, "the tree of 10, 20, 30 settled");
// The canvas's RGBA, hashed, with how many pixels are not black (so that an
// empty canvas cannot pass for the same picture).
const picture = (page) => page.evaluate(() => {
  const c = document.getElementById("picture");
  const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let hash = 2166136261, lit = 0;
  for (let i = 0; i < data.length; ++i) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) ++lit;
  return { width: c.width, height: c.height, hash, lit };
});

// What the page shows of its own words, read the way a user or a screen
// reader meets them.
const shown = (page) => page.evaluate(() => ({
  lang: document.documentElement.lang,
  title: document.title,
  lesson: document.getElementById("lesson-toggle").textContent,
  keypad: document.getElementById("keypad-toggle").textContent,
  full: document.getElementById("full").textContent,
  code: document.getElementById("code-toggle").textContent,
  legend: document.getElementById("legend").textContent,
  keypadName: document.getElementById("keypad").getAttribute("aria-label"),
  pictureName: document.getElementById("picture").getAttribute("aria-label"),
  help: document.getElementById("status").textContent,
  menu: document.getElementById("language").value,
  menuName: document.getElementById("language").getAttribute("aria-label"),
}));
function expectedShown(code, tag) {
  const t = inLanguage(code);
  return {
    lang: tag, title: t("AVL tree"), lesson: t("Lesson"), keypad: t("Keypad"), full: t("Full screen"), code: t("Code"),
    legend: t("Yellow: the nodes. Light magenta: the path walked. Dotted: the new links of a rotation, light cyan into the node that rises. h: a node's height (a leaf's is 0); bf: its balance factor, the right subtree's height less the left's, in red at \u00b12."),
    keypadName: t("Keypad"), pictureName: t("AVL tree demonstration"),
    help: t("Type a number from 1 to 99: two digits, or one digit and Enter. 00 or Esc ends."),
    menu: code, menuName: t("Language"),
  };
}
// The narration's sentences for the three new nodes, which the program
// phrases in the page's language.
function expectedSaid(code) {
  const t = inLanguage(code);
  return [10, 20, 30].map((n) => t("New node {node}", { node: n }));
}

let english = null;
async function englishPicture() {
  if (english) return english;
  const { page, context, problems } = await openPage("#" + kKeys, "en-US");
  try {
    await settled(page);
    assert.deepEqual(await shown(page), expectedShown("en", "en"), "the English page");
    const said = await page.evaluate(() => avlPage.said);
    for (const s of expectedSaid("en")) assert.ok(said.includes(s), `the English narration says "${s}"`);
    english = await picture(page);
    assert.deepEqual([english.width, english.height], [640, 350]);
    assert.ok(english.lit > 1000, "the English picture shows the tree");
    assert.deepEqual(problems, []);
    return english;
  } finally {
    await context.close();
  }
}

// Each way of choosing: the link's lang= wins over the browser's language,
// a tag with a region or a script finds its catalogue, and a language with
// no catalogue is English.
const kChoices = [
  { how: "#lang=es, the browser English", hash: "#" + kKeys + "&lang=es", locale: "en-US", code: "es", tag: "es" },
  { how: "the browser German (de-DE)", hash: "#" + kKeys, locale: "de-DE", code: "de", tag: "de" },
  { how: "#lang=fr over a German browser", hash: "#lang=fr&" + kKeys, locale: "de-DE", code: "fr", tag: "fr" },
  { how: "the browser Chinese (zh-CN)", hash: "#" + kKeys, locale: "zh-CN", code: "zh_CN", tag: "zh-CN" },
  { how: "the browser Japanese, no catalogue", hash: "#" + kKeys, locale: "ja-JP", code: "en", tag: "en" },
];

for (const choice of kChoices) {
  test(`the page in its language chosen by ${choice.how}: controls, help, narration; the picture English's`, async () => {
    const expected = await englishPicture();
    const { page, context, problems } = await openPage(choice.hash, choice.locale);
    try {
      // The static words are in the language before the program runs.
      assert.equal(await page.evaluate(() => document.documentElement.lang), choice.tag, "<html lang> at once");
      await settled(page);
      assert.deepEqual(await shown(page), expectedShown(choice.code, choice.tag));
      const said = await page.evaluate(() => avlPage.said);
      for (const s of expectedSaid(choice.code)) assert.ok(said.includes(s), `the narration says "${s}": ${JSON.stringify(said)}`);
      if (choice.code !== "en")
        assert.ok(!said.includes("New node 30"), "no English sentence of the narration");
      const live = await page.locator("#narration").textContent();
      assert.ok(live.trim() !== "", "the live region says something");
      assert.deepEqual(await picture(page), expected, "the picture's pixels are the English page's");
      assert.deepEqual(await page.evaluate(() => avlPage.unknownMessages), [], "every word of the page is in the catalogue");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test("the menu changes the language of an open page, the narration follows, and the links keep it", async () => {
  const { page, context, problems } = await openPage("#" + kKeys, "en-US");
  try {
    await settled(page);
    const menu = page.getByRole("combobox", { name: "Language" });
    assert.deepEqual(await menu.locator("option").evaluateAll((os) => os.map((o) => o.value)),
                     ["en", "de", "es", "fr", "zh_CN"]);
    // Reached from the keyboard: Tab from the picture comes to it in time.
    await page.locator("#picture").focus();
    let reached = false;
    for (let i = 0; i < 40 && !reached; ++i) {
      await page.keyboard.press("Tab");
      reached = await page.evaluate(() => document.activeElement?.id === "language");
    }
    assert.ok(reached, "Tab reaches the language menu");
    await menu.selectOption("de");
    assert.deepEqual(await shown(page), expectedShown("de", "de"));
    assert.match(await page.evaluate(() => location.hash), /(^#|&)lang=de(&|$)/, "the address keeps the choice");
    assert.match(await page.evaluate(() => location.hash), /keys=10,20,30/, "and the rest of the link");
    assert.equal(await page.evaluate(() => avlPage.numbers.length), 3, "the session goes on, not started again");
    // The next number is narrated in German.
    await page.locator("#picture").focus();
    await page.keyboard.type("40");
    const t = inLanguage("de");
    await waitFor(page, (s) => avlPage.said.includes(s), "the German narration of 40", t("New node {node}", { node: 40 }));
    await page.keyboard.type("00");
    await waitFor(page, () => avlPage.state === "ended", "the end");
    assert.match(await page.locator("#share").getAttribute("href"), /^#keys=10,20,30,40&.*lang=de/, "the share link keeps lang=");
    assert.equal(await page.locator("#again").textContent(), t("Start again"));
    assert.equal(await page.locator("#status").textContent(), t("The demonstration has ended."));
    await page.locator("#replay").click();
    await waitFor(page, () => avlPage.numbers.length === 4 && avlPage.wake !== null, "the replay of 10, 20, 30, 40");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "de", "the replay is in German");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
