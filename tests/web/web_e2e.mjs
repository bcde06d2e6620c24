// The web page in a real browser: serves the built page on 127.0.0.1, types
// sessions into it with real key events, and compares what the canvas shows
// with the pictures of the headless program (avl-frames) for the same keys:
// the same pictures in the same order, at the same pace, pixel for pixel,
// also as the page shows them scaled.
//
//   node web_e2e.mjs WEB_DIR AVL_FRAMES
//
// WEB_DIR holds index.html, avl.js and avl.wasm; AVL_FRAMES is the headless
// tool. The browser is the system's chromium, found on PATH.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  kWidth, kHeight, readRgbPng, Headless, servePage, poll, canvasPicture as pagePicture,
  assertSamePixels,
} from "./page_support.mjs";

const [webDir, framesTool] = process.argv.slice(2);
if (!webDir || !framesTool) {
  console.error("usage: node web_e2e.mjs WEB_DIR AVL_FRAMES");
  process.exit(64);
}

// The browser window; the picture area is this less the 40-pixel bar, so the
// picture is scaled by different, fractional factors across and down.
const kViewport = { width: 1000, height: 800 };
const kBarHeight = 40;

// ---------------------------------------------------------------------------
// The headless program

const headless = new Headless(framesTool);
let palette = null;

// Every picture the headless program shows for the keys, in order.
function headlessFrames(script) {
  const result = headless.frames(script);
  palette = headless.palette;
  return result;
}

// ---------------------------------------------------------------------------
// The page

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

// The canvas's pixels as palette indices, and their hash.
const canvasPicture = (page, withPixels) => pagePicture(page, palette, withPixels);

async function openPage(initScript) {
  const context = await browser.newContext({ viewport: kViewport, deviceScaleFactor: 1 });
  const page = await context.newPage();
  if (initScript) await page.addInitScript(initScript);
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  await page.goto(baseUrl);
  return { page, context, problems };
}

// A screenshot of the picture as shown, scaled, sampled at the centre of
// every source pixel whose neighbours all have its colour (so that where a
// scaled pixel's edge falls cannot matter): each must show exactly that
// colour. The page around the picture must be black.
async function checkScaledPicture(page, expected, what) {
  const box = await page.locator("#picture").boundingBox();
  // The ended notice covers part of the picture when it is shown.
  const notice = await page.locator("#ended .panel").boundingBox();
  const covered = (sx, sy) => notice !== null && sx >= notice.x - 1 && sx <= notice.x + notice.width + 1 &&
                              sy >= notice.y - 1 && sy <= notice.y + notice.height + 1;
  const shot = readRgbPng(await page.screenshot({ clip: { x: 0, y: 0, width: kViewport.width, height: kViewport.height - kBarHeight } }));
  const colourAt = (sx, sy) => {
    const o = (sy * shot.width + sx) * 4;
    return [shot.rgba[o], shot.rgba[o + 1], shot.rgba[o + 2]];
  };
  let checked = 0;
  for (let y = 1; y < kHeight - 1; ++y) {
    for (let x = 1; x < kWidth - 1; ++x) {
      const c = expected[y * kWidth + x];
      let uniform = true;
      for (let dy = -1; dy <= 1 && uniform; ++dy)
        for (let dx = -1; dx <= 1 && uniform; ++dx) uniform = expected[(y + dy) * kWidth + x + dx] === c;
      if (!uniform) continue;
      const sx = Math.floor(box.x + ((x + 0.5) * box.width) / kWidth);
      const sy = Math.floor(box.y + ((y + 0.5) * box.height) / kHeight);
      if (covered(sx, sy)) continue;
      assert.deepEqual(colourAt(sx, sy), palette[c], `${what}: source pixel (${x}, ${y}) shown at (${sx}, ${sy})`);
      ++checked;
    }
  }
  assert.ok(checked > kWidth * kHeight / 3, `${what}: only ${checked} sample points`);
  // Scaled without smoothing: every pixel of the picture as shown is one
  // of the picture's own colours, also along the edges between colours.
  const own = new Set(palette.map(([r, g, b]) => (r << 16) | (g << 8) | b));
  let blended = 0;
  for (let sy = Math.ceil(box.y); sy < Math.floor(box.y + box.height); ++sy)
    for (let sx = Math.ceil(box.x); sx < Math.floor(box.x + box.width); ++sx) {
      const [r, g, b] = colourAt(sx, sy);
      if (!covered(sx, sy) && !own.has((r << 16) | (g << 8) | b)) ++blended;
    }
  assert.equal(blended, 0, `${what}: pixels of blended colours`);
  // Black around the picture, on every side that has a margin.
  const margins = [[Math.floor(box.x / 2), shot.height >> 1], [shot.width - 1 - Math.floor(box.x / 2), shot.height >> 1],
                   [shot.width >> 1, Math.floor(box.y / 2)], [shot.width >> 1, shot.height - 1 - Math.floor(box.y / 2)]];
  for (const [sx, sy] of margins) {
    const inside = sx >= box.x && sx < box.x + box.width && sy >= box.y && sy < box.y + box.height;
    if (!inside) assert.deepEqual(colourAt(sx, sy), [0, 0, 0], `${what}: the page beside the picture at (${sx}, ${sy})`);
  }
}

