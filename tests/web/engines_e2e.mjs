// The web page in Firefox or WebKit, the engines a class has beside
// Chromium (WebKit is the engine of Safari on iPhones and iPads): sessions
// typed with real key events, taps on the keypad, the single file opened
// from disk; every picture the page shows is compared with the headless
// program's (avl-frames) for the same keys, frame for frame and pixel for
// pixel, and at the program's pace.
//
//   node engines_e2e.mjs firefox|webkit WEB_DIR AVL_FRAMES
//
// Where the engine is not installed the test says so and ends with 77, the
// code ctest reads as skipped.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Headless, poll, canvasPicture, assertSamePixels, preparedSession, servePage } from "./page_support.mjs";
import { findEngine, launchEngine } from "./engines.mjs";

const [engineName, webDir, framesTool] = process.argv.slice(2);
if (!["firefox", "webkit"].includes(engineName) || !webDir || !framesTool) {
  console.error("usage: node engines_e2e.mjs firefox|webkit WEB_DIR AVL_FRAMES");
  process.exit(64);
}
const missing = findEngine(engineName);
if (missing) {
  console.log(`engines_e2e: ${engineName} skipped: ${missing} (tools/setup.sh test installs it)`);
  process.exit(77);
}

const kDesk = { width: 1000, height: 800 };

const headless = new Headless(framesTool);
let served;
let engine;

before(async () => {
  for (const file of ["index.html", "avl.js", "avl.wasm", "avl-demo.html"])
    assert.ok(fs.existsSync(path.join(webDir, file)), `no ${file} in ${webDir}: run page/build.sh`);
  // The page is served as in the other browser tests; the Chromium that
  // comes with it is not used here.
  served = await servePage(webDir);
  engine = await launchEngine(engineName);
});

after(async () => {
  await engine?.close();
  await served?.stop();
  headless.remove();
});

async function withPage(size, address, body) {
  const page = await engine.newPage(size);
  try {
    await page.goto(address);
    await body(page);
    assert.deepEqual(await page.problems(), [], "errors on the page");
  } finally {
    await page.close();
  }
}

// Waits until the page has shown as many pictures as the headless run and
// the program waits for a key, or has ended; then they must be the same
// pictures for the same reasons, frame for frame, the last one also pixel
// for pixel on the canvas.
async function expectSameFrames(page, expected, { ended, paced }) {
  const what = `${expected.length} pictures and the program ${ended ? "ended" : "waiting for a key"}`;
  const timeout = expected[expected.length - 1].t + 60000;
  await poll(() => page.evaluate(({ n, ended }) => avlPage.frames.length >= n &&
                                   (ended ? avlPage.state === "ended" : avlPage.wake !== null),
                                 { n: expected.length, ended }), timeout, what, 50);
  const shown = await page.evaluate(() => avlPage.frames.map((f) => ({ hash: f.hash, cause: f.cause, at: f.at })));
  for (let i = 0; i < Math.min(shown.length, expected.length); ++i) {
    assert.equal(shown[i].hash, expected[i].hash, `picture ${i + 1}: not ${expected[i].file} (${expected[i].cause} at ${expected[i].t} ms)`);
    assert.equal(shown[i].cause, expected[i].cause, `picture ${i + 1}: cause`);
  }
  assert.equal(shown.length, expected.length, "number of pictures shown");
  // At the program's pace, by the page's clock: no picture before the
  // schedule has it, and no gap much longer than the program's (the bound
  // catches a wait missing or doubled, not the drawing time of a busy
  // machine).
  for (let i = 1; paced && i < shown.length; ++i) {
    const since = shown[i].at - shown[0].at;
    const wantSince = expected[i].t - expected[0].t;
    assert.ok(since >= wantSince - 2, `picture ${i + 1} came ${since.toFixed(1)} ms after the first, not before ${wantSince} ms wanted`);
    const gap = shown[i].at - shown[i - 1].at;
    const want = expected[i].t - expected[i - 1].t;
    assert.ok(gap <= want + 250 + want / 20, `gap before picture ${i + 1}: ${gap.toFixed(1)} ms, about ${want} ms wanted`);
  }
  const last = await canvasPicture(page, headless.palette, true);
  assert.deepEqual([last.width, last.height, last.foreign], [640, 350, 0], "the canvas: its size, and only the palette's colours");
  assertSamePixels(last.pixels, expected[expected.length - 1].pixels, "the picture on the canvas");
}

// Sessions typed all at once after the page has loaded, while the intro
// runs, so that the program finds them waiting as the headless run does.
const typed = [
  { name: "the intro, one number, then 00", keys: "  5\\r00" },
  { name: "a wrong key and Backspace at the prompt, then Esc", keys: "  x57\\b\\r\\e" },
  { name: "walks and a rotation with its pre-view and glide, then 00", keys: "  50302000" },
  { name: "a double rotation at the root", keys: preparedSession("double-left-right-root").keys },
];

