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

// The program's trees as the overlay gets them: an AVL tree built one
// number at a time, laid out by halving slots (the root's from 5 to 634 at
// y 10, each level 50 lower), told both as the number is linked in with the
// heights brought up to date (a node out of balance at +-2, as at the
// question) and once rebalanced.
function avlPictures(numbers) {
  const height = (t) => (t ? t.height : -1);
  const fix = (t) => { t.height = 1 + Math.max(height(t.left), height(t.right)); return t; };
  const rotateLeft = (t) => { const r = t.right; t.right = r.left; r.left = fix(t); return fix(r); };
  const rotateRight = (t) => { const l = t.left; t.left = l.right; l.right = fix(t); return fix(l); };
  const balanceOf = (t) => height(t.right) - height(t.left);
  function insert(t, x, rebalance) {
    if (!t) return { key: x, height: 0, left: null, right: null };
    if (x === t.key) return t;
    if (x < t.key) t.left = insert(t.left, x, rebalance); else t.right = insert(t.right, x, rebalance);
    fix(t);
    if (!rebalance) return t;
    const bf = balanceOf(t);
    if (bf === 2) { if (balanceOf(t.right) < 0) t.right = rotateRight(t.right); return rotateLeft(t); }
    if (bf === -2) { if (balanceOf(t.left) > 0) t.left = rotateLeft(t.left); return rotateRight(t); }
    return t;
  }
  const copy = (t) => t && { ...t, left: copy(t.left), right: copy(t.right) };
  function told(t) {
    const nodes = [];
    (function walk(n, parent, left, right, y) {
      if (!n) return;
      const x = Math.floor((left + right) / 2);
      nodes.push(node(n.key, x, y, n.height, balanceOf(n)));
      nodes[nodes.length - 1].parent = parent;
      walk(n.left, n.key, left, x, y + 50);
      walk(n.right, n.key, x, right, y + 50);
    })(t, 0, 5, 634, 10);
    return nodes;
  }
  const pictures = [];
  let tree = null;
  for (const x of numbers) {
    pictures.push(told(insert(copy(tree), x, false)));
    tree = insert(tree, x, true);
    pictures.push(told(tree));
  }
  return pictures;
}

// Numbers from 1 to 99 in a shuffled order, the same on every run.
function shuffled(count, seed) {
  const all = Array.from({ length: 99 }, (_, i) => i + 1);
  for (let i = all.length - 1; i > 0; --i) {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    const j = seed % (i + 1);
    [all[i], all[j]] = [all[j], all[i]];
  }
  return all.slice(0, count);
}

test("no label covers a node's key, another label or the picture's edge, over the prepared and random sessions", async () => {
  const fs = await import("node:fs");
  const sessions = fs.readFileSync(new URL("../../../lessons/sessions.tsv", import.meta.url), "utf8")
    .split("\n").slice(1).filter((l) => l !== "").map((l) => { const [name, , numbers] = l.split("\t"); return [name, numbers.split(",").map(Number)]; });
  for (let r = 0; r < 20; ++r) sessions.push([`random ${r + 1}`, shuffled(8 + r, r + 1)]);
  // A line of keys in order: the tree as deep as the numbers make it.
  sessions.push(["1 to 31 in order", Array.from({ length: 31 }, (_, i) => i + 1)]);
  let compact = 0, full = 0;
  for (const [name, numbers] of sessions) {
    for (const [p, nodes] of avlPictures(numbers).entries()) {
      for (const [w, h] of [[640, 350], [640, 480], [390, 292], [1280, 960], [1366, 700]]) {
        const sx = w / kScreenWidth, sy = h / kScreenHeight;
        const labels = placeLabels(nodes, w, h, measure);
        const what = `${name}, picture ${p + 1} at ${w} x ${h}`;
        const boxes = labels.map((l) => ({ key: l.key, left: l.x, right: l.x + l.width, top: l.y - l.size, bottom: l.y }));
        for (const b of boxes) {
          assert.ok(b.left >= 0 && b.right <= w && b.top >= 0 && b.bottom <= h, `${what}: ${b.key}'s label leaves the picture`);
          for (const n of nodes) {
            const key = { left: (n.drawX - 10) * sx, right: (n.drawX + 10) * sx, top: (n.drawY - 7) * sy, bottom: (n.drawY + 7) * sy };
            assert.ok(!(b.left < key.right && key.left < b.right && b.top < key.bottom && key.top < b.bottom),
                      `${what}: ${b.key}'s label covers ${n.key}`);
          }
          for (const o of boxes) {
            assert.ok(o === b || !(b.left < o.right && o.left < b.right && b.top < o.bottom && o.top < b.bottom),
                      `${what}: the labels of ${b.key} and ${o.key} overlap`);
          }
        }
        // One form for the whole picture; the full one while the tree is
        // shallow and its labels fit; a node out of balance always labelled.
        const forms = new Set(labels.map((l) => l.compact));
        assert.ok(forms.size <= 1, `${what}: both forms at once`);
        const levels = Math.max(...nodes.map((n) => (n.drawY - 10) / 50 + 1));
        if (levels >= 4) assert.ok(labels.every((l) => l.compact), `${what}: the full form at ${levels} levels`);
        for (const n of nodes.filter((n) => Math.abs(n.balance) >= 2)) {
          const l = labels.find((l) => l.key === n.key);
          assert.ok(l && l.alarm, `${what}: ${n.key}, out of balance, has no label`);
          if (l.compact) assert.equal(l.text, (n.balance > 0 ? "+" : "") + n.balance);
        }
        if (labels.some((l) => l.compact)) ++compact; else if (labels.length === nodes.length) ++full;
      }
    }
  }
  // Both forms were put to the test.
  assert.ok(compact > 100 && full > 100, `${compact} compact pictures, ${full} full ones`);
});

test("the three nodes of a first rotation keep the full form; a deep tree labels each node with its balance factor", () => {
  const small = placeLabels([node(10, 319, 10, 2, 2), node(20, 476, 60, 1, 1), node(30, 555, 110, 0, 0)].map((n, i) => ({ ...n, parent: [0, 10, 20][i] })),
                            640, 480, measure);
  assert.deepEqual(small.map((l) => l.text), ["h2 bf+2", "h1 bf+1", "h0 bf0"]);
  const deep = avlPictures(Array.from({ length: 15 }, (_, i) => i + 1)).at(-1);
  const labels = placeLabels(deep, 640, 480, measure);
  assert.deepEqual(labels.map((l) => [l.key, l.text]), deep.map((n) => [n.key, (n.balance > 0 ? "+" : "") + n.balance]));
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