// ---------------------------------------------------------------------------
// Sessions: the keys, as avl-frames takes them, and how the run ends. Keys
// are typed either all at once after the page has loaded, while the intro
// runs, so that the program finds them all waiting as the headless run
// does; or each only once the program waits for it.

const sessions = [
  { name: "the intro, one number, then 00", keys: "  5\\r00", exitCode: 0 },
  { name: "a wrong key at the prompt, a number, then Esc", keys: "  x5\\r\\e", exitCode: 0 },
  { name: "Esc at the first prompt", keys: "  \\e", exitCode: 0 },
  { name: "walks and a rotation with its pre-view and glide, then 00", keys: "  50302000", exitCode: 0 },
  { name: "each key typed only when the program waits for it", keys: "  x5\\r30\\e", exitCode: 0, whenAsked: true },
];

// Types each key once the program has been waiting for a key a while, and
// checks that the picture it brings comes at once.
async function typeWhenAsked(page, presses) {
  for (const key of presses) {
    await poll(() => page.evaluate(() => avlPage.wake !== null), 60000, `the program to wait for ${key}`);
    await new Promise((resolve) => setTimeout(resolve, 150));
    const before = await page.evaluate(() => ({ frames: avlPage.frames.length, now: performance.now() }));
    await page.keyboard.press(key);
    // Not every key shows something new (an echoed digit waits for the next
    // key): those that do, show it within a frame or two of the key-down
    // (the bound leaves room for a busy machine).
    await new Promise((resolve) => setTimeout(resolve, 600));
    const next = await page.evaluate((n) => avlPage.frames[n], before.frames);
    if (next !== undefined) assert.ok(next.at - before.now < 400, `${key}: its picture came ${(next.at - before.now).toFixed(1)} ms later`);
  }
}

// How far the browser's gap between two pictures may exceed the program's
// own: drawing time and timer granularity take a few milliseconds when the
// machine is idle. The bound is kept loose on purpose, so that a slow or
// busy machine does not fail the test: it is there to catch a wait that is
// missing or doubled, not to time the drawing (the benchmarks do that).
const gapSlackMs = (wantMs) => 250 + wantMs / 20;

