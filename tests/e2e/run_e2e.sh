#!/usr/bin/env bash
# End-to-end test of the real window: runs avl-demo on a virtual X server
# under a window manager, types into it as a user would, and checks that
# what reaches the screen is, pixel for pixel, the picture that the
# headless avl-frames shows for the same keys, once for each way the
# window presents (through its own surface, and through SDL's OpenGL
# renderer, forced with SDL's render-driver hint); then a screen that
# changes size under the program (a nested, resizeable X server), every way
# out, signals, and the start without a display or with one that never
# answers.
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
step_timeout=60   # seconds for any one thing to happen, on a loaded machine
intro_timeout=90  # the intro's animation runs for about five seconds

for tool in Xvfb Xephyr xrandr evilwm xdotool xprop xwininfo import convert compare cmp; do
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
nested_pid=
silent_pid=
refusing_pid=
failures=0

stop() {
  local pid
  # A stopped server must go on to hear its end.
  [ -n "$silent_pid" ] && kill -CONT "$silent_pid" 2>/dev/null
  [ -n "$demo_pid" ] && kill -KILL "$demo_pid" 2>/dev/null
  for pid in "$demo_pid" "$wm_pid" "$nested_pid" "$silent_pid" "$refusing_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP  # so that stop runs on these too

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e=e2e
mismatch_dir=${E2E_KEEP:-$build/e2e-mismatch}
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"

# A background job of a script starts with SIGINT ignored; the program is
# started with it as a terminal gives it, so that Ctrl+C can be tried.
launch=(env)
env --default-signal=INT true 2>/dev/null && launch=(env --default-signal=INT)
launch_program() {
  "${launch[@]}" "$demo" >"$work/demo.out" 2>"$work/demo.err" &
  demo_pid=$!
}
program_windows() { xdotool search --pid "$demo_pid" --name '^AVL tree$' 2>/dev/null; }

# The program waits for a key in SDL's event wait without a time-out: its
# main thread sits in poll(2) with -1, or ppoll(2) without a timespec;
# every timed wait (a Delay, a frame of the intro or the glide) passes a
# time. Where the kernel does not show the call, only the screen tells.
program_waits_for_key() {
  local call
  call=$(cat "/proc/$demo_pid/syscall" 2>/dev/null) || return 0
  set -- $call
  case $1 in
    7) [ "${4:-}" = 0xffffffff ] || [ "${4:-}" = 0xffffffffffffffff ] ;;
    271) [ "${4:-}" = 0x0 ] ;;
    running) return 1 ;;
    *) return 1 ;;
  esac
}

# --- the virtual screen ---------------------------------------------------

# Xvfb picks a free display itself and writes its number to fd 3.
# -audit 4 has it log every connection that comes and goes.
start_server "$work/display" "$work/xvfb.log" \
  Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp -audit 4 ||
  setup_failed "Xvfb did not start twice: $(cat "$work/xvfb.log")"
xvfb_pid=$server_pid
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
start_wm

# --- the program and its pictures ----------------------------------------

started_as_asked() { presents_as_asked; }

# The window presents the way SDL_RENDER_DRIVER asks: OpenGL's libraries
# are loaded only by the renderer.
presents_as_asked() {
  local gl=no
  grep -q '/libGL' "/proc/$demo_pid/maps" 2>/dev/null && gl=yes
  case ${SDL_RENDER_DRIVER:-} in
    software) [ $gl = no ] || { fail "asked for the window surface, the program loaded OpenGL"; return 1; } ;;
    opengl) [ $gl = yes ] || { fail "asked for the OpenGL renderer, the program did not load OpenGL"; return 1; } ;;
  esac
}

# The keys of the prepared session NAME from lessons/sessions.tsv (name,
# keys, numbers, shows; after a header line).
sessions_table=$(cd "$here/../.." && pwd)/lessons/sessions.tsv
prepared_keys() {
  awk -F'\t' -v name="$1" 'NR > 1 && $1 == name { print $2; found = 1; exit } END { exit !found }' \
    "$sessions_table"
}

