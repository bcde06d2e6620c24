#!/usr/bin/env bash
# End-to-end test of the real window: runs avl-demo on a virtual X server
# under a window manager, types into it as a user would, and checks that
# what reaches the screen is, pixel for pixel, the picture that the
# headless avl-frames shows for the same keys; then checks every way out
# and the start without a display.
#
#   tests/e2e/run_e2e.sh [BUILD_DIR]     (default: build)
#
# Pictures of a mismatch are kept in BUILD_DIR/e2e-mismatch, or in
# $E2E_KEEP when set.
#
# Exit codes: 0 all passed, 1 a check failed, 77 a needed tool is missing.
# Every wait polls with a bound; nothing sleeps for a fixed time to let
# something happen.
set -uo pipefail

build=${1:-build}
demo=$build/avl-demo
frames=$build/avl-frames
screen_w=1280
screen_h=960
step_timeout=10   # seconds for any one thing to happen
intro_timeout=20  # the intro's animation runs for about five seconds

for tool in Xvfb evilwm xdotool xprop import convert compare cmp; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e: $tool is not installed (tools/setup.sh test installs it); skipped"
    exit 77
  fi
done
for bin in "$demo" "$frames"; do
  [ -x "$bin" ] || { echo "e2e: $bin not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/avl-e2e.XXXXXX")
xvfb_pid=
wm_pid=
demo_pid=
failures=0

stop() {
  local pid
  for pid in "$demo_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP  # so that stop runs on these too

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs "$@" every 0.05 s until it succeeds or SECONDS seconds have passed.
poll() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

# --- the virtual screen ---------------------------------------------------

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { [ -s "$work/display" ]; }
poll $step_timeout display_written || { echo "e2e: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# evilwm's default font is not among a bare Xvfb's; "fixed" is (xfonts-base).
evilwm -fn fixed >"$work/wm.log" 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
poll $step_timeout wm_ready || { echo "e2e: the window manager did not start"; cat "$work/wm.log"; exit 1; }

# --- the program and its pictures ----------------------------------------

start_demo() {
  "$demo" >"$work/demo.out" 2>"$work/demo.err" &
  demo_pid=$!
  window=
  find_window() { window=$(xdotool search --pid "$demo_pid" --name '^AVL tree$' 2>/dev/null | head -n1); [ -n "$window" ]; }
  # Keys go to the focused window: type only once the program's has focus.
  focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
  poll $step_timeout find_window && poll $step_timeout focused
}

# Waits for the program to end; its exit code is in $ended_with.
ended_with=
wait_end() {
  local deadline=$((SECONDS + step_timeout))
  while kill -0 "$demo_pid" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      kill "$demo_pid" 2>/dev/null
      wait "$demo_pid" 2>/dev/null
      demo_pid=
      ended_with=timeout
      return 1
    fi
    sleep 0.05
  done
  wait "$demo_pid"
  ended_with=$?
  demo_pid=
}

# Types keys written as avl-frames takes them (\r Enter, \e Esc, \t Tab,
# \b Backspace, \\ backslash) into the focused window, one key at a time.
type_keys() {
  local keys=$1 i=0 c
  while [ $i -lt ${#keys} ]; do
    c=${keys:i:1}
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      case ${keys:i:1} in
        r) xdotool key Return ;;
        e) xdotool key Escape ;;
        t) xdotool key Tab ;;
        b) xdotool key BackSpace ;;
        \\) xdotool key backslash ;;
        *) echo "e2e: cannot type \\${keys:i:1}" >&2; return 1 ;;
      esac
    elif [ "$c" = ' ' ]; then
      xdotool key space
    else
      xdotool type -- "$c"
    fi
    i=$((i + 1))
  done
}

# The picture that the program shows, waiting for the next key, after KEYS:
# the last one avl-frames writes for them, as raw RGB.
expected_picture() {
  local keys=$1 out=$2 dir=$work/frames
  rm -rf "$dir"
  "$frames" "$keys" "$dir" >/dev/null 2>&1
  local last
  last=$(tail -n1 "$dir/frames.tsv" | cut -f1)
  [ -n "$last" ] && convert "$dir/$last" -depth 8 rgb:"$out"
}

# The screen brought back to 640 x 350: the picture fills the largest
# centred 4:3 rectangle, and each of its pixels is read at the centre of
# the screen rectangle it covers (2 x 960/350 screen pixels at 1280 x 960).
# The 16 palette colours are distinct, so equal RGB is equal palette index.
screen_picture() {
  local out=$1 w=$screen_w h=$screen_h x=0 y=0
  if [ $((w * 3)) -gt $((h * 4)) ]; then w=$((h * 4 / 3)); x=$(((screen_w - w) / 2))
  else h=$((w * 3 / 4)); y=$(((screen_h - h) / 2)); fi
  import -window root "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage -define sample:offset=50 \
      -sample '640x350!' -depth 8 rgb:"$out"
}

screen_matches() { screen_picture "$work/screen.rgb" && cmp -s "$work/screen.rgb" "$work/expected.rgb"; }

