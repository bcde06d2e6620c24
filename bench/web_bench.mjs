// The web page beside its floor (bench/floor_page.html: the same pictures
// put on a canvas at the same period, and nothing else), measured in one
// run, the two in turn: the main thread's time per picture of the glide,
// with the lesson's panels hidden and shown; the first picture, served and
// as the single file from disk; and the time to show a reviewed picture.
// Beside them the flipbook that avl-frames writes, opened from disk: the
// time to its first picture against the time the browser takes to decode
// the same session's GIF (bench/floor_gif.html), for 100, 500 and 2000
// numbers. Each ratio is the median of the per-round ratios, with their
// least and largest.
// The timeline's memory for 2000 numbers is bench_timeline's (the same
// code, natively).
//
//   node bench/web_bench.mjs WEB_DIR AVL_FRAMES OUT_DIR [RUNS]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { fileURLToPath, pathToFileURL } from "node:url";
import { Headless, servePage, poll } from "../tests/web/page_support.mjs";

const [webDir, framesTool, outDir, runsArg] = process.argv.slice(2);
if (!webDir || !framesTool || !outDir) {
  console.error("usage: node bench/web_bench.mjs WEB_DIR AVL_FRAMES OUT_DIR [RUNS]");
  process.exit(64);
}
const runs = Number(runsArg ?? 5);
const here = path.dirname(fileURLToPath(import.meta.url));
const kDesk = { viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 };
const kNumbers = "50,25,75,80,90";  // one rotation: a glide of 25 pictures
const kKeys = "  502575809000";
const kPeriodMs = 1000 / 30;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));

// ---- the pictures, from the headless program
const headless = new Headless(framesTool);
const { frames } = headless.frames(kKeys);
const tsv = fs.readdirSync(headless.root).map((d) => path.join(headless.root, d, "frames.tsv")).find((f) => fs.existsSync(f));
const events = fs.readFileSync(tsv, "utf8").split("\n").slice(1).filter(Boolean).map((l) => l.split("\t")[3]);
const firstGlide = events.findIndex((e) => e.startsWith("glide frame"));
const settled = events.indexOf("settled", firstGlide);
const glide = frames.slice(firstGlide, settled + 1);  // 25 glide pictures and the settled one
const preView = events.lastIndexOf("pre-view", firstGlide);

// ---- the pages: the built page and the floor, served from one folder
const root = fs.mkdtempSync(path.join(os.tmpdir(), "avl-web-bench-"));
for (const name of ["index.html", "avl.js", "avl.wasm", "avl-demo.html"]) fs.symlinkSync(path.resolve(webDir, name), path.join(root, name));
const firstBase64 = Buffer.from(frames[0].pixels).toString("base64");
fs.writeFileSync(path.join(root, "floor.html"),
                 fs.readFileSync(path.join(here, "floor_page.html"), "utf8").replace("@FIRST@", firstBase64));
// The floor's module, as the served floor fetches it (kModule in floor_page.html).
fs.writeFileSync(path.join(root, "floor.wasm"),
                 Buffer.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x05, 0x03, 0x01, 0x00, 0x04,
                              0x07, 0x05, 0x01, 0x01, 0x6d, 0x02, 0x00]));
const served = await servePage(root);
const { browser, baseUrl } = served;

async function open(address) {
  const context = await browser.newContext(kDesk);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.goto(address);
  return { context, page, cdp };
}
const taskSeconds = async (cdp) => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;

// The first picture, from the navigation's start.
async function firstPicture(address, isPage) {
  const { context, page } = await open(address);
  try {
    return isPage ? await poll(() => page.evaluate(() => avlPage.frames.length > 0 && avlPage.frames[0].at), 30000, "the first picture")
                  : await poll(() => page.evaluate(() => floor.shown[0]), 30000, "the floor's first picture");
  } finally {
    await context.close();
  }
}

