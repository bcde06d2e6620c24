#!/usr/bin/env python3
"""Measures the demonstration in its real window, beside the floor of a
minimal SDL2 program (bench/floor_window.cpp) on the same display.

For each screen size (--screens), on a private Xvfb of that size with
evilwm, and for each way the window presents (the window surface, forced
with SDL_RENDER_DRIVER=software; SDL's OpenGL renderer, forced with
SDL_RENDER_DRIVER=opengl; under Xvfb OpenGL is Mesa's llvmpipe):
  - back to back, through the window backend itself (bench_window): the CPU
    of the whole process, every thread, per shown picture; the X server's
    CPU per picture; wall time per picture;
  - --runs fresh starts of the program, typed into through XTEST: time from
    the start to the first picture, the gaps between the intro's pictures
    and the glide's (percentiles), the CPU per picture while the intro runs,
    the glide's length, CPU while waiting at a prompt and after "Wrong
    input", peak resident memory.
The floor gives the same figures on the same display in the same run: back
to back, and --runs paced starts of as many pictures as the intro shows.
The floor updates either the 4:3 rectangle or the whole window with each
picture; both are measured back to back, and the floor is the cheaper (its
CPU and the X server's together); its back-to-back figures beside the
program's are the mean of runs just before and just after the window
surface's. Both are measured again on a second Xvfb
of the same size without shared memory (MIT-SHM off, as for a remote
display, where every update's pixels go through the connection), beside the
window surface's back-to-back figures there.
Each figure is printed beside the floor's, as a ratio, and against its
target. The frame period is the surface's own (floor_window prints it).

Pictures are timed by tools/present_trace.c, loaded with LD_PRELOAD; it
notes the time of every new picture and every present.

  tools/measure_window.py --build build --out build/bench-results \\
      [--drawing-json build/bench-results/drawing.json] [--runs 3] \\
      [--screens 1280x960,1920x1080]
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

from measure_core import cpu_ns, fail, percentile, start_window_manager, start_xvfb, stop

INTRO_FRAMES = 147
GLIDE_FRAMES = 25
BACK_TO_BACK = 1000  # pictures in a back-to-back run: bench_window's 200 iterations x 5 repetitions
PATHS = (("surface", "software"), ("renderer", "opengl"))
PATH_NAMES = {"surface": "window surface", "renderer": "OpenGL renderer", "floor": "floor"}


def intro_span_ms(frame_ms):
    """Under the surface's pacing a picture follows the one before it by at
    least one frame period, so the intro's 1 ms waits hide inside the
    periods and its 100 ms wait after the first frame replaces one: first to
    last picture."""
    return 100 + (INTRO_FRAMES - 2) * frame_ms


def intro_nominal_ms(frame_ms):
    """The intro counted as a full period for every frame with every wait on
    top: the length its 5% target is measured against."""
    return INTRO_FRAMES * frame_ms + 100 + (INTRO_FRAMES - 1) * 1


def need(tool):
    if shutil.which(tool) is None:
        fail(f"{tool} is missing (make bench installs it through tools/setup.sh bench)")


def base_env():
    env = dict(os.environ)
    for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"):
        env.pop(name, None)
    return env


class Display:
    """A private X server with a window manager, gone at the end."""

    def __init__(self, width, height, shared_memory=True):
        self.size = f"{width}x{height}"
        self.xvfb, self.name = start_xvfb(width, height, [] if shared_memory else ["-extension", "MIT-SHM"])
        self.env = dict(base_env(), DISPLAY=self.name)
        # Without a window manager the window would not go full screen.
        self.wm = start_window_manager(self.env)

    def close(self):
        stop((self.wm, self.xvfb), 5)


def cpu_share(pids, seconds):
    """Per cent of one core that each pid used over the next seconds."""
    before = [cpu_ns(p) for p in pids]
    start = time.monotonic_ns()
    time.sleep(seconds)
    elapsed = time.monotonic_ns() - start
    return [100.0 * (cpu_ns(p) - b) / elapsed for p, b in zip(pids, before)]


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) / 1024.0


def read_pictures(path, every_present=False):
    """Times (ns) of the presents that showed a new picture (every present
    when every_present: the floor presents nothing twice)."""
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
                elif parts[0] == "P" and (uploaded or every_present):
                    pictures.append(int(parts[1]))
                    uploaded = False
    except FileNotFoundError:
        pass
    return pictures


def wait_quiet(path, count, quiet_s, timeout_s, every_present=False):
    """Waits until at least count pictures are there and none came for quiet_s."""
    deadline = time.monotonic() + timeout_s
    last = -1
    changed = time.monotonic()
    while time.monotonic() < deadline:
        pictures = read_pictures(path, every_present)
        if len(pictures) != last:
            last = len(pictures)
            changed = time.monotonic()
        elif last >= count and time.monotonic() - changed >= quiet_s:
            return pictures
        time.sleep(0.05)
    fail(f"expected {count} pictures, saw {last} before the time ran out")


def wait_first(path, timeout_s, every_present=False):
    """Waits for the first picture; gives the number seen by then."""
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        seen = len(read_pictures(path, every_present))
        if seen:
            return seen
        time.sleep(0.005)
    fail("no picture came")


def gaps_ms(times):
    return [(b - a) / 1e6 for a, b in zip(times, times[1:])]


def type_keys(display, keys):
    subprocess.run(["xdotool", "key", "--delay", "30"] + keys, env=display.env, check=True)


def focus_window(display, title):
    found = subprocess.run(["xdotool", "search", "--sync", "--name", f"^{title}$"], env=display.env,
                           capture_output=True, text=True, timeout=10)
    ids = found.stdout.split()
    if not ids:
        fail(f"the window '{title}' did not appear")
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], env=display.env, check=False)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", ids[0]], env=display.env,
                              capture_output=True, text=True).stdout
    size = geometry.split("Geometry:")[-1].strip()
    if size != display.size:
        fail(f"the window is {size}, not full screen ({display.size})")


def program_session(display, demo, shim, workdir, tag, driver):
    trace = os.path.join(workdir, f"trace-{tag}.txt")
    env = dict(display.env, LD_PRELOAD=shim, AVL_PRESENT_TRACE=trace, SDL_RENDER_DRIVER=driver)
    start = time.monotonic_ns()
    program = subprocess.Popen([os.path.abspath(demo)], cwd=workdir, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen = wait_first(trace, 10)
    cpu_first = cpu_ns(program.pid)
    pictures = wait_quiet(trace, INTRO_FRAMES, 0.5, 30)
    cpu_intro = cpu_ns(program.pid) - cpu_first
    if len(pictures) != INTRO_FRAMES:
        fail(f"{tag}: {len(pictures)} pictures before the first key, expected {INTRO_FRAMES}")
    intro = pictures
    focus_window(display, "AVL tree")
    type_keys(display, ["space"])
    time.sleep(0.5)
    type_keys(display, ["space"])
    at_prompt = len(wait_quiet(trace, len(pictures) + 2, 0.5, 10))
    time.sleep(1)
    cpu_prompt, cpu_server_prompt = cpu_share([program.pid, display.xvfb.pid], 3)

    # 50 the root; 30 to its left; 20 then turns the tree at the root.
    type_keys(display, ["5", "0", "3", "0", "2", "0"])
    session = wait_quiet(trace, at_prompt + 30, 2.5, 30)
    tree = session[at_prompt:]
    screenshot = os.path.join(workdir, f"after-glide-{tag}.png")
    subprocess.run(["import", "-display", display.name, "-window", "root", screenshot], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    type_keys(display, ["x"])
    time.sleep(1)
    cpu_wrong, _ = cpu_share([program.pid, display.xvfb.pid], 3)
    hwm = peak_rss_mib(program.pid)
    type_keys(display, ["0", "0"])
    try:
        code = program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
        fail(f"{tag}: the program did not end after 00")
    if code != 0:
        fail(f"{tag}: exit code {code}: {program.stderr.read().decode(errors='replace')}")

    gaps = gaps_ms(tree)
    preview = [i for i, g in enumerate(gaps) if g >= 1900]
    if not preview:
        fail(f"{tag}: no two-second pre-view among the pictures of the tree")
    first_frame = preview[-1] + 1
    if first_frame + GLIDE_FRAMES >= len(tree):
        fail(f"{tag}: the glide has fewer than {GLIDE_FRAMES} frames after the pre-view")
    glide = tree[first_frame:first_frame + GLIDE_FRAMES + 1]
    pauses = [g for g in gaps if 900 <= g <= 1100]
    return {
        "first_picture_ms": (intro[0] - start) / 1e6,
        "intro_ms": (intro[-1] - intro[0]) / 1e6,
        "pause_1000_ms": statistics.median(pauses) if pauses else float("nan"),
        # The intro's first picture is followed by a 100 ms wait; the gaps
        # are those of the frames that follow it.
        "intro_gaps_ms": gaps_ms(intro[1:]),
        "paced_cpu_ms_per_picture": cpu_intro / 1e6 / (INTRO_FRAMES - seen),
        "glide_ms": (glide[-1] - glide[0]) / 1e6,
        "glide_gaps_ms": gaps_ms(glide),
        "cpu_prompt_pct": cpu_prompt,
        "xserver_cpu_prompt_pct": cpu_server_prompt,
        "cpu_wrong_input_pct": cpu_wrong,
        "peak_rss_mib": hwm,
    }


def floor_session(display, floor, shim, workdir, tag, update):
    trace = os.path.join(workdir, f"trace-{tag}.txt")
    env = dict(display.env, LD_PRELOAD=shim, AVL_PRESENT_TRACE=trace)
    start = time.monotonic_ns()
    program = subprocess.Popen([os.path.abspath(floor), "paced", str(INTRO_FRAMES), update], cwd=workdir, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen = wait_first(trace, 10, every_present=True)
    cpu_first = cpu_ns(program.pid)
    pictures = wait_quiet(trace, INTRO_FRAMES, 0.5, 30, every_present=True)
    cpu_paced = cpu_ns(program.pid) - cpu_first
    hwm = peak_rss_mib(program.pid)
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
    return {
        "first_picture_ms": (pictures[0] - start) / 1e6,
        "intro_gaps_ms": gaps_ms(pictures[1:]),
        "paced_cpu_ms_per_picture": cpu_paced / 1e6 / (INTRO_FRAMES - seen),
        "peak_rss_mib": hwm,
    }


def first_pictures(display, demo, floor, shim, workdir, tag, driver, starts):
    """Start to first picture, the program and the floor started in turn, so
    that both meet the same moments of a busy machine; each is ended at its
    first picture. Medians."""
    times = {"program": [], "floor": []}
    for run in range(starts):
        for who, command, every in (("program", [os.path.abspath(demo)], False),
                                    ("floor", [os.path.abspath(floor), "paced", "1"], True)):
            trace = os.path.join(workdir, f"first-{tag}-{who}-{run}.txt")
            env = dict(display.env, LD_PRELOAD=shim, AVL_PRESENT_TRACE=trace, SDL_RENDER_DRIVER=driver)
            start = time.monotonic_ns()
            process = subprocess.Popen(command, cwd=workdir, env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            wait_first(trace, 10, every)
            times[who].append((read_pictures(trace, every)[0] - start) / 1e6)
            process.kill()
            process.wait()
            # The window manager lets the window go before the next one comes.
            time.sleep(0.2)
    return statistics.median(times["program"]), statistics.median(times["floor"])


def back_to_back_window(display, bench, out, tag, driver, with_delays):
    """bench_window's presentation (and, once, its delays) on the display."""
    path = os.path.join(out, f"window-{tag}.json")
    command = [bench, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
               f"--benchmark_out={path}", "--benchmark_out_format=json"]
    if not with_delays:
        command.append("--benchmark_filter=BM_WindowShowPage")
    server_before = cpu_ns(display.xvfb.pid)
    subprocess.run(command, env=dict(display.env, SDL_RENDER_DRIVER=driver), check=True, stdout=subprocess.DEVNULL)
    server = cpu_ns(display.xvfb.pid) - server_before
    rows, context = load_medians(path)
    show = rows.get("BM_WindowShowPage/iterations:200/process_time/real_time")
    if show is None:
        fail(f"bench_window gave no presentation figure ({tag})")
    figures = {
        "cpu_ms_per_picture": to_us(show, "cpu_time") / 1e3,
        "wall_ms_per_picture": to_us(show, "real_time") / 1e3,
        # Over the whole run, delays included when they ran: they wait, and
        # make the server do nothing.
        "xserver_cpu_ms_per_picture": server / 1e6 / BACK_TO_BACK,
    }
    return figures, rows, context


