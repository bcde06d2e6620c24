// The lesson mode in a real browser: deletion, search and the traversals,
// chosen in the Lesson tools by keys and by taps on a phone, and opened by
// a link (#ops=). Every picture the page shows is avl-frames' picture for
// the same operations (avl-frames --ops), live and in review; the tree is
// carried into the mode and back to insertion; the procedure, heights and
// balance, Predict, the narration and the share link follow the mode.
//
//   node lesson_mode_e2e.mjs WEB_DIR AVL_FRAMES
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Headless, servePage, poll, canvasPicture, assertSamePixels } from "./page_support.mjs";

const [webDir, framesTool] = process.argv.slice(2);
if (!webDir || !framesTool) {
  console.error("usage: node lesson_mode_e2e.mjs WEB_DIR AVL_FRAMES");
  process.exit(64);
}

const kDesk = { viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 };
const kPhone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };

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
const operation = (page, name) => page.locator("#operations").getByRole("button", { name, exact: true });
const frames = (page) => page.evaluate(() => avlPage.frames.map((f) => ({ hash: f.hash, cause: f.cause })));
const frameCount = (page) => page.evaluate(() => avlPage.frames.length);
// The program waits for a key at a prompt for operation op, with at least n pictures shown.
const atPrompt = (page, op, n = 0) =>
  poll(() => page.evaluate(([op, n]) => avlPage.wake !== null && avlPage.operation === op && avlPage.frames.length >= n &&
                                         document.body.dataset.stage === "numbers", [op, n]),
       120000, `the prompt for operation ${op}`);

function expectSamePictures(shown, expected, what) {
  for (let i = 0; i < Math.min(shown.length, expected.length); ++i)
    assert.equal(shown[i].hash, expected[i].hash, `${what}: picture ${i + 1} is not ${expected[i].file} (${expected[i].cause})`);
  assert.equal(shown.length, expected.length, `${what}: number of pictures`);
}

// The number's keys as a person types them: two digits, or one and Enter.
function numberKeys(n) { return n < 10 ? [String(n), "Enter"] : String(n).split(""); }

