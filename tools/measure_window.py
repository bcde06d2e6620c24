#!/usr/bin/env python3
"""Measures the demonstration in its real window, under a private Xvfb.

What it measures, for each of --runs fresh starts of the program:
  - time from start to the window and to the first picture of the intro;
  - the length of the 147-frame intro and of the 25-frame glide;
  - the real length of each one-second pause of the walk;
  - CPU used while the program waits 5 s at a prompt and 5 s after
    "Wrong input" (the program's threads, and the X server alongside);
  - peak resident memory.
It also runs the window benchmarks (bench_window) on the same display, and,
given the drawing benchmarks' JSON, prints every figure against its target.

Pictures are timed by tools/present_trace.c, loaded with LD_PRELOAD: it
notes each texture upload and present of the window. Keys are typed with
xdotool through the XTEST extension, as a keyboard would type them.

  tools/measure_window.py --build build --out build/bench-results \
      [--drawing-json build/bench-results/drawing.json] [--runs 3]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FRAME_MS = 1000.0 / 30
INTRO_FRAMES = 147
GLIDE_FRAMES = 25
# Under the surface's pacing a picture follows the one before it by at least
# one frame period, so the intro's 1 ms waits hide inside the periods and its
# 100 ms wait after the first frame replaces one: first to last picture.
INTRO_SPAN_MS = 100 + (INTRO_FRAMES - 2) * FRAME_MS
# The intro counted as a full period for every frame with every wait on top:
# the length its 5% target is measured against.
INTRO_NOMINAL_MS = INTRO_FRAMES * FRAME_MS + 100 + (INTRO_FRAMES - 1) * 1


def fail(message):
    print("measure_window: " + message, file=sys.stderr)
    sys.exit(1)


def need(tool):
    if shutil.which(tool) is None:
        fail(f"{tool} is missing (make bench installs it through tools/setup.sh bench)")


class Display:
    """A private X server with a window manager, gone at the end."""

    def __init__(self, width, height):
        number = 70
        while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            number += 1
        self.name = f":{number}"
        self.size = f"{width}x{height}"
        self.xvfb = subprocess.Popen(
            ["Xvfb", self.name, "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if self.xvfb.poll() is not None or time.monotonic() > deadline:
                fail("Xvfb did not start")
            time.sleep(0.05)
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        # evilwm's default font is not among a bare Xvfb's; "fixed" is. Without
        # a window manager the window would not go full screen.
        self.wm = subprocess.Popen(["evilwm", "-fn", "fixed"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                                capture_output=True, text=True).stdout:
            if self.wm.poll() is not None or time.monotonic() > deadline:
                fail("the window manager did not start")
            time.sleep(0.05)

    def close(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


def cpu_ns(pid):
    """CPU time used so far by all threads of pid, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def cpu_share(pids, seconds):
    """Per cent of one core that each pid used over the next seconds."""
    before = [cpu_ns(p) for p in pids]
    start = time.monotonic_ns()
    time.sleep(seconds)
    elapsed = time.monotonic_ns() - start
    return [100.0 * (cpu_ns(p) - b) / elapsed for p, b in zip(pids, before)]


def read_pictures(path):
    """Times (ns) of the presents that showed a new picture."""
    pictures = []
    uploaded = False
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) != 2:
                    continue
                if parts[0] == "U":
                    uploaded = True
                elif parts[0] == "P" and uploaded:
                    pictures.append(int(parts[1]))
                    uploaded = False
    except FileNotFoundError:
        pass
    return pictures


def wait_quiet(path, count, quiet_s, timeout_s):
    """Waits until at least count pictures are there and none came for quiet_s."""
    deadline = time.monotonic() + timeout_s
    last = -1
    changed = time.monotonic()
    while time.monotonic() < deadline:
        pictures = read_pictures(path)
        if len(pictures) != last:
            last = len(pictures)
            changed = time.monotonic()
        elif last >= count and time.monotonic() - changed >= quiet_s:
            return pictures
        time.sleep(0.05)
    fail(f"expected {count} pictures, saw {last} before the time ran out")


def type_keys(display, keys):
    subprocess.run(["xdotool", "key", "--delay", "30"] + keys, env=display.env, check=True)


def focus_window(display):
    found = subprocess.run(["xdotool", "search", "--sync", "--name", "AVL tree"], env=display.env,
                           capture_output=True, text=True, timeout=10)
    ids = found.stdout.split()
    if not ids:
        fail("the program's window did not appear")
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], env=display.env, check=False)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", ids[0]], env=display.env,
                              capture_output=True, text=True).stdout
    size = geometry.split("Geometry:")[-1].strip()
    if size != display.size:
        fail(f"the window is {size}, not full screen ({display.size})")


