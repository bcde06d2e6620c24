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

// Each placed node's label on a canvas of w × h device pixels: {key, text, x, y
// (the left end of the baseline), width, alarm (|bf| >= 2)}. A label is
// kept inside the canvas: one that would leave it at the right goes left
// of its node instead, and one at the top edge moves down. `measure` gives
// a text's width in device pixels at the font size.
export function placeLabels(nodes, w, h, measure) {
  const sx = w / kScreenWidth, sy = h / kScreenHeight;
  const size = labelSize(w, h);
  // A node still at (0, 0) has no place on the screen yet (a new leaf
  // before the program has drawn it): its label would stand over the
  // comparison box, so it has none until then.
  return nodes.filter((n) => n.drawX !== 0 || n.drawY !== 0).map((n) => {
    const text = labelText(n);
    const width = measure(text, size);
    let x = (n.drawX + kLabelRight) * sx;
    if (x + width > w) x = (n.drawX - kLabelRight) * sx - width;
    x = Math.max(0, Math.min(w - width, x));
    const y = Math.max(size, Math.min(h, (n.drawY + kLabelBelow) * sy));
    return { key: n.key, text, x, y, width, size, alarm: Math.abs(n.balance) >= 2 };
  });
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
