// The SCORM 1.2 package on a course platform, in a real browser: the zip
// is unpacked as a platform does, its manifest read, and its lesson run
// under scorm-again's SCORM 1.2 run-time API, launched in a frame two
// levels down and in a window of its own. The attempt must open as
// "incomplete", stay so while the numbers typed make no rotation, become
// "completed" with the first rotation, and end with the time spent; the
// lesson reaches nothing but its own files and stores nothing.
//
//   node scorm_e2e.mjs WEB_DIR AVL_FRAMES CMAKE
//
// WEB_DIR holds avl-demo.html and avl-demo-scorm.zip (page/build.sh);
// AVL_FRAMES gives the keys of the prepared sessions; CMAKE unpacks the zip.
// The browser is the system's chromium, found on PATH.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { Headless, preparedSession, servePage, poll } from "./page_support.mjs";

const [webArg, framesTool, cmake] = process.argv.slice(2);
const webDir = webArg && path.resolve(webArg);
if (!webArg || !framesTool || !cmake) {
  console.error("usage: node scorm_e2e.mjs WEB_DIR AVL_FRAMES CMAKE");
  process.exit(64);
}
const headless = new Headless(framesTool);
// 10, 20 and 30: the third number rotates, at the root.
const rotating = preparedSession("single-left-root");

const kBridgeTag = '<script src="scorm_bridge.js"></script>\n';
const kPrompt = "Input a number from 1 to 99";

const root = fs.mkdtempSync(path.join(os.tmpdir(), "avl-scorm-"));
const lessonDir = path.join(root, "lesson");
let served;
let zipFiles;

// The platform: the run-time API as window.API, and a log of every call the
// lesson makes to it. The lesson is launched in a frame inside a frame, or
// in a window it opens.
const kPlatform = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Course</title><link rel="icon" href="data:,">
<script src="scorm12.js"></script>
<script>
  window.API = new Scorm12API({ logLevel: 4 });
  window.calls = [];
  for (const name of ["LMSInitialize", "LMSSetValue", "LMSCommit", "LMSFinish"])
    API.on(name, (element, value) => calls.push(element === undefined ? [name] : [name, element, value]));
  // Every call as the lesson makes it, with the state of the lesson's page
  // at that moment and the error it left; delayMs makes each call as slow
  // as a platform's far away.
  window.asked = [];
  window.delayMs = 0;
  function lessonWindow() {
    try {
      const outer = document.querySelector("iframe");
      if (outer) return outer.contentDocument.getElementById("lesson").contentWindow;
      return window.lessonPopup && !lessonPopup.closed ? lessonPopup : null;
    } catch (e) {
      return null;
    }
  }
  for (const name of ["LMSInitialize", "LMSGetValue", "LMSSetValue", "LMSCommit", "LMSFinish"]) {
    const real = API[name].bind(API);
    API[name] = (...args) => {
      const lesson = lessonWindow();
      const until = Date.now() + delayMs;
      while (Date.now() < until) {}
      const result = real(...args);
      asked.push({ name, element: args[0], ready: lesson ? lesson.document.readyState : null,
                   error: String(API.LMSGetLastError()) });
      return result;
    };
  }
  function launch(how, address) {
    if (how === "window") return (window.lessonPopup = window.open(address, "lesson"));
    const outer = document.createElement("iframe");
    outer.title = "Course frame";
    outer.srcdoc = '<iframe id="lesson" title="AVL tree" allow="fullscreen" style="width:700px;height:500px" src="' +
                   new URL(address, location.href).href + '"></iframe>';
    outer.style.width = "720px";
    outer.style.height = "520px";
    document.body.appendChild(outer);
  }
