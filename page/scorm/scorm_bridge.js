// The page as a SCORM 1.2 lesson: finds the course platform's run-time API,
// opens the attempt as "incomplete", and marks it "completed" once the
// student has typed numbers that made the tree rotate (the page tells of
// each pre-view of a rebalance with an "avl-event"). It talks to the API
// alone: no network, no storage of its own. Without an API (the page
// opened on its own) it does nothing.
//
// One attempt lives as long as the learner stays with the lesson, across
// the page's reloads of itself (a new link's numbers, "Start again"): the
// attempt is finished only when no lesson page takes it up again shortly
// after one has gone, so a reload resumes the attempt it left, completion
// included, instead of meeting an API that has been finished.
//
// SCORM 1.2's calls are synchronous, and a platform's may be slow: none is
// made while the page loads and starts, nor between a picture and its
// reaching the screen. They wait in a queue that is worked through once
// the frame being drawn has been presented, and the attempt's status is
// read once, as it opens.
(function () {
  "use strict";

  // The platform's API object, named API, sits in a window above the
  // lesson: a parent frame, or the window that opened it, or one of theirs.
  // Frames of another origin cannot be looked into and end the search there.
  function apiAbove(win) {
    for (var depth = 0; win && depth < 10; ++depth) {
      try {
        if (win.API) return { api: win.API, win: win };
      } catch (e) {
        return null;
      }
      if (win.parent === win) return null;
      win = win.parent;
    }
    return null;
  }
  var found = apiAbove(window);
  if (!found && window.opener) found = apiAbove(window.opener);
  if (!found) return;
  var api = found.api;
  var home = found.win;  // the API's window: it outlives every lesson page

  // How long a gone lesson page's attempt waits to be taken up by the next.
  var kResumeWithinMs = 8000;
  // The attempt as the platform's window holds it between lesson pages: a
  // plain record of its own realm's values, so that it stays readable
  // after the page that wrote it has gone.
  var kAttemptKey = "avlLessonAttempt:" + location.pathname;

  var attempt;
  try {
    attempt = home[kAttemptKey];
  } catch (e) {
    attempt = undefined;
  }
  var resumed = !!(attempt && attempt.open);
  if (resumed) {
    // A page before this one left the attempt open: take it up.
    if (attempt.finishTimer !== null) home.clearTimeout(attempt.finishTimer);
    attempt.finishTimer = null;
  } else {
    attempt = new home.Object();
    attempt.open = false;
    attempt.started = Date.now();
    attempt.done = false;  // completed or passed, as this attempt knows it
    attempt.finishTimer = null;
    home[kAttemptKey] = attempt;
  }

  var queue = [];
  var flushing = false;
  var started = false;  // the page has loaded and drawn: calls may run
  var gone = false;

  function flush() {
    flushing = false;
    while (queue.length > 0) queue.shift()();
  }
  // Runs the waiting calls once the frame being drawn has been presented:
  // a call is never made between a picture and its reaching the screen. A
  // hidden page draws no frames, and its calls run at once.
  function schedule() {
    if (flushing || !started || queue.length === 0) return;
    flushing = true;
    var go = function () { if (flushing) flush(); };
    if (document.visibilityState !== "hidden" && window.requestAnimationFrame) {
      requestAnimationFrame(function () { setTimeout(go, 0); });
      setTimeout(go, 1000);  // frames that never come hold nothing up
    } else {
      setTimeout(go, 0);
    }
  }
  function later(call) {
    queue.push(call);
    if (gone) flush();
    else schedule();
  }
  function start() {
    started = true;
    schedule();
  }

  if (!resumed) {
    later(function () {
      if (String(api.LMSInitialize("")) !== "true") return;
      attempt.open = true;
      var status = String(api.LMSGetValue("cmi.core.lesson_status"));
      // An attempt that was completed before stays completed.
      attempt.done = status === "completed" || status === "passed";
      if (!attempt.done) {
        api.LMSSetValue("cmi.core.lesson_status", "incomplete");
        api.LMSCommit("");
      }
    });
  }

  document.addEventListener("avl-event", function (e) {
    if (gone || !e.detail || e.detail.kind !== "pre-view" || attempt.done || attempt.completing) return;
    attempt.completing = true;
    later(function () {
      attempt.completing = false;
      if (!attempt.open || attempt.done) return;
      api.LMSSetValue("cmi.core.lesson_status", "completed");
      api.LMSCommit("");
      attempt.done = true;
    });
  });

  // Nothing is asked of the platform while the page loads and starts.
  if (document.readyState === "complete") start();
  else window.addEventListener("load", start);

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

  // The page goes: whatever waits is done now, the time so far is kept, and
  // the attempt is finished unless a lesson page takes it up in time. The
  // finishing runs in the API's window, made of its own Function, since
  // nothing of this page runs once it has gone.
  function leave() {
    if (gone) return;
    gone = true;
    flush();
    if (!attempt.open) return;
    api.LMSSetValue("cmi.core.session_time", span(Date.now() - attempt.started));
    api.LMSCommit("");
    if (attempt.finishTimer !== null) return;
    var finishLater;
    try {
      finishLater = new home.Function("api", "attempt", "key", "ms",
      "var home = this;\n" +
      "attempt.finishTimer = setTimeout(function () {\n" +
      "  attempt.finishTimer = null;\n" +
      "  if (!attempt.open) return;\n" +
      "  attempt.open = false;\n" +
      "  if (home[key] === attempt) delete home[key];\n" +
      "  api.LMSFinish('');\n" +
      "}, ms);");
    } catch (e) {
      finishLater = null;  // a platform that allows no code made of text: finish now
    }
    if (finishLater) {
      finishLater.call(home, api, attempt, kAttemptKey, kResumeWithinMs);
    } else {
      attempt.open = false;
      api.LMSFinish("");
    }
  }
  // Back from the browser's page cache: the attempt goes on, if it has not
  // been finished meanwhile.
  window.addEventListener("pageshow", function (e) {
    if (!e.persisted || !gone) return;
    gone = false;
    if (attempt.finishTimer !== null) home.clearTimeout(attempt.finishTimer);
    attempt.finishTimer = null;
  });
  window.addEventListener("pagehide", leave);
  window.addEventListener("beforeunload", leave);
})();
