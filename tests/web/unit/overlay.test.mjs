import { test } from "node:test";
import assert from "node:assert/strict";
import { pageModule } from "./modules.mjs";

const { placeLabels, labelText } = await pageModule("overlay.js");
const { kScreenWidth, kScreenHeight, fitPicture } = await pageModule("screen.js");

// Text about as wide as a sans-serif font makes it.
const measure = (text, size) => text.length * size * 0.6;
const node = (key, drawX, drawY, height, balance) => ({ key, drawX, drawY, height, balance, parent: 0 });

test("a label stands just right of its node's key, at any size of the picture", () => {
  const n = node(20, 319, 60, 1, -1);
  for (const [w, h] of [[640, 350], [1280, 700], [800, 600], [1920, 1440]]) {
    const [l] = placeLabels([n], w, h, measure);
    const sx = w / kScreenWidth, sy = h / kScreenHeight;
    // The node's centre in canvas pixels; its key is about 8 program pixels either side.
    const cx = n.drawX * sx, cy = n.drawY * sy;
    assert.ok(l.x > cx + 8 * sx && l.x < cx + 20 * sx, `${w} x ${h}: x ${l.x} beside ${cx}`);
    assert.ok(Math.abs(l.y - cy) < 10 * sy, `${w} x ${h}: baseline ${l.y} level with ${cy}`);
    assert.equal(l.text, "h1 bf-1");
  }
});

test("no label leaves the picture, at its edges as at its corners", () => {
  const w = 800, h = 600;
  const nodes = [node(99, 630, 18, 0, 0), node(1, 2, 3, 12, 2), node(50, 639, 349, 3, -2), node(7, 0, 349, 0, 1)];
  for (const l of placeLabels(nodes, w, h, measure)) {
    assert.ok(l.x >= 0 && l.x + l.width <= w, `${l.key}: ${l.x} .. ${l.x + l.width} across ${w}`);
    assert.ok(l.y - l.size >= 0 && l.y <= h, `${l.key}: baseline ${l.y}, size ${l.size}, down ${h}`);
  }
  // The one at the right edge goes left of its node rather than over it.
  const [right] = placeLabels([nodes[0]], w, h, measure);
  assert.ok(right.x + right.width < 630 * w / kScreenWidth, "left of the node at the right edge");
});

test("a node not yet placed on the screen gets no label over the comparison box", () => {
  const labels = placeLabels([node(20, 0, 0, 0, 0), node(10, 319, 18, 1, 1)], 640, 480, measure);
  assert.deepEqual(labels.map((l) => l.key), [10]);
});

test("a balance factor of ±2 is the alarm colour, and the signs are written", () => {
  const labels = placeLabels([node(1, 100, 100, 2, 2), node(2, 200, 100, 2, -2), node(3, 300, 100, 1, 1),
                              node(4, 400, 100, 0, 0), node(5, 500, 100, 1, -1)], 640, 480, measure);
  assert.deepEqual(labels.map((l) => [l.text, l.alarm]),
    [["h2 bf+2", true], ["h2 bf-2", true], ["h1 bf+1", false], ["h0 bf0", false], ["h1 bf-1", false]]);
  assert.equal(labelText(node(9, 0, 0, 3, 0)), "h3 bf0");
});

test("the picture is the largest 4:3 rectangle in the area, centred, in whole device pixels", () => {
  const cases = [
    // area w, h, device ratio, expected device w, h, css left, top
    [800, 600, 1, 800, 600, 0, 0],
    [1000, 600, 1, 800, 600, 100, 0],
    [390, 600, 1, 390, 292, 0, 154],
    [390, 300, 3, 1170, 877, 0, 3],
    [0, 0, 1, 0, 0, 0, 0],
  ];
  for (const [aw, ah, ratio, w, h, left, top] of cases) {
    const f = fitPicture(aw, ah, ratio);
    assert.deepEqual([f.width, f.height, f.left, f.top], [w, h, left, top], `${aw} x ${ah} at ${ratio}`);
    assert.equal(f.cssWidth, w / ratio);
  }
});

const { treeWords, rotationSentence } = await pageModule("tree_words.js");

test("the tree is written as the transcript writes it, whatever order the nodes come in", () => {
  const n = (key, parent, extra = {}) => ({ key, parent, ...extra });
  const cases = [
    [[], ""],
    [[n(10, 0)], "10"],
    [[n(20, 0), n(10, 20), n(30, 20)], "20(10, 30)"],
    [[n(30, 20), n(10, 20), n(20, 0)], "20(10, 30)"],
    [[n(20, 0), n(30, 20)], "20(-, 30)"],
    [[n(20, 0), n(10, 20), n(5, 10), n(30, 20), n(25, 30)], "20(10(5, -), 30(25, -))"],
    // Told sides win over the keys' order.
    [[n(20, 0), n(10, 20, { leftChild: false })], "20(-, 10)"],
  ];
  for (const [nodes, words] of cases) assert.equal(treeWords(nodes), words, JSON.stringify(nodes));
  assert.equal(rotationSentence({ kind: "double left-right", unbalanced: 30, balance: -2, risen: 20 }),
               "Rotation: double left-right at 30, whose balance factor was -2; 20 rises.");
});