def back_to_back_floor(display, floor, update):
    server_before = cpu_ns(display.xvfb.pid)
    run = subprocess.run([floor, "show", str(BACK_TO_BACK), update], env=display.env, check=True,
                         capture_output=True, text=True)
    server = cpu_ns(display.xvfb.pid) - server_before
    figures = json.loads(run.stdout)
    figures["xserver_cpu_ms_per_picture"] = server / 1e6 / BACK_TO_BACK
    return figures


UPDATES = ("rect", "whole")
UPDATE_REPEATS = 5


def floor_updates(display, floor):
    """The floor back to back with each kind of update, in turn, UPDATE_REPEATS
    times; the median of each figure."""
    runs = {u: [] for u in UPDATES}
    for _ in range(UPDATE_REPEATS):
        for u in UPDATES:
            runs[u].append(back_to_back_floor(display, floor, u))
    return {u: {k: statistics.median(r[k] for r in rs) for k in rs[0]} for u, rs in runs.items()}


def total_cpu(figures):
    return figures["cpu_ms_per_picture"] + figures["xserver_cpu_ms_per_picture"]


def load_medians(path):
    """Median rows of a Google Benchmark JSON file, by benchmark name."""
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            rows[b["run_name"]] = b
    return rows, data.get("context", {})


def to_us(row, field="real_time"):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[row.get("time_unit", "ns")]
    return row[field] * scale