def one_session(display, demo, shim, workdir, run):
    trace = os.path.join(workdir, f"trace-{run}.txt")
    env = dict(display.env, LD_PRELOAD=shim, AVL_PRESENT_TRACE=trace)
    start = time.monotonic_ns()
    program = subprocess.Popen([os.path.abspath(demo)], cwd=workdir, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # The window's own black picture, then the intro's frames.
    pictures = wait_quiet(trace, 1 + INTRO_FRAMES, 0.5, 30)
    if len(pictures) != 1 + INTRO_FRAMES:
        fail(f"run {run}: {len(pictures)} pictures before the first key, expected {1 + INTRO_FRAMES}")
    intro = pictures[1:]
    focus_window(display)
    type_keys(display, ["space"])
    time.sleep(0.5)
    type_keys(display, ["space"])
    at_prompt = len(wait_quiet(trace, len(pictures) + 2, 0.5, 10))
    time.sleep(1)
    cpu_prompt, cpu_server_prompt = cpu_share([program.pid, display.xvfb.pid], 5)

    # 50 the root; 30 to its left; 20 then turns the tree at the root.
    type_keys(display, ["5", "0", "3", "0", "2", "0"])
    session = wait_quiet(trace, at_prompt + 30, 2.5, 30)
    tree = session[at_prompt:]
    screenshot = os.path.join(workdir, f"after-glide-{run}.png")
    subprocess.run(["import", "-display", display.name, "-window", "root", screenshot], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    type_keys(display, ["x"])
    time.sleep(1)
    cpu_wrong, cpu_server_wrong = cpu_share([program.pid, display.xvfb.pid], 5)
    with open(f"/proc/{program.pid}/status") as f:
        hwm_kb = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    type_keys(display, ["0", "0"])
    try:
        code = program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
        fail(f"run {run}: the program did not end after 00")
    if code != 0:
        fail(f"run {run}: exit code {code}: {program.stderr.read().decode(errors='replace')}")

    gaps = [(b - a) / 1e6 for a, b in zip(tree, tree[1:])]
    pauses = [g for g in gaps if 900 <= g <= 1100]
    preview = [i for i, g in enumerate(gaps) if g >= 1900]
    if not preview:
        fail(f"run {run}: no two-second pre-view among the pictures of the tree")
    first_frame = preview[-1] + 1
    if first_frame + GLIDE_FRAMES >= len(tree):
        fail(f"run {run}: the glide has fewer than {GLIDE_FRAMES} frames after the pre-view")
    glide = tree[first_frame:first_frame + GLIDE_FRAMES + 1]
    intro_gaps = [(b - a) / 1e6 for a, b in zip(intro[1:], intro[2:])]
    return {
        "window_ms": (pictures[0] - start) / 1e6,
        "first_picture_ms": (intro[0] - start) / 1e6,
        "intro_ms": (intro[-1] - intro[0]) / 1e6,
        "intro_frame_ms_median": statistics.median(intro_gaps),
        "intro_frame_ms_max": max(intro_gaps),
        "glide_ms": (glide[-1] - glide[0]) / 1e6,
        "glide_frame_ms_max": max((b - a) / 1e6 for a, b in zip(glide, glide[1:])),
        "pause_1000_ms_median": statistics.median(pauses) if pauses else float("nan"),
        "pause_1000_ms_worst_error": max(abs(p - 1000) for p in pauses) if pauses else float("nan"),
        "pauses_seen": len(pauses),
        "cpu_prompt_pct": cpu_prompt,
        "cpu_wrong_input_pct": cpu_wrong,
        "xserver_cpu_prompt_pct": cpu_server_prompt,
        "xserver_cpu_wrong_input_pct": cpu_server_wrong,
        "peak_rss_mib": hwm_kb / 1024.0,
    }


def window_benchmarks(display, bench, out):
    path = os.path.join(out, "window.json")
    subprocess.run([bench, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                    f"--benchmark_out={path}", "--benchmark_out_format=json"],
                   env=display.env, check=True, stdout=subprocess.DEVNULL)
    return load_medians(path)


def load_medians(path):
    """Median rows of a Google Benchmark JSON file, by benchmark name."""
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            rows[b["run_name"]] = b
    return rows, data.get("context", {})


def to_us(row):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[row.get("time_unit", "ns")]
    return row["real_time"] * scale


def verdict(ok):
    return "meets" if ok else "MISSES"


def report(drawing, window, sessions, machine):
    lines = []
    add = lines.append
    add(f"Machine: {machine}")
    add("")
    add("Drawing (median of 5 repetitions; share of the 1/30 s frame period)")
    add(f"  {'benchmark':34} {'time':>11} {'of frame':>9}")
    for name, row in drawing.items():
        add(f"  {name:34} {to_us(row):9.1f} us {100 * row['frame_fraction']:8.3f}%")
    glide = drawing.get("BM_GlideFrame99")
    if glide:
        add(f"  target: a 99-node glide frame under 1% of the period -> "
            f"{100 * glide['frame_fraction']:.3f}% {verdict(glide['frame_fraction'] < 0.01)}")
    add("")
    add("Window (real display: Xvfb, median of 5 repetitions)")
    show = window.get("BM_WindowShowPage/real_time")
    if show:
        add(f"  presentation of one page         {to_us(show):9.1f} us {100 * show['frame_fraction']:8.3f}%"
            f"   target under 10% -> {verdict(show['frame_fraction'] < 0.10)}")
    for ms in (1, 1000):
        row = window.get(f"BM_WindowDelay/{ms}/iterations:{200 if ms == 1 else 2}/real_time")
        if row:
            add(f"  Delay({ms}) lasts                   {to_us(row) / 1000:9.3f} ms  (error {row['error_ms']:+.3f} ms,"
                f" worst {row['worst_error_ms']:+.3f} ms, CPU {row['cpu_time'] / row['real_time'] * 100:.2f}%)"
                + (f"   target within 3 ms -> {verdict(abs(row['error_ms']) <= 3)}" if ms == 1000 else ""))
    add("")
    add(f"The program in its window (median of {len(sessions)} runs)")

    def med(key):
        return statistics.median(s[key] for s in sessions)

    def worst(key):
        return max(s[key] for s in sessions)

    add(f"  start to window shown            {med('window_ms'):9.1f} ms")
    add(f"  start to first picture           {med('first_picture_ms'):9.1f} ms   target under 300 ms -> "
        f"{verdict(med('first_picture_ms') < 300)}")
    intro = med("intro_ms")
    add(f"  intro, first to last picture     {intro:9.1f} ms   paced {INTRO_SPAN_MS:.1f} ms, ratio "
        f"{intro / INTRO_SPAN_MS:.4f}; against 147 periods + waits ({INTRO_NOMINAL_MS:.0f} ms): "
        f"{100 * (intro / INTRO_NOMINAL_MS - 1):+.1f}% -> {verdict(abs(intro / INTRO_NOMINAL_MS - 1) <= 0.05)}")
    add(f"  intro frame interval             {med('intro_frame_ms_median'):9.2f} ms median, "
        f"{worst('intro_frame_ms_max'):.2f} ms worst")
    glide_ms = med("glide_ms")
    add(f"  glide, first frame to settled    {glide_ms:9.1f} ms   target {GLIDE_FRAMES * FRAME_MS:.1f} "
        f"+- {FRAME_MS:.1f} ms -> {verdict(abs(glide_ms - GLIDE_FRAMES * FRAME_MS) <= FRAME_MS)}"
        f" (worst frame {worst('glide_frame_ms_max'):.1f} ms)")
    add(f"  walk pause (Delay 1000 + drawing) {med('pause_1000_ms_median'):8.2f} ms median, worst error "
        f"{worst('pause_1000_ms_worst_error'):.2f} ms over {sum(s['pauses_seen'] for s in sessions)} pauses")
    add(f"  CPU waiting at a prompt          {med('cpu_prompt_pct'):9.3f} % of a core   target under 0.5% -> "
        f"{verdict(med('cpu_prompt_pct') < 0.5)}  (X server {med('xserver_cpu_prompt_pct'):.3f}%)")
    add(f"  CPU waiting after Wrong input    {med('cpu_wrong_input_pct'):9.3f} % of a core   target under 0.5% -> "
        f"{verdict(med('cpu_wrong_input_pct') < 0.5)}  (X server {med('xserver_cpu_wrong_input_pct'):.3f}%)")
    add(f"  peak resident memory             {med('peak_rss_mib'):9.1f} MiB")
    return "\n".join(lines) + "\n"


def machine_line(context):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    cores = context.get("num_cpus", os.cpu_count())
    mhz = context.get("mhz_per_cpu", "?")
    return f"{cpu}, {cores} CPUs at {mhz} MHz, {os.uname().sysname} {os.uname().release}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--out", default="build/bench-results")
    parser.add_argument("--drawing-json", default=None)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--screen", default="1920x1080")
    args = parser.parse_args()

    for tool in ("Xvfb", "evilwm", "xprop", "xdotool", "import", "cc"):
        need(tool)
    demo = os.path.join(args.build, "avl-demo")
    bench = os.path.join(args.build, "bench_window")
    for path in (demo, bench):
        if not os.access(path, os.X_OK):
            fail(f"{path} is not built")
    os.makedirs(args.out, exist_ok=True)
    shim = os.path.abspath(os.path.join(args.out, "present_trace.so"))
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", os.path.join(here, "present_trace.c"), "-o", shim, "-ldl"],
                   check=True)

    width, height = (int(v) for v in args.screen.split("x"))
    display = Display(width, height)
    try:
        window, context = window_benchmarks(display, bench, args.out)
        sessions = []
        with tempfile.TemporaryDirectory() as workdir:
            for run in range(args.runs):
                sessions.append(one_session(display, demo, shim, workdir, run))
            shots = sorted(p for p in os.listdir(workdir) if p.endswith(".png"))
            if shots:
                shutil.copy(os.path.join(workdir, shots[-1]), os.path.join(args.out, "after-glide.png"))
    finally:
        display.close()

    drawing = {}
    if args.drawing_json:
        drawing, context = load_medians(args.drawing_json)
    with open(os.path.join(args.out, "sessions.json"), "w") as f:
        json.dump(sessions, f, indent=2)
    text = report(drawing, window, sessions, machine_line(context) + f"; Xvfb screen {args.screen}")
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
