// The lesson tools where they used to fail a student, in a real browser:
// Predict leaves the program its keys, the timeline opened late shows every
// picture, the link is read in any order with its bad values named, Tab
// always moves the focus, the screen reader hears the rotation and the
// tree, and the served page opened from disk says where the single file is.
//
//   node tools_e2e.mjs WEB_DIR AVL_FRAMES
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { Headless, servePage, poll } from "./page_support.mjs";

const [webDir, framesTool] = process.argv.slice(2);
if (!webDir || !framesTool) {
  console.error("usage: node tools_e2e.mjs WEB_DIR AVL_FRAMES");
  process.exit(64);
}

const kDesk = { viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 };
const kPhone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };
const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
const headless = new Headless(framesTool);
let served, baseUrl, browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(webDir, "index.html")), `no page in ${webDir}: run page/build.sh`);
  served = await servePage(webDir);
  ({ baseUrl, browser } = served);
});

after(async () => {
  await served?.stop();
  headless.remove();
});

async function openPage(hash = "", url = baseUrl + hash) {
  const context = await browser.newContext(kDesk);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
  await page.goto(url);
  return { page, context, problems };
}
const state = (page, fn, arg) => page.evaluate(fn, arg);
const waitFor = (page, fn, what, arg) => poll(() => page.evaluate(fn, arg), 60000, what);
const help = (page) => page.locator("#status").textContent();