</script></head><body></body></html>
`;

before(async () => {
  const zip = path.join(webDir, "avl-demo-scorm.zip");
  assert.ok(fs.existsSync(zip), `no avl-demo-scorm.zip in ${webDir}: run page/build.sh`);
  fs.mkdirSync(lessonDir);
  execFileSync(cmake, ["-E", "tar", "xf", zip], { cwd: lessonDir });
  zipFiles = fs.readdirSync(lessonDir, { recursive: true }).sort();
  fs.writeFileSync(path.join(root, "index.html"), kPlatform);
  const require = createRequire(import.meta.url);
  fs.copyFileSync(require.resolve("scorm-again/scorm12"), path.join(root, "scorm12.js"));
  served = await servePage(root);
});

after(async () => {
  await served?.stop();
  headless.remove();
  fs.rmSync(root, { recursive: true, force: true });
});

test("the package holds the manifest, the page with the bridge added, and the bridge", async () => {
  assert.deepEqual(zipFiles, ["avl-demo.html", "imsmanifest.xml", "scorm_bridge.js"]);
  // The page is the single file, with only the bridge's script tag added
  // before its end.
  const page = fs.readFileSync(path.join(lessonDir, "avl-demo.html"), "utf8");
  const single = fs.readFileSync(path.join(webDir, "avl-demo.html"), "utf8");
  const at = page.lastIndexOf(kBridgeTag);
  assert.ok(at > 0, "the page does not load the bridge");
  assert.equal(page.slice(0, at) + page.slice(at + kBridgeTag.length), single);
  assert.match(page.slice(at), /^<script src="scorm_bridge.js"><\/script>\n<\/body>/);

  // The manifest, read by the browser's XML parser as a platform reads it.
  const context = await served.browser.newContext();
  try {
    const reader = await context.newPage();
    const manifest = await reader.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, "application/xml");
      if (doc.getElementsByTagName("parsererror").length > 0) return { error: doc.documentElement.textContent };
      const cp = "http://www.imsproject.org/xsd/imscp_rootv1p1p2";
      const adl = "http://www.adlnet.org/xsd/adlcp_rootv1p2";
      const one = (name) => doc.getElementsByTagNameNS(cp, name);
      const org = one("organizations")[0];
      const defaultOrg = [...one("organization")].find((o) => o.getAttribute("identifier") === org.getAttribute("default"));
      const item = defaultOrg && defaultOrg.getElementsByTagNameNS(cp, "item")[0];
      const resource = [...one("resource")].find((r) => r.getAttribute("identifier") === item?.getAttribute("identifierref"));
      return {
        root: doc.documentElement.localName,
        schema: one("schema")[0]?.textContent,
        schemaversion: one("schemaversion")[0]?.textContent,
        title: defaultOrg?.getElementsByTagNameNS(cp, "title")[0]?.textContent,
        scormType: resource?.getAttributeNS(adl, "scormtype"),
        href: resource?.getAttribute("href"),
        files: [...(resource?.getElementsByTagNameNS(cp, "file") ?? [])].map((f) => f.getAttribute("href")).sort(),
      };
    }, fs.readFileSync(path.join(lessonDir, "imsmanifest.xml"), "utf8"));
    assert.deepEqual(manifest, {
      root: "manifest",
      schema: "ADL SCORM",
      schemaversion: "1.2",
      title: "AVL tree demonstration",
      scormType: "sco",
      href: "avl-demo.html",
      files: ["avl-demo.html", "scorm_bridge.js"],
    });
  } finally {
    await context.close();
  }
});

// The calls that set one element, in order, as [value, ...].
const values = (calls, element) => calls.filter((c) => c[0] === "LMSSetValue" && c[1] === element).map((c) => c[2]);

for (const how of ["frame", "window"]) {
  test(`launched in a ${how}, the attempt is incomplete until a rotation, then completed`, async () => {
    const context = await served.browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 });
    const outside = [];
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(served.baseUrl) || url.startsWith("about:")) return route.continue();
      outside.push(url);
      return route.abort();
    });
    const problems = [];
    context.on("page", (p) => {
      p.on("pageerror", (e) => problems.push(String(e)));
      p.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
    });
    try {
      const platform = await context.newPage();
      await platform.goto(served.baseUrl);
      const calls = () => platform.evaluate(() => window.calls);
      let lesson;
      let popup = null;
      if (how === "window") {
        [popup] = await Promise.all([context.waitForEvent("page"),
                                     platform.evaluate(() => { launch("window", "lesson/avl-demo.html"); })]);
        lesson = popup.mainFrame();
      } else {
        await platform.evaluate(() => launch("frame", "lesson/avl-demo.html"));
        lesson = await poll(() => platform.frames().find((f) => f.url().endsWith("/lesson/avl-demo.html")), 10000,
                            "the lesson's frame");
      }
      await lesson.waitForFunction(() => typeof avlPage === "object" && avlPage.state === "running", null,
                                   { timeout: 30000 });

      await poll(async () => (await calls()).some((c) => c[0] === "LMSCommit"), 10000, "the first commit");
      let log = await calls();
      assert.deepEqual(log[0], ["LMSInitialize"]);
      assert.deepEqual(values(log, "cmi.core.lesson_status"), ["incomplete"]);

      // The intro's two keys, 10 and 20: no rotation yet, so still
      // incomplete once both stand.
      assert.equal(rotating.numbers, "10,20,30");
      const presses = headless.keyPresses(rotating.keys);
      assert.deepEqual(presses.slice(6), ["3", "0", "0", "0"]);
      await lesson.locator("#picture").click();
      const keyboard = (popup ?? platform).keyboard;
      for (const key of presses.slice(0, 6)) await keyboard.press(key);
      await poll(() => lesson.evaluate((prompt) => avlPage.said.filter((s) => s === prompt).length >= 3, kPrompt),
                 60000, "the prompt after 20");
      assert.deepEqual(await lesson.evaluate(() => avlPage.numbers), [10, 20]);
      assert.deepEqual(values(await calls(), "cmi.core.lesson_status"), ["incomplete"]);
      assert.equal(await platform.evaluate(() => API.LMSGetValue("cmi.core.lesson_status")), "incomplete");

      // 30 rotates the tree: completed, and committed, while it is shown.
      for (const key of presses.slice(6, 8)) await keyboard.press(key);
      await poll(async () => values(await calls(), "cmi.core.lesson_status").includes("completed"), 60000,
                 "completed");
      log = await calls();
      assert.deepEqual(values(log, "cmi.core.lesson_status"), ["incomplete", "completed"]);
      const completedAt = log.findIndex((c) => c[2] === "completed");
      assert.ok(log.slice(completedAt).some((c) => c[0] === "LMSCommit"), "completed is not committed");
      assert.ok(await lesson.evaluate(() => avlPage.said.includes("The tree is rebalanced")));
      assert.equal(await platform.evaluate(() => API.LMSGetValue("cmi.core.lesson_status")), "completed");

      // 00 ends the program; the lesson keeps nothing of its own.
      for (const key of presses.slice(8)) await keyboard.press(key);
      await lesson.waitForFunction(() => avlPage.state === "ended", null, { timeout: 30000 });
      assert.deepEqual(await lesson.evaluate(() => [localStorage.length, sessionStorage.length, document.cookie]),
                       [0, 0, ""]);
      assert.deepEqual(await context.cookies(), []);

      // Leaving the lesson ends the attempt with the time it took.
      if (popup) await popup.close({ runBeforeUnload: true });
      else await platform.evaluate(() => document.querySelector("iframe").remove());
      // The attempt is finished once no lesson page has taken it up for a
      // few seconds.
      await poll(async () => (await calls()).some((c) => c[0] === "LMSFinish"), 30000, "LMSFinish");
      log = await calls();
      const times = values(log, "cmi.core.session_time");
      assert.equal(times.length, 1);
      assert.match(times[0], /^\d{4}:\d{2}:\d{2}\.\d{2}$/);
      const [h, m, s] = times[0].split(":").map(Number);
      assert.ok(h * 3600 + m * 60 + s > 1, `session time ${times[0]}`);
      assert.equal(log.filter((c) => c[0] === "LMSFinish").length, 1);
      assert.equal(log.filter((c) => c[0] === "LMSInitialize").length, 1);
      assert.equal(await platform.evaluate(() => API.cmi.core.lesson_status), "completed");

      assert.deepEqual(outside, [], "requests beyond the package and the platform");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

// Launches the lesson in a frame at address; gives the platform's page and
// the lesson's frame once the program runs.
async function launchInFrame(context, address) {
  const platform = await context.newPage();
  await platform.goto(served.baseUrl);
  await platform.evaluate((a) => launch("frame", a), address);
  const lesson = await poll(() => platform.frames().find((f) => f.url().includes("/lesson/avl-demo.html")), 10000,
                            "the lesson's frame");
  await lesson.waitForFunction(() => typeof avlPage === "object" && avlPage.state === "running", null,
                               { timeout: 30000 });
  return { platform, lesson };
}

// The lesson's page after it has reloaded: a page without the mark the
// test left on the one before, running.
async function reloaded(lesson) {
  return poll(async () => {
    try {
      return await lesson.evaluate(() => !window.leftByTest && typeof avlPage === "object" &&
                                         avlPage.state === "running");
    } catch (e) {
      return false;  // between two documents
    }
  }, 30000, "the lesson's page again");
}

const kReloads = [
  {
    name: "a new link's numbers, which make the page reload itself",
    async act(lesson) {
      await lesson.evaluate(() => { location.hash = "#keys=10,20,30&speed=4"; });
      await reloaded(lesson);
    },
  },
  {
    name: "Start again at the end, then 10, 20, 30",
    async act(lesson, keyboard) {
      await poll(() => lesson.evaluate((prompt) => avlPage.said.filter((s) => s === prompt).length >= 3, kPrompt),
                 60000, "the prompt after 5");
      for (const key of ["0", "0"]) await keyboard.press(key);
      await lesson.waitForFunction(() => avlPage.state === "ended", null, { timeout: 30000 });
      await lesson.locator("#again").click();
      await reloaded(lesson);
      await lesson.locator("#picture").click();
      const presses = headless.keyPresses(rotating.keys);
      for (const key of presses.slice(0, 8)) await keyboard.press(key);
    },
  },
];

for (const reload of kReloads) {
  test(`the attempt goes on through ${reload.name}, and is completed by its rotation`, async () => {
    const context = await served.browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 });
    const problems = [];
    context.on("response", (r) => { if (r.status() >= 400) problems.push("HTTP " + r.status() + " " + r.url()); });
    context.on("page", (p) => {
      p.on("pageerror", (e) => problems.push(String(e)));
      p.on("console", (m) => { if (m.type() === "error") problems.push(m.text() + " " + m.location().url); });
    });
    try {
      const { platform, lesson } = await launchInFrame(context, "lesson/avl-demo.html#keys=10,5");
      await poll(() => platform.evaluate(() => asked.some((c) => c.name === "LMSCommit")), 10000, "the first commit");
      assert.equal(await platform.evaluate(() => API.cmi.core.lesson_status), "incomplete");
      await lesson.evaluate(() => { window.leftByTest = true; });

      await reload.act(lesson, platform.keyboard);
      await poll(() => platform.evaluate(() => API.cmi.core.lesson_status === "completed"), 60000,
                 "completed after the rotation");
      assert.ok(await lesson.evaluate(() => avlPage.said.includes("The tree is rebalanced")));

      // Leaving ends the attempt, once, completed; no call failed.
      await platform.evaluate(() => document.querySelector("iframe").remove());
      await poll(() => platform.evaluate(() => asked.some((c) => c.name === "LMSFinish")), 30000, "LMSFinish");
      const asked = await platform.evaluate(() => asked);
      assert.deepEqual(asked.filter((c) => c.error !== "0"), []);
      assert.equal(asked.filter((c) => c.name === "LMSInitialize").length, 1);
      assert.equal(asked.filter((c) => c.name === "LMSFinish").length, 1);
      assert.deepEqual(await platform.evaluate(() => [API.cmi.core.lesson_status, API.isTerminated()]),
                       ["completed", true]);
      const times = values(await platform.evaluate(() => window.calls), "cmi.core.session_time");
      assert.ok(times.length >= 1, "no session time");
      assert.match(times.at(-1), /^\d{4}:\d{2}:\d{2}\.\d{2}$/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test("a slow platform holds up neither the page's start nor the rotation's picture, and is asked once", async () => {
  const context = await served.browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 });
  // From the lesson's own document: how long after the rotation's pre-view
  // the next frame comes.
  await context.addInitScript(() => {
    document.addEventListener("avl-event", (e) => {
      if (!e.detail || e.detail.kind !== "pre-view") return;
      const at = performance.now();
      requestAnimationFrame(() => { (window.preViewFrameMs ||= []).push(performance.now() - at); });
    }, true);
  });
  try {
    const platform = await context.newPage();
    await platform.goto(served.baseUrl);
    await platform.evaluate(() => { delayMs = 2000; launch("frame", "lesson/avl-demo.html#keys=10,20,30&speed=4"); });
    const lesson = await poll(() => platform.frames().find((f) => f.url().includes("/lesson/avl-demo.html")), 10000,
                              "the lesson's frame");
    await poll(() => platform.evaluate(() => API.cmi.core.lesson_status === "completed"), 90000, "completed");
    const asked = await platform.evaluate(() => asked);
    // Nothing is asked while the page loads and starts: its first picture
    // does not wait for the platform.
    assert.deepEqual(asked.filter((c) => c.ready !== "complete"), []);
    assert.equal(asked.filter((c) => c.name === "LMSGetValue").length, 1);
    const frames = await lesson.evaluate(() => window.preViewFrameMs);
    assert.ok(frames && frames.length >= 1, "no pre-view");
    assert.ok(frames[0] < 1000, `the rotation's pre-view reached the screen ${Math.round(frames[0])} ms late`);
    assert.deepEqual(asked.filter((c) => c.error !== "0"), []);
  } finally {
    await context.close();
  }
});

test("opened on its own, with no platform around it, the lesson runs as the page does", async () => {
  const context = await served.browser.newContext();
  const problems = [];
  try {
    const page = await context.newPage();
    page.on("pageerror", (e) => problems.push(String(e)));
    page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
    await page.goto(served.baseUrl + "lesson/avl-demo.html");
    await page.waitForFunction(() => typeof avlPage === "object" && avlPage.state === "running", null, { timeout: 30000 });
    for (const key of headless.keyPresses(rotating.keys)) await page.keyboard.press(key);
    await page.waitForFunction(() => avlPage.state === "ended", null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => avlPage.exitCode), 0);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