def verdict(ok):
    return "meets" if ok else "MISSES"


def summarise(runs):
    """One screen's figures for one path (or the floor), over its runs."""
    def med(key):
        return statistics.median(r[key] for r in runs["sessions"])

    def pooled(key):
        return [g for r in runs["sessions"] for g in r[key]]

    s = dict(runs["back_to_back"])
    s.setdefault("first_picture_ms", med("first_picture_ms"))
    s["paced_cpu_ms_per_picture"] = med("paced_cpu_ms_per_picture")
    s["peak_rss_mib"] = med("peak_rss_mib")
    for key in ("intro_gaps_ms", "glide_gaps_ms"):
        values = pooled(key) if key in runs["sessions"][0] else []
        if values:
            s[key.replace("_ms", "")] = {"p50": percentile(values, 50), "p90": percentile(values, 90),
                                         "p99": percentile(values, 99), "max": max(values),
                                         "late_pct": 100.0 * sum(g > 1.1 * runs["frame_ms"] for g in values)
                                         / len(values)}
    if "glide_gaps" not in s and "intro_gaps" in s:
        # The floor's paced pictures stand for both: it has no glide.
        s["glide_gaps"] = s["intro_gaps"]
    for key in ("intro_ms", "pause_1000_ms", "glide_ms", "cpu_prompt_pct", "cpu_wrong_input_pct", "xserver_cpu_prompt_pct"):
        if key in runs["sessions"][0]:
            s[key] = med(key)
    return s


