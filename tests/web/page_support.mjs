// What the browser tests share: PNG files, the pictures of the headless
// program for the same keys, serving the built page, and reading the page's
// canvas.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { chromium } from "playwright-core";

export const kWidth = 640;
export const kHeight = 350;

// ---------------------------------------------------------------------------
// PNG files

function pngChunks(buffer) {
  assert.equal(buffer.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n", "not a PNG file");
  const chunks = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    chunks.push({ type: buffer.subarray(at + 4, at + 8).toString("latin1"), data: buffer.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

// A picture written by the headless tools: 8-bit palette indices, every row
// unfiltered, 640 x 350 unless told. Gives the indices and the palette as
// [r, g, b] triples.
export function readIndexedPng(file, { width: wantWidth = kWidth, height: wantHeight = kHeight } = {}) {
  const chunks = pngChunks(fs.readFileSync(file));
  const header = chunks.find((c) => c.type === "IHDR").data;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  assert.deepEqual([width, height, header[8], header[9]], [wantWidth, wantHeight, 8, 3],
    `${file}: not a ${wantWidth} x ${wantHeight} palette PNG`);
  const plte = chunks.find((c) => c.type === "PLTE").data;
  const palette = [];
  for (let i = 0; i + 2 < plte.length; i += 3) palette.push([plte[i], plte[i + 1], plte[i + 2]]);
  const raw = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === "IDAT").map((c) => c.data)));
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    assert.equal(raw[y * (width + 1)], 0, `${file}: row ${y} is filtered`);
    pixels.set(raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1)), y * width);
  }
  return { pixels, palette };
}

