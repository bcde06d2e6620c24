// The flipbook that avl-frames writes, in a real browser opened straight
// from disk (a file: address, no network): it shows the session's pictures
// in order with their captions, steps forward and back by keys and buttons,
// plays and pauses, and its slider reaches every moment of the session.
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
import { launchBrowser, preparedSession } from "./page_support.mjs";

const [framesTool] = process.argv.slice(2);
if (!framesTool) {
  console.error("usage: node flipbook_e2e.mjs AVL_FRAMES");
  process.exit(64);
}

const tempRoot = fs.mkdtempSync(path.join(os.tmpdir(), "avl-flipbook-"));
let browser;

// Runs avl-frames into a fresh folder; gives the flipbook's folder and the
// pictures' list (file, ms, cause, event) that the same run wrote.
function makeFlipbook(name, keys, options) {
  const dir = path.join(tempRoot, name);
  const book = path.join(dir, "book");
  const pictures = path.join(dir, "pictures");
  fs.mkdirSync(dir);
  execFileSync(framesTool, [...options, "--scale", "4:3", "--flipbook", book, keys, pictures], { stdio: ["ignore", "ignore", "inherit"] });
  const rows = fs.readFileSync(path.join(pictures, "frames.tsv"), "utf8").split("\n").slice(1).filter((l) => l !== "")
    .map((line) => {
      const [file, ms, cause, event] = line.split("\t");
      return { file, ms: Number(ms), cause, event };
    });
  return { book, rows };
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

// What the page shows now: the frame's number, its picture (loaded), the caption.
async function shown(page) {
  await page.waitForFunction(() => {
    const img = document.getElementById("picture");
    return img.complete && img.naturalWidth > 0;
  });
  return page.evaluate(() => {
    const img = document.getElementById("picture");
    return {
      index: Number(img.dataset.index),
      file: decodeURIComponent(new URL(img.src).pathname.split("/").pop()),
      width: img.naturalWidth,
      height: img.naturalHeight,
      caption: document.getElementById("caption").textContent,
      where: document.getElementById("where").textContent,
    };
  });
}

test("the key frames, stepped by keys and buttons, each with its caption", async () => {
  const { book, rows } = makeFlipbook("key", preparedSession("readme").keys, ["--key-frames", "--flipbook-frames", "key"]);
  assert.ok(rows.length >= 10, "a slide set of the session");
  const { page, context, problems } = await openBook(book);
  try {
    // The caption each kind of slide must carry, from its file's name.
    const expectCaption = (file, caption) => {
      let m;
      if ((m = /^\d+-comparison-(\d+)-(\d+)\.png$/.exec(file))) {
        const [n, k] = [Number(m[1]), Number(m[2])];
        assert.equal(caption, n > k ? `${n} > ${k}: move right` : n < k ? `${n} < ${k}: move left` : `${n} = ${k}: stop, ${n} is already in the tree`);
      } else if (/-pre-view-25\.png$/.test(file)) {
        assert.equal(caption, "Single left rotation at 15 (balance +2): 20 rises");
      } else if ((m = /^\d+-settled-(\d+)\.png$/.exec(file))) {
        assert.match(caption, new RegExp(`^Settled: .*\\b${m[1]} \\(height 0, balance 0\\)`));
      } else if ((m = /^\d+-root-(\d+)\.png$/.exec(file))) {
        assert.equal(caption, `${m[1]} is the root`);
      } else {
        assert.fail(`unexpected slide ${file}`);
      }
    };
    let now = await shown(page);
    assert.deepEqual([now.index, now.file, now.width, now.height], [0, rows[0].file, 640, 480]);
    expectCaption(now.file, now.caption);
    // Forward through every slide, by the arrow key and by the button in turn.
    for (let i = 1; i < rows.length; ++i) {
      if (i % 2) await page.keyboard.press("ArrowRight");
      else await page.click("#forward");
      now = await shown(page);
      assert.equal(now.index, i);
      assert.equal(now.file, rows[i].file);
      assert.ok(now.where.includes(rows[i].event), `${now.where} names ${rows[i].event}`);
      expectCaption(now.file, now.caption);
    }
    await page.keyboard.press("ArrowRight");  // the last stays
    assert.equal((await shown(page)).index, rows.length - 1);
    for (let i = rows.length - 2; i >= 0; --i) {
      if (i % 2) await page.keyboard.press("ArrowLeft");
      else await page.click("#back");
      now = await shown(page);
      assert.equal(now.file, rows[i].file);
    }
    await page.click("#back");  // the first stays
    assert.equal((await shown(page)).index, 0);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("every picture: the slider reaches each moment, play runs on and pause holds", async () => {
  const { book, rows } = makeFlipbook("all", "  102030\\e", ["--skip-intro"]);
  const { page, context, problems } = await openBook(book);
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
      const now = await shown(page);
      assert.equal(now.file, rows[i].file, `at ${t} cs`);
    }
    const settled = rows.findIndex((r) => r.event === "settled" && rows.some((p) => p.event === "pre-view" && p.ms < r.ms));
    assert.ok(settled > 0);
    await page.keyboard.press("Home");
    assert.equal((await shown(page)).index, 0);

    // Played at 4x the session runs on by itself; paused it stays.
    await page.selectOption("#speed", "4");
    await page.click("#play");
    await page.waitForFunction((i) => Number(document.getElementById("picture").dataset.index) >= i, settled, { timeout: 20000 });
    await page.keyboard.press(" ");
    const paused = (await shown(page)).index;
    await page.waitForTimeout(600);
    assert.equal((await shown(page)).index, paused);
    assert.equal(await page.textContent("#play"), "Play");
    await page.keyboard.press("End");
    const last = await shown(page);
    assert.equal(last.file, rows[rows.length - 1].file);
    assert.equal(last.caption, "Esc: the program ends");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