def report(drawing, delays, screens, frame_ms, runs, machine):
    lines = []
    add = lines.append
    add(f"Machine: {machine}")
    add(f"Frame period {frame_ms:.3f} ms; medians over {runs} runs, gap percentiles over the gaps of all runs.")
    add("")
    if drawing:
        add("Drawing (median of 5 repetitions; share of the frame period)")
        add(f"  {'benchmark':34} {'time':>11} {'of frame':>9}")
        for name, row in drawing.items():
            add(f"  {name:34} {to_us(row):9.1f} us {100 * row['frame_fraction']:8.3f}%")
        glide = drawing.get("BM_GlideFrame99")
        if glide:
            add(f"  target: a 99-node glide frame under 1% of the period -> "
                f"{100 * glide['frame_fraction']:.3f}% {verdict(glide['frame_fraction'] < 0.01)}")
        add("")
    for ms in (1, 1000):
        row = delays.get(f"BM_WindowDelay/{ms}/iterations:{200 if ms == 1 else 2}/real_time")
        if row:
            add(f"Delay({ms}) in the window lasts {to_us(row) / 1000:.3f} ms (error {row['error_ms']:+.3f} ms,"
                f" worst {row['worst_error_ms']:+.3f} ms)"
                + (f"   target within 3 ms -> {verdict(abs(row['error_ms']) <= 3)}" if ms == 1000 else ""))
    add("")
    glide_target = GLIDE_FRAMES * frame_ms
    for screen, figures in screens.items():
        floor = figures["floor"]
        add(f"Screen {screen} (Xvfb, evilwm)")
        add(f"  {'':40} {'surface':>10} {'renderer':>10} {'floor':>10} {'surf/floor':>10} {'rend/floor':>10}")

        def row(label, get, fmt="{:10.2f}", ratio=True):
            values = [get(figures[p]) for p in ("surface", "renderer", "floor")]
            cells = [fmt.format(v) if v is not None else f"{'-':>10}" for v in values]
            ratios = []
            for v in values[:2]:
                if ratio and v is not None and values[2]:
                    ratios.append(f"{v / values[2]:10.2f}")
                else:
                    ratios.append(f"{'-':>10}")
            add(f"  {label:40} " + " ".join(cells + ratios))

        row("CPU per picture, back to back (ms)", lambda f: f["cpu_ms_per_picture"])
        row("X server CPU per picture (ms)", lambda f: f["xserver_cpu_ms_per_picture"])
        row("wall time per picture (ms)", lambda f: f["wall_ms_per_picture"])
        row("CPU per picture, intro paced (ms)", lambda f: f["paced_cpu_ms_per_picture"])
        # Each path's start against the floor's started in turn with it.
        firsts = [figures["surface"]["first_picture_ms"], figures["renderer"]["first_picture_ms"],
                  floor["first_picture_ms_beside_surface"]]
        add(f"  {'first picture after start (ms)':40} " + " ".join(f"{v:10.1f}" for v in firsts) + " " +
            " ".join(f"{figures[p]['first_picture_ms'] / floor['first_picture_ms_beside_' + p]:10.2f}"
                     for p in ("surface", "renderer")))
        row("peak resident memory (MiB)", lambda f: f["peak_rss_mib"], "{:10.1f}")
        for key, label in (("intro_gaps", "intro"), ("glide_gaps", "glide")):
            for q in ("p50", "p99", "max"):
                row(f"{label} gaps {q} (ms)", lambda f, k=key, q=q: f[k][q] if k in f else None)
            row(f"{label} gaps > 110% of the period (%)",
                lambda f, k=key: f[k]["late_pct"] if k in f else None, "{:10.1f}", ratio=False)
        row("intro, first to last picture (ms)", lambda f: f.get("intro_ms"), "{:10.1f}", ratio=False)
        row("glide, first frame to settled (ms)", lambda f: f.get("glide_ms"), "{:10.1f}", ratio=False)
        row("walk pause, Delay(1000) + drawing (ms)", lambda f: f.get("pause_1000_ms"), "{:10.1f}", ratio=False)
        row("CPU at a prompt (% of a core)", lambda f: f.get("cpu_prompt_pct"), "{:10.3f}", ratio=False)
        row("CPU after Wrong input (% of a core)", lambda f: f.get("cpu_wrong_input_pct"), "{:10.3f}", ratio=False)
        surface = figures["surface"]
        add("  targets:")
        cpu_ratio = surface["cpu_ms_per_picture"] / floor["cpu_ms_per_picture"]
        add(f"    surface CPU per picture <= 1.5 x floor: {cpu_ratio:.2f} x -> {verdict(cpu_ratio <= 1.5)}")
        add(f"    surface peak memory <= 25 MiB: {surface['peak_rss_mib']:.1f} MiB -> "
            f"{verdict(surface['peak_rss_mib'] <= 25)}")
        first_ratio = surface["first_picture_ms"] / floor["first_picture_ms_beside_surface"]
        add(f"    surface first picture <= 1.5 x floor: {first_ratio:.2f} x -> {verdict(first_ratio <= 1.5)}")
        for path in ("surface", "renderer"):
            f = figures[path]
            intro99 = f["intro_gaps"]["p99"]
            glide99 = f["glide_gaps"]["p99"]
            add(f"    {path}: intro / glide gap p99 <= 36 ms: {intro99:.1f} / {glide99:.1f} ms -> "
                f"{verdict(intro99 <= 36 and glide99 <= 36)}; glide {f['glide_ms']:.1f} ms, target "
                f"{glide_target:.1f} +- {frame_ms:.1f} -> {verdict(abs(f['glide_ms'] - glide_target) <= frame_ms)}; "
                f"CPU at a prompt {f['cpu_prompt_pct']:.3f}% -> {verdict(f['cpu_prompt_pct'] < 0.05)}")
            nominal = intro_nominal_ms(frame_ms)
            add(f"    {path}: intro {f['intro_ms']:.1f} ms, ratio {f['intro_ms'] / intro_span_ms(frame_ms):.4f} to the "
                f"{intro_span_ms(frame_ms):.1f} ms the pacing gives; against 147 periods + waits ({nominal:.0f} ms) "
                f"{100 * (f['intro_ms'] / nominal - 1):+.1f}% -> {verdict(abs(f['intro_ms'] / nominal - 1) <= 0.05)}; "
                f"after Wrong input {f['cpu_wrong_input_pct']:.3f}% of a core -> "
                f"{verdict(f['cpu_wrong_input_pct'] < 0.5)}")
        add("")
    return "\n".join(lines)


