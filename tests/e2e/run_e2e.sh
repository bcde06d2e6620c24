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
step_timeout=10   # seconds for any one thing to happen
intro_timeout=20  # the intro's animation runs for about five seconds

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
# -audit 4 has it log every connection that comes and goes.
Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp -audit 4 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { [ -s "$work/display" ]; }
poll $step_timeout display_written || { echo "e2e: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# The window manager of $DISPLAY. evilwm's default font is not among a bare
# Xvfb's; "fixed" is (xfonts-base).
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_gone() { ! wm_ready; }
start_wm() {
  evilwm -fn fixed >"$work/wm.log" 2>&1 &
  wm_pid=$!
  poll $step_timeout wm_ready || { echo "e2e: the window manager did not start"; cat "$work/wm.log"; exit 1; }
}
stop_wm() {
  kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  wm_pid=
  poll $step_timeout wm_gone || fail "the window manager did not go away"
}
start_wm

# --- the program and its pictures ----------------------------------------

# A background job of a script starts with SIGINT ignored; the program is
# started with it as a terminal gives it, so that Ctrl+C can be tried.
launch=(env)
env --default-signal=INT true 2>/dev/null && launch=(env --default-signal=INT)

start_demo() {
  started_at=$(now_ms)
  "${launch[@]}" "$demo" >"$work/demo.out" 2>"$work/demo.err" &
  demo_pid=$!
  window=
  poll $step_timeout focused && presents_as_asked
}
# Keys go to the focused window: type only once the program's has focus. The
# program's window is the one of its windows that has it (SDL may make a
# window anew while it starts).
focused() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) && [ -n "$focus" ] &&
    xdotool search --pid "$demo_pid" --name '^AVL tree$' 2>/dev/null | grep -qx "$focus" && window=$focus
}

# What became of a start that showed no focused window.
start_report() {
  if kill -0 "$demo_pid" 2>/dev/null; then printf 'running'; else printf 'ended'; fi
  printf ', window %s, focus on %s, stderr: %s' "${window:-none}" "$(xdotool getwindowfocus 2>/dev/null)" \
    "$(head -c 300 "$work/demo.err" 2>/dev/null)"
}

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

# The window's place and size on the screen: "X Y WIDTH HEIGHT".
window_geometry() {
  xwininfo -id "$window" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
geometry_is() { [ "$(window_geometry)" = "$1" ]; }
size_is() { [ "$(window_geometry | cut -d' ' -f3-)" = "$1" ]; }

# Alt+Enter, sent to the program's window whatever has the focus.
alt_enter() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key alt+Return
}

# Waits for the program to end; its exit code is in $ended_with.
ended_with=
wait_end() {
  local deadline=$((SECONDS + step_timeout))
  while kill -0 "$demo_pid" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      # A program past its time may be deaf to anything milder.
      kill -KILL "$demo_pid" 2>/dev/null
      wait "$demo_pid" 2>/dev/null
      demo_pid=
      ended_with=timeout
      return 1
    fi
    sleep 0.05
  done
  ended_at=$(now_ms)
  wait "$demo_pid"
  ended_with=$?
  demo_pid=
}

# Types keys written as avl-frames takes them (lessons/keys.h: \r Enter,
# \e Esc, ...) into the focused window, one key at a time. avl-frames reads
# the escapes and gives the codes; each is typed as what it is.
type_keys() {
  local codes code
  codes=$("$frames" --print-codes -- "$1") || { echo "e2e: avl-frames refuses the keys '$1'" >&2; return 1; }
  for code in $codes; do
    case $code in
      13) xdotool key Return ;;
      27) xdotool key Escape ;;
      9) xdotool key Tab ;;
      8) xdotool key BackSpace ;;
      32) xdotool key space ;;
      92) xdotool key backslash ;;
      *)
        if [ "$code" -gt 32 ] && [ "$code" -lt 127 ]; then
          xdotool type -- "$(printf "\\$(printf '%03o' "$code")")"
        else
          # Any other code as its Unicode character: xdotool puts one that
          # the keymap lacks on a spare keycode, as remote desktops do, and
          # then it comes as text without a key-down.
          type_code "$code"
        fi ;;
    esac
  done
}