# The sessions: those the Windows build goes through too, and the README's.
sessions() {
  shared_sessions
  # The README's session from the table of prepared sessions, its numbers
  # typed in one burst after the intro: every box, pause and pre-view comes
  # while it is held, and its own "00" ends it.
  local readme
  if readme=$(prepared_keys readme) && [ "${readme:0:2}" = '  ' ] && [ "${readme: -2}" = 00 ]; then
    readme=${readme:2}
    session "the README's session"          'keys:00' 0 '  ' "${readme%00}/held"
  else
    fail "lessons/sessions.tsv has no readme session of the intro's keys, numbers and 00"
  fi
}

# A window manager that starts while the program runs: the window that
# took the screen's size itself is now the window manager's to make full
# screen, and Alt+Enter twice puts it back exactly on the screen.
late_window_manager() {
  echo "--- a window manager that starts after the program"
  typed=
  since=0
  seen_line=
  if ! start_demo; then
    fail "late window manager: no focused window appeared ($(start_report))"
    end_demo
    return
  fi
  if ! step '  ' $intro_timeout; then end_demo; return; fi
  start_wm
  local high=$((screen_h * 3 / 4))
  alt_enter
  poll $step_timeout size_is "$((high * 4 / 3)) $high" ||
    fail "late window manager: Alt+Enter left the window at $(window_geometry)"
  alt_enter
  if poll $step_timeout geometry_is "0 0 $screen_w $screen_h"; then
    echo "ok: Alt+Enter twice under the late window manager puts the window on the screen"
  else
    fail "late window manager: after Alt+Enter twice the window is at $(window_geometry)"
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null
  step '50' && way_out "00 after '$typed' under the late window manager" 0 type_keys 00
  [ -n "$demo_pid" ] && end_demo
}

# Sends signal SIG to the program and sets $end_by.
signal_now() { kill "-$1" "$demo_pid"; end_by=$(($(now_ms) + close_within)); }

# An X server resets itself the moment its last client leaves, and turns
# away connections for a while as it does. Without a window manager the
# program may be the server's only client: it must keep a connection of its
# own open from its first look at the server until its window is up, or the
# server resets under its start, and the start fails often enough. The
# server's audit lines show each connection as it comes and goes; only
# those after line FROM are the program's own, as process ids come round
# again on a busy machine.
connections_unbroken() {
  awk -v pid="$1" -v from="$2" '
    function client() { c = $0; sub(/.* client /, "", c); sub(/ .*/, "", c); return c }
    NR <= from { next }
    / connected from / && index($0, "pid=" pid " ") { mine[client()] = 1; if (open++ == 0 && seen) broken = 1; seen = 1 }
    / disconnected$/ { c = client(); if (c in mine) { delete mine[c]; open-- } }
    END { exit !(seen && !broken) }' "$work/xvfb.log"
}
starts_after_last_client() {
  local name="a start on a server that its last client has just left" pid from
  echo "--- $name"
  from=$(wc -l <"$work/xvfb.log")
  xprop -root >/dev/null 2>&1
  if ! start_demo; then
    fail "$name: no focused window appeared ($(start_report))"
    end_demo
    return
  fi
  pid=$demo_pid
  way_out "Alt+F4 after $name" 0 close_now alt_f4
  if connections_unbroken "$pid" "$from"; then
    echo "ok: the program kept a connection to the server open all through its start"
  else
    fail "$name: the program left the server without a connection of its own while it started"
    tail -n +$((from + 1)) "$work/xvfb.log" | grep -F -e "pid=$pid " -e ' disconnected' | head -n 12
  fi
}

# --- every session, once for each way of presenting -------------------------

for path in software opengl; do
  export SDL_RENDER_DRIVER=$path
  echo "=== presenting through $([ $path = software ] && echo "the window surface" || echo "SDL's OpenGL renderer")"
  [ -n "$wm_pid" ] || start_wm
  sessions
  # Without a window manager full screen is nobody's to grant: the window
  # takes the screen's size itself, and the picture fills the screen's 4:3
  # rectangle as it does under one.
  stop_wm
  session "without a window manager"        'keys:00' 0 '  ' '50' '30'
  starts_after_last_client
  late_window_manager
