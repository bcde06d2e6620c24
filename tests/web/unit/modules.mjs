// The page's modules, from the source folder or from AVL_PAGE_MODULES
// (a folder with the build's generated modules beside the others).
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dir = process.env.AVL_PAGE_MODULES || path.join(here, "..", "..", "..", "page");

export function pageModule(name) {
  return import(pathToFileURL(path.join(dir, name)).href);
}
