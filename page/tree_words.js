// The tree and its rotations in the transcript's words: a subtree written
// key(left, right), "-" for a missing child, a leaf as its key alone.

function signed(n) { return (n > 0 ? "+" : "") + n; }

// The whole tree from its nodes (each with key and parent, 0 for the root).
// A node is its parent's left child by `leftChild` where told, else by
// being the smaller key, as in any search tree.
export function treeWords(nodes) {
  const byKey = new Map(nodes.map((n) => [n.key, { left: 0, right: 0 }]));
  let root = 0;
  for (const n of nodes) {
    if (n.parent === 0) { root = n.key; continue; }
    const links = byKey.get(n.parent);
    if (!links) continue;
    const left = n.leftChild !== undefined ? n.leftChild : n.key < n.parent;
    if (left) links.left = n.key; else links.right = n.key;
  }
  const written = (key, depth) => {
    if (key === 0) return "-";
    const links = byKey.get(key);
    if (!links || (links.left === 0 && links.right === 0) || depth > nodes.length) return String(key);
    return `${key}(${written(links.left, depth + 1)}, ${written(links.right, depth + 1)})`;
  };
  return root === 0 ? "" : written(root, 0);
}

// "Rotation: single left at 10, whose balance factor was +2; 20 rises."
export function rotationSentence(r) {
  return `Rotation: ${r.kind} at ${r.unbalanced}, whose balance factor was ${signed(r.balance)}; ${r.risen} rises.`;
}
