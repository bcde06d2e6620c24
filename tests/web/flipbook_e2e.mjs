// The flipbook that avl-frames writes, in a real browser opened straight
// from disk (a file: address, no network): it shows the session's pictures,
// pixel for pixel the ones avl-frames writes as files, in order with their
// captions, steps forward and back by keys and buttons, plays and pauses,
// and its slider reaches every moment of the session, in any order.
//
//   node flipbook_e2e.mjs AVL_FRAMES
//
// The browser is the system's chromium, found on PATH.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { canvasPicture, launchBrowser, pictureHash, preparedSession, readIndexedPng } from "./page_support.mjs";

const [framesTool] = process.argv.slice(2);
if (!framesTool) {
  console.error("usage: node flipbook_e2e.mjs AVL_FRAMES");
  process.exit(64);
}

const tempRoot = fs.mkdtempSync(path.join(os.tmpdir(), "avl-flipbook-"));
let browser;

// Runs avl-frames into a fresh folder; gives the flipbook's folder and the
// pictures the same run wrote to DIR, in order: their file, and for every
// picture (not the slides, which come without a list) ms, cause and event.
function makeFlipbook(name, keys, options) {
  const dir = path.join(tempRoot, name);
  const book = path.join(dir, "book");
  const pictures = path.join(dir, "pictures");
  fs.mkdirSync(dir);
  execFileSync(framesTool, [...options, "--scale", "4:3", "--flipbook", book, keys, pictures], { stdio: ["ignore", "ignore", "inherit"] });
  const list = path.join(pictures, "frames.tsv");
  const rows = !fs.existsSync(list)
    ? fs.readdirSync(pictures).filter((f) => f.endsWith(".png")).sort().map((file) => ({ file }))
    : fs.readFileSync(list, "utf8").split("\n").slice(1).filter((l) => l !== "")
      .map((line) => {
        const [file, ms, cause, event] = line.split("\t");
        return { file, ms: Number(ms), cause, event };
      });
  for (const row of rows) {
    const { pixels, palette } = readIndexedPng(path.join(pictures, row.file), { width: 640, height: 480 });
    row.hash = pictureHash(pixels);
    row.palette = palette;
  }
  return { book, rows, size: fs.statSync(path.join(book, "index.html")).size, files: fs.readdirSync(book) };
}

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  fs.rmSync(tempRoot, { recursive: true, force: true });
});

// Opens the page from disk; any request that is not for a file fails the test.
async function openBook(book) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 900 } });
  const problems = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith("file:")) return route.continue();
    problems.push(`network request: ${url}`);
    return route.abort();
  });
  const page = await context.newPage();
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  await page.goto(pathToFileURL(path.join(book, "index.html")).href);
  return { page, context, problems };
}

// What the page shows now, once it has drawn the frame it was asked for:
// the frame's number and name, the picture's hash (as palette indices of
// the run's palette), the caption.
async function shown(page, palette) {
  await page.waitForFunction(() => {
    const canvas = document.getElementById("picture");
    return canvas.dataset.want !== undefined && canvas.dataset.index === canvas.dataset.want;
  });
  const now = await page.evaluate(() => {
    const canvas = document.getElementById("picture");
    return {
      index: Number(canvas.dataset.index),
      file: canvas.dataset.name,
      width: canvas.width,
      height: canvas.height,
      caption: document.getElementById("caption").textContent,
      where: document.getElementById("where").textContent,
    };
  });
  const picture = await canvasPicture(page, palette, false);
  assert.equal(picture.foreign, 0, "every pixel is one of the palette's colours");
  now.hash = picture.hash;
  return now;
}

// The slides' events, from their names.
function slideEvent(file) {
  const m = /^\d+-([a-z]+(?:-view)?)/.exec(file);
  return { comparison: "comparison box", "pre-view": "pre-view", settled: "settled", root: "new leaf" }[m[1]];
}

