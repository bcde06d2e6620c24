// The page's lesson tools in a real browser, at desktop and phone size:
// the pace (the same pictures at half and double speed, at half and
// double the pace), pause (picture and clock held, keys kept in order),
// the timeline (every picture reviewed is avl-frames' picture for that
// index, and "Back to live" goes on exactly where the program was), the
// projector's colours on the display only, the examples and random
// numbers, the settings a link carries, and controls that are real,
// named, reachable buttons that never take a printable key; and, from the
// program's events, the procedure's highlighted line, the heights and
// balance factors over the picture, and the questions of predict mode.
//
//   node lesson_e2e.mjs WEB_DIR AVL_FRAMES
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Headless, servePage, poll, canvasPicture, assertSamePixels, preparedSession } from "./page_support.mjs";

const [webDir, framesTool] = process.argv.slice(2);
if (!webDir || !framesTool) {
  console.error("usage: node lesson_e2e.mjs WEB_DIR AVL_FRAMES");
  process.exit(64);
}

const kDesk = { viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 };
const kPhone = { viewport: { width: 320, height: 640 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };

const headless = new Headless(framesTool);
let served;
let baseUrl;
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(webDir, "index.html")), `no page in ${webDir}: run page/build.sh`);
  served = await servePage(webDir);
  ({ baseUrl, browser } = served);
});

after(async () => {
  await served?.stop();
  headless.remove();
});

async function openPage(options, hash = "") {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
  await page.goto(baseUrl + hash);
  return { page, context, problems };
}

const button = (page, name) => page.getByRole("button", { name, exact: true });
const frames = (page) => page.evaluate(() => avlPage.frames.map((f) => ({ hash: f.hash, cause: f.cause, t: f.t, at: f.at })));
const waitingAfter = (page, n) => poll(() => page.evaluate((n) => avlPage.frames.length >= n && avlPage.wake !== null, n), 120000,
                                      `${n} pictures and the program waiting for a key`);

function expectSamePictures(shown, expected, what) {
  for (let i = 0; i < Math.min(shown.length, expected.length); ++i)
    assert.equal(shown[i].hash, expected[i].hash, `${what}: picture ${i + 1} is not ${expected[i].file} (${expected[i].cause})`);
  assert.equal(shown.length, expected.length, `${what}: number of pictures`);
}

// ---------------------------------------------------------------------------
// The pace

