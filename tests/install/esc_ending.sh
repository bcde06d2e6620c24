#!/usr/bin/env bash
# Esc ends the demonstration with exit code 0, every time: the program is
# started RUNS times (24 unless told) on a real X server (Xvfb), half of
# them under a window manager and half without one, and ended with Esc at
# its first prompt at once and after a pause, so that the end meets the
# window at every stage of its coming up. Any X error on its standard error fails the run as well
# as any other exit code: the X library's own error handler ends a program
# with 1. Then a few more runs meet the one order of the X server's that
# an ordinary run meets only now and then (held_send_event.c, preloaded,
# holds back the events SDL sends to the window until it closes the
# connection, so the server carries them out after the window is gone).
#
#   tests/install/esc_ending.sh AVL_DEMO [RUNS]
#
# Exit codes: 0 passed, 1 a run failed, 77 skipped (Xvfb, evilwm, xdotool
# or xprop not installed).
set -uo pipefail

demo=$(readlink -f "${1:?usage: esc_ending.sh AVL_DEMO [RUNS]}")
runs=${2:-24}
[ -x "$demo" ] || { echo "FAIL: $demo is not a program"; exit 1; }
for tool in Xvfb evilwm xdotool xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "esc_ending: $tool is not installed; skipped"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/avl-esc.XXXXXX")
xvfb= wm= demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display number the server picks itself, so that runs beside others
# never meet.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

now_ms() { date +%s%3N; }
# Waits up to $1 ms for the command that follows to succeed.
poll() {
  local until=$(($(now_ms) + $1))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$until" ] || return 1
    sleep 0.05
  done
}
focused() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) && [ -n "$focus" ] &&
    xdotool search --pid "$demo_pid" --name '^AVL tree$' 2>/dev/null | grep -qx "$focus"
}
mapped() { xdotool search --onlyvisible --pid "$demo_pid" --name '^AVL tree$' >/dev/null 2>&1; }
ended() { ! kill -0 "$demo_pid" 2>/dev/null; }
display_written() { [ -s "$work/display" ]; }
poll 30000 display_written || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# evilwm names its check window on the root window once it manages (its
# default font is not among a bare Xvfb's; "fixed" is).
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_gone() { ! wm_ready; }
start_wm() {
  evilwm -fn fixed >"$work/wm.log" 2>&1 &
  wm=$!
  poll 20000 wm_ready || { echo "FAIL: the window manager did not start: $(cat "$work/wm.log")"; exit 1; }
}
stop_wm() {
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  wm=
  poll 20000 wm_gone || { echo "FAIL: the window manager did not go away"; exit 1; }
}

# The preloaded library, where a C compiler and Xlib's headers are there.
held=
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if cc -shared -fPIC -O2 "$here/held_send_event.c" -o "$work/held_send_event.so" -ldl >"$work/cc.log" 2>&1; then
  held=$work/held_send_event.so
else
  echo "esc_ending: held_send_event.c does not build here ($(head -c 200 "$work/cc.log")); those runs left out"
fi

failures=0
total=$runs
[ -n "$held" ] && total=$((runs + 4))
for ((i = 1; i <= total; i++)); do
  managed=$((i % 2))
  preload=
  [ $i -gt "$runs" ] && preload=$held
  if [ $managed = 1 ] && [ -z "$wm" ]; then start_wm; fi
  if [ $managed = 0 ] && [ -n "$wm" ]; then stop_wm; fi
  env ${preload:+LD_PRELOAD=$preload} "$demo" >"$work/out" 2>"$work/err" </dev/null &
  demo_pid=$!
  if [ $managed = 1 ]; then up=focused; else up=mapped; fi
  if ! poll 20000 $up; then
    echo "FAIL: run $i: no window came up ($(head -c 300 "$work/err"))"
    failures=$((failures + 1))
    kill "$demo_pid" 2>/dev/null; wait "$demo_pid" 2>/dev/null; demo_pid=
    continue
  fi
  # Without a window manager nothing gives the window the focus: the keys
  # go to it through the pointer's window, as X sends them there then.
  [ $managed = 0 ] && xdotool search --pid "$demo_pid" --name '^AVL tree$' windowfocus 2>/dev/null
  # Every fourth run types at once, while the window may still be settling;
  # the others wait a moment first.
  [ $((i % 4)) -lt 2 ] || sleep 0.4
  xdotool key space
  sleep 0.3
  xdotool key space
  sleep 0.3
  xdotool key Escape
  if ! poll 10000 ended; then
    echo "FAIL: run $i: Esc did not end the program"
    failures=$((failures + 1))
    kill "$demo_pid" 2>/dev/null; wait "$demo_pid" 2>/dev/null; demo_pid=
    continue
  fi
  wait "$demo_pid"
  code=$?
  demo_pid=
  if [ $code -ne 0 ] || grep -q 'X Error' "$work/err"; then
    echo "FAIL: run $i ($([ $managed = 1 ] && echo managed || echo unmanaged)${preload:+, events to the window held back}):" \
      "exit code $code: $(head -c 600 "$work/err")"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || { echo "esc_ending: $failures of $total runs failed"; exit 1; }
echo "esc_ending: $total runs${held:+ (the last 4 with the events to the window held back)}, each ended by Esc with exit code 0"