def report_updates(updates):
    lines = []
    add = lines.append
    for screen, kinds in updates.items():
        add(f"Screen {screen}: each picture updating the 4:3 rectangle or the whole window, back to back "
            f"(medians of {UPDATE_REPEATS} x {BACK_TO_BACK})")
        add(f"  {'':48} {'CPU (ms)':>9} {'X CPU (ms)':>10} {'both (ms)':>10} {'wall (ms)':>10}")
        for kind, figures in kinds.items():
            for name, label in (("rect", "floor, the 4:3 rectangle"), ("whole", "floor, the whole window"),
                                ("program", "window surface (the program)")):
                f = figures.get(name)
                if f is None:
                    continue
                add(f"  {kind + ': ' + label:48} {f['cpu_ms_per_picture']:9.2f} {f['xserver_cpu_ms_per_picture']:10.2f}"
                    f" {total_cpu(f):10.2f} {f['wall_ms_per_picture']:10.2f}")
            cheaper = min(UPDATES, key=lambda u: total_cpu(figures[u]))
            add(f"  {kind}: the cheaper is {'the whole window' if cheaper == 'whole' else 'the 4:3 rectangle'}"
                f" ({total_cpu(figures[cheaper]):.2f} against {total_cpu(figures[[u for u in UPDATES if u != cheaper][0]]):.2f} ms)")
        add("")
    return "\n".join(lines)


