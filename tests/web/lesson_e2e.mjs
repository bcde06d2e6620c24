// The page's lesson tools in a real browser, at desktop and phone size:
// the pace (the same pictures at half and double speed, at half and
// double the pace), pause (picture and clock held, keys kept in order),
// the timeline (every picture reviewed is avl-frames' picture for that
// index, and "Back to live" goes on exactly where the program was), the
// projector's colours on the display only, the examples and random
// numbers, the settings a link carries, and controls that are real,
// named, reachable buttons that never take a printable key.
//
//   node lesson_e2e.mjs WEB_DIR AVL_FRAMES
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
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