for (const session of typed) {
  test(`${engineName}: ${session.name}`, async () => {
    const { frames: expected, exitCode } = headless.frames(session.keys);
    await withPage(kDesk, served.baseUrl, async (page) => {
      for (const key of headless.keyPresses(session.keys)) await page.press(key);
      await expectSameFrames(page, expected, { ended: true, paced: true });
      assert.equal(await page.evaluate(() => avlPage.exitCode), exitCode, "exit code");
      assert.equal(await page.evaluate(() => document.getElementById("ended-message").textContent),
                   "The demonstration has ended.");
    });
  });
}

test(`${engineName}: taps on the keypad give the pictures that the same keys give`, async () => {
  const { frames: expected } = headless.frames("  1\\r2\\r3\\r");
  // A phone's screen upright (WebKitGTK's browser window is never narrower
  // than its toolbar, about 450 pixels: as narrow as it goes).
  await withPage({ width: 390, height: 844 }, served.baseUrl, async (page) => {
    // The engines' headless modes give no touch screen to follow, so the
    // keypad is shown by its toggle, as on a desk with a touch screen.
    if (await page.evaluate(() => document.body.dataset.keypad !== "shown")) await page.click("#keypad-toggle");
    assert.equal(await page.evaluate(() => document.body.dataset.keypad), "shown");
    const key = { Continue: "continue", Enter: "enter" };
    for (const name of ["Continue", "Continue", "1", "Enter", "2", "Enter", "3", "Enter"]) {
      await page.tap(`#keypad button[data-key="${key[name] ?? name}"]`);
    }
    await expectSameFrames(page, expected, { ended: false, paced: false });
    assert.deepEqual(await page.evaluate(() => avlPage.typed), [32, 32, 49, 13, 50, 13, 51, 13]);
    // The picture keeps its place beside or over the keypad, not under it.
    const overlap = await page.evaluate(() => {
      const picture = document.getElementById("picture").getBoundingClientRect();
      const keypad = document.getElementById("keypad").getBoundingClientRect();
      return picture.right > keypad.left && picture.bottom > keypad.top && keypad.right > picture.left && keypad.bottom > picture.top;
    });
    assert.equal(overlap, false, "the picture and the keypad overlap");
  });
});

test(`${engineName}: the single file opens from disk and runs a session`, async () => {
  const readme = preparedSession("readme");
  const { frames: expected, exitCode } = headless.frames(readme.keys);
  assert.equal(exitCode, 0);
  // Alone in a folder of its own: nothing beside it to fall back on.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "avl-single-"));
  const file = path.join(dir, "avl-demo.html");
  fs.copyFileSync(path.join(webDir, "avl-demo.html"), file);
  try {
    await withPage(kDesk, pathToFileURL(file).href, async (page) => {
      for (const key of headless.keyPresses(readme.keys)) await page.press(key);
      await expectSameFrames(page, expected, { ended: true, paced: false });
      assert.equal(await page.evaluate(() => avlPage.exitCode), 0);
      // Everything it used came from within the file.
      const fetched = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name)
                                                .filter((url) => !/^(data|blob):/.test(url)));
      assert.deepEqual(fetched, [], "what the page fetched beyond the file");
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test(`${engineName}: the lesson's questions, answered, are scored, and the pictures stay the program's`, async () => {
  const session = preparedSession("single-left-root");  // 10, 20, 30: a single left rotation at 10
  const { frames: expected } = headless.frames(session.keys.replace(/00$/, ""));
  await withPage(kDesk, `${served.baseUrl}#keys=${session.numbers}&bf=1&predict=1`, async (page) => {
    // A question before each rebalance, held until it is answered.
    for (const [number, answer, right] of [[20, "none", true], [30, "single left", true]]) {
      await poll(() => page.evaluate(() => avlPage.lesson.asking), 60000, `the question about ${number}`, 50);
      assert.match(await page.evaluate(() => document.getElementById("question").textContent),
                   new RegExp(`^What happens now\\? ${number} is linked in`));
      const asked = await page.evaluate(() => avlPage.lesson.predict.log.length);
      await page.click(`#predict [data-answer="${answer}"]`);
      await poll(() => page.evaluate((n) => avlPage.lesson.predict.log.length > n, asked), 60000, `the answer about ${number}`, 50);
      assert.deepEqual(await page.evaluate(() => avlPage.lesson.predict.log.at(-1)), { number, answer, done: answer, right });
    }
    await expectSameFrames(page, expected, { ended: false, paced: false });
    assert.equal(await page.evaluate(() => document.getElementById("score").textContent), "Score: 2 of 2");
    assert.ok(await page.evaluate(() => avlPage.said.includes(
      "Right: single left rotation at 10, whose balance factor is +2. Score: 2 of 2.")), "the verdict read out");
  });
});
