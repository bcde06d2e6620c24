#!/usr/bin/env python3
"""Measures the Windows build under wine, beside the floor of a minimal
Win32 program (bench/floor_win32.cpp: StretchDIBits of the 8-bit picture
with the 16 colours as its colour table) on the same display.

For each screen size (--screens), on a private Xvfb of that size with
evilwm, in a wine prefix of its own (WIN_BUILD/../wine-bench):
  - back to back: --runs runs of 1000 pictures through the Win32 backend
    itself (bench_win32.exe) and through the floor (floor_win32.exe): the
    process's CPU per picture (GetProcessTimes) and wall time per picture,
    and what the X server and the wine server spent meanwhile, per picture;
  - paced: --runs starts of avl-demo.exe, and of the floor showing a
    picture every frame period: the CPU of the process, of the X server and
    of the wine server over 3 s of the intro (from 1 s after its first
    picture), per picture shown in that time; the gaps between pictures;
    the intro's length, first to last of its 147 pictures; CPU while the
    program waits at its first key.
A picture is timed when wine copies it to the X server: wine's own trace
(WINEDEBUG=+timestamp,+bitblt) notes each copy of the window's surface,
in milliseconds, and each copy that drew into it (see picture_times); the
program has no hook of its own for this.

  tools/measure_wine.py --win-build build/windows --out build/bench-results \\
      [--runs 3] [--screens 1280x960,1920x1080]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from measure_core import cpu_ns, fail, percentile, start_window_manager, start_xvfb, stop

INTRO_FRAMES = 147
BACK_TO_BACK = 1000
WINDOW_S = 3.0  # seconds of the intro measured
SKIP_S = 1.0    # from this long after the first picture


class Screen:
    """A private X server with a window manager and a wine server of its
    own on it (wine's desktop process stays on the display it started on)."""

    def __init__(self, width, height, prefix, home):
        self.xvfb, display = start_xvfb(width, height)
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "WINEDEBUG")}
        self.env = dict(env, DISPLAY=display, WINEPREFIX=prefix, HOME=home, WINEARCH="win64",
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.wm = start_window_manager(self.env)
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        os.makedirs(home, exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        # The wine server in the foreground, as a child whose CPU can be read.
        self.wineserver = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def servers(self):
        return [self.xvfb.pid, self.wineserver.pid]

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        stop((self.wineserver, self.wm, self.xvfb), 10)


def run_to_file(screen, command, timeout):
    """Runs a wine command; gives its exit code, standard output and error.
    To files, not pipes: wine's desktop process, started with the first
    window, would hold a pipe open long after the program has ended."""
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        code = subprocess.run(["wine"] + command, env=screen.env, stdout=out, stderr=err, timeout=timeout).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def back_to_back(screen, exe):
    before = [cpu_ns(p) for p in screen.servers()]
    code, out, err = run_to_file(screen, [exe, "show", str(BACK_TO_BACK)], 300)
    lines = [line for line in out.splitlines() if line.startswith("{")]
    if code != 0 or not lines:
        fail(f"{os.path.basename(exe)} show: exit code {code}: {err[-300:]}")
    after = [cpu_ns(p) for p in screen.servers()]
    figures = json.loads(lines[-1])
    figures["xserver_cpu_ms_per_picture"] = (after[0] - before[0]) / 1e6 / BACK_TO_BACK
    figures["wineserver_cpu_ms_per_picture"] = (after[1] - before[1]) / 1e6 / BACK_TO_BACK
    return figures


TRACE = re.compile(r"^(\d+\.\d+):([0-9a-f]+):trace:bitblt:(\w+) (.*)")
DST_SIZE = re.compile(r"dst \S+ log=-?\d+,-?\d+ (\d+)x(\d+)")
BOUNDS = re.compile(r"bounds (\([^)]*\)-\([^)]*\))")
# A window showing a picture is at least this wide; the blits of icons
# that wine's threads make meanwhile (32 x 32 at most) are narrower.
LEAST_PICTURE_WIDTH = 320


def picture_times(trace_path):
    """Times (ms) at which wine copied a new picture to the X server: each
    flush of the window's surface on the thread whose last drawing before
    it was a copy of a picture (NtGdiBitBlt or NtGdiStretchBlt, as wine
    traces a BitBlt). Not counted: wine's own flushes when it maps or
    exposes the window (no drawing before them), the flush of a pattern
    paint (the background, the first picture's probe), and the repaint
    that can follow the first picture when the window comes on the screen:
    a copy of the same rows as the first, where every later intro picture
    changes fewer."""
    times = []
    bounds = []
    copied = {}  # thread -> whether its last drawing was a picture's copy
    try:
        with open(trace_path, errors="replace") as f:
            for line in f:
                m = TRACE.match(line)
                if not m:
                    continue
                thread, op, rest = m.group(2), m.group(3), m.group(4)
                if op == "x11drv_surface_flush":
                    if copied.pop(thread, False):
                        b = BOUNDS.search(rest)
                        area = b.group(1) if b else ""
                        if len(times) == 1 and area == bounds[0]:
                            continue
                        times.append(float(m.group(1)) * 1e3)
                        bounds.append(area)
                elif op == "NtGdiPatBlt":
                    copied[thread] = False
                elif op in ("NtGdiStretchBlt", "NtGdiBitBlt"):
                    size = DST_SIZE.search(rest)
                    if size and int(size.group(1)) >= LEAST_PICTURE_WIDTH:
                        copied[thread] = True
    except FileNotFoundError:
        pass
    return times


def paced(screen, command, trace_path, prompt):
    """One paced start: the figures over WINDOW_S of pictures; with prompt,
    also the program's wait for its first key."""
    env = dict(screen.env, WINEDEBUG="-all,+timestamp,+bitblt")
    with open(trace_path, "w") as trace:
        process = subprocess.Popen(["wine"] + command, env=env, stdout=subprocess.DEVNULL, stderr=trace)
    try:
        deadline = time.monotonic() + 60
        while not picture_times(trace_path):
            if time.monotonic() > deadline or process.poll() is not None:
                fail(f"{command[0]}: no picture came")
            time.sleep(0.01)
        time.sleep(SKIP_S)
        pids = [process.pid] + screen.servers()
        before = [cpu_ns(p) for p in pids]
        t0 = picture_times(trace_path)
        time.sleep(WINDOW_S)
        t1 = picture_times(trace_path)
        used = [cpu_ns(p) - b for p, b in zip(pids, before)]
        shown = max(1, len(t1) - len(t0))
        figures = {"pictures_measured": shown,
                   "paced_cpu_ms_per_picture": used[0] / 1e6 / shown,
                   "xserver_cpu_ms_per_picture": used[1] / 1e6 / shown,
                   "wineserver_cpu_ms_per_picture": used[2] / 1e6 / shown}
        if prompt:
            # The intro is over and the program waits for a key.
            start = picture_times(trace_path)[0]
            while True:
                times = picture_times(trace_path)
                if len(times) >= INTRO_FRAMES or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            time.sleep(1.0)
            before = cpu_ns(process.pid)
            time.sleep(WINDOW_S)
            figures["cpu_prompt_pct"] = 100.0 * (cpu_ns(process.pid) - before) / 1e9 / WINDOW_S
            times = picture_times(trace_path)
            if len(times) != INTRO_FRAMES:
                fail(f"{len(times)} pictures before the first key, expected {INTRO_FRAMES}")
            figures["intro_ms"] = times[-1] - start
            # The first picture is followed by a 100 ms wait.
            gaps = [b - a for a, b in zip(times[1:], times[2:])]
        else:
            times = picture_times(trace_path)
            gaps = [b - a for a, b in zip(times, times[1:])]
        figures["gaps_ms"] = gaps
        return figures
    finally:
        process.kill()
        process.wait()
        # The window manager lets the window go before the next one comes.
        time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--win-build", default="build/windows")
    parser.add_argument("--out", default="build/bench-results")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--screens", default="1280x960,1920x1080")
    args = parser.parse_args()
    for tool in ("wine", "wineserver", "wineboot", "Xvfb", "evilwm", "xprop"):
        if shutil.which(tool) is None:
            fail(f"{tool} is missing (tools/setup.sh bench installs it)")
    win = os.path.abspath(args.win_build)
    exes = {name: os.path.join(win, name + ".exe") for name in ("avl-demo", "bench_win32", "floor_win32")}
    for path in exes.values():
        if not os.path.exists(path):
            fail(f"{path} is not built (make windows builds it)")
    os.makedirs(args.out, exist_ok=True)
    prefix = os.path.join(os.path.dirname(win), "wine-bench")
    home = os.path.join(os.path.dirname(win), "wine-bench-home")
    load_before = open("/proc/loadavg").read().split()[:3]
    raw = {}
    lines = []
    add = lines.append
    wine_version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    frame_ms = 0.0
    for size in args.screens.split(","):
        width, height = (int(v) for v in size.split("x"))
        screen = Screen(width, height, prefix, home)
        try:
            if not lines:
                # The surface's own frame period, as the floor has it.
                frame_ms = int(run_to_file(screen, [exes["floor_win32"], "frame-period"], 60)[1].split()[-1]) / 1e3
                add(f"The Windows build under {wine_version} on Xvfb with evilwm; frame period {frame_ms:.3f} ms; "
                    f"medians over {args.runs} runs; load average before: {' '.join(load_before)}")
            figures = {"window": {"back_to_back": [], "paced": []}, "floor": {"back_to_back": [], "paced": []}}
            for run in range(args.runs):
                for who, exe in (("floor", exes["floor_win32"]), ("window", exes["bench_win32"])):
                    figures[who]["back_to_back"].append(back_to_back(screen, exe))
                trace = os.path.join(args.out, f"wine-trace-{size}-floor.txt")
                figures["floor"]["paced"].append(
                    paced(screen, [exes["floor_win32"], "paced", str(int((SKIP_S + WINDOW_S + 2) * 1e3 / frame_ms))],
                          trace, False))
                trace = os.path.join(args.out, f"wine-trace-{size}-program.txt")
                figures["window"]["paced"].append(paced(screen, [exes["avl-demo"]], trace, True))
        finally:
            screen.close()
        raw[size] = figures

        def med(who, part, key):
            return statistics.median(r[key] for r in figures[who][part])

        def pooled(who):
            return [g for r in figures[who]["paced"] for g in r["gaps_ms"]]

        add("")
        add(f"Screen {size}")
        add(f"  {'':46} {'window':>10} {'floor':>10} {'ratio':>8}")

        def row(label, part, key, fmt="{:10.3f}"):
            w = med("window", part, key)
            f = med("floor", part, key)
            add(f"  {label:46} {fmt.format(w)} {fmt.format(f)} {w / f if f else float('nan'):8.2f}")

        row("CPU per picture, back to back (ms)", "back_to_back", "cpu_ms_per_picture")
        row("wall time per picture, back to back (ms)", "back_to_back", "wall_ms_per_picture")
        row("X server CPU per picture, back to back (ms)", "back_to_back", "xserver_cpu_ms_per_picture")
        row("wine server CPU per picture, back to back (ms)", "back_to_back", "wineserver_cpu_ms_per_picture")
        row("CPU per picture, paced (ms)", "paced", "paced_cpu_ms_per_picture")
        row("X server CPU per picture, paced (ms)", "paced", "xserver_cpu_ms_per_picture")
        row("wine server CPU per picture, paced (ms)", "paced", "wineserver_cpu_ms_per_picture")
        wg = pooled("window")
        fg = pooled("floor")
        for q in (50, 99):
            add(f"  {'gaps p%d (ms)' % q:46} {percentile(wg, q):10.1f} {percentile(fg, q):10.1f} "
                f"{percentile(wg, q) / percentile(fg, q):8.2f}")
        add(f"  {'gaps max (ms)':46} {max(wg):10.1f} {max(fg):10.1f}")
        span = 100 + (INTRO_FRAMES - 2) * frame_ms
        intro = med("window", "paced", "intro_ms")
        add(f"  intro, first to last of its {INTRO_FRAMES} pictures: {intro:.0f} ms, ratio {intro / span:.4f} to the "
            f"{span:.1f} ms the pacing gives")
        add(f"  CPU waiting at the first key: {med('window', 'paced', 'cpu_prompt_pct'):.3f}% of a core")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "wine.json"), "w") as f:
        json.dump(raw, f, indent=1)
    with open(os.path.join(args.out, "wine-summary.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