// Main-thread time per picture of the glide: from just before its first
// picture to just after the settled one, nothing asked of the page between.
async function pageGlide(panels) {
  const hash = `#keys=${kNumbers}` + (panels ? "&code=1&bf=1&speed=1" : "");
  const { context, page, cdp } = await open(baseUrl + hash);
  try {
    if (panels) {
      // The link opens the lesson's panels itself; the toggle is clicked only
      // where it did not, since a click on an open toggle closes them.
      await page.waitForSelector("#lesson-toggle");
      if ((await page.getAttribute("#lesson-toggle", "aria-expanded")) !== "true") await page.click("#lesson-toggle");
      await poll(() => page.evaluate(() => !document.getElementById("lesson").hidden), 10000, "the lesson's panels shown");
    }
    await poll(() => page.evaluate((n) => avlPage.frames.length > n, preView), 60000, "the pre-view", 10);
    const shownAt = await page.evaluate((n) => ({ at: avlPage.frames[n].at, now: performance.now() }), preView);
    const since = Date.now();
    const pageNow = () => shownAt.now + (Date.now() - since);
    await sleep(shownAt.at + (frames[firstGlide].t - frames[preView].t) - pageNow() - 60);
    const before = await taskSeconds(cdp);
    await sleep(shownAt.at + (frames[settled].t - frames[preView].t) + 150 - pageNow());
    const after = await taskSeconds(cdp);
    const shown = await page.evaluate(() => avlPage.frames.map((f) => f.at));
    const count = shown.filter((at, i) => i >= firstGlide && at <= shown[settled] + 5).length;
    return { msPerPicture: ((after - before) * 1000) / count, pictures: count };
  } finally {
    await context.close();
  }
}

async function floorGlide() {
  const { context, page, cdp } = await open(baseUrl + "floor.html");
  try {
    const pictures = glide.map((f) => Array.from(f.pixels));
    await poll(() => page.evaluate(() => floor.shown.length > 0), 30000, "the floor's first picture");
    await page.evaluate((p) => { floor.prepare(p); }, pictures);
    const before = await taskSeconds(cdp);
    await page.evaluate((period) => { floor.play(period); }, kPeriodMs);
    await sleep(glide.length * kPeriodMs + 180);
    const after = await taskSeconds(cdp);
    const count = await page.evaluate(() => floor.shown.length - 1);
    return { msPerPicture: ((after - before) * 1000) / count, pictures: count };
  } finally {
    await context.close();
  }
}

// A picture of the timeline shown again, at random, once the session is over.
async function reviewTimes() {
  const { context, page } = await open(baseUrl + `#keys=${kNumbers}&speed=4`);
  try {
    await poll(() => page.evaluate(() => avlPage.numbers.length === 5 && avlPage.wake !== null), 60000, "the session");
    return await page.evaluate(() => {
      const times = [];
      const n = avlPage.pictures;
      let seed = 19;
      for (let k = 0; k < 200; ++k) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const i = seed % n;
        const t0 = performance.now();
        avlPage.lesson.review(i);
        times.push(performance.now() - t0);
      }
      avlPage.lesson.backToLive();
      return { n, times };
    });
  } finally {
    await context.close();
  }
}

// ---- the flipbook against its session's GIF, both from disk
const kBookNumbers = [100, 500, 2000];
function randomKeys(count) {
  let seed = 2000;
  let keys = "  ";
  for (let i = 0; i < count; ++i) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    keys += String(1 + (seed >> 8) % 99).padStart(2, "0");
  }
  return keys + "00";
}
const books = kBookNumbers.map((count) => {
  const dir = path.join(root, `book-${count}`);
  fs.mkdirSync(dir);
  execFileSync(framesTool, ["--gif", path.join(dir, "session.gif"), "--flipbook", path.join(dir, "book"), randomKeys(count)],
               { stdio: ["ignore", "ignore", "inherit"] });
  fs.copyFileSync(path.join(here, "floor_gif.html"), path.join(dir, "gif.html"));
  return {
    count, dir,
    bookBytes: fs.statSync(path.join(dir, "book", "index.html")).size,
    gifBytes: fs.statSync(path.join(dir, "session.gif")).size,
  };
});

// From the navigation's start to the flipbook's first picture drawn (its
// canvas names the frame it shows once it has drawn it).
async function bookFirstPicture(book) {
  const context = await browser.newContext(kDesk);
  try {
    await context.addInitScript(() => {
      new MutationObserver((changes, observer) => {
        if (changes.some((c) => c.target.id === "picture" && c.target.dataset.index !== undefined)) {
          window.firstPictureAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-index"] });
    });
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(book.dir, "book", "index.html")).href);
    return await poll(() => page.evaluate(() => window.firstPictureAt), 60000, "the flipbook's first picture");
  } finally {
    await context.close();
  }
}

async function gifDecoded(book) {
  const context = await browser.newContext(kDesk);
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(book.dir, "gif.html")).href);
    return await poll(() => page.evaluate(() => window.decodedAt), 60000, "the GIF decoded");
  } finally {
    await context.close();
  }
}