for (const session of sessions) {
  test(session.name, async () => {
    const run = headlessFrames(session.keys);
    assert.equal(run.exitCode, session.exitCode, "the headless run's exit code");
    const expected = run.frames;
    const endMs = expected[expected.length - 1].t;

    const { page, context, problems } = await openPage();
    try {
      const started = Date.now();
      if (session.whenAsked) await typeWhenAsked(page, headless.keyPresses(session.keys));
      else for (const key of headless.keyPresses(session.keys)) await page.keyboard.press(key);

      // The pictures that stay on the screen for a while must each be seen
      // on the canvas, exactly, in their order; the longest-held one also
      // as it is shown, scaled.
      const held = session.whenAsked ? [] : expected.filter((f, i) => i + 1 < expected.length && expected[i + 1].t - f.t >= 900);
      const longest = held.reduce((a, f) => {
        const next = (g) => expected[expected.indexOf(g) + 1].t - g.t;
        return a === null || next(f) > next(a) ? f : a;
      }, null);
      for (const frame of held) {
        const what = `picture ${frame.file} (${frame.cause} at ${frame.t} ms)`;
        await poll(async () => (await canvasPicture(page, false)).hash === frame.hash, endMs + 20000 - (Date.now() - started), what, 15);
        if (frame === longest) {
          await checkScaledPicture(page, frame.pixels, what);
          assert.equal((await canvasPicture(page, false)).hash, frame.hash, `${what} was gone before the screenshot was read`);
        }
      }

      await poll(() => page.evaluate(() => avlPage.state === "ended"), endMs + 20000 - (Date.now() - started), "the ended state");
      const state = await page.evaluate(() => ({
        exitCode: avlPage.exitCode,
        frames: avlPage.frames,
        endedShown: getComputedStyle(document.getElementById("ended")).display !== "none",
        message: document.getElementById("ended-message").textContent,
        again: document.getElementById("again").textContent,
        errors: document.getElementById("text").textContent,
      }));
      assert.equal(state.exitCode, session.exitCode, "exit code");
      assert.ok(state.endedShown, "the ended notice is shown");
      assert.equal(state.message, "The demonstration has ended.");
      assert.equal(state.again, "Start again");
      assert.equal(state.errors, "", "nothing on the text screen");

      // Frame for frame: the same pictures for the same reasons.
      const shown = state.frames;
      for (let i = 0; i < Math.min(shown.length, expected.length); ++i) {
        assert.equal(shown[i].hash, expected[i].hash, `picture ${i + 1}: not ${expected[i].file} (${expected[i].cause} at ${expected[i].t} ms)`);
        assert.equal(shown[i].cause, expected[i].cause, `picture ${i + 1}: cause`);
      }
      assert.equal(shown.length, expected.length, "number of pictures shown");

      // At the same pace, timed by the page's clock rather than the
      // program's own: no picture earlier than the program's schedule has
      // it (a late picture may be followed by a shorter gap, as the
      // schedule catches up), and no gap much longer than the program's.
      for (let i = 1; i < shown.length && !session.whenAsked; ++i) {
        const since = shown[i].at - shown[0].at;
        const wantSince = expected[i].t - expected[0].t;
        assert.ok(since >= wantSince - 2, `picture ${i + 1} came ${since.toFixed(1)} ms after the first, not before ${wantSince} ms wanted`);
        const gap = shown[i].at - shown[i - 1].at;
        const want = expected[i].t - expected[i - 1].t;
        assert.ok(gap <= want + gapSlackMs(want), `gap before picture ${i + 1}: ${gap.toFixed(1)} ms, about ${want} ms wanted`);
      }

      // The last picture stays on the canvas under the notice.
      const last = await canvasPicture(page, true);
      assert.deepEqual([last.width, last.height, last.foreign], [kWidth, kHeight, 0]);
      assertSamePixels(last.pixels, expected[expected.length - 1].pixels, "the last picture");
      await checkScaledPicture(page, last.pixels, "the last picture, around the notice");
      assert.deepEqual(problems, [], "errors on the page");
    } finally {
      await context.close();
    }
  });
}