done

# --- signals ----------------------------------------------------------------

# SIGTERM and Ctrl+C end the program at once, as they end any other.
echo "--- signals"
for sig in TERM INT; do
  typed=
  if start_demo; then
    way_out "SIG$sig while the intro runs" $((128 + $(kill -l $sig))) signal_now $sig
  else
    fail "SIG$sig: no focused window appeared ($(start_report))"
  fi
  [ -n "$demo_pid" ] && end_demo
done
unset SDL_RENDER_DRIVER
stop_wm

# --- a screen that changes size -----------------------------------------------

# A projector plugged in: the screen goes from 1280 x 960 to 800 x 600 while
# the program runs. Xvfb's screen keeps its size; Xephyr's follows xrandr,
# and it runs as a window on the Xvfb screen.
# It never resets (-noreset): a server whose last client has gone turns away
# a connection that comes just then, which the window manager's could be;
# the program's own start on such a server is checked on Xvfb above.
start_server "$work/nested" "$work/xephyr.log" \
  Xephyr -displayfd 3 -noreset -resizeable -screen ${screen_w}x${screen_h} -nolisten tcp ||
  setup_failed "Xephyr did not start twice: $(cat "$work/xephyr.log")"
nested_pid=$server_pid
outer=$DISPLAY
export DISPLAY=":$(head -n1 "$work/nested")"