test("at a question, digits, Backspace and Enter wait for the program in order, and the answer is the student's", async () => {
  const { page, context, problems } = await openPage("#keys=10,20&predict=1");
  try {
    // 20 is linked: the question about it holds the program.
    await waitFor(page, () => avlPage.lesson.asking === true, "the question about 20");
    assert.match(await help(page), /waits for your answer/, "the help line says why the program is held");
    assert.ok(await page.locator("#question").isVisible(), "the question in view");
    for (const key of ["Backspace", "7", "Enter"]) await page.keyboard.press(key);
    // Nothing answered or scored, and the keys not yet taken by the held program.
    assert.deepEqual(await state(page, () => [avlPage.lesson.predict.log.length, avlPage.lesson.asking]), [0, true]);
    await page.getByRole("button", { name: "No rotation", exact: true }).click();
    await waitFor(page, () => avlPage.numbers.length === 3, "the typed number taken");
    assert.deepEqual(await state(page, () => avlPage.numbers), [10, 20, 7]);
    assert.deepEqual(await state(page, () => avlPage.lesson.predict.log.map((r) => [r.number, r.answer, r.right])),
                     [[20, "none", true]]);
    // The program's codes: the two intro keys, 1 0, 2 0, then Backspace (a
    // wrong input), 7 and Enter in the order typed.
    assert.deepEqual(await state(page, () => avlPage.typed), [32, 32, 49, 48, 50, 48, 8, 55, 13]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the timeline opened after the last picture shows every picture", async () => {
  const { frames: expected } = headless.frames("  102030");
  const { page, context, problems } = await openPage();
  try {
    await waitFor(page, () => avlPage.state === "running" && avlPage.wake !== null, "the intro");
    for (const key of [" ", " ", "1", "0", "2", "0", "3", "0"]) await page.keyboard.press(key);
    await waitFor(page, (n) => avlPage.frames.length === n && avlPage.wake !== null, "the session", expected.length);
    await page.getByRole("button", { name: "Lesson", exact: true }).click();
    assert.equal(await page.locator("#slider").getAttribute("max"), String(expected.length), "at a prompt");
    assert.equal(await page.locator("#back").isDisabled(), false);
    for (const key of ["0", "0"]) await page.keyboard.press(key);
    await waitFor(page, () => avlPage.state === "ended", "the end");
    await page.getByRole("button", { name: "Lesson", exact: true }).click();
    await page.getByRole("button", { name: "Lesson", exact: true }).click();
    const pictures = await state(page, () => avlPage.pictures);
    assert.equal(await page.locator("#slider").getAttribute("max"), String(pictures), "after the end");
    assert.match(await page.locator("#slider").getAttribute("aria-valuetext"), new RegExp(`^Picture ${pictures} of ${pictures}`));
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the link is read in any order, switches take words, and a value that cannot be read is named", async () => {
  const cases = [
    // hash, numbers, pressed buttons, words in the help line
    ["#speed=2&keys=10,20,30", [10, 20, 30], { '[data-speed="2"]': "true" }, false],
    ["#code=yes&keys=5", [5], { "#code-toggle": "true" }, false],
    ["#bf=true&predict=0&keys=5", [5], { "#bf-toggle": "true", "#predict-toggle": "false" }, false],
    ["#keys=5&code=0", [5], { "#code-toggle": "false" }, false],
    ["#keys=5,200&speed=fast", [5], { '[data-speed="1"]': "true" }, true],
  ];
  for (const [hash, numbers, pressed, words] of cases) {
    const { page, context, problems } = await openPage(hash);
    try {
      await waitFor(page, (n) => avlPage.numbers.length === n && avlPage.wake !== null, `${hash}: the numbers`, numbers.length);
      assert.deepEqual(await state(page, () => avlPage.numbers), numbers, hash);
      for (const [selector, value] of Object.entries(pressed))
        assert.equal(await page.locator(selector).getAttribute("aria-pressed"), value, `${hash}: ${selector}`);
      if (words) {
        const line = await help(page);
        assert.match(line, /speed=fast could not be read/, `${hash}: ${line}`);
        assert.match(line, /200 could not be read/, `${hash}: ${line}`);
      } else {
        assert.doesNotMatch(await help(page), /could not|not a setting/, hash);
      }
      assert.deepEqual(problems, [], hash);
    } finally {
      await context.close();
    }
  }
});

test("Tab and Shift+Tab move the focus from the picture and back, and reach no program", async () => {
  const { page, context, problems } = await openPage();
  try {
    await waitFor(page, () => avlPage.state === "running" && avlPage.wake !== null, "the intro");
    const focused = () => state(page, () => document.activeElement.id || document.activeElement.tagName);
    assert.equal(await focused(), "picture");
    const seen = [];
    for (let i = 0; i < 3; ++i) {
      await page.keyboard.press("Tab");
      seen.push(await focused());
    }
    assert.ok(!seen.includes("picture") && new Set(seen).size === 3, `Tab moves on: ${seen.join(", ")}`);
    for (let i = 0; i < 3; ++i) await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(), "picture", "Shift+Tab comes back");
    // The picture shows that it has the focus.
    assert.notEqual(await page.locator("#picture").evaluate((c) => getComputedStyle(c).outlineStyle), "none");
    // The Keypad and Full screen buttons are among those reached.
    const reached = [];
    for (let i = 0; i < 12; ++i) {
      await page.keyboard.press("Tab");
      reached.push(await focused());
    }
    assert.ok(reached.includes("keypad-toggle") && reached.includes("full"), reached.join(", "));
    assert.deepEqual(await state(page, () => avlPage.typed), [], "no key reached the program");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a screen reader hears which rotation was made, and the picture describes the tree as it stands", async () => {
  const { page, context, problems } = await openPage("#keys=10,20,30");
  try {
    await waitFor(page, () => avlPage.numbers.length === 3 && avlPage.wake !== null, "the session");
    const heard = await page.locator("#narration").textContent();
    assert.match(heard, /Rotation: single left at 10, whose balance factor was \+2; 20 rises\./);
    const description = await page.locator("#picture").evaluate((c) =>
      c.getAttribute("aria-describedby").split(" ").map((id) => document.getElementById(id).textContent).join(" "));
    assert.match(description, /The tree now: 20\(10, 30\)\./);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the served page opened from disk says where the single file is", async () => {
  const { page, context } = await openPage("", pathToFileURL(path.join(webDir, "index.html")).href);
  try {
    await poll(async () => /avl-demo\.html/.test(await help(page)), 10000, "the help line");
  } finally {
    await context.close();
  }
});

test("the procedure stops at a number found already there, and the lines passed on the way stay marked", async () => {
  const context = await browser.newContext(kDesk);
  const page = await context.newPage();
  // Every change of the marks, as a student would have seen it.
  await page.addInitScript(() => {
    window.marks = [];
    document.addEventListener("DOMContentLoaded", () => {
      const list = document.getElementById("code-lines");
      new MutationObserver(() => {
        const of = (name) => Array.from(list.children).flatMap((li, i) => li.classList.contains(name) ? [i + 1] : []);
        window.marks.push({ now: of("now"), passed: of("passed") });
      }).observe(list, { subtree: true, attributes: true, attributeFilter: ["class"] });
    });
  });
  try {
    await page.goto(baseUrl + "#keys=3,3,2&code=1");
    await waitFor(page, () => avlPage.numbers.length === 3 && avlPage.wake !== null, "the session");
    const lines = (await state(page, () => avlPage.lesson.lines)).filter((l, i, all) => i === 0 || l !== all[i - 1]);
    assert.deepEqual(lines, [1, 2, 6, 1, 2, 5, 1, 2, 3, 2, 6, 7, 8, 9, 1], "3, then 3 again found and stopped, then 2");
    const marks = await state(page, () => window.marks);
    // The second 3 ended at its stop, with no line of the insertion after
    // it: only the loop's test before it is marked.
    assert.ok(marks.some((m) => m.now.join() === "5" && m.passed.join() === "2"), JSON.stringify(marks));
    assert.ok(!marks.some((m) => m.now.join() === "5" && m.passed.some((l) => l > 5)), JSON.stringify(marks));
    // Waiting after 2, its way down, the loop's tests, and the heights' and
    // balance factors' lines, which passed in no time, are still marked.
    assert.deepEqual(marks.at(-1), { now: [1], passed: [2, 3, 6, 7, 8, 9] });
  } finally {
    await context.close();
  }
});

// axe-core's findings that bar a student: serious and critical ones.
async function barriers(page) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate(() => axe.run(document, { resultTypes: ["violations"] }));
  return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

test("axe-core finds nothing serious in any state of the page, on a desk and on a phone", async () => {
  const lesson = (page) => page.getByRole("button", { name: "Lesson", exact: true }).click();
  const states = [
    ["intro", "", async (page) => waitFor(page, () => avlPage.state === "running" && avlPage.wake !== null, "the intro")],
    ["prompt", "#keys=5", async (page) => waitFor(page, () => avlPage.numbers.length === 1 && avlPage.wake !== null, "the prompt")],
    ["tools open", "#keys=5", async (page) => {
      await waitFor(page, () => avlPage.numbers.length === 1 && avlPage.wake !== null, "the prompt");
      await lesson(page);
      for (const name of ["Code", "Heights and balance", "Predict", "Examples"])
        await page.getByRole("button", { name, exact: true }).click();
    }],
    ["question", "#keys=10,20&predict=1&code=1", async (page) =>
      waitFor(page, () => avlPage.lesson.asking === true, "the question")],
    ["review", "#keys=10,20&code=1&bf=1", async (page) => {
      await waitFor(page, () => avlPage.numbers.length === 2 && avlPage.wake !== null, "the numbers");
      await page.locator("#back").click();
    }],
    ["end", "#keys=10", async (page) => {
      await waitFor(page, () => avlPage.numbers.length === 1 && avlPage.wake !== null, "the number");
      await page.keyboard.press("Escape");
      await waitFor(page, () => avlPage.state === "ended", "the end");
    }],
  ];
  for (const [device, options] of [["desk", kDesk], ["phone", kPhone]]) {
    for (const [name, hash, reach] of states) {
      const context = await browser.newContext(options);
      const page = await context.newPage();
      try {
        await page.goto(baseUrl + hash);
        await reach(page);
        assert.deepEqual(await barriers(page), [], `${device}, ${name}`);
      } finally {
        await context.close();
      }
    }
  }
});

test("asked for less motion, the page offers Motion, off: the intro and the glide jump to their last picture", async () => {
  const { frames: expected } = headless.frames("  102030");
  for (const motion of [false, true]) {
    const context = await browser.newContext({ ...kDesk, reducedMotion: "reduce" });
    const page = await context.newPage();
    // Which live picture the canvas was drawn with, each time it was.
    await page.addInitScript(() => {
      window.drawn = [];
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (this.canvas.id === "picture") window.drawn.push(avlPage.pictures);
        return put.apply(this, args);
      };
    });
    try {
      await page.goto(baseUrl + "#bf=0");
      const button = page.getByRole("button", { name: "Motion", exact: true });
      assert.equal(await button.getAttribute("aria-pressed"), "false", "off at first");
      if (motion) await button.click();
      await waitFor(page, () => avlPage.state === "running" && avlPage.wake !== null, "the intro's end");
      for (const key of [" ", " ", "1", "0", "2", "0", "3", "0"]) await page.keyboard.press(key);
      await waitFor(page, (n) => avlPage.frames.length === n && avlPage.wake !== null, "the session", expected.length);
      // Live pictures by the events that came with them (0-based); a draw
      // records the count of pictures before it, which is the index of the
      // picture drawn, or one more when a frozen canvas catches up.
      const drawn = new Set(await state(page, () => window.drawn));
      const of = (kind) => state(page, (kind) => avlPage.events.filter((e) => e.kind === kind).map((e) => e.i), kind);
      const glide = await of("glide frame"), intro = await of("intro"), settled = await of("settled");
      assert.ok(glide.length === 25 && intro.length > 100, `${glide.length} glide and ${intro.length} intro pictures`);
      const shownOf = (list) => list.filter((i) => drawn.has(i)).length;
      if (motion) {
        assert.equal(shownOf(glide), 25, "with motion, every glide picture");
        assert.ok(shownOf(intro) > 100, "with motion, the intro");
      } else {
        assert.equal(shownOf(glide), 0, "no glide picture drawn");
        assert.ok(shownOf(intro) <= 2, `${shownOf(intro)} intro pictures drawn`);
        // The tree settled after the rotation is drawn.
        assert.ok(drawn.has(settled.at(-1) + 1), "the settled tree");
      }
      // The timeline keeps every picture either way.
      assert.equal(await state(page, () => avlPage.pictures), expected.length);
    } finally {
      await context.close();
    }
  }
});

// Whether an element is on screen and not covered: the element found at
// its centre is itself or inside it.
const seen = (page, selector) => page.evaluate((selector) => {
  const el = document.querySelector(selector);
  const r = el.getBoundingClientRect();
  if (r.width === 0 || r.height === 0) return false;
  const x = Math.min(r.left + r.width / 2, innerWidth - 1), y = Math.min(r.top + Math.min(r.height, 20) / 2, innerHeight - 1);
  const at = document.elementFromPoint(x, y);
  return at !== null && (at === el || el.contains(at));
}, selector);

test("with every panel open, on a phone either way, a tablet, a projector and a laptop, nothing covers what matters", async () => {
  const sizes = [
    // width, height, touch, the picture's least width
    [390, 844, true, 360], [844, 390, true, 400], [820, 1180, true, 600], [1024, 768, false, 600], [1366, 768, false, 700],
  ];
  for (const [width, height, touch, least] of sizes) {
    const what = `${width} x ${height}`;
    const context = await browser.newContext({ viewport: { width, height }, hasTouch: touch, isMobile: touch, deviceScaleFactor: 1 });
    const page = await context.newPage();
    try {
      await page.goto(baseUrl + "#keys=10,20,30&code=1&bf=1&predict=1");
      await waitFor(page, () => avlPage.lesson.asking === true, `${what}: the question`);
      const layout = await page.evaluate(() => {
        const r = document.getElementById("picture").getBoundingClientRect();
        return { scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
                 picture: [r.left, r.top, r.right, r.bottom] };
      });
      assert.deepEqual([layout.scrollWidth, layout.scrollHeight], [width, height], `${what}: the page does not scroll`);
      const [left, top, right, bottom] = layout.picture;
      assert.ok(right - left >= least, `${what}: the picture is ${right - left} wide`);
      assert.ok(left >= 0 && top >= 0 && right <= width && bottom <= height, `${what}: the picture on screen`);
      // Nothing over the picture: its middle and its corners are its own or the overlay's.
      const covered = await page.evaluate(([l, t, r, b]) => [[(l + r) / 2, (t + b) / 2], [l + 2, t + 2], [r - 2, t + 2], [l + 2, b - 2], [r - 2, b - 2]]
        .filter(([x, y]) => !["picture", "overlay"].includes(document.elementFromPoint(x, y)?.id)), layout.picture);
      assert.deepEqual(covered, [], `${what}: the picture covered`);
      // On a touch screen the keypad is there too, taking its share.
      assert.equal(await page.evaluate(() => document.body.dataset.keypad === "shown"), touch, `${what}: the keypad shown`);
      // The question and the line the program is held at, in view together.
      for (const selector of ["#question", '[data-answer="none"]', '[data-answer="double right-left"]', "#status", "#lesson-toggle",
                              "#code-lines li.now"])
        assert.ok(await seen(page, selector), `${what}: ${selector} in view at the question`);
      // Answered, the program goes on, and the line it is at is in view.
      await page.locator('[data-answer="none"]').click();
      await waitFor(page, () => avlPage.lesson.asking === true, `${what}: the question about 30`);
      await page.locator('[data-answer="single left"]').click();
      await waitFor(page, () => avlPage.numbers.length === 3 && avlPage.wake !== null, `${what}: the session`);
      assert.ok(await seen(page, "#code-lines li.now"), `${what}: the highlighted line in view`);
    } finally {
      await context.close();
    }
  }
});

test("Pause while reviewing pauses, and the help line says why the program is held", async () => {
  const { page, context, problems } = await openPage("#keys=10,20&speed=2");
  try {
    await waitFor(page, () => avlPage.numbers.length === 2 && avlPage.wake !== null, "the numbers");
    assert.doesNotMatch(await help(page), /paused|waits/, "not held");
    await page.locator("#back").click();
    assert.match(await help(page), /while you look back/);
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    assert.equal(await page.locator("#pause").textContent(), "Resume");
    assert.ok(await page.locator("#live").isVisible(), "still reviewing");
    assert.match(await help(page), /paused while you look back/);
    await page.locator("#live").click();
    assert.match(await help(page), /is paused; Resume/);
    await page.getByRole("button", { name: "Resume", exact: true }).click();
    assert.doesNotMatch(await help(page), /paused|waits/);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("at the question the overlay shows the heights as they now are: the node out of balance at +2, the new leaf at its place", async () => {
  const { page, context, problems } = await openPage("#keys=10,20,30&bf=1&predict=1");
  try {
    await waitFor(page, () => avlPage.lesson.asking === true, "the question about 20");
    await page.locator('[data-answer="none"]').click();
    await waitFor(page, () => avlPage.lesson.asking === true && avlPage.events.at(-1).number === 30, "the question about 30");
    const labels = await state(page, () => avlPage.lesson.labels);
    const figures = Object.fromEntries(labels.map((l) => [l.key, [l.height, l.balance]]));
    assert.deepEqual(figures, { 10: [2, 2], 20: [1, 1], 30: [0, 0] });
    // Each node where the program draws it, the new leaf too: down to the right, none at the top left.
    const at = Object.fromEntries(labels.map((l) => [l.key, l]));
    assert.ok(at[10].x < at[20].x && at[20].x < at[30].x && at[10].y < at[20].y && at[20].y < at[30].y,
              JSON.stringify(labels));
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