test("start again runs the demonstration anew", async () => {
  const { frames } = headlessFrames("  \\e");
  const { page, context, problems } = await openPage();
  try {
    await page.keyboard.press("Space");
    await page.keyboard.press("Space");
    await page.keyboard.press("Escape");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the ended state");
    // Keys after the end are the page's own and reach no program.
    await page.keyboard.press("5");
    assert.deepEqual(await page.evaluate(() => avlPage.keys), []);
    await page.click("#again");
    await poll(() => page.evaluate(() => typeof avlPage === "object" && avlPage.state === "running" && avlPage.frames.length > 0), 30000, "a new run");
    const first = await page.evaluate(() => avlPage.frames[0].hash);
    assert.equal(first, frames[0].hash, "the new run's first picture");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a browser that gives no canvas to draw on: the error on the page and exit code 1", async () => {
  const { page, context } = await openPage(() => { HTMLCanvasElement.prototype.getContext = () => null; });
  try {
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the ended state");
    const state = await page.evaluate(() => ({
      exitCode: avlPage.exitCode,
      frames: avlPage.frames.length,
      text: document.getElementById("text").textContent,
      shown: getComputedStyle(document.getElementById("text")).display !== "none",
    }));
    assert.deepEqual(state, { exitCode: 1, frames: 0, text: "Graphics error: Graphics not initialized (use InitGraph)\n", shown: true });
  } finally {
    await context.close();
  }
});

test("the picture fills the page at 4:3, keeps the focus, and goes full screen", async () => {
  const { page, context } = await openPage();
  try {
    await poll(() => page.evaluate(() => avlPage.state === "running"), 30000, "the program to start");
    const layout = () => page.evaluate(() => {
      const r = document.getElementById("picture").getBoundingClientRect();
      const s = document.getElementById("screen").getBoundingClientRect();
      return { x: r.x - s.x, y: r.y - s.y, width: r.width, height: r.height, areaWidth: s.width, areaHeight: s.height,
               focused: document.activeElement && document.activeElement.id, full: document.fullscreenElement && document.fullscreenElement.id };
    });
    // 1000 x 760 for the picture: as wide as the page, centred down.
    let l = await layout();
    assert.deepEqual(l, { x: 0, y: 5, width: 1000, height: 750, areaWidth: 1000, areaHeight: 760, focused: "picture", full: null });

    // Taller than 4:3: as high as the page, centred across.
    const placed = async (want) => {
      await poll(async () => (await layout()).width === want[2], 5000, `the picture ${want[2]} wide`);
      l = await layout();
      assert.deepEqual([l.x, l.y, l.width, l.height], want);
    };
    await page.setViewportSize({ width: 600, height: 840 });
    await placed([0, 175, 600, 450]);
    // Wider than 4:3.
    await page.setViewportSize({ width: 1200, height: 640 });
    await placed([200, 0, 800, 600]);

    // A click anywhere on the picture's area gives it the keys back.
    await page.evaluate(() => document.body.focus());
    await page.mouse.click(10, 10);
    assert.equal((await layout()).focused, "picture");

    await page.click("#full");
    // The largest 4:3 rectangle in whole pixels, centred.
    const fitted = (l) => {
      const wide = l.areaWidth * 3 > l.areaHeight * 4;
      const w = wide ? Math.floor((l.areaHeight * 4) / 3) : l.areaWidth;
      const h = wide ? l.areaHeight : Math.floor((l.areaWidth * 3) / 4);
      return [Math.floor((l.areaWidth - w) / 2), Math.floor((l.areaHeight - h) / 2), w, h];
    };
    await poll(async () => {
      l = await layout();
      return l.full === "screen" && JSON.stringify([l.x, l.y, l.width, l.height]) === JSON.stringify(fitted(l));
    }, 5000, "the picture fitted to the full screen").catch((e) => assert.fail(`${e.message}: ${JSON.stringify(l)}`));
    assert.equal(l.focused, "picture", "the button does not keep the focus");
  } finally {
    await context.close();
  }
});

// Key-downs and the codes the program gets, as in the window version;
// except Tab and Shift+Tab, which on the page always move the focus (from
// the picture to the next control and back) and so reach no program.
const keyTable = [
  ["a", [97]], ["Shift+A", [65]], ["Space", [32]], ["Shift+Digit5", [37]],
  ["Enter", [13]], ["Backspace", [8]], ["Tab", []], ["Shift+Tab", []],
  ["F1", [0, 59]], ["F10", [0, 68]], ["F11", [0, 133]], ["F12", [0, 134]],
  ["Home", [0, 71]], ["ArrowUp", [0, 72]], ["PageUp", [0, 73]], ["ArrowLeft", [0, 75]], ["ArrowRight", [0, 77]],
  ["End", [0, 79]], ["ArrowDown", [0, 80]], ["PageDown", [0, 81]], ["Insert", [0, 82]], ["Delete", [0, 83]],
  ["Control+a", [1]], ["Control+z", [26]], ["Alt+x", [0, 45]], ["Alt+1", [0, 120]], ["Alt+0", [0, 129]],
  ["Shift", []], ["Control", []],
];

test("keys give the window version's codes", async () => {
  const { page, context } = await openPage();
  try {
    // The translation is the module's: it answers at once once the program
    // runs (keys that come earlier wait in the page for it).
    await poll(() => page.evaluate(() => avlPage.state === "running"), 30000, "the program to start");
    const seen = [];
    for (const [key, codes] of keyTable) {
      const before = await page.evaluate(() => avlPage.typed.length);
      await page.keyboard.press(key);
      const typed = await page.evaluate((n) => avlPage.typed.slice(n), before);
      seen.push([key, typed]);
      assert.deepEqual(typed, codes, `${key}`);
    }
    // Characters that no key of the test's keyboard layout types, as a
    // foreign layout's key-down would bring them: Latin-1 has a code,
    // anything beyond it has none.
    for (const [key, codes] of [["é", [233]], ["€", []], ["ß", [223]]]) {
      const before = await page.evaluate(() => avlPage.typed.length);
      const taken = await page.evaluate((key) => !document.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true })), key);
      assert.ok(taken, `${key} is the program's key`);
      assert.deepEqual(await page.evaluate((n) => avlPage.typed.slice(n), before), codes, key);
    }
    await page.keyboard.press("Escape");
    assert.deepEqual(await page.evaluate(() => avlPage.typed.slice(-1)), [27], "Escape");
    // The codes went to the program: Esc, the last of them, ends it.
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 30000, "the ended state after Esc");
  } finally {
    await context.close();
  }
});