# Types the keys of one step of a session and waits until the screen shows
# what avl-frames shows for all keys typed so far.
typed=
step() {
  local keys=$1 timeout=${2:-$step_timeout}
  typed+=$keys
  if ! expected_picture "$typed" "$work/expected.rgb"; then
    fail "avl-frames gave no picture for '$typed'"
    return 1
  fi
  type_keys "$keys" || return 1
  if ! poll "$timeout" screen_matches; then
    local diff=${E2E_KEEP:-$build/e2e-mismatch}/$(echo "$typed" | tr -c 'A-Za-z0-9' _)
    mkdir -p "$diff"
    convert -size 640x350 -depth 8 rgb:"$work/screen.rgb" "$diff/screen.png"
    convert -size 640x350 -depth 8 rgb:"$work/expected.rgb" "$diff/expected.png"
    local differ
    differ=$(compare -metric AE "$diff/screen.png" "$diff/expected.png" "$diff/diff.png" 2>&1)
    fail "after '$typed' the screen differs from avl-frames in $differ pixels (pictures in $diff)"
    return 1
  fi
  echo "ok: screen after '$typed'"
}

# Ends the running program with ACTION and checks its exit code.
way_out() {
  local name=$1 want=$2
  shift 2
  "$@"
  if ! wait_end; then
    fail "$name: the program did not end within ${step_timeout}s"
  elif [ "$ended_with" != "$want" ]; then
    fail "$name: exit code $ended_with, expected $want ($(cat "$work/demo.err"))"
  else
    echo "ok: $name ends with exit code $want"
  fi
}

# The window manager's own close (evilwm: Ctrl+Alt+Esc), which asks the
# window to close as a title-bar button would. wmctrl -c does not reach
# evilwm 1.4 clients.
close_window() { xdotool key ctrl+alt+Escape; }
alt_f4() { xdotool key alt+F4; }

# One session: start the program, go through the steps, end it one way.
# WAY is "keys:KEYS" (typed as the steps are), "close" (the window
# manager closes the window) or "alt+F4"; WANT is the exit code expected.
# Each step is KEYS, typed on top of the keys before it; the first one
# waits through the intro.
session() {
  local name=$1 way=$2 want=$3
  shift 3
  echo "--- $name"
  typed=
  if ! start_demo; then
    fail "$name: no focused window appeared"
    kill "$demo_pid" 2>/dev/null
    wait "$demo_pid" 2>/dev/null
    demo_pid=
    return
  fi
  local first=1 keys
  for keys in "$@"; do
    if [ $first = 1 ]; then step "$keys" $intro_timeout || break
    else step "$keys" || break; fi
    first=0
  done
  case $way in
    keys:*) way_out "${way#keys:} after '$typed'" "$want" type_keys "${way#keys:}" ;;
    close) way_out "closing the window after '$typed'" "$want" close_window ;;
    alt+F4) way_out "Alt+F4 after '$typed'" "$want" alt_f4 ;;
    *) fail "$name: unknown way out '$way'" ;;
  esac
}

# The sessions: name, way out, its exit code, then the steps. A new session
# is one more line here.
session "the prompt"                      'keys:00' 0 '  '
session "a wrong key, then a number"      'keys:\e' 0 '  ' 'x' '4' '2'
session "a first number and a second one" 'keys:00' 0 '  ' '50\r' '30\r'
# Closed during the intro animation: a key there would not end the
# program, so an end proves that the close came as a close.
session "closing the window"              close     0
session "a rotation"                      'keys:00' 0 '  ' '50\r' '30 ' '10\r'
session "a number kept by Alt+F4"         alt+F4    0 '  ' '7\r'

# --- no display -----------------------------------------------------------

no_display() {
  local name=$1
  shift
  local start
  start=$(date +%s%N)
  env "$@" "$demo" >"$work/nd.out" 2>"$work/nd.err" </dev/null &
  demo_pid=$!
  if ! wait_end; then
    fail "no display ($name): still running after ${step_timeout}s"
    return
  fi
  local took=$((($(date +%s%N) - start) / 1000000))
  if [ "$ended_with" != 1 ]; then
    fail "no display ($name): exit code $ended_with, expected 1"
  elif ! grep -qx 'Graphics error: Graphics not initialized (use InitGraph)' "$work/nd.err"; then
    fail "no display ($name): the error line is missing; stderr: $(cat "$work/nd.err")"
  elif [ -s "$work/nd.out" ]; then
    fail "no display ($name): wrote to standard output"
  elif [ $took -gt 1000 ]; then
    fail "no display ($name): took ${took} ms"
  else
    echo "ok: no display ($name) ends with the error line and exit code 1"
  fi
}

# A display number with no server behind it.
dead=$(( $(head -n1 "$work/display") + 1 ))
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do dead=$((dead + 1)); done

no_display "none set" -u DISPLAY -u WAYLAND_DISPLAY
no_display "dead server :$dead" DISPLAY=":$dead"
no_display "dummy driver" SDL_VIDEODRIVER=dummy
no_display "offscreen driver" SDL_VIDEODRIVER=offscreen

if [ $failures -gt 0 ]; then
  echo "e2e: $failures check(s) failed"
  exit 1
fi
echo "e2e: all passed"