test("at 2x and 0.5x the pictures are the same, at double and half the pace", async () => {
  const session = preparedSession("single-left-root");
  const keys = session.keys.replace(/00$/, "");
  const { frames: expected } = headless.frames(keys);
  const spans = {};
  for (const speed of [1, 2, 0.5]) {
    const { page, context, problems } = await openPage(kDesk, `#keys=${session.numbers}&speed=${speed}`);
    try {
      await waitingAfter(page, expected.length);
      const shown = await frames(page);
      expectSamePictures(shown, expected, `at ${speed}x`);
      // From the end of the intro's first wait to the last picture; the
      // program's own clock runs at the page's times the speed.
      const first = 1, last = shown.length - 1;
      spans[speed] = { page: shown[last].at - shown[first].at, program: shown[last].t - shown[first].t };
      const wanted = expected[last].t - expected[first].t;
      assert.ok(Math.abs(spans[speed].program - wanted) < 50 + wanted * 0.01,
                `at ${speed}x the program's clock spans ${spans[speed].program} ms, ${wanted} wanted`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  }
  // The page's own timestamps: the same session in half and in twice the time.
  for (const [speed, ratio] of [[2, 0.5], [0.5, 2]]) {
    const measured = spans[speed].page / spans[1].page;
    assert.ok(Math.abs(measured - ratio) < ratio * 0.06, `at ${speed}x the session took ${measured.toFixed(3)} of its time at 1x`);
  }
});

test("pause holds the picture and the program's clock, and keys typed meanwhile arrive in order", async () => {
  const { frames: expected } = headless.frames("  1020x3\\r00");
  const { page, context, problems } = await openPage(kDesk, "#keys=10,20");
  try {
    // Paused while the walk of 20 holds its comparison box.
    await poll(() => page.evaluate(() => avlPage.said.includes("20 greater than 10: move right")), 60000, "the walk of 20", 5);
    await page.click("#lesson-toggle");
    await button(page, "Pause").click();
    const held = await page.evaluate(() => ({ n: avlPage.frames.length, clock: Module._avl_clock_ms() }));
    const picture = await canvasPicture(page, headless.palette ?? [], false);
    for (const key of ["x", "3", "Enter", "0", "0"]) await page.keyboard.press(key);
    await new Promise((resolve) => setTimeout(resolve, 2500));
    const still = await page.evaluate(() => ({ n: avlPage.frames.length, clock: Module._avl_clock_ms() }));
    assert.deepEqual(still, held, "no picture and no time while paused");
    assert.equal((await canvasPicture(page, headless.palette ?? [], false)).hash, picture.hash, "the same picture");
    assert.equal(await button(page, "Resume").getAttribute("aria-pressed"), "true");
    await button(page, "Resume").click();
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 60000, "the end");
    expectSamePictures(await frames(page), expected, "paused and resumed");
    assert.deepEqual(await page.evaluate(() => avlPage.numbers), [10, 20, 3]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------------------
// The timeline

test("every picture reviewed is avl-frames' picture for that index, and Back to live goes on where the program was", async () => {
  const { frames: expected } = headless.frames("  10203000");
  const palette = headless.palette;
  const { page, context, problems } = await openPage(kDesk, "#keys=10,20,30&speed=4");
  const onCanvas = async () => (await canvasPicture(page, palette, false)).hash;
  const shownIndex = () => page.evaluate(() => avlPage.shownIndex);
  try {
    // In the middle of the glide: the program is held while reviewing.
    await poll(() => page.evaluate(() => avlPage.frames.some((f, i) => i > 170 && f.cause === "SetVisualPage") &&
                                          avlPage.said.includes("The tree is rebalanced")), 60000, "the glide", 2);
    await button(page, "◀ Back").click();
    const at = await shownIndex();
    const count = await page.evaluate(() => avlPage.frames.length);
    assert.equal(at, count - 2, "one picture back");
    assert.equal(await onCanvas(), expected[at].hash, `picture ${at + 1} reviewed`);
    for (let i = 0; i < 3; ++i) await button(page, "◀ Back").click();
    assert.equal(await shownIndex(), at - 3);
    assert.equal(await onCanvas(), expected[at - 3].hash);
    await button(page, "Forward ▶").click();
    assert.equal(await onCanvas(), expected[at - 2].hash);
    // Every picture so far, through the slider, from the last to the first.
    for (let i = count - 1; i >= 0; --i) {
      await page.locator("#slider").fill(String(i + 1));
      assert.equal(await shownIndex(), i);
      assert.equal(await onCanvas(), expected[i].hash, `picture ${i + 1} reviewed through the slider`);
    }
    assert.equal(await page.evaluate(() => avlPage.frames.length), count, "no live picture while reviewing");
    // The last picture exactly, pixel for pixel.
    await page.locator("#slider").fill(String(1));
    const first = await canvasPicture(page, palette, true);
    assertSamePixels(first.pixels, expected[0].pixels, "the first picture reviewed");

    await button(page, "Back to live").click();
    for (const key of ["0", "0"]) await page.keyboard.press(key);
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 60000, "the end");
    expectSamePictures(await frames(page), expected, "reviewed and back to live");
    const last = await canvasPicture(page, palette, true);
    assertSamePixels(last.pixels, expected[expected.length - 1].pixels, "the final picture");
    // After the end the whole session can still be reviewed.
    await button(page, "◀ Back").click();
    assert.equal(await onCanvas(), expected[expected.length - 2].hash);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------------------
// The projector's colours

test("the projector's colours change the display only, and back", async () => {
  const { frames: expected } = headless.frames("  10\\e");
  const palette = headless.palette;
  const { page, context, problems } = await openPage(kDesk, "#keys=10&palette=projector");
  try {
    await poll(() => page.evaluate(() => avlPage.numbers.length === 1 && avlPage.wake !== null), 60000, "the prompt after 10");
    const now = expected[(await page.evaluate(() => avlPage.frames.length)) - 1].pixels;
    const shown = await canvasPicture(page, palette, true);
    assert.ok(shown.foreign > 100, `the canvas shows colours of another palette (${shown.foreign} pixels)`);
    // One colour of the projector's for each of the palette's: a mapping.
    const mapped = await page.evaluate(() => {
      const c = document.getElementById("picture");
      return Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data);
    });
    const seen = new Map();
    for (let p = 0; p < now.length; ++p) {
      const rgb = (mapped[p * 4] << 16) | (mapped[p * 4 + 1] << 8) | mapped[p * 4 + 2];
      if (!seen.has(now[p])) seen.set(now[p], rgb);
      assert.equal(seen.get(now[p]), rgb, `pixel ${p} of colour ${now[p]}`);
    }
    assert.ok(seen.size >= 4, `${seen.size} colours on the screen`);
    assert.equal(new Set(seen.values()).size, seen.size, "different colours stay different");
    assert.equal(await button(page, "Projector colours").getAttribute("aria-pressed"), "true");
    await button(page, "Projector colours").click();
    assertSamePixels((await canvasPicture(page, palette, true)).pixels, now, "the standard colours again");
    await button(page, "Projector colours").click();
    await page.keyboard.press("Escape");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 60000, "the end");
    // The program's pictures are the standard ones all along.
    expectSamePictures(await frames(page), expected, "with the projector's colours");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------------------
// Examples, random numbers, links

test("the examples start the prepared sessions, random numbers type different numbers, and links carry the settings", async () => {
  let { page, context, problems } = await openPage(kDesk, "#keys=10&speed=0.5&code=1&bf=1&predict=1&palette=projector");
  try {
    // The link's settings, shown on their buttons.
    for (const [name, state] of [["Speed 0.5 times", "true"], ["Speed 1 times", "false"], ["Code", "true"],
                                 ["Heights and balance", "true"], ["Predict", "true"], ["Projector colours", "true"]])
      assert.equal(await button(page, name).getAttribute("aria-pressed"), state, name);
    assert.equal(await page.evaluate(() => avlPage.lesson.rate), 0.5);
  } finally {
    await context.close();
  }
  ({ page, context, problems } = await openPage(kDesk, "#speed=4"));
  try {
    await poll(() => page.evaluate(() => document.body.dataset.stage === "intro"), 30000, "the intro");
    // In the intro random numbers start anew with a link that types them.
    await button(page, "Examples").click();
    await Promise.all([page.waitForEvent("load"), button(page, "5 random numbers").click()]);
    const hash = new URL(page.url()).hash;
    const m = /^#keys=([0-9,]+)&speed=4$/.exec(hash);
    assert.ok(m, `the link ${hash}`);
    const numbers = m[1].split(",").map(Number);
    assert.equal(numbers.length, 5);
    assert.equal(new Set(numbers).size, 5, "different numbers");
    assert.ok(numbers.every((n) => n >= 1 && n <= 99));
    await poll(() => page.evaluate((n) => avlPage.numbers.length === n && avlPage.wake !== null, numbers.length), 120000, "the numbers typed");
    assert.deepEqual(await page.evaluate(() => avlPage.numbers), numbers);
    // At the prompt they are typed into the session that runs.
    await button(page, "Examples").click();
    await button(page, "10 random numbers").click();
    await poll(() => page.evaluate(() => avlPage.numbers.length === 15 && avlPage.wake !== null), 120000, "ten more numbers");
    // A prepared example, from the shared table.
    const session = preparedSession("double-right-left-root");
    await button(page, "Examples").click();
    await Promise.all([page.waitForEvent("load"), page.getByRole("button", { name: /double right-left rotation at the root/ }).click()]);
    assert.equal(new URL(page.url()).hash, `#keys=${session.numbers}&speed=4`);
    await poll(() => page.evaluate(() => avlPage.numbers.length === 3 && avlPage.wake !== null), 60000, "the example's numbers");
    assert.deepEqual(await page.evaluate(() => avlPage.numbers), session.numbers.split(",").map(Number));
    await page.keyboard.press("Escape");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the end");
    assert.equal(await page.evaluate(() => document.getElementById("share").getAttribute("href")), `#keys=${session.numbers}&speed=4`);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------------------
// The controls

for (const [device, options] of [["desktop", kDesk], ["phone", kPhone]]) {
  test(`on a ${device} every control is a named button reached by Tab, fits, and leaves the program its keys`, async () => {
    const { page, context, problems } = await openPage(options, "#keys=5&predict=1");
    try {
      await poll(() => page.evaluate(() => avlPage.numbers.length === 1 && avlPage.wake !== null), 60000, "the prompt after 5");
      await button(page, "Examples").click();
      const controls = await page.evaluate(() => Array.from(document.querySelectorAll("#lesson button, #lesson input, #lesson-toggle"))
        .filter((el) => el.getClientRects().length > 0)
        .map((el) => {
          const r = el.getBoundingClientRect();
          return { id: el.id, tag: el.tagName, name: el.getAttribute("aria-label") || el.textContent.trim(), tabIndex: el.tabIndex,
                   left: r.left, right: r.right, width: r.width, height: r.height, cut: el.scrollWidth > el.clientWidth + 1 };
        }));
      assert.ok(controls.length >= 20, `${controls.length} controls`);
      const width = await page.evaluate(() => document.documentElement.clientWidth);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), width, "nothing scrolls sideways");
      for (const c of controls) {
        assert.ok(c.tag === "BUTTON" || c.id === "slider", `${c.name} is a button`);
        assert.ok(c.name.length > 0, `${c.id} has a name`);
        assert.ok(c.tabIndex >= 0, `${c.name} is reached by Tab`);
        assert.ok(c.left >= 0 && c.right <= width + 0.5, `${c.name} within the page: ${c.left} to ${c.right}`);
        assert.ok(!c.cut, `${c.name} is not cut`);
        if (options.hasTouch) assert.ok(c.height >= 44 && c.width >= 44, `${c.name} is ${c.width} x ${c.height}`);
      }
      // Tab goes from one control to the next.
      await page.focus("#back");
      const reached = [];
      for (let i = 0; i < 12; ++i) {
        await page.keyboard.press("Tab");
        reached.push(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim()));
      }
      for (const name of ["slider", "step-by", "pause", "code-toggle", "bf-toggle"])
        assert.ok(reached.includes(name), `Tab reaches ${name}: ${reached.join(", ")}`);
      // Enter works the focused button; printable keys, Space too, are the program's.
      await page.focus("#step-by");
      await page.keyboard.press("Enter");
      assert.equal(await page.locator("#step-by").getAttribute("aria-label"), "Step by comparison");
      const typed = await page.evaluate(() => avlPage.typed.length);
      for (const key of ["Space", "1", "7"]) await page.keyboard.press(key);
      assert.deepEqual(await page.evaluate((n) => avlPage.typed.slice(n), typed), [32, 49, 55]);
      assert.equal(await page.locator("#step-by").getAttribute("aria-label"), "Step by comparison", "Space did not work the button");
      await poll(() => page.evaluate(() => avlPage.numbers.includes(17)), 60000, "17 taken by the program");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

// ---------------------------------------------------------------------------
// The procedure, the heights and balance factors, the questions: all read
// from the program's events

// The procedure's lines, as the page numbers them, that the program passes
// for each prepared session, repeats left out: 1 waiting for a number, 2
// the walk's loop tested, 3 and 4 going left and right, 6 the new leaf, 7
// and 8 the heights brought up to date up the path, 9 the balance factors
// checked with no rotation, 10 to 13 the four rotations, 14 the glide.
const kCodeLines = [
  ["single-left-root", [1, 2, 6, 1, 2, 4, 2, 6, 7, 8, 9, 1, 2, 4, 2, 4, 2, 6, 7, 8, 10, 14, 1]],
  ["single-right-root", [1, 2, 6, 1, 2, 3, 2, 6, 7, 8, 9, 1, 2, 3, 2, 3, 2, 6, 7, 8, 11, 14, 1]],
  ["double-left-right-root", [1, 2, 6, 1, 2, 3, 2, 6, 7, 8, 9, 1, 2, 3, 2, 4, 2, 6, 7, 8, 12, 14, 1]],
  ["double-right-left-root", [1, 2, 6, 1, 2, 4, 2, 6, 7, 8, 9, 1, 2, 4, 2, 3, 2, 6, 7, 8, 13, 14, 1]],
];

const withoutRepeats = (lines) => lines.filter((line, i) => i === 0 || line !== lines[i - 1]);
const highlighted = (page) => page.evaluate(() => {
  const now = Array.from(document.querySelectorAll("#code-lines li")).map((li, i) => li.classList.contains("now") ? i + 1 : 0);
  return now.filter((n) => n > 0);
});

test("the procedure beside the picture highlights the line the program is at, also for a picture reviewed", async () => {
  for (const [name, want] of kCodeLines) {
    const session = preparedSession(name);
    const { page, context, problems } = await openPage(kDesk, `#keys=${session.numbers}&speed=4&code=1`);
    try {
      assert.ok(await page.locator("#code").isVisible(), "the procedure is shown");
      assert.equal(await page.locator("#code-lines li").count(), 14);
      await poll(() => page.evaluate((n) => avlPage.numbers.length === n && avlPage.wake !== null, session.numbers.split(",").length),
                 60000, `${name} typed`);
      assert.deepEqual(withoutRepeats(await page.evaluate(() => avlPage.lesson.lines)), want, name);
      assert.deepEqual(await highlighted(page), [1], `${name}: waiting for a number`);
      // The pre-view of the rotation, reviewed: its rotation's line.
      const preView = await page.evaluate(() => avlPage.events.find((e) => e.kind === "pre-view").i);
      await page.locator("#slider").fill(String(preView + 1));
      assert.deepEqual(await highlighted(page), [want[want.length - 3]], `${name}: the pre-view reviewed`);
      await button(page, "Back to live").click();
      assert.deepEqual(await highlighted(page), [1], `${name}: live again`);
      // The toggle hides the panel, and the picture takes the room.
      const wide = await page.locator("#picture").boundingBox();
      await button(page, "Code").click();
      await poll(async () => !(await page.locator("#code").isVisible()), 5000, "the procedure hidden");
      await poll(async () => (await page.locator("#picture").boundingBox()).width > wide.width, 5000, "a larger picture");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  }
});

// The heights and balance factors of the transcript, for each number:
// key -> [height, balance factor], along the path after rebalancing.
function transcriptFigures(keys) {
  const file = path.join(headless.root, `transcript-${Date.now()}.md`);
  try {
    execFileSync(framesTool, ["--transcript", file, keys], { stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    if (!fs.existsSync(file)) throw e;
  }
  const figures = new Map();
  let number = null;
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const heading = /^## ([0-9]+)$/.exec(line);
    if (heading) number = Number(heading[1]);
    const list = /^- (?:After rebalancing, along the path(?: from the root down as the tree now stands)?|Height and balance factor): (.*)\.$/.exec(line);
    if (list && number !== null) {
      const nodes = new Map();
      for (const m of list[1].matchAll(/([0-9]+) \(height ([0-9]+), balance factor ([-+]?[0-9]+)\)/g))
        nodes.set(Number(m[1]), [Number(m[2]), Number(m[3])]);
      figures.set(number, nodes);
    }
  }
  return figures;
}

test("the heights and balance factors over the picture are the transcript's, and follow the nodes through the glide", async () => {
  const session = preparedSession("readme");
  const keys = session.keys;
  const { frames: expected } = headless.frames(keys);
  const palette = headless.palette;
  const figures = transcriptFigures(keys);
  assert.equal(figures.size, 5, "the transcript's figures for 5 numbers");
  const { page, context, problems } = await openPage(kDesk, `#keys=${session.numbers}&speed=4&bf=1`);
  try {
    await poll(() => page.evaluate(() => avlPage.numbers.length === 5 && avlPage.wake !== null), 60000, "the session typed");
    await page.keyboard.press("0");
    await page.keyboard.press("0");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 60000, "the end");
    // The program's pictures are untouched by the overlay.
    expectSamePictures(await frames(page), expected, "with heights and balance factors");
    const settled = await page.evaluate(() => avlPage.events.filter((e) => e.kind === "settled" || (e.kind === "new leaf" && e.root))
      .map((e) => ({ i: e.i, number: e.number })));
    assert.equal(settled.length, 5);
    for (const { i, number } of settled) {
      await page.locator("#slider").fill(String(i + 1));
      const labels = await page.evaluate(() => avlPage.lesson.labels);
      for (const [key, [height, balance]] of figures.get(number)) {
        const label = labels.find((l) => l.key === key);
        assert.ok(label, `after ${number}: no figures for ${key}`);
        assert.deepEqual([label.height, label.balance], [height, balance], `after ${number}: node ${key}`);
      }
    }
    // Through the glide, each label stands at its node: a node's yellow is
    // at its draw point in avl-frames' picture.
    const glide = await page.evaluate(() => avlPage.events.filter((e) => e.kind === "glide frame").map((e) => e.i));
    assert.equal(glide.length, 25);
    for (const i of [glide[0], glide[12], glide[24]]) {
      await page.locator("#slider").fill(String(i + 1));
      const labels = await page.evaluate(() => avlPage.lesson.labels);
      assert.equal(labels.length, 5, `picture ${i + 1}: a label for each node`);
      for (const l of labels) {
        let yellow = false;
        for (let dy = -6; dy <= 6 && !yellow; ++dy)
          for (let dx = -10; dx <= 10 && !yellow; ++dx) {
            const x = l.x + dx, y = l.y + dy;
            yellow = x >= 0 && y >= 0 && x < 640 && y < 350 && expected[i].pixels[y * 640 + x] === 14;
          }
        assert.ok(yellow, `picture ${i + 1}: node ${l.key} is not at (${l.x}, ${l.y})`);
      }
      // Drawn on the layer over the picture, not into it.
      assert.equal((await canvasPicture(page, palette, false)).hash, expected[i].hash);
      const inked = await page.evaluate(() => {
        const o = document.getElementById("overlay");
        const d = o.getContext("2d").getImageData(0, 0, o.width, o.height).data;
        let n = 0;
        for (let p = 3; p < d.length; p += 4) if (d[p] > 0) ++n;
        return n;
      });
      assert.ok(inked > 100, `picture ${i + 1}: the overlay shows the figures`);
    }
    // Off by default, and off again with its button.
    await button(page, "Heights and balance").click();
    assert.equal(await page.locator("#overlay").isVisible(), false);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("predict: a question before each rebalance, held until answered, judged by what the program does", async () => {
  const session = preparedSession("single-left-below");  // 50, 25, 75, 80, 90: a single left rotation at 75
  const { frames: expected } = headless.frames(session.keys.replace(/00$/, ""));
  const { page, context, problems } = await openPage(kDesk, `#keys=${session.numbers}&speed=4&predict=1`);
  const asked = () => poll(() => page.evaluate(() => avlPage.lesson.asking), 60000, "a question", 5);
  try {
    const answers = [["No rotation", 25, "none", true], ["Single left", 75, "none", false], ["No rotation", 80, "none", true],
                     ["Single left", 90, "single left", true]];
    for (const [answer, number, done, right] of answers) {
      await asked();
      assert.match(await page.locator("#question").textContent(), new RegExp(`^What happens now\\? ${number} is linked in`));
      // Held: no picture and no time until the answer.
      const before = await page.evaluate(() => ({ n: avlPage.frames.length, clock: Module._avl_clock_ms() }));
      await new Promise((resolve) => setTimeout(resolve, 700));
      assert.deepEqual(await page.evaluate(() => ({ n: avlPage.frames.length, clock: Module._avl_clock_ms() })), before,
                       `held at the question for ${number}`);
      assert.equal(await page.evaluate(() => avlPage.events[avlPage.events.length - 1].kind), "redraw", "asked at the redraw");
      if (number === 80) {
        // From the keyboard: the question leaves the focus where it was
        // (the program's keys stay the program's); Tab moves to the
        // answers, and Enter gives one.
        assert.equal(await page.evaluate(() => document.activeElement.id), "picture");
        for (let i = 0; i < 40 && await page.evaluate(() => document.activeElement.dataset.answer !== "none"); ++i)
          await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement.dataset.answer), "none", "Tab reaches the answers");
        await page.keyboard.press("Enter");
      } else {
        await button(page, answer).click();
      }
      await poll(() => page.evaluate((n) => avlPage.lesson.predict.log.length === n, answers.indexOf(answers.find((a) => a[1] === number)) + 1),
                 60000, `the program's answer for ${number}`);
      const last = await page.evaluate(() => avlPage.lesson.predict.log.at(-1));
      assert.deepEqual(last, { number, answer: answer === "No rotation" ? "none" : answer.toLowerCase(), done, right });
      assert.match(await page.locator("#verdict").textContent(), right ? /^Right/ : /^Not quite/);
    }
    assert.equal(await page.locator("#score").textContent(), "Score: 3 of 4");
    const said = await page.evaluate(() => avlPage.said);
    assert.equal(said.filter((s) => s.startsWith("What happens now?")).length, 4, "the questions read out");
    assert.ok(said.includes("Right: single left rotation at 75, whose balance factor is +2. Score: 3 of 4."), said.join(" | "));
    await poll(() => page.evaluate(() => avlPage.numbers.length === 5 && avlPage.wake !== null), 60000, "the session's end");
    expectSamePictures(await frames(page), expected, "with the questions");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("predict on a phone: the answers are tapped", async () => {
  const session = preparedSession("double-left-right-root");  // 30, 10, 20
  const { page, context, problems } = await openPage(kPhone, `#keys=${session.numbers}&speed=4&predict=1`);
  try {
    for (const [answer, right] of [["No rotation", true], ["Double right-left", false]]) {
      await poll(() => page.evaluate(() => avlPage.lesson.asking), 60000, "a question", 5);
      const box = await button(page, answer).boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44, `${answer} is ${box.width} x ${box.height}`);
      await button(page, answer).tap();
      await poll(() => page.evaluate(() => !avlPage.lesson.predict.pending), 60000, "the program's answer");
      assert.equal(await page.evaluate(() => avlPage.lesson.predict.log.at(-1).right), right);
    }
    assert.equal(await page.locator("#score").textContent(), "Score: 1 of 2");
    assert.equal(await page.evaluate(() => avlPage.lesson.predict.log.at(-1).done), "double left-right");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