test("the key frames, stepped by keys and buttons, each with its caption", async () => {
  const { book, rows, files } = makeFlipbook("key", preparedSession("readme").keys, ["--key-frames", "--flipbook-frames", "key"]);
  assert.ok(rows.length >= 10, "a slide set of the session");
  assert.deepEqual(files.filter((f) => f !== ".avl-frames"), ["index.html"], "the pictures travel inside the page");
  const { page, context, problems } = await openBook(book);
  const palette = rows[0].palette;
  try {
    // The caption each kind of slide must carry, from its file's name.
    const expectCaption = (file, caption) => {
      let m;
      if ((m = /^\d+-comparison-(\d+)-(\d+)\.png$/.exec(file))) {
        const [n, k] = [Number(m[1]), Number(m[2])];
        assert.equal(caption, n > k ? `${n} > ${k}: move right` : n < k ? `${n} < ${k}: move left` : `${n} = ${k}: stop, ${n} is already in the tree`);
      } else if (/-pre-view-25\.png$/.test(file)) {
        assert.equal(caption, "Rotation: single left at 15, whose balance factor was +2; 20 rises.");
      } else if ((m = /^\d+-settled-(\d+)\.png$/.exec(file))) {
        assert.match(caption, new RegExp(`^After rebalancing, along the path.*\\b${m[1]} \\(height 0, balance factor 0\\)`));
      } else if ((m = /^\d+-root-(\d+)\.png$/.exec(file))) {
        assert.equal(caption, `${m[1]} is the root.`);
      } else {
        assert.fail(`unexpected slide ${file}`);
      }
    };
    let now = await shown(page, palette);
    assert.deepEqual([now.index, now.file, now.width, now.height], [0, rows[0].file, 640, 480]);
    assert.equal(now.hash, rows[0].hash, rows[0].file);
    expectCaption(now.file, now.caption);
    // Forward through every slide, by the arrow key and by the button in turn.
    for (let i = 1; i < rows.length; ++i) {
      if (i % 2) await page.keyboard.press("ArrowRight");
      else await page.click("#forward");
      now = await shown(page, palette);
      assert.equal(now.index, i);
      assert.equal(now.file, rows[i].file);
      assert.equal(now.hash, rows[i].hash, rows[i].file);
      assert.ok(now.where.includes(slideEvent(rows[i].file)), `${now.where} names ${slideEvent(rows[i].file)}`);
      expectCaption(now.file, now.caption);
    }
    await page.keyboard.press("ArrowRight");  // the last stays
    assert.equal((await shown(page, palette)).index, rows.length - 1);
    for (let i = rows.length - 2; i >= 0; --i) {
      if (i % 2) await page.keyboard.press("ArrowLeft");
      else await page.click("#back");
      now = await shown(page, palette);
      assert.equal(now.file, rows[i].file);
      assert.equal(now.hash, rows[i].hash, `${rows[i].file}, stepping back`);
    }
    await page.click("#back");  // the first stays
    assert.equal((await shown(page, palette)).index, 0);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("every picture: the slider reaches each moment, play runs on and pause holds", async () => {
  const { book, rows } = makeFlipbook("all", "  102030\\e", ["--skip-intro"]);
  const { page, context, problems } = await openBook(book);
  const palette = rows[0].palette;
  try {
    const startMs = rows[0].ms;
    const cs = (row) => Math.floor((row.ms - startMs) * 1000 / 10000 + 0.5);
    // The slider is in centiseconds of the session: at each picture's own
    // time it shows the last picture of that moment.
    for (let i = 0; i < rows.length; ++i) {
      const t = cs(rows[i]);
      if (i + 1 < rows.length && cs(rows[i + 1]) === t) continue;
      await page.evaluate((value) => {
        const slider = document.getElementById("slider");
        slider.value = String(value);
        slider.dispatchEvent(new Event("input"));
      }, t);
      const now = await shown(page, palette);
      assert.equal(now.file, rows[i].file, `at ${t} cs`);
      assert.equal(now.hash, rows[i].hash, `${rows[i].file} at ${t} cs`);
    }
    const settled = rows.findIndex((r) => r.event === "settled" && rows.some((p) => p.event === "pre-view" && p.ms < r.ms));
    assert.ok(settled > 0);
    await page.keyboard.press("Home");
    assert.equal((await shown(page, palette)).index, 0);

    // Played at 4x the session runs on by itself; paused it stays.
    await page.selectOption("#speed", "4");
    await page.click("#play");
    await page.waitForFunction((i) => Number(document.getElementById("picture").dataset.index) >= i, settled, { timeout: 20000 });
    await page.keyboard.press(" ");
    const paused = (await shown(page, palette)).index;
    await page.waitForTimeout(600);
    assert.equal((await shown(page, palette)).index, paused);
    assert.equal(await page.textContent("#play"), "Play");
    await page.keyboard.press("End");
    const last = await shown(page, palette);
    assert.equal(last.file, rows[rows.length - 1].file);
    assert.equal(last.hash, rows[rows.length - 1].hash);
    assert.equal(last.caption, "The session ends: Esc.");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// Longer than the span between two whole pictures, so that a moment is
// drawn from the last whole picture before it, from the frame shown, or
// over frames asked for while others were still on their way; on paper's
// colours. The flipbook starts after the intro, and DIR has it all.
test("any moment in any order, on the print palette, without the intro", async () => {
  const { book, rows } = makeFlipbook("seek", "  10203040506070809005152535455565758595019998\\e", ["--palette", "print"]);
  const lesson = rows.filter((r) => r.event !== "intro");
  assert.ok(rows[0].event === "intro" && lesson.length > 300, `${lesson.length} pictures after the intro`);
  assert.deepEqual(rows[0].palette[0], [255, 255, 255], "a white background");
  const { page, context, problems } = await openBook(book);
  try {
    const count = await page.evaluate(() => frames.length);
    assert.equal(count, lesson.length);
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) % count;
    const order = [count - 1, 0, 1, 299, 300, 301, count - 2, 150];
    for (let k = 0; k < 40; ++k) order.push(next());
    for (const i of order) {
      await page.evaluate((i) => {
        document.dispatchEvent(new KeyboardEvent("keydown", { key: "Home" }));
        for (let k = 0; k < i; ++k) document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight" }));
      }, i);
      const now = await shown(page, lesson[0].palette);
      assert.equal(now.index, i);
      assert.equal(now.file, lesson[i].file);
      assert.equal(now.hash, lesson[i].hash, `${lesson[i].file} (${lesson[i].event})`);
    }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