def machine_line(context):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    cores = context.get("num_cpus", os.cpu_count())
    mhz = context.get("mhz_per_cpu", "?")
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    return f"{cpu}, {cores} CPUs at {mhz} MHz, {os.uname().sysname} {os.uname().release}; load average {load}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--out", default="build/bench-results")
    parser.add_argument("--drawing-json", default=None)
    parser.add_argument("--runs", type=int, default=4)
    parser.add_argument("--starts", type=int, default=10, help="starts of each for the first picture")
    parser.add_argument("--screens", default="1280x960,1920x1080")
    args = parser.parse_args()

    for tool in ("Xvfb", "evilwm", "xprop", "xdotool", "import", "cc"):
        need(tool)
    demo = os.path.join(args.build, "avl-demo")
    bench = os.path.join(args.build, "bench_window")
    floor = os.path.join(args.build, "floor_window")
    for path in (demo, bench, floor):
        if not os.access(path, os.X_OK):
            fail(f"{path} is not built")
    frame_ms = int(subprocess.run([floor, "frame-period"], capture_output=True, text=True, check=True).stdout) / 1e3
    os.makedirs(args.out, exist_ok=True)
    shim = os.path.abspath(os.path.join(args.out, "present_trace.so"))
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", os.path.join(here, "present_trace.c"), "-o", shim, "-ldl"],
                   check=True)

    load_before = open("/proc/loadavg").read().split()[:3]
    screens = {}
    updates = {}
    raw = {}
    delays = {}
    context = {}
    with tempfile.TemporaryDirectory() as workdir:
        for screen in args.screens.split(","):
            width, height = (int(v) for v in screen.split("x"))
            display = Display(width, height)
            try:
                figures = {}
                by_update = floor_updates(display, floor)
                cheaper = min(UPDATES, key=lambda u: total_cpu(by_update[u]))
                floor_runs = [floor_session(display, floor, shim, workdir, f"floor-{screen}-{run}", cheaper)
                              for run in range(args.runs)]
                figures["floor"] = {"back_to_back": dict(by_update[cheaper], update=cheaper), "sessions": floor_runs}
                updates[screen] = {"shared memory": dict(by_update)}
                for name, driver in PATHS:
                    with_delays = not delays
                    if name == "surface":
                        floor_before = back_to_back_floor(display, floor, cheaper)
                    back, rows, context = back_to_back_window(display, bench, args.out, f"{screen}-{name}", driver,
                                                              with_delays)
                    if name == "surface":
                        # The floor's back-to-back figures are those taken
                        # just before and just after the window surface's,
                        # so that both meet the same load.
                        floor_after = back_to_back_floor(display, floor, cheaper)
                        figures["floor"]["back_to_back"].update(
                            {k: (floor_before[k] + floor_after[k]) / 2 for k in floor_before})
                    if with_delays:
                        delays = rows
                    sessions = [program_session(display, demo, shim, workdir, f"{screen}-{name}-{run}", driver)
                                for run in range(args.runs)]
                    first, floor_first = first_pictures(display, demo, floor, shim, workdir, f"{screen}-{name}",
                                                        driver, args.starts)
                    back["first_picture_ms"] = first
                    figures[name] = {"back_to_back": back, "sessions": sessions}
                    figures["floor"]["back_to_back"][f"first_picture_ms_beside_{name}"] = floor_first
                    shot = os.path.join(workdir, f"after-glide-{screen}-{name}-{args.runs - 1}.png")
                    if os.path.exists(shot):
                        shutil.copy(shot, os.path.join(args.out, f"after-glide-{screen}-{name}.png"))
            finally:
                display.close()
            # The same without shared memory: the floor both ways, and the
            # window surface through the window backend.
            plain = Display(width, height, shared_memory=False)
            try:
                by_update = floor_updates(plain, floor)
                by_update["program"], _, _ = back_to_back_window(plain, bench, args.out, f"{screen}-surface-no-shm",
                                                                 "software", False)
                updates[screen]["no shared memory"] = by_update
            finally:
                plain.close()
            updates[screen]["shared memory"]["program"] = figures["surface"]["back_to_back"]
            raw[screen] = figures
            screens[screen] = {p: summarise(dict(f, frame_ms=frame_ms)) for p, f in figures.items()}

    drawing = {}
    if args.drawing_json:
        drawing, context = load_medians(args.drawing_json)
    with open(os.path.join(args.out, "sessions.json"), "w") as f:
        json.dump(raw, f, indent=1)
    with open(os.path.join(args.out, "window-summary.json"), "w") as f:
        json.dump(dict(screens, updates=updates), f, indent=1)
    text = report(drawing, delays, screens, frame_ms, args.runs, machine_line(context))
    text += report_updates(updates)
    text += f"\nLoad average before the window runs: {' '.join(load_before)}\n"
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