// A browser screenshot: 8-bit RGB or RGBA with any of the five row filters.
// Gives RGBA.
export function readRgbPng(buffer) {
  const chunks = pngChunks(buffer);
  const header = chunks.find((c) => c.type === "IHDR").data;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  const depth = header[8];
  const colourType = header[9];
  assert.ok(depth === 8 && (colourType === 2 || colourType === 6) && header[12] === 0, "unexpected screenshot format");
  const channels = colourType === 6 ? 4 : 3;
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === "IDAT").map((c) => c.data)));
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else assert.equal(filter, 0, `unknown PNG filter ${filter}`);
      rows[y * stride + i] = (line[i] + predictor) & 255;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    for (let k = 0; k < 3; ++k) rgba[p * 4 + k] = rows[p * channels + k];
    rgba[p * 4 + 3] = channels === 4 ? rows[p * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// FNV-1a over the palette indices; the page's backend logs the same number
// for every picture it shows.
export function pictureHash(pixels) {
  let hash = 2166136261;
  for (let i = 0; i < pixels.length; ++i) hash = Math.imul(hash ^ pixels[i], 16777619) >>> 0;
  return hash;
}

// The prepared sessions of lessons/sessions.tsv (a header line, then name,
// keys, numbers and shows, tab-separated), as { name, keys, numbers, shows }.
export function preparedSession(name) {
  const [header, ...lines] = fs.readFileSync(new URL("../../lessons/sessions.tsv", import.meta.url), "utf8")
    .split("\n").filter((line) => line !== "");
  assert.equal(header, "name\tkeys\tnumbers\tshows", "the header of lessons/sessions.tsv");
  const found = lines.map((line) => line.split("\t")).find(([n]) => n === name);
  assert.ok(found, `lessons/sessions.tsv has no session ${name}`);
  const [, keys, numbers, shows] = found;
  return { name, keys, numbers, shows };
}

// ---------------------------------------------------------------------------
// The headless program

// Runs avl-frames in a scratch folder of its own; palette is the headless
// pictures' palette, known once one has been read.
export class Headless {
  constructor(framesTool) {
    this.framesTool = framesTool;
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), "avl-web-e2e-"));
    this.palette = null;
  }

  // Every picture the headless program shows for the keys, in order; or,
  // for { ops }, for the lesson mode's operations (avl-frames --ops).
  frames(script) {
    const dir = fs.mkdtempSync(path.join(this.root, "frames-"));
    let exitCode = 0;
    const args = typeof script === "object" ? ["--ops", script.ops, dir] : [script, dir];
    try {
      execFileSync(this.framesTool, args, { stdio: ["ignore", "ignore", "pipe"] });
    } catch (e) {
      exitCode = e.status;
    }
    const frames = fs
      .readFileSync(path.join(dir, "frames.tsv"), "utf8")
      .split("\n")
      .slice(1)  // the header line
      .filter((line) => line !== "")
      .map((line) => {
        const [file, ms, cause] = line.split("\t");
        const picture = readIndexedPng(path.join(dir, file));
        this.palette ??= picture.palette;
        return { file, t: Number(ms), cause, pixels: picture.pixels, hash: pictureHash(picture.pixels) };
      });
    return { frames, exitCode };
  }

  // The names of the keys to press for a key script as avl-frames takes it
  // (\r Enter, \e Esc, ...): avl-frames reads the escapes and gives the
  // codes; each is pressed as what it is.
  keyPresses(script) {
    const names = { 8: "Backspace", 9: "Tab", 13: "Enter", 27: "Escape", 32: "Space", 92: "\\" };
    const codes = execFileSync(this.framesTool, ["--print-codes", "--", script], { encoding: "latin1" })
      .split("\n").filter((line) => line !== "").map(Number);
    return codes.map((code) => {
      const name = names[code] ?? (code > 32 && code < 127 ? String.fromCharCode(code) : undefined);
      assert.ok(name, `no key to press for code ${code} in ${JSON.stringify(script)}`);
      return name;
    });
  }

  remove() {
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------------------
// The page

function serve(dir) {
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm" };
  return http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(dir, name === "/" ? "index.html" : path.normalize(name).replace(/^([/\\])+/, ""));
    if (request.method !== "GET" || !file.startsWith(path.resolve(dir) + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(response);
  });
}

export function findOnPath(program) {
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    const candidate = path.join(dir, program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error(`${program} not found on PATH (tools/setup.sh web installs it)`);
}

// The system's chromium, headless, with nothing of its own on the network.
export function launchBrowser() {
  return chromium.launch({
    executablePath: findOnPath("chromium"),
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// The built page in DIR served on a free local port, and a browser to open
// it in; stop() ends both.
export async function servePage(dir) {
  const server = serve(path.resolve(dir));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const stopServer = () => new Promise((resolve) => server.close(resolve));
  let browser;
  try {
    browser = await launchBrowser();
  } catch (e) {
    await stopServer();
    throw e;
  }
  return {
    baseUrl: `http://127.0.0.1:${server.address().port}/`,
    browser,
    async stop() {
      await browser.close();
      await stopServer();
    },
  };
}

// Polls until check() gives a truthy value, at most timeoutMs.
export async function poll(check, timeoutMs, what, intervalMs = 20) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

// The canvas's pixels as palette indices (-1 where a pixel is no palette
// colour), read exactly with getImageData, and their hash.
export async function canvasPicture(page, palette, withPixels) {
  return page.evaluate(({ palette, withPixels }) => {
    const canvas = document.getElementById("picture");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const index = new Map(palette.map(([r, g, b], i) => [(r << 16) | (g << 8) | b, i]));
    const pixels = withPixels ? new Array(data.length / 4) : null;
    let hash = 2166136261;
    let foreign = 0;
    for (let p = 0; p < data.length / 4; ++p) {
      const i = index.get((data[p * 4] << 16) | (data[p * 4 + 1] << 8) | data[p * 4 + 2]);
      if (i === undefined || data[p * 4 + 3] !== 255) ++foreign;
      hash = Math.imul(hash ^ (i ?? 255), 16777619) >>> 0;
      if (pixels) pixels[p] = i ?? -1;
    }
    return { width: canvas.width, height: canvas.height, hash, foreign, pixels };
  }, { palette, withPixels });
}

export function assertSamePixels(actual, expected, what) {
  let first = -1;
  let count = 0;
  for (let p = 0; p < expected.length; ++p) {
    if (actual[p] !== expected[p]) {
      if (first < 0) first = p;
      ++count;
    }
  }
  if (count > 0) {
    const x = first % kWidth, y = Math.floor(first / kWidth);
    assert.fail(`${what}: ${count} pixels differ, the first at (${x}, ${y}): ${actual[first]} instead of ${expected[first]}`);
  }
}