set_screen() {
  xrandr -s "$1" >/dev/null 2>&1
  screen_w=${1%x*}
  screen_h=${1#*x}
  poll $step_timeout root_is "$1"
}

# The nested server's own window made smaller on the outer screen, as a
# remote desktop's window is: the server changes its screen itself, and no
# RandR request comes from a client.
nested_window() { DISPLAY=$outer xdotool search --name '^Xephyr on' 2>/dev/null | head -n1; }
resize_nested() {
  local id
  id=$(nested_window)
  [ -n "$id" ] || return 1
  DISPLAY=$outer xdotool windowsize "$id" "${1%x*}" "${1#*x}" >/dev/null 2>&1
  screen_w=${1%x*}
  screen_h=${1#*x}
  poll $step_timeout root_is "$1"
}

# SCREEN_CHANGE NAME [set_screen|resize_nested]: how the screen changes.
screen_change() {
  local name=$1 change=${2:-set_screen}
  echo "--- the screen goes from 1280 x 960 to 800 x 600, $name"
  typed=
  since=0
  seen_line=
  if ! set_screen 1280x960; then fail "$name: the screen did not go to 1280 x 960"; return; fi
  if ! start_demo; then
    fail "$name: no focused window appeared ($(start_report))"
    end_demo
    return
  fi
  if ! { step '  ' $intro_timeout && step '50'; }; then end_demo; return; fi
  $change 800x600 || fail "$name: the screen did not go to 800 x 600"
  if ! wait_screen $step_timeout; then
    mismatch "after the screen went to 800 x 600, $name"
  elif ! geometry_is "0 0 800 600"; then
    fail "$name: after the screen went to 800 x 600 the window is at $(window_geometry)"
  else
    echo "ok: the picture fills the new screen, $name"
  fi
  alt_enter
  poll $step_timeout size_is "600 450" || fail "$name: Alt+Enter left the window at $(window_geometry), not 600 x 450"
  alt_enter
  if ! poll $step_timeout geometry_is "0 0 800 600"; then
    fail "$name: after Alt+Enter twice the window is at $(window_geometry)"
  elif ! wait_screen $step_timeout; then
    mismatch "after Alt+Enter twice on the new screen, $name"
  else
    echo "ok: Alt+Enter twice on the new screen, $name"
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null
  step '30' && way_out "00 after '$typed', $name" 0 type_keys 00
  [ -n "$demo_pid" ] && end_demo
}

for path in software opengl; do
  export SDL_RENDER_DRIVER=$path
  start_wm
  screen_change "$path, with a window manager"
  screen_change "$path, with a window manager, the nested server's window resized" resize_nested
  stop_wm
  screen_change "$path, without a window manager"
done
unset SDL_RENDER_DRIVER
set_screen 1280x960
export DISPLAY=":$(head -n1 "$work/display")"
kill "$nested_pid" 2>/dev/null && wait "$nested_pid" 2>/dev/null
nested_pid=

# --- no display -----------------------------------------------------------

no_display() {
  local name=$1 limit=${limit_ms:-1000}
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
  elif [ $took -gt "$limit" ]; then
    fail "no display ($name): took ${took} ms"
  else
    echo "ok: no display ($name) ends with the error line and exit code 1"
  fi
}

# A display that is known to refuse: a TCP display whose port this test
# holds bound and never listens on, so no server can appear there meanwhile
# (a display number with no socket file may yet be live, through an
# abstract socket or a server that starts in the meantime).
perl -MSocket -e '
  socket(my $s, PF_INET, SOCK_STREAM, 0) or die "socket: $!";
  bind($s, sockaddr_in(0, inet_aton("127.0.0.1"))) or die "bind: $!";
  my ($port) = sockaddr_in(getsockname($s));
  open(my $f, ">", "$ARGV[0].part") or die; print $f "$port\n"; close $f;
  rename("$ARGV[0].part", $ARGV[0]); sleep' "$work/refusing-port" 2>"$work/refusing.log" &
refusing_pid=$!
refusing_written() { [ -s "$work/refusing-port" ]; }

no_display "none set" -u DISPLAY -u WAYLAND_DISPLAY
if poll $step_timeout refusing_written; then
  dead="127.0.0.1:$(( $(head -n1 "$work/refusing-port") - 6000 ))"
  no_display "dead server $dead" DISPLAY="$dead"
else
  fail "no port could be held for a display that refuses: $(cat "$work/refusing.log")"
fi
kill "$refusing_pid" 2>/dev/null && wait "$refusing_pid" 2>/dev/null
no_display "dummy driver" SDL_VIDEODRIVER=dummy
no_display "offscreen driver" SDL_VIDEODRIVER=offscreen

# Standard error on a pipe that nobody reads: the line is lost, the exit
# code stays.
exec {dead_pipe}> >(exit 0)
wait $! 2>/dev/null
timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY "$demo" >/dev/null 2>&$dead_pipe </dev/null
code=$?
exec {dead_pipe}>&-
if [ $code = 1 ]; then echo "ok: no display, standard error closed: exit code 1"
else fail "no display, standard error closed: exit code $code, expected 1"; fi

# A server that takes the connection and never answers: a stopped one. The
# program gives it up after its time-out, as if there were no display, and
# a signal ends it while it waits.
if start_server "$work/silent" "$work/silent.log" Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp; then
  silent_pid=$server_pid
  silent=":$(head -n1 "$work/silent")"
  kill -STOP "$silent_pid"
  limit_ms=4500 no_display "a stopped server $silent" DISPLAY="$silent"
  connected() { ls -l "/proc/$demo_pid/fd" 2>/dev/null | grep -q 'socket:'; }
  for sig in TERM INT; do
    "${launch[@]}" DISPLAY="$silent" "$demo" >/dev/null 2>&1 </dev/null &
    demo_pid=$!
    if poll $step_timeout connected; then
      way_out "SIG$sig while the server does not answer" $((128 + $(kill -l $sig))) signal_now $sig
    else
      fail "SIG$sig while the server does not answer: the program never connected"
      end_demo
    fi
  done
  kill -CONT "$silent_pid"
else
  setup_failed "the second Xvfb did not start twice: $(cat "$work/silent.log")"
fi

if [ $failures -gt 0 ]; then
  echo "e2e: $failures check(s) failed"
  exit 1
fi
echo "e2e: all passed"
