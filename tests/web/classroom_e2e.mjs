// The web page on the devices of a classroom, in a real browser: a phone
// with only its touch screen, a narrow screen, a screen reader's live
// region, the single file opened from disk without a network, and the
// links that type numbers. What the page shows is compared with the
// pictures of the headless program (avl-frames) for the same keys.
//
//   node classroom_e2e.mjs WEB_DIR AVL_FRAMES
//
// WEB_DIR holds index.html, avl.js, avl.wasm and avl-demo.html; AVL_FRAMES
// is the headless tool. The browser is the system's chromium, found on PATH.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Headless, servePage, poll, canvasPicture, assertSamePixels, preparedSession } from "./page_support.mjs";

const [webDir, framesTool] = process.argv.slice(2);
if (!webDir || !framesTool) {
  console.error("usage: node classroom_e2e.mjs WEB_DIR AVL_FRAMES");
  process.exit(64);
}

const kDesk = { viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 };
const kPhone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };
const kNarrowPhone = { ...kPhone, viewport: { width: 320, height: 640 } };

const headless = new Headless(framesTool);
let served;
let baseUrl;
let browser;

before(async () => {
  for (const file of ["index.html", "avl.js", "avl.wasm", "avl-demo.html"])
    assert.ok(fs.existsSync(path.join(webDir, file)), `no ${file} in ${webDir}: run page/build.sh`);
  served = await servePage(webDir);
  ({ baseUrl, browser } = served);
});

after(async () => {
  await served?.stop();
  headless.remove();
});

// A page in a browser context of its own; route, when given, is set up
// before the page loads.
async function openPage(options, address = baseUrl, setUp) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
  if (setUp) await setUp(page, context);
  await page.goto(address);
  return { page, context, problems };
}

const button = (page, name) => page.getByRole("button", { name, exact: true });

// Waits until the page has shown as many pictures as the headless run and
// the program waits for a key, or has ended; then the two must be the same
// pictures for the same reasons, frame for frame.
async function expectSameFrames(page, expected, { ended }) {
  const what = `${expected.length} pictures and the program ${ended ? "ended" : "waiting for a key"}`;
  await poll(() => page.evaluate(({ n, ended }) => avlPage.frames.length >= n &&
                                   (ended ? avlPage.state === "ended" : avlPage.wake !== null),
                                 { n: expected.length, ended }), 60000, what);
  const shown = await page.evaluate(() => avlPage.frames.map((f) => ({ hash: f.hash, cause: f.cause })));
  for (let i = 0; i < Math.min(shown.length, expected.length); ++i) {
    assert.equal(shown[i].hash, expected[i].hash, `picture ${i + 1}: not ${expected[i].file} (${expected[i].cause} at ${expected[i].t} ms)`);
    assert.equal(shown[i].cause, expected[i].cause, `picture ${i + 1}: cause`);
  }
  assert.equal(shown.length, expected.length, "number of pictures shown");
  const last = await canvasPicture(page, headless.palette, true);
  assert.equal(last.foreign, 0, "the canvas shows only the palette's colours");
  assertSamePixels(last.pixels, expected[expected.length - 1].pixels, "the picture on the canvas");
}

// ---------------------------------------------------------------------------
// A phone with only its touch screen