# The keys of the prepared session NAME from lessons/sessions.tsv (name,
# keys, numbers, shows; after a header line).
sessions_table=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/lessons/sessions.tsv
prepared_keys() {
  awk -F'\t' -v name="$1" 'NR > 1 && $1 == name { print $2; found = 1; exit } END { exit !found }' \
    "$sessions_table"
}

now_ms() { date +%s%3N; }

type_code() {
  local code=$1 utf8
  if [ "$code" -lt 128 ]; then utf8=$(printf '\\x%02x' "$code")
  else utf8=$(printf '\\x%02x\\x%02x' $((0xC0 | code >> 6)) $((0x80 | (code & 0x3F)))); fi
  # xdotool gives the spare keycode back right after the key, and the
  # program reads the keymap only when the key comes: the delay keeps the
  # character there for a busy machine.
  LC_ALL=C.UTF-8 xdotool type --delay 400 -- "$(printf "$utf8")"
}

# Runs avl-frames on KEYS into $work/frames; frames.tsv there lists every
# picture as file, virtual time in ms, and the cause of its showing, after a
# header line; $frames_list is that list without the header, so that line N
# is picture N.
frames_dir=$work/frames
frames_list=$work/frames.list
headless_frames() {
  rm -rf "$frames_dir"
  "$frames" "$1" "$frames_dir" >/dev/null 2>&1
  [ -s "$frames_dir/frames.tsv" ] && tail -n +2 "$frames_dir/frames.tsv" >"$frames_list"
}

# Field F (1 file, 2 virtual ms) of picture N, ms as a whole number.
frame_field() { awk -F'\t' -v n="$1" -v f="$2" 'NR == n { v = $f; if (f == 2) sub(/\..*/, "", v); print v }' "$frames_list"; }
frame_rgb() { convert "$frames_dir/$(frame_field "$1" 1)" -depth 8 rgb:"$2"; }

# The pictures that the program holds on the screen for a second or more
# while it runs on by itself, from virtual time SINCE on: each one shown at a
# Delay (a comparison box, the pause after a walk, the dotted pre-view of a
# rotation), as "line time hold" per picture, in order.
held_pictures() {
  awk -F'\t' -v since="$1" '
    { t[NR] = $2 + 0; cause[NR] = $3 }
    END { for (i = 1; i < NR; i++)
            if (cause[i] == "Delay" && t[i] >= since && t[i + 1] - t[i] >= 1000)
              printf "%d %d %d\n", i, t[i], t[i + 1] - t[i] }' "$frames_list"
}

# The screen brought back to 640 x 350: the picture fills the largest
# centred 4:3 rectangle, and each of its pixels is read at the centre of
# the screen rectangle it covers (2 x 960/350 screen pixels at 1280 x 960).
# The comparison is exact, with no tolerance: the 16 palette colours are
# distinct RGB values and the window scales without smoothing, so the
# sample at a source pixel's centre is that pixel's colour, and equal RGB is
# equal palette index; a single wrong pixel is a wrong picture.
screen_picture() {
  local out=$1 w=$screen_w h=$screen_h x=0 y=0
  if [ $((w * 3)) -gt $((h * 4)) ]; then w=$((h * 4 / 3)); x=$(((screen_w - w) / 2))
  else h=$((w * 3 / 4)); y=$(((screen_h - h) / 2)); fi
  # miff through a pipe: no compression, so one look stays well under the
  # shortest hold (the slowest look of each watch is printed).
  import -window root miff:- 2>/dev/null |
    convert miff:- -crop "${w}x${h}+${x}+${y}" +repage -define sample:offset=50 \
      -sample '640x350!' -depth 8 rgb:"$out"
}

screen_matches() { screen_picture "$work/screen.rgb" && cmp -s "$work/screen.rgb" "$work/expected.rgb"; }

# Keeps the screen and the expected picture of a mismatch and counts a failure.
mismatch() {
  local what=$1
  local diff=${E2E_KEEP:-$build/e2e-mismatch}/$(echo "$what" | tr -c 'A-Za-z0-9' _)
  mkdir -p "$diff"
  convert -size 640x350 -depth 8 rgb:"$work/screen.rgb" "$diff/screen.png"
  convert -size 640x350 -depth 8 rgb:"$work/expected.rgb" "$diff/expected.png"
  local differ
  differ=$(compare -metric AE "$diff/screen.png" "$diff/expected.png" "$diff/diff.png" 2>&1)
  fail "$what: the screen differs from avl-frames in $differ pixels (pictures in $diff)"
}

