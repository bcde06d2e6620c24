// The kinds of the program's events as the page receives them.
export const Kind = Object.freeze({
  INTRO: "intro",
  PROMPT: "prompt",
  ECHO: "echo",
  WRONG_INPUT: "wrong input",
  COMPARISON: "comparison",
  PATH_LINK: "path link",
  NEW_LEAF: "new leaf",
  REDRAW: "redraw",
  PRE_VIEW: "pre-view",
  GLIDE_FRAME: "glide frame",
  SETTLED: "settled",
  END: "end",
});

export const NodeFields = Object.freeze(["key", "parent", "leftChild", "homeX", "levelY", "drawX", "drawY",
                                         "height", "balance", "settled"]);
