"""What the measurements of the window (measure_window.py) and of the
Windows build under wine (measure_wine.py) share: the failure line, CPU
time read from /proc, nearest-rank percentiles, and a private X server
with a window manager on it.

A failure ends the measuring script with its own name on the line,
"measure_window: ..." or "measure_wine: ...".
"""

import os
import subprocess
import sys
import time

PROGRAM = os.path.splitext(os.path.basename(sys.argv[0]))[0]


def fail(message):
    print(f"{PROGRAM}: {message}", file=sys.stderr)
    sys.exit(1)


def cpu_ns(pid):
    """CPU time used so far by all threads of pid, in nanoseconds."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def percentile(values, q):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    rank = max(1, min(len(ordered), int(-(-q * len(ordered) // 100))))
    return ordered[rank - 1]


def start_xvfb(width, height, extra=()):
    """An Xvfb of that size on a display it picks itself (it writes the
    number to a pipe), so that runs beside each other never collide: the
    process and the display's name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"]
        + list(extra),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        fail("Xvfb did not start")
    return xvfb, f":{number}"


def start_window_manager(env):
    """evilwm on env's display, once it has taken the screen. Its default
    font is not among a bare Xvfb's; "fixed" is."""
    wm = subprocess.Popen(["evilwm", "-fn", "fixed"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                            capture_output=True, text=True).stdout:
        if wm.poll() is not None or time.monotonic() > deadline:
            fail("the window manager did not start")
        time.sleep(0.05)
    return wm


def stop(processes, timeout):
    """Ends each process that still runs, killing one that outlives timeout."""
    for p in processes:
        if p.poll() is None:
            p.terminate()
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