# Looks at the screen without pause until it equals $work/expected.rgb or
# the clock passes DEADLINE (ms); $seen_at is when the matching look began,
# $slowest the longest look so far.
slowest=0
seen_at=
look_until() {
  local deadline=$1 t0 took
  while :; do
    t0=$(now_ms)
    screen_matches && seen_at=$t0
    took=$(($(now_ms) - t0))
    [ $took -gt $slowest ] && slowest=$took
    [ "$seen_at" = "$t0" ] && return 0
    [ "$t0" -ge "$deadline" ] && return 1
  done
}

# One step of a session: KEYS, typed on top of the keys before it, then a
# wait; KEYS may end in a mode:
#   KEYS         the screen comes to what avl-frames shows for all keys so
#                far, and the program waits for the next key;
#   KEYS/held    first every held picture (see held_pictures) comes, in
#                order, each while it is held, then as above;
#   KEYS/held:N  only the first N held pictures come, and the step ends
#                while the N-th is on the screen;
#   KEYS/ahead   typed without any wait.
# The deadline of a held picture is where it must be gone if the program
# keeps avl-frames' schedule, counted from the previous one seen, plus
# $hold_slack ms for what the clock of a real run adds.
typed=
since=0        # virtual ms of the picture the program last settled on
seen_line=     # the number of the last held picture seen
hold_slack=500
step() {
  local arg=$1 timeout=${2:-} keys=$1 mode=settled count=
  case $arg in
    */held) keys=${arg%/held}; mode=held ;;
    */held:*) keys=${arg%/held:*}; mode=held; count=${arg##*/held:} ;;
    */ahead) keys=${arg%/ahead}; mode=ahead ;;
  esac
  typed+=$keys
  if [ $mode = ahead ]; then
    type_keys "$keys" || return 1
    local typed_at=$(now_ms)
    if [ "$typed" = "$keys" ]; then
      # Typed first: it counts as typed ahead only if it was all in before
      # the intro's animation ended, at its first wait for a key.
      local anim_end
      headless_frames "$typed" &&
        anim_end=$(awk -F'\t' '$3 == "ReadKey" { sub(/\..*/, "", $2); print $2; exit }' "$frames_list")
      if [ -z "$anim_end" ] || [ $((typed_at - started_at)) -ge "$anim_end" ]; then
        fail "'$keys' took $((typed_at - started_at)) ms from the start, not within the intro's ${anim_end:-?} ms"
        return 1
      fi
    fi
    echo "ok: typed '$keys' ahead, $((typed_at - started_at)) ms after the start"
    return 0
  fi
  if ! headless_frames "$typed"; then
    fail "avl-frames gave no picture for '$typed'"
    return 1
  fi
  type_keys "$keys" || return 1
  local ref=$(now_ms) ref_t=$since
  if [ $mode = held ]; then
    local pictures n=0 line t hold
    pictures=$(held_pictures "$since")
    [ -n "$count" ] && pictures=$(echo "$pictures" | head -n "$count")
    if [ -z "$pictures" ] || { [ -n "$count" ] && [ "$(echo "$pictures" | wc -l)" -lt "$count" ]; }; then
      fail "avl-frames holds too few pictures after '$typed'"
      return 1
    fi
    slowest=0
    while read -r line t hold <&3; do
      n=$((n + 1))
      frame_rgb "$line" "$work/expected.rgb"
      if ! look_until $((ref + t - ref_t + hold + hold_slack)); then
        mismatch "held picture $n ($(frame_field "$line" 1), ${hold} ms) after '$typed'"
        return 1
      fi
      ref=$seen_at ref_t=$t seen_line=$line
    done 3<<<"$pictures"
    echo "ok: the $n held picture(s) after '$typed', each while held (slowest look ${slowest} ms)"
    [ -n "$count" ] && return 0
  fi
  local lines last_t
  lines=$(wc -l <"$frames_list")
  last_t=$(frame_field "$lines" 2)
  frame_rgb "$lines" "$work/expected.rgb"
  # Long walks typed ahead run for many seconds: the wait is the virtual
  # time still to go plus the usual margin.
  [ -z "$timeout" ] && timeout=$((step_timeout + (last_t - since) / 1000))
  if ! poll "$timeout" screen_matches; then
    mismatch "after '$typed'"
    return 1
  fi
  since=$last_t
  echo "ok: screen after '$typed'"
}

