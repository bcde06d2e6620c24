// The page as a SCORM 1.2 lesson: finds the course platform's run-time API,
// opens the attempt as "incomplete", and marks it "completed" once the
// student has typed numbers that made the tree rotate (the page tells of
// each pre-view of a rebalance with an "avl-event"). It talks to the API
// alone: no network, no storage of its own. Without an API (the page
// opened on its own) it does nothing.
(function () {
  "use strict";

  // The platform's API object, named API, sits in a window above the
  // lesson: a parent frame, or the window that opened it, or one of theirs.
  // Frames of another origin cannot be looked into and end the search there.
  function apiAbove(win) {
    for (var depth = 0; win && depth < 10; ++depth) {
      try {
        if (win.API) return win.API;
      } catch (e) {
        return null;
      }
      if (win.parent === win) return null;
      win = win.parent;
    }
    return null;
  }
  var api = apiAbove(window);
  if (!api && window.opener) api = apiAbove(window.opener);
  if (!api) return;

  if (String(api.LMSInitialize("")) !== "true") return;
  var started = Date.now();
  var finished = false;

  function status() { return String(api.LMSGetValue("cmi.core.lesson_status")); }

  // An attempt that was completed before stays completed.
  if (status() !== "completed" && status() !== "passed") {
    api.LMSSetValue("cmi.core.lesson_status", "incomplete");
    api.LMSCommit("");
  }

  document.addEventListener("avl-event", function (e) {
    if (finished || !e.detail || e.detail.kind !== "pre-view") return;
    if (status() === "completed" || status() === "passed") return;
    api.LMSSetValue("cmi.core.lesson_status", "completed");
    api.LMSCommit("");
  });

  // SCORM 1.2 writes a time span as HHHH:MM:SS.SS.
  function span(ms) {
    var s = Math.floor(ms / 10) / 100;
    var h = Math.floor(s / 3600);
    var m = Math.floor((s - h * 3600) / 60);
    var rest = (s - h * 3600 - m * 60).toFixed(2);
    function two(n) { return (n < 10 ? "0" : "") + n; }
    return (h < 10 ? "000" : h < 100 ? "00" : h < 1000 ? "0" : "") + h + ":" + two(m) + ":" +
      (rest.length < 5 ? "0" : "") + rest;
  }
  function finish() {
    if (finished) return;
    finished = true;
    api.LMSSetValue("cmi.core.session_time", span(Date.now() - started));
    api.LMSCommit("");
    api.LMSFinish("");
  }
  window.addEventListener("pagehide", finish);
  window.addEventListener("beforeunload", finish);
})();
