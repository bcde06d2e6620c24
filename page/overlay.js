// The heights and balance factors over the picture: where each node's
// label goes on the overlay's canvas, and drawing them.
import { kScreenWidth, kScreenHeight } from "./screen.js";

// A label starts this many of the program's pixels right of the node's
// centre and ends its baseline this many below it: beside the key, clear
// of its digits.
export const kLabelRight = 12;
export const kLabelBelow = 5;

function signed(n) { return (n > 0 ? "+" : "") + n; }

export function labelText(node) { return "h" + node.height + " bf" + signed(node.balance); }

// The font size for a canvas of w × h device pixels: 11 at the program's
// own size, shown 4:3.
export function labelSize(w, h) {
  const sx = w / kScreenWidth, sy = h / kScreenHeight;
  return Math.max(9, Math.round(11 * Math.min(sx, sy * kScreenHeight / 480)));
}

// A node's body (an ellipse of radii 10 and 7 around its point, holding its
// key) covers its point's pixel and this far either side: no label may
// cover it.
const kBodyRadiusX = 10.5;
const kBodyRadiusY = 7.5;
// From this many levels on (the root's is the first), or whenever a full
// label would touch a node or another label, every label is the compact
// one: the balance factor alone.
export const kCompactLevels = 4;

function levels(nodes) {
  const byKey = new Map(nodes.map((n) => [n.key, n]));
  const depth = new Map();
  const of = (n) => {
    if (depth.has(n.key)) return depth.get(n.key);
    depth.set(n.key, 1);  // a parent loop, which a tree never has, ends here
    const p = byKey.get(n.parent);
    const d = p && p !== n ? of(p) + 1 : 1;
    depth.set(n.key, d);
    return d;
  };
  return nodes.map(of);
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// Each placed node's label on a canvas of w × h device pixels: {key, text, x, y
// (the left end of the baseline), width, size, compact, alarm (|bf| >= 2)}.
// In the full form ("h1 bf+1") a label stands right of its node, or left of
// it at the picture's right edge. The compact form ("+1") goes right, left,
// under or over its node, wherever it touches no node's body and no other
// label; a label that fits nowhere is left out, the nodes out of balance
// and those nearer the root served first. No label leaves the canvas.
// `measure` gives a text's width in device pixels at the font size.
export function placeLabels(nodes, w, h, measure) {
  const sx = w / kScreenWidth, sy = h / kScreenHeight;
  const size = labelSize(w, h);
  // The black edge drawn round the letters reaches this far beyond them.
  const pad = Math.max(1, size / 8);
  // A node still at (0, 0) has no place on the screen yet (a new leaf
  // before the program has drawn it): its label would stand over the
  // comparison box, so it has none until then.
  const placed = nodes.filter((n) => n.drawX !== 0 || n.drawY !== 0);
  const depth = levels(placed);
  const bodies = placed.map((n) => ({
    left: (n.drawX - kBodyRadiusX) * sx, right: (n.drawX + kBodyRadiusX) * sx,
    top: (n.drawY - kBodyRadiusY) * sy, bottom: (n.drawY + kBodyRadiusY) * sy,
  }));
  const boxOf = (x, y, width) => ({ left: x - pad, right: x + width + pad, top: y - size - pad, bottom: y + pad });
  const inside = (b) => b.left >= -pad && b.right <= w + pad && b.top >= -pad && b.bottom <= h + pad;
  // The letters themselves must miss every body; their black edges, which
  // may touch a body's rim, must miss the other labels' too.
  const clear = (b, taken) => {
    const letters = { left: b.left + pad, right: b.right - pad, top: b.top + pad, bottom: b.bottom - pad };
    return !bodies.some((body) => overlaps(letters, body)) && !taken.some((t) => overlaps(b, t));
  };
  const label = (n, text, x, y, width, compact) =>
    ({ key: n.key, text, x, y, width, size, compact, alarm: Math.abs(n.balance) >= 2 });

  // The full form, where it fits everywhere.
  if (Math.max(0, ...depth) < kCompactLevels) {
    const taken = [];
    const full = placed.map((n) => {
      const text = labelText(n);
      const width = measure(text, size);
      let x = (n.drawX + kLabelRight) * sx;
      if (x + width > w) x = (n.drawX - kLabelRight) * sx - width;
      x = Math.max(0, Math.min(w - width, x));
      const y = Math.max(size, Math.min(h, (n.drawY + kLabelBelow) * sy));
      const box = boxOf(x, y, width);
      const fits = clear(box, taken);
      taken.push(box);
      return fits ? label(n, text, x, y, width, false) : null;
    });
    if (full.every((l) => l !== null)) return full;
  }

  // The compact form.
  const order = placed.map((n, i) => i).sort((a, b) =>
    (Math.abs(placed[b].balance) >= 2) - (Math.abs(placed[a].balance) >= 2) || depth[a] - depth[b] || a - b);
  const taken = [];
  const chosen = new Map();
  for (const i of order) {
    const n = placed[i];
    const text = signed(n.balance);
    const width = measure(text, size);
    const cx = n.drawX * sx;
    const spots = [
      [(n.drawX + kLabelRight) * sx, (n.drawY + kLabelBelow) * sy],
      [(n.drawX - kLabelRight) * sx - width, (n.drawY + kLabelBelow) * sy],
      [cx - width / 2, bodies[i].bottom + pad + size],
      [cx - width / 2, bodies[i].top - pad],
    ];
    for (const [x, y] of spots) {
      const box = boxOf(x, y, width);
      if (inside(box) && clear(box, taken)) {
        taken.push(box);
        chosen.set(i, label(n, text, x, y, width, true));
        break;
      }
    }
  }
  return placed.flatMap((n, i) => (chosen.has(i) ? [chosen.get(i)] : []));
}

// Draws the labels on a 2D context of w × h.
export function drawLabels(c, labels, w, h) {
  c.clearRect(0, 0, w, h);
  if (labels.length === 0) return;
  const size = labels[0].size;
  c.font = "600 " + size + "px system-ui, sans-serif";
  c.textBaseline = "bottom";
  c.lineWidth = Math.max(2, size / 4);
  c.strokeStyle = "#000";
  for (const l of labels) {
    c.strokeText(l.text, l.x, l.y);
    c.fillStyle = l.alarm ? "#f66" : "#fff";
    c.fillText(l.text, l.x, l.y);
  }
}