# Ends the running program with ACTION and checks its exit code, that its
# window is gone, and, when the action set $end_by (a clock time in ms),
# that the end came by then.
end_by=
way_out() {
  local name=$1 want=$2
  shift 2
  end_by=
  "$@"
  local sent=$(now_ms) by=$end_by
  if ! wait_end; then
    fail "$name: the program did not end within ${step_timeout}s"
  elif [ "$ended_with" != "$want" ]; then
    fail "$name: exit code $ended_with, expected $want ($(cat "$work/demo.err"))"
  elif [ -n "$by" ] && [ "$ended_at" -gt "$by" ]; then
    fail "$name: ended $((ended_at - sent)) ms after, $((ended_at - by)) ms too late"
  elif ! poll $step_timeout window_gone; then
    fail "$name: the window is still there after the end"
  else
    echo "ok: $name ends with exit code $want, $((ended_at - sent)) ms after, and the window is gone"
  fi
}
window_gone() { ! xdotool search --name '^AVL tree$' >/dev/null 2>&1; }

# The window manager's own close (evilwm: Ctrl+Alt+Esc), which asks the
# window to close as a title-bar button would. wmctrl -c does not reach
# evilwm 1.4 clients.
close_window() { xdotool key ctrl+alt+Escape; }
alt_f4() { xdotool key alt+F4; }

# A close must end the program at once: 1 s is far less than what is left
# of any walk whose box or pause it closes, so a close taken for a key,
# read only at the next prompt, would be too late.
close_within=1000
close_now() { "$1"; end_by=$(($(now_ms) + close_within)); }

# Closes the window while the nodes glide, after the dotted pre-view that
# the last step saw: waits for one of the glide's first pictures, closes,
# and sets $end_by to the latest end that still falls inside the glide
# (from the picture seen, what avl-frames' schedule has left of it, less one
# frame, since the picture may have been up for a frame when it was seen).
close_gliding() {
  local first=$((seen_line + 1)) glide=25 early=15 i
  local settled_t
  settled_t=$(frame_field $((first + glide)) 2)
  for i in $(seq 0 $((early - 1))); do frame_rgb $((first + i)) "$work/glide$i.rgb"; done
  local deadline=$(($(now_ms) + 2000 + 1000)) t0 found=
  while [ -z "$found" ]; do
    t0=$(now_ms)
    screen_picture "$work/screen.rgb" || return 1
    for i in $(seq 0 $((early - 1))); do
      cmp -s "$work/screen.rgb" "$work/glide$i.rgb" && { found=$i; break; }
    done
    if [ -z "$found" ] && [ "$t0" -ge "$deadline" ]; then
      mismatch "no glide picture after '$typed'"
      close_window
      return
    fi
  done
  close_window
  end_by=$((t0 + settled_t - $(frame_field $((first + found)) 2) - 33))
  echo "ok: glide picture $((found + 1)) of $glide seen, window closed"
}

# One session: start the program, go through the steps, end it one way.
# WAY is "keys:KEYS" (typed as the steps are), "close" (the window
# manager closes the window), "close:gliding" (the same while the nodes
# glide after the pre-view that the last step saw) or "alt+F4"; WANT is the
# exit code expected. Each step is KEYS[/mode] as step() takes it; the first
# one waits through the intro.
session() {
  local name=$1 way=$2 want=$3
  shift 3
  echo "--- $name"
  typed=
  since=0
  seen_line=
  if ! start_demo; then
    fail "$name: no focused window appeared ($(start_report))"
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
    close) way_out "closing the window after '$typed'" "$want" close_now close_window ;;
    close:gliding) way_out "closing the window while the nodes glide after '$typed'" "$want" close_gliding ;;
    alt+F4) way_out "Alt+F4 after '$typed'" "$want" close_now alt_f4 ;;
    *) fail "$name: unknown way out '$way'" ;;
  esac
}