const results = { runs, pictures: { glide: glide.length }, raw: {} };
const raw = results.raw;
for (const key of ["floorServed", "pageServed", "floorFile", "pageFile", "floorGlide", "pageGlideHidden", "pageGlideShown"]) raw[key] = [];
const singleFile = pathToFileURL(path.join(root, "avl-demo.html")).href;
const floorFile = pathToFileURL(path.join(root, "floor.html")).href;
for (let r = 0; r < runs; ++r) {
  raw.floorServed.push(await firstPicture(baseUrl + "floor.html", false));
  raw.pageServed.push(await firstPicture(baseUrl, true));
  raw.floorFile.push(await firstPicture(floorFile, false));
  raw.pageFile.push(await firstPicture(singleFile, true));
  raw.floorGlide.push((await floorGlide()).msPerPicture);
  raw.pageGlideHidden.push((await pageGlide(false)).msPerPicture);
  raw.floorGlide.push((await floorGlide()).msPerPicture);
  raw.pageGlideShown.push((await pageGlide(true)).msPerPicture);
}
for (const book of books) {
  book.gifMs = [];
  book.bookMs = [];
  for (let r = 0; r < runs; ++r) {
    book.gifMs.push(await gifDecoded(book));
    book.bookMs.push(await bookFirstPicture(book));
  }
}
const review = await reviewTimes();
await served.stop();
headless.remove();
fs.rmSync(root, { recursive: true, force: true });

const m = Object.fromEntries(Object.entries(raw).map(([k, v]) => [k, median(v)]));
results.medians = m;
results.review = { pictures: review.n, medianMs: median(review.times), maxMs: Math.max(...review.times) };
// The ratio of each round's figure to its floor's in the same round.
const ratios = (page, floor) => page.map((v, i) => v / floor[i]);
const evenFloors = raw.floorGlide.filter((_, i) => i % 2 === 0), oddFloors = raw.floorGlide.filter((_, i) => i % 2 === 1);
const row = (what, page, floor, unit = "ms") => {
  const each = ratios(page, floor);
  return `| ${what} | ${median(page).toFixed(2)} ${unit} | ${median(floor).toFixed(2)} ${unit} | ` +
         `${median(each).toFixed(2)} (${Math.min(...each).toFixed(2)}–${Math.max(...each).toFixed(2)}) |`;
};
results.books = books.map((b) => ({ numbers: b.count, bookBytes: b.bookBytes, gifBytes: b.gifBytes, bookMs: b.bookMs, gifMs: b.gifMs }));
const summary = [
  "| Figure | Page | Floor | Page / floor: median (min–max) |",
  "|---|---|---|---|",
  row("Main-thread time per glide picture, panels hidden", raw.pageGlideHidden, evenFloors),
  row("Main-thread time per glide picture, panels shown (Code, heights)", raw.pageGlideShown, oddFloors),
  row("First picture, served", raw.pageServed, raw.floorServed),
  row("First picture, the single file from disk", raw.pageFile, raw.floorFile),
  ...books.map((b) => row(`Flipbook's first picture against its GIF decoded, ${b.count} numbers`, b.bookMs, b.gifMs)),
  ...books.map((b) => `| Flipbook's size against its GIF, ${b.count} numbers | ${(b.bookBytes / 1024).toFixed(0)} KiB | ` +
                      `${(b.gifBytes / 1024).toFixed(0)} KiB | ${(b.bookBytes / b.gifBytes).toFixed(2)} |`),
  `| Show a reviewed picture (median / max of 200 at random, ${review.n} pictures) | ${results.review.medianMs.toFixed(2)} / ${results.review.maxMs.toFixed(2)} ms | | |`,
].join("\n");
fs.mkdirSync(outDir, { recursive: true });
fs.writeFileSync(path.join(outDir, "web.json"), JSON.stringify(results, null, 2));
fs.writeFileSync(path.join(outDir, "web-summary.md"), summary + "\n");
console.log(summary);
