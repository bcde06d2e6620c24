// The page in the browser engines other than Chromium, behind one small
// interface, so that a test runs the same steps in each:
//
//   const engine = await launchEngine("firefox" | "webkit");
//   const page = await engine.newPage({ width, height });
//   await page.goto(url); await page.press("Enter"); await page.click("#id");
//   await page.evaluate((arg) => ..., arg); await page.problems(); await page.close();
//   await engine.close();
//
// Firefox (Debian's firefox-esr) is driven by puppeteer-core over WebDriver
// BiDi. WebKit (WebKitGTK's MiniBrowser) is driven over classic WebDriver
// through WebKitWebDriver, with a client of a few lines below; it needs an
// X display, so it runs on an Xvfb of its own on a display Xvfb picks.
//
// findEngine(name) says what is missing for an engine, or null when it can
// be launched.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import puppeteer from "puppeteer-core";

function onPath(program) {
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    const candidate = path.join(dir, program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

// WebKitGTK's own browser, which WebKitWebDriver starts for a session.
function miniBrowser() {
  for (const lib of ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"]) {
    for (const api of ["webkit2gtk-4.1", "webkit2gtk-4.0", "webkitgtk-6.0"]) {
      const candidate = path.join(lib, api, "MiniBrowser");
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// What is missing to run the engine, in words, or null.
export function findEngine(name) {
  if (name === "firefox") {
    return onPath("firefox-esr") || onPath("firefox") ? null : "firefox-esr is not installed";
  }
  if (name === "webkit") {
    if (!onPath("WebKitWebDriver")) return "WebKitWebDriver (webkit2gtk-driver) is not installed";
    if (!miniBrowser()) return "WebKitGTK's MiniBrowser is not installed";
    if (!onPath("Xvfb")) return "Xvfb, which WebKitGTK needs as its display, is not installed";
    return null;
  }
  return `no engine called ${name}`;
}

export function launchEngine(name) {
  const missing = findEngine(name);
  if (missing) throw new Error(missing);
  return name === "firefox" ? launchFirefox() : launchWebKit();
}

// ---------------------------------------------------------------------------
// Firefox over WebDriver BiDi

// The test's key names (as Headless.keyPresses gives them) in puppeteer's.
const bidiKeys = { Space: " " };

async function launchFirefox() {
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: onPath("firefox-esr") ?? onPath("firefox"),
    headless: true,
    // Nothing of its own on the network: no updates, no telemetry, no
    // remote settings.
    extraPrefsFirefox: {
      "app.update.enabled": false,
      "browser.safebrowsing.malware.enabled": false,
      "browser.safebrowsing.phishing.enabled": false,
      "datareporting.policy.dataSubmissionEnabled": false,
      "network.captive-portal-service.enabled": false,
      "network.connectivity-service.enabled": false,
    },
  });
  return {
    name: "firefox",
    async newPage({ width, height }) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      const problems = [];
      page.on("pageerror", (e) => problems.push(String(e)));
      page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
      return {
        problems: async () => [...problems],
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        press: (key) => page.keyboard.press(bidiKeys[key] ?? key),
        click: (selector) => page.click(selector),
        // A touch on the element's centre; the page acts on the click it brings.
        tap: (selector) => page.tap(selector),
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// ---------------------------------------------------------------------------
// WebKit over classic WebDriver

// The test's key names as WebDriver's key values.
const webDriverKeys = { Space: " ", Enter: "\uE007", Escape: "\uE00C", Backspace: "\uE003", Tab: "\uE004" };
const kElement = "element-6066-11e4-a52e-4f735466cecf";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer().once("error", reject).listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb on a display it picks itself, and that display's name.
function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                     { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  return new Promise((resolve, reject) => {
    xvfb.once("error", reject);
    xvfb.once("exit", (code) => reject(new Error(`Xvfb ended at once (${code})`)));
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve({ xvfb, display: `:${text.trim()}` });
    });
  });
}

async function launchWebKit() {
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  const driver = spawn(onPath("WebKitWebDriver"), [`--port=${port}`, "--host=local"],
                       { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "ignore", "pipe"] });
  let driverLog = "";
  driver.stderr.on("data", (d) => { driverLog = (driverLog + d).slice(-4000); });
  const stop = () => { driver.kill(); xvfb.kill(); };
  const base = `http://127.0.0.1:${port}`;
  async function command(method, where, body) {
    const response = await fetch(base + where, {
      method, headers: { "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      const { error, message } = answer.value ?? {};
      throw new Error(`WebDriver ${method} ${where}: ${error}: ${message}`);
    }
    return answer.value;
  }
  try {
    // The driver listens a moment after it starts.
    const end = Date.now() + 10000;
    for (;;) {
      try {
        if ((await command("GET", "/status")).ready) break;
      } catch (e) {
        if (Date.now() > end) throw new Error(`WebKitWebDriver did not answer: ${e.message} ${driverLog}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  } catch (e) {
    stop();
    throw e;
  }
  const browserOptions = { binary: miniBrowser(), args: ["--automation"] };
  return {
    name: "webkit",
    // Each page is a session of its own, so a browser of its own: nothing
    // of one page's stays for the next.
    async newPage({ width, height }) {
      const { sessionId } = await command("POST", "/session", {
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": browserOptions } },
      });
      const s = (where) => `/session/${sessionId}${where}`;
      const evaluate = (fn, arg) => command("POST", s("/execute/sync"), {
        script: `return (${fn})(arguments[0]);`, args: [arg ?? null],
      });
      const element = async (selector) => {
        const found = await command("POST", s("/element"), { using: "css selector", value: selector });
        // The reference's key, or the older one some drivers give.
        return found[kElement] ?? found.ELEMENT;
      };
      // The window is sized so that the page's own area is width x height:
      // the window's frame and toolbar take what the first try shows.
      let rect = { width, height };
      for (let i = 0; i < 3; ++i) {
        await command("POST", s("/window/rect"), rect);
        const inner = await evaluate(() => [innerWidth, innerHeight]);
        if (inner[0] === width && inner[1] === height) break;
        rect = { width: rect.width + width - inner[0], height: rect.height + height - inner[1] };
      }
      return {
        problems: () => evaluate(() => window.avlProblems ?? ["the page was never opened"]),
        async goto(url) {
          await command("POST", s("/url"), { url });
          // What goes wrong on the page from here on is kept, to be read back.
          await evaluate(() => {
            window.avlProblems = [];
            addEventListener("error", (e) => window.avlProblems.push(String(e.message)));
            addEventListener("unhandledrejection", (e) => window.avlProblems.push(String(e.reason)));
          });
        },
        evaluate,
        press: async (key) => {
          const value = webDriverKeys[key] ?? key;
          await command("POST", s("/actions"), {
            actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }],
          });
        },
        click: async (selector) => command("POST", s(`/element/${await element(selector)}/click`), {}),
        tap: async (selector) => {
          const origin = { [kElement]: await element(selector) };
          await command("POST", s("/actions"), {
            actions: [{
              type: "pointer", id: "finger", parameters: { pointerType: "touch" },
              actions: [{ type: "pointerMove", origin, x: 0, y: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
            }],
          });
          await command("DELETE", s("/actions"));
        },
        close: () => command("DELETE", s("")),
      };
    },
    close: async () => stop(),
  };
}