test("a link with operations opens the lesson mode and shows avl-frames' pictures, live and in review", async () => {
  const ops = "10 20 30 40 50 -40 ?30 in";
  const { frames: expected } = headless.frames({ ops });
  const palette = headless.palette;
  const { page, context, problems } = await openPage(kDesk, "#ops=" + ops.replaceAll(" ", ",") + "&speed=4&code=1&bf=1");
  try {
    // The operations done, the prompt after the last is insertion's again.
    await poll(() => page.evaluate(() => avlPage.ops.length === 8 && avlPage.wake !== null), 120000, "the operations");
    assert.deepEqual(await page.evaluate(() => avlPage.ops), ["10", "20", "30", "40", "50", "-40", "?30", "in"]);
    await page.keyboard.press("0");
    await page.keyboard.press("0");
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 60000, "the end");
    expectSamePictures(await frames(page), expected, "live");
    // Reviewed: every tenth picture through the slider, pixel for pixel at the rebalance.
    const count = expected.length;
    for (let i = 0; i < count; i += 10) {
      await page.locator("#slider").fill(String(i + 1));
      assert.equal((await canvasPicture(page, palette, false)).hash, expected[i].hash, `picture ${i + 1} reviewed`);
    }
    const preView = expected.findIndex((f, i) => i > 0 && f.cause === "Delay" && i > count / 2);
    await page.locator("#slider").fill(String(preView + 1));
    assertSamePixels((await canvasPicture(page, palette, true)).pixels, expected[preView].pixels, "a picture of the deletion reviewed");
    // The share link carries the operations, so the same lesson opens again.
    assert.equal(await page.locator("#share").getAttribute("href"), "#ops=10,20,30,40,50,-40,?30,in&speed=4&code=1&bf=1");
    // What was said: the mode's own steps, in words.
    const said = (await page.evaluate(() => avlPage.said)).join(" | ");
    for (const words of ["Delete a number from 1 to 99", "Find a number from 1 to 99", "Visit: 1 in 2 pre 3 post 4 level"])
      assert.ok(said.includes(words), `the narration says "${words}"`);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a link whose operations cannot be read says so and opens the classic program", async () => {
  const { page, context, problems } = await openPage(kDesk, "#ops=10,-200,hop");
  try {
    await poll(() => page.evaluate(() => avlPage.state === "running" && /operations could not be read/.test(document.getElementById("status").textContent)),
               60000, "the link's note");
    // The intro runs: the classic program.
    assert.equal(await page.evaluate(() => document.body.dataset.stage), "intro");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// The classic program, then each operation chosen in the Lesson tools at a
// prompt, then insertion again. The pictures are the classic program's up
// to the change, then those of avl-frames --ops for the same operations,
// but for the prompt that each later change of operation asks again.
const kNames = ["Insert", "Delete", "Search", "Traversals"];
async function chooseAndType(page, steps, choose, type) {
  const redrawn = [];   // the pictures of the prompts asked again
  let current = 0;
  for (const [name, number] of steps) {
    const op = kNames.indexOf(name);
    await atPrompt(page, current);
    if (op !== current) {
      const before = await frameCount(page);
      await choose(name);
      await atPrompt(page, op, before + 1);
      redrawn.push(before - 1);
      current = op;
    }
    const done = await page.evaluate(() => avlPage.ops.length);
    for (const key of numberKeys(number)) await type(key);
    await poll(() => page.evaluate((done) => avlPage.ops.length > done, done), 60000, `${name} ${number} taken`);
  }
  await atPrompt(page, current);
  return redrawn;
}

const kTouch = {
  choose: (page) => async (name) => { await operation(page, name).tap(); },
  type: (page) => async (key) => { await page.locator(`#keypad [data-key="${key.toLowerCase()}"]`).tap(); },
};
const kKeys = {
  choose: (page) => async (name) => {
    await operation(page, name).focus();
    await page.keyboard.press("Enter");
    // Back to the picture: the student's next keys are the program's.
    await page.locator("#picture").focus();
  },
  type: (page) => async (key) => { await page.keyboard.press(key); },
};
for (const [what, options, by] of [["keys", kDesk, kKeys], ["taps on a phone", kPhone, kTouch]]) {
  test(`by ${what}: the tree is carried into the mode and back, and the pictures are avl-frames'`, async () => {
    const steps = [["Delete", 40], ["Search", 30], ["Search", 5], ["Traversals", 1], ["Delete", 20], ["Insert", 60]];
    const ops = "10 20 30 40 50 -40 ?30 ?5 in -20 60";
    const { frames: fromOps } = headless.frames({ ops });
    const { frames: classic } = headless.frames("  102030405000");
    const { frames: inserts } = headless.frames({ ops: "10 20 30 40 50" });
    const { page, context, problems } = await openPage(options, "#keys=10,20,30,40,50&speed=4");
    try {
      // The link's speed opens the Lesson tools.
      assert.equal(await page.locator("#lesson").isHidden(), false);
      await atPrompt(page, 0, classic.length - 3);
      const redrawn = await chooseAndType(page, steps, by.choose(page), by.type(page));
      for (const key of ["0", "0"]) await by.type(page)(key);
      await poll(() => page.evaluate(() => avlPage.state === "ended"), 120000, "the end");
      // Up to the classic prompt where Delete is chosen, the classic
      // program's pictures; from the mode's first prompt on, those of
      // avl-frames --ops, where the operations part from the insertions.
      // Each prompt asked again after the first change is left out.
      const parting = fromOps.findIndex((f, i) => f.hash !== inserts[i].hash);
      const expected = classic.slice(0, redrawn[0] + 1).concat(fromOps.slice(parting));
      const shown = (await frames(page)).filter((f, i) => !redrawn.slice(1).includes(i));
      expectSamePictures(shown, expected, `by ${what}`);
      assert.deepEqual(await page.evaluate(() => avlPage.ops), ops.split(" "));
      assert.equal(await page.locator("#share").getAttribute("href"), "#ops=" + ops.replaceAll(" ", ",") + "&speed=4");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test("after a deletion Predict asks at each node out of balance; the figures are true and the procedure is deletion's", async () => {
  const inserts = [88, 46, 57, 92, 39, 13, 52, 25, 24, 79, 73, 27];
  const { page, context, problems } = await openPage(kDesk, "#ops=" + inserts.join(",") + "&speed=4&code=1&bf=1");
  try {
    await atPrompt(page, 0, 1);
    await poll(() => page.evaluate((n) => avlPage.ops.length === n, inserts.length), 120000, "the insertions");
    await button(page, "Predict").click();
    await operation(page, "Delete").click();
    await atPrompt(page, 1);
    assert.equal(await page.locator("#code").getAttribute("data-procedure"), "delete", "the procedure follows the prompt's operation");
    for (const key of ["9", "2"]) await page.keyboard.press(key);
    // Two nodes out of balance on the way up, each asked before its rotation.
    const question = page.locator("#question");
    const verdicts = [];
    for (const [answer, unbalanced] of [["Single right", 88], ["Single left", 57]]) {
      await poll(async () => /out of balance/.test(await question.textContent()), 60000, "the question");
      assert.match(await question.textContent(), new RegExp(`What happens now\\? On the way up after the deletion, ${unbalanced} is out of balance`));
      // Held at the question: the figures over the picture are the tree's
      // own, the unbalanced node's -2 among them.
      const labels = await page.evaluate(() => avlPage.lesson.labels);
      const at = labels.find((l) => l.key === unbalanced);
      assert.ok(at, `a label at ${unbalanced}`);
      assert.equal(at.balance, -2, `the balance factor of ${unbalanced} before its rotation`);
      for (const l of labels) assert.ok(Math.abs(l.balance) <= 2);
      assert.equal(await page.locator("#code").getAttribute("data-procedure"), "delete");
      const before = await frameCount(page);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await frameCount(page), before, "the program is held while asking");
      await page.locator("#predict").getByRole("button", { name: answer, exact: true }).click();
      await poll(async () => (await page.locator("#verdict").textContent()) !== "", 60000, "the verdict");
      verdicts.push(await page.locator("#verdict").textContent());
      await poll(async () => !/out of balance/.test(await question.textContent()), 60000, "the question answered");
    }
    assert.match(verdicts[0], /^Right: single right rotation at 88/);
    assert.match(verdicts[1], /^Not quite: single right rotation at 57/);
    assert.equal(await page.locator("#score").textContent(), "Score: 1 of 2");
    await atPrompt(page, 1);
    assert.equal(await page.evaluate(() => avlPage.ops.at(-1)), "-92");
    // After the deletion every figure is the settled tree's, none at +-2.
    for (const l of await page.evaluate(() => avlPage.lesson.labels)) assert.ok(Math.abs(l.balance) <= 1, `${l.key}: ${l.balance}`);

    // A traversal: its own procedure, the visit line lit, the order
    // written out on the caption line and in the narration.
    await operation(page, "Traversals").click();
    await atPrompt(page, 3);
    for (const key of ["2", "Enter"]) await page.keyboard.press(key);
    await poll(async () => /Pre-order so far: \d+, \d+/.test(await page.locator("#caption").textContent()), 60000, "the visits");
    assert.equal(await page.locator("#code").getAttribute("data-procedure"), "pre");
    assert.equal(await page.locator("#code li.now").textContent(), "  visit(node)");
    await atPrompt(page, 3);
    const said = await page.evaluate(() => avlPage.said);
    assert.ok(said.some((s) => /^Visit \d+; the order so far: \d+(, \d+){10}$/.test(s)), "the last visit said with the whole order");
    // Search, not found: the last line of its procedure.
    await operation(page, "Search").click();
    await atPrompt(page, 2);
    for (const key of ["9", "9"]) await page.keyboard.press(key);
    await poll(async () => /99 is not in the tree/.test(await page.locator("#caption").textContent()), 60000, "not found");
    assert.equal(await page.locator("#code").getAttribute("data-procedure"), "search");
    assert.equal(await page.locator("#code li.now").textContent(), "x is not in the tree");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the Examples menu opens each prepared lesson of the mode, whose pictures are avl-frames'", async () => {
  const lessons = fs.readFileSync(new URL("../../lessons/lesson_sessions.tsv", import.meta.url), "utf8")
    .split("\n").slice(1).filter((l) => l !== "").map((l) => l.split("\t"));
  const { page, context, problems } = await openPage(kPhone, "#speed=4");
  try {
    await button(page, "Examples").tap();
    const labels = await page.locator("#examples button").allTextContents();
    for (const [, ops, , shows] of lessons) {
      const label = "Lesson mode: " + shows.charAt(0).toUpperCase() + shows.slice(1) + " (" + ops.split(" ").join(", ") + ")";
      assert.ok(labels.includes(label), `the menu has ${label}`);
    }
    // One of them, a deletion with a balanced child, as a student opens it.
    const [, ops, , shows] = lessons.find(([name]) => name === "delete-balanced-right-child");
    // The link is a new start: the page loads again.
    const reloaded = page.waitForEvent("load");
    await page.locator("#examples button", { hasText: shows }).tap();
    await reloaded;
    assert.equal(await page.evaluate(() => location.hash), "#ops=" + ops.split(" ").join(",") + "&speed=4");
    await poll(() => page.evaluate((n) => avlPage.ops.length === n && avlPage.wake !== null, ops.split(" ").length), 120000, "the lesson");
    await page.locator('#keypad [data-key="0"]').tap();
    await page.locator('#keypad [data-key="0"]').tap();
    await poll(() => page.evaluate(() => avlPage.state === "ended"), 60000, "the end");
    expectSamePictures(await frames(page), headless.frames({ ops }).frames, "the prepared lesson");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("at \"Wrong input\" the classic program takes a change of operation at its next prompt, the mode asks again at once", async () => {
  const { page, context, problems } = await openPage(kDesk, "#keys=20,10&speed=4");
  const status = () => page.locator("#status").textContent();
  try {
    // The classic program shows "Wrong input": the number being asked for
    // is still an insertion's, and the choice waits for the next prompt.
    await atPrompt(page, 0, 1);
    await poll(() => page.evaluate(() => avlPage.numbers.length === 2), 60000, "the insertions");
    await page.keyboard.press("x");
    await poll(() => page.evaluate(() => avlPage.said.includes("Wrong input")), 60000, "Wrong input");
    await operation(page, "Search").click();
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => avlPage.operation), 0, "no hand-over while Wrong input is shown");
    for (const key of ["1", "5"]) await page.keyboard.press(key);
    await poll(() => page.evaluate(() => avlPage.operation === 2), 60000, "the search prompt");
    assert.equal(await page.evaluate(() => avlPage.ops.at(-1)), "15");
    // In the mode: woken at "Wrong input", the entry clears it and asks for the new operation.
    await atPrompt(page, 2);
    await page.keyboard.press("y");
    await poll(() => page.evaluate(() => avlPage.said.filter((s) => s === "Wrong input").length >= 2), 60000, "Wrong input again");
    await operation(page, "Delete").click();
    await atPrompt(page, 1);
    assert.match(await status(), /^Delete:/);
    for (const key of ["1", "0"]) await page.keyboard.press(key);
    await poll(() => page.evaluate(() => avlPage.ops.at(-1) === "-10"), 60000, "the deletion");
    assert.deepEqual(await page.evaluate(() => avlPage.ops), ["20", "10", "15", "-10"]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