test("on a phone the keypad is there, and taps give the pictures that the same keys give", async () => {
  const { frames: expected } = headless.frames("  1\\r2\\r3\\r");
  const { page, context, problems } = await openPage(kPhone);
  try {
    assert.equal(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), true, "a touch screen");
    for (const name of ["Continue", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Enter", "Esc"]) {
      const key = button(page, name);
      assert.ok(await key.isVisible(), `the keypad's ${name}`);
      const box = await key.boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44, `${name} is ${box.width} x ${box.height}`);
    }
    // Tapped straight away, one after the other, while the intro plays.
    for (const name of ["Continue", "Continue", "1", "Enter", "2", "Enter", "3", "Enter"]) await button(page, name).tap();
    await expectSameFrames(page, expected, { ended: false });
    assert.deepEqual(await page.evaluate(() => avlPage.typed), [32, 32, 49, 13, 50, 13, 51, 13]);
    // Continue closes the intro; at the prompt it is gone.
    assert.equal(await button(page, "Continue").isVisible(), false);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("taps during the program's pauses are kept, in order", async () => {
  const { frames: expected, exitCode } = headless.frames("  1\\r2\\r3\\r00");
  assert.equal(exitCode, 0);
  const { page, context, problems } = await openPage(kPhone);
  const said = (sentence) => page.evaluate((s) => avlPage.said.includes(s), sentence);
  try {
    for (const name of ["Continue", "Continue", "1", "Enter", "2", "Enter"]) await button(page, name).tap();
    // While the first comparison box is held, 3 and Enter; while the dotted
    // pre-view is held, 0 and 0.
    await poll(() => said("2 greater than 1: move right"), 30000, "the walk of 2", 5);
    for (const name of ["3", "Enter"]) await button(page, name).tap();
    assert.equal(await page.evaluate(() => avlPage.wake), null, "the taps came while the program paused");
    await poll(() => said("The tree is rebalanced"), 30000, "the pre-view of the rotation", 5);
    for (const name of ["0", "0"]) await button(page, name).tap();
    assert.equal(await page.evaluate(() => avlPage.wake), null, "the taps came while the program paused");
    await expectSameFrames(page, expected, { ended: true });
    assert.equal(await page.evaluate(() => avlPage.exitCode), 0);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the keypad follows the device, and its toggle shows or hides it either way", async () => {
  for (const [options, shown] of [[kDesk, false], [kPhone, true]]) {
    const { page, context } = await openPage(options);
    try {
      const state = () => page.evaluate(() => {
        const keypad = document.getElementById("keypad").getBoundingClientRect();
        const picture = document.getElementById("picture").getBoundingClientRect();
        return { shown: keypad.width > 0, pressed: document.getElementById("keypad-toggle").getAttribute("aria-pressed"),
                 overlap: keypad.width > 0 && picture.right > keypad.left && picture.bottom > keypad.top };
      });
      assert.deepEqual(await state(), { shown, pressed: String(shown), overlap: false }, JSON.stringify(options.viewport));
      await page.click("#keypad-toggle");
      // The picture makes room for the keypad, beside it or under it.
      await poll(async () => (await state()).shown === !shown, 5000, "the keypad toggled");
      await poll(async () => !(await state()).overlap, 5000, "the picture beside the keypad");
      assert.equal((await state()).pressed, String(!shown));
      assert.equal(await page.evaluate(() => document.activeElement.id), "picture", "the toggle does not keep the focus");
    } finally {
      await context.close();
    }
  }
});

// ---------------------------------------------------------------------------
// A narrow screen, at every stage

test("at 320 px nothing is cut and nothing scrolls sideways, and the help follows the stage", async () => {
  const { page, context, problems } = await openPage(kNarrowPhone, `${baseUrl}#keys=10,5`);
  const layout = () => page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const outside = [];
    const cut = [];
    for (const el of document.querySelectorAll("#bar, #bar *, #keypad button, #ended .panel, #ended .panel *")) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;  // not shown
      const name = el.id || el.textContent.trim();
      if (r.left < 0 || r.right > width + 0.5) outside.push(`${name}: ${r.left} to ${r.right}`);
      if ((el.id === "status" || el.tagName === "BUTTON") && (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1))
        cut.push(`${name}: ${el.scrollWidth} x ${el.scrollHeight} in ${el.clientWidth} x ${el.clientHeight}`);
    }
    return { scrollWidth: document.documentElement.scrollWidth, width, outside, cut,
             help: document.getElementById("status").textContent, stage: document.body.dataset.stage };
  });
  const check = async (stage, help) => {
    assert.deepEqual(await layout(), { scrollWidth: 320, width: 320, outside: [], cut: [], help, stage }, `at the ${stage} stage`);
  };
  try {
    await poll(async () => (await layout()).stage === "intro", 30000, "the intro");
    await check("intro", "Press any key to continue.");
    await poll(() => page.evaluate(() => avlPage.numbers.length === 2 && avlPage.wake !== null), 60000, "the linked numbers");
    await check("numbers", "Type a number from 1 to 99: two digits, or one digit and Enter. 00 or Esc ends.");
    await button(page, "Esc").tap();
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the end");
    assert.ok(await button(page, "Replay the same numbers").isVisible());
    await check("ended", "The demonstration has ended.");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------------------
// A screen reader

test("the live region says what the screen writes, as it appears", async () => {
  const keys = "  x2\\r1\\r3\\r3\\r4\\r5\\r00";
  const intro = "This program demonstrates the process of construction of AVL-tree, i.e. a binary tree, that is " +
                "\"corrected\" in its development as it was proposed by G.M.Adelson-Velsky and E.M.Landis. Send your " +
                "proposals and objections to its author - Orlena Quistral (Tesk-Varn, gr. 15).";
  const prompt = "Input a number from 1 to 99";
  const expected = [
    intro, prompt, "Wrong input", "00 - Exit", "New node 2", prompt,
    "1 less than 2: move left", "New node 1", prompt,
    "3 greater than 2: move right", "New node 3", prompt,
    "3 greater than 2: move right", "3 equals 3: stop!", prompt,
    "4 greater than 2: move right", "4 greater than 3: move right", "New node 4", prompt,
    "5 greater than 2: move right", "5 greater than 3: move right", "5 greater than 4: move right", "New node 5",
    // Which rotation, in the transcript's words, as its pre-view is shown.
    "Rotation: single left at 3, whose balance factor was +2; 4 rises.",
    "The tree is rebalanced", "Settled", prompt,
    "The demonstration has ended.",
  ];
  // Every text added to the live region, as a screen reader is told of it.
  const listen = (page) => page.addInitScript(() => {
    window.heard = [];
    document.addEventListener("DOMContentLoaded", () => {
      const region = document.querySelector("[aria-live]");
      new MutationObserver((changes) => {
        for (const change of changes) for (const node of change.addedNodes) window.heard.push(node.textContent);
      }).observe(region, { childList: true, subtree: true, characterData: true });
    });
  });
  const { page, context, problems } = await openPage(kDesk, baseUrl, listen);
  try {
    const region = await page.evaluate(() => {
      const all = document.querySelectorAll("[aria-live]");
      return { count: all.length, politeness: all[0].getAttribute("aria-live") };
    });
    assert.deepEqual(region, { count: 1, politeness: "polite" });
    // The canvas has a text alternative that describes the demonstration.
    const picture = page.getByRole("img", { name: "AVL tree demonstration" });
    assert.equal(await picture.count(), 1);
    const description = await picture.evaluate((c) => document.getElementById(c.getAttribute("aria-describedby")).textContent);
    assert.match(description, /binary search tree/);

    for (const key of headless.keyPresses(keys)) await page.keyboard.press(key);
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 60000, "the end");
    assert.deepEqual(await page.evaluate(() => window.heard), expected);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------------------
// The single file, from disk, offline

test("the single file opens from disk without a network and runs a session", async () => {
  const readme = preparedSession("readme");
  const { frames: expected, exitCode } = headless.frames(readme.keys);
  assert.equal(exitCode, 0);
  // Alone in a folder of its own: nothing beside it to fall back on.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "avl-single-"));
  const file = path.join(dir, "avl-demo.html");
  fs.copyFileSync(path.join(webDir, "avl-demo.html"), file);
  const requests = [];
  const offline = async (page, context) => {
    await context.setOffline(true);
    await context.route(/^https?:/, (route) => route.abort());
    page.on("request", (r) => requests.push(r.url()));
  };
  const { page, context, problems } = await openPage({ ...kDesk, offline: true }, pathToFileURL(file).href, offline);
  try {
    for (const key of headless.keyPresses(readme.keys)) await page.keyboard.press(key);
    await expectSameFrames(page, expected, { ended: true });
    assert.equal(await page.evaluate(() => avlPage.exitCode), 0);
    assert.deepEqual(requests.filter((url) => !/^(file|data):/.test(url)), [], "requests beyond the file");
    assert.deepEqual(requests.filter((url) => url.startsWith("file:") && url !== pathToFileURL(file).href), [],
                     "other files read");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// ---------------------------------------------------------------------------
// Links that type numbers, replay, start again

test("a link with #keys= types its numbers, and the end offers them again", async () => {
  // The README's session without its 00, which the link does not type.
  const readme = preparedSession("readme");
  assert.match(readme.keys, /00$/);
  const { frames: expected } = headless.frames(readme.keys.slice(0, -2));
  const { page, context, problems } = await openPage(kDesk, `${baseUrl}#keys=${readme.numbers}`);
  try {
    await expectSameFrames(page, expected, { ended: false });
    await page.keyboard.press("Escape");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the end");
    const share = await page.evaluate(() => document.getElementById("share").getAttribute("href"));
    assert.equal(share, `#keys=${readme.numbers}`);
    await Promise.all([page.waitForEvent("load"), page.click("#replay")]);
    await expectSameFrames(page, expected, { ended: false });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a link cut short is left out with a note in the status line, and the page starts as usual", async () => {
  for (const hash of ["#keys=%", "#keys=10,%E0%A4%A", "#keys=%zz,5"]) {
    const { page, context, problems } = await openPage(kDesk, `${baseUrl}${hash}`);
    try {
      await poll(() => page.evaluate(() => avlPage.state === "running" && avlPage.wake !== null), 60000,
                 `${hash}: the intro waiting for a key`);
      assert.match(await page.locator("#status").textContent(), /^Press any key to continue\. .*could not be read/,
                   `${hash}: the status line`);
      assert.deepEqual(await page.evaluate(() => avlPage.typed), [], `${hash}: nothing typed`);
      for (const key of headless.keyPresses("  105\\r")) await page.keyboard.press(key);
      await poll(() => page.evaluate(() => avlPage.numbers.join(",") === "10,5" && avlPage.wake !== null), 60000,
                 `${hash}: the numbers typed by hand`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  }
});

test("replay types the numbers of a session typed by hand, and start again types none", async () => {
  const keys = "  7\\rx3\\r";
  const { frames: expected } = headless.frames("  7\\r3\\r");
  const { frames: start } = headless.frames("  \\e");
  const { page, context, problems } = await openPage(kDesk);
  try {
    for (const key of headless.keyPresses(keys)) await page.keyboard.press(key);
    await poll(() => page.evaluate(() => avlPage.numbers.length === 2 && avlPage.wake !== null), 60000, "two numbers");
    await page.keyboard.press("Escape");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the end");
    await Promise.all([page.waitForEvent("load"), page.click("#replay")]);
    assert.equal(new URL(page.url()).hash, "#keys=7,3");
    // The wrong key is not typed again: only the numbers.
    await expectSameFrames(page, expected, { ended: false });

    await page.keyboard.press("Escape");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the end");
    await Promise.all([page.waitForEvent("load"), page.click("#again")]);
    assert.equal(new URL(page.url()).hash, "");
    await poll(() => page.evaluate(() => avlPage.state === "running" && avlPage.frames.length > 0), 30000, "a new run");
    assert.equal(await page.evaluate(() => avlPage.frames[0].hash), start[0].hash);
    assert.deepEqual(await page.evaluate(() => avlPage.typed), [], "nothing typed");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------------------
// Keys before the module runs

test("keys typed while the module still loads wait for it, in order", async () => {
  const { frames: expected } = headless.frames("  x5\\r00");
  let release;
  const loaded = new Promise((resolve) => { release = resolve; });
  const holdModule = (page) => page.route("**/avl.wasm", async (route) => {
    await loaded;
    await route.continue();
  });
  const { page, context, problems } = await openPage(kDesk, baseUrl, holdModule);
  try {
    for (const key of ["Space", "Space", "x", "Control+a", "5", "Enter", "0", "0"]) await page.keyboard.press(key);
    // Ctrl+a cannot be judged yet: it stays the browser's.
    assert.deepEqual(await page.evaluate(() => ({ state: avlPage.state, waiting: avlPage.keys.length, typed: avlPage.typed })),
                     { state: "loading", waiting: 7, typed: [] });
    release();
    await expectSameFrames(page, expected, { ended: true });
    assert.deepEqual(await page.evaluate(() => avlPage.typed), [32, 32, 120, 53, 13, 48, 48]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
