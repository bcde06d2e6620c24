// The page's modules as the build gathers them with the vocabulary it
// writes: AVL_PAGE_MODULES (ctest sets it), or build/page_modules.
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dir = process.env.AVL_PAGE_MODULES || path.join(here, "..", "..", "..", "build", "page_modules");

export function pageModule(name) {
  return import(pathToFileURL(path.join(dir, name)).href);
}