# Ends a program that a check gave up on.
end_demo() {
  kill -KILL "$demo_pid" 2>/dev/null
  wait "$demo_pid" 2>/dev/null
  demo_pid=
}

# The sessions: name, way out, its exit code, then the steps. A new session
# is one more line here.
sessions() {
  session "the prompt"                      'keys:00' 0 '  '
  session "a wrong key, then a number"      'keys:\e' 0 '  ' 'x' '4' '2'
  session "a first number and a second one" 'keys:00' 0 '  ' '50' '3\r'
  # Closed during the intro animation: a key there would not end the
  # program, so an end proves that the close came as a close.
  session "closing the window"              close     0
  session "a rotation"                      'keys:00' 0 '  ' '50' '30' '10/held'
  session "a number kept by Alt+F4"         alt+F4    0 '  ' '7\r'
  # Boxes on the way left and right, and the "Stop!" of a key already there.
  session "walks with their boxes"          'keys:0\r' 0 '  ' '50' '30/held' '70' '40/held' '30/held'
  session "Esc at the first prompt"         'keys:\e' 0 '  '
  session "Esc after a wrong second key"    'keys:\e' 0 '  ' '5' 'x'
  session "closing during a box"            close     0 '  ' '50' '30' '40/held:1'
  session "closing during the pause"        close     0 '  ' '50' '30' '40/held:3'
  session "closing during the glide"        close:gliding 0 '  ' '50' '30' '10/held:4'
  # The intro keys and eight numbers (50 30 70 20 10 60 65 80, two rotations
  # among them) in one burst while the intro still runs, then 5 and 15 while
  # those walks run: every key arrives, in order, and the tree shows exactly
  # the keys typed.
  session "keys typed ahead"                'keys:00' 0 '  5030702010606580/ahead' '/held:3' '5 15'
  # A character that the keymap lacks comes as text without a key-down of
  # its own; after Enter it is a wrong key like any other.
  session "a character without a key-down"  'keys:00' 0 '  ' '5\r' '\xe9'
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
# server's audit lines show each connection as it comes and goes.
connections_unbroken() {
  awk -v pid="$1" '
    function client() { c = $0; sub(/.* client /, "", c); sub(/ .*/, "", c); return c }
    / connected from / && index($0, "pid=" pid " ") { mine[client()] = 1; if (open++ == 0 && seen) broken = 1; seen = 1 }
    / disconnected$/ { c = client(); if (c in mine) { delete mine[c]; open-- } }
    END { exit !(seen && !broken) }' "$work/xvfb.log"
}
starts_after_last_client() {
  local name="a start on a server that its last client has just left" pid
  echo "--- $name"
  xprop -root >/dev/null 2>&1
  if ! start_demo; then
    fail "$name: no focused window appeared ($(start_report))"
    end_demo
    return
  fi
  pid=$demo_pid
  way_out "Alt+F4 after $name" 0 close_now alt_f4
  if connections_unbroken "$pid"; then
    echo "ok: the program kept a connection to the server open all through its start"
  else
    fail "$name: the program left the server without a connection of its own while it started"
    grep -F "pid=$pid " "$work/xvfb.log" | head -n 5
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
Xephyr -displayfd 3 -noreset -resizeable -screen ${screen_w}x${screen_h} -nolisten tcp 3>"$work/nested" \
  >"$work/xephyr.log" 2>&1 &
nested_pid=$!
nested_written() { [ -s "$work/nested" ]; }
poll $step_timeout nested_written || { echo "e2e: Xephyr did not start"; cat "$work/xephyr.log"; exit 1; }
outer=$DISPLAY
export DISPLAY=":$(head -n1 "$work/nested")"

root_is() { [ "$(xwininfo -root 2>/dev/null | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h }')" = "$1" ]; }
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
  if ! poll $step_timeout screen_matches; then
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
  elif ! poll $step_timeout screen_matches; then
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
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/silent" >"$work/silent.log" 2>&1 &
silent_pid=$!
silent_written() { [ -s "$work/silent" ]; }
if poll $step_timeout silent_written; then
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
  fail "the second Xvfb did not start"
fi

if [ $failures -gt 0 ]; then
  echo "e2e: $failures check(s) failed"
  exit 1
fi
echo "e2e: all passed"
