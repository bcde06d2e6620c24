#!/usr/bin/env bash
# End-to-end test of the Windows build: cross-compiles avl-demo.exe with
# mingw-w64 (make windows' build, in BUILD_DIR/windows), runs it under wine
# on a virtual X server with a window manager, types into it as a user
# would, and checks that what reaches the screen is, pixel for pixel, the
# picture that the headless avl-frames shows for the same keys, on the
# sessions of the SDL window's test; Alt+Enter to a window and back, the
# ways out (00, Esc, the window's close, Alt+F4), the start without a
# display; then installs the installer silently, starts the installed
# program from the Start menu's shortcut target, and removes it again; and
# last a change of the screen's resolution while the program runs.
#
#   tests/e2e/run_windows_e2e.sh BUILD_DIR SOURCE_DIR
#
# wine runs in a prefix of its own, BUILD_DIR/wine-e2e (made on the first
# run, which takes a while), with its home in BUILD_DIR/wine-e2e-home, and
# makes no menu entries: nothing outside the build folder is touched.
# Pictures of a mismatch are kept in BUILD_DIR/e2e-windows-mismatch.
#
# Exit codes: 0 all passed, 1 a check failed, 77 a needed tool is missing.
# Every wait polls with a bound; nothing sleeps for a fixed time to let
# something happen.
set -uo pipefail

build=$(cd "${1:?usage: run_windows_e2e.sh BUILD_DIR SOURCE_DIR}" && pwd)
src=$(cd "${2:?usage: run_windows_e2e.sh BUILD_DIR SOURCE_DIR}" && pwd)
frames=$build/avl-frames
screen_w=1280
screen_h=960
step_timeout=15   # seconds for any one thing to happen
intro_timeout=30  # the intro runs for about five seconds; wine starts first

for tool in x86_64-w64-mingw32-g++-win32 makensis wine wineserver Xvfb Xephyr evilwm xdotool xprop xwininfo import \
  convert compare cmp; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e windows: $tool is not installed (tools/setup.sh test installs it); skipped"
    exit 77
  fi
done
[ -x "$frames" ] || { echo "e2e windows: $frames not built" >&2; exit 1; }

# --- the Windows build ----------------------------------------------------

win=$build/windows
werror=$(sed -n 's/^AVL_WERROR:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null)
toolchain=()
[ -f "$win/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/backends/win32/mingw-w64.cmake")
# Its icon is drawn by the native build, as make windows has it.
if ! { cmake --build "$build" --target avl_windows_icon &&
  cmake -S "$src" -B "$win" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DAVL_WERROR="${werror:-OFF}" \
    -DAVL_WIN_ICON="$build/avl-demo.ico" &&
  cmake --build "$win" -j 8; } >"$build/windows-build.log" 2>&1; then
  cat "$build/windows-build.log"
  echo "e2e windows: the Windows build failed"
  exit 1
fi
exe=$win/avl-demo.exe
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
setup=$win/avl-demo-$version-setup.exe
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# One file that needs nothing but Windows' own libraries.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
if [ "$dlls" = "gdi32.dll kernel32.dll msvcrt.dll user32.dll winmm.dll " ]; then
  echo "ok: avl-demo.exe needs only Windows' own libraries ($dlls)"
else
  fail "avl-demo.exe needs $dlls"
fi

# The icon at every size of the desktop's, for the file, the Start menu and
# the taskbar.
icons=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null | grep -c 'RT_ICON \*/')
if [ "$icons" = 6 ] && x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null | grep -q 'RT_GROUP_ICON'; then
  echo "ok: avl-demo.exe carries the program's icon at 6 sizes"
else
  fail "avl-demo.exe carries $icons icon pictures, not the 6 of the program's icon"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/avl-e2e-win.XXXXXX")
xvfb_pid=
wm_pid=
demo_pid=
nested_pid=

export WINEPREFIX=$build/wine-e2e
export HOME=$build/wine-e2e-home
export WINEDEBUG=-all
# No Mono or Gecko to offer, no menu entries in the desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
mkdir -p "$HOME"

stop() {
  local pid
  [ -n "$demo_pid" ] && kill -KILL "$demo_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  for pid in "$demo_pid" "$wm_pid" "$nested_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP  # so that stop runs on these too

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

now_ms() { date +%s%3N; }

# --- the virtual screen, and wine on it ---------------------------------------

Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { [ -s "$work/display" ]; }
poll $step_timeout display_written || { echo "e2e windows: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
evilwm -fn fixed >"$work/wm.log" 2>&1 &
wm_pid=$!
poll $step_timeout wm_ready || { echo "e2e windows: the window manager did not start"; cat "$work/wm.log"; exit 1; }

# A wine server left from an earlier run would keep its desktop on that
# run's display. The first start makes the prefix, which takes a while.
wineserver -k 2>/dev/null
started=$SECONDS
if ! timeout 180 wineboot -i >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log"
  echo "e2e windows: wine could not make its prefix in $WINEPREFIX"
  exit 1
fi
# The server stays up between the program's starts.
wineserver -p
echo "ok: wine is ready ($((SECONDS - started)) s)"

# --- the program and its pictures ----------------------------------------

run_exe=$exe
start_demo() {
  started_at=$(now_ms)
  wine "$run_exe" >"$work/demo.out" 2>"$work/demo.err" &
  demo_pid=$!
  window=
  poll $step_timeout focused
}
# Keys go to the focused window: type only once the program's has it.
focused() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) && [ -n "$focus" ] &&
    xdotool search --name '^AVL tree$' 2>/dev/null | grep -qx "$focus" && window=$focus
}
start_report() {
  if kill -0 "$demo_pid" 2>/dev/null; then printf 'running'; else printf 'ended'; fi
  printf ', window %s, focus on %s, stderr: %s' "${window:-none}" "$(xdotool getwindowfocus 2>/dev/null)" \
    "$(head -c 300 "$work/demo.err" 2>/dev/null)"
}

window_geometry() {
  xwininfo -id "$window" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
geometry_is() { [ "$(window_geometry)" = "$1" ]; }
size_is() { [ "$(window_geometry | cut -d' ' -f3-)" = "$1" ]; }

alt_enter() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key alt+Return
}

ended_with=
wait_end() {
  local deadline=$((SECONDS + step_timeout))
  while kill -0 "$demo_pid" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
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
end_demo() {
  kill -KILL "$demo_pid" 2>/dev/null
  wait "$demo_pid" 2>/dev/null
  demo_pid=
}

# Types keys written as avl-frames takes them (\r Enter, \e Esc, \t Tab,
# \b Backspace, \\ backslash, \xHH a code) into the focused window.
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
        x) type_code $((16#${keys:i+1:2})); i=$((i + 2)) ;;
        *) echo "e2e windows: cannot type \\${keys:i:1}" >&2; return 1 ;;
      esac
    elif [ "$c" = ' ' ]; then
      xdotool key space
    else
      xdotool type -- "$c"
    fi
    i=$((i + 1))
  done
}
type_code() {
  local code=$1 utf8
  if [ "$code" -lt 128 ]; then utf8=$(printf '\\x%02x' "$code")
  else utf8=$(printf '\\x%02x\\x%02x' $((0xC0 | code >> 6)) $((0x80 | (code & 0x3F)))); fi
  LC_ALL=C.UTF-8 xdotool type --delay 400 -- "$(printf "$utf8")"
}

frames_dir=$work/frames
frames_list=$work/frames.list
headless_frames() {
  rm -rf "$frames_dir"
  "$frames" "$1" "$frames_dir" >/dev/null 2>&1
  [ -s "$frames_dir/frames.tsv" ] && tail -n +2 "$frames_dir/frames.tsv" >"$frames_list"
}
frame_field() { awk -F'\t' -v n="$1" -v f="$2" 'NR == n { v = $f; if (f == 2) sub(/\..*/, "", v); print v }' "$frames_list"; }
frame_rgb() { convert "$frames_dir/$(frame_field "$1" 1)" -depth 8 rgb:"$2"; }
held_pictures() {
  awk -F'\t' -v since="$1" '
    { t[NR] = $2 + 0; cause[NR] = $3 }
    END { for (i = 1; i < NR; i++)
            if (cause[i] == "Delay" && t[i] >= since && t[i + 1] - t[i] >= 1000)
              printf "%d %d %d\n", i, t[i], t[i + 1] - t[i] }' "$frames_list"
}

# The screen brought back to 640 x 350, from the largest centred 4:3
# rectangle of AREA ("X Y W H", the whole screen unless given), each pixel
# read at the centre of the rectangle it covers. Exact, with no tolerance:
# the 16 palette colours are distinct RGB values and the window scales
# without smoothing.
area=
screen_picture() {
  local out=$1 ax=0 ay=0 aw=$screen_w ah=$screen_h
  [ -n "$area" ] && read -r ax ay aw ah <<<"$area"
  local w=$aw h=$ah x=$ax y=$ay
  if [ $((w * 3)) -gt $((h * 4)) ]; then w=$((h * 4 / 3)); x=$((ax + (aw - w) / 2))
  else h=$((w * 3 / 4)); y=$((ay + (ah - h) / 2)); fi
  import -window root miff:- 2>/dev/null |
    convert miff:- -crop "${w}x${h}+${x}+${y}" +repage -define sample:offset=50 \
      -sample '640x350!' -depth 8 rgb:"$out"
}
screen_matches() { screen_picture "$work/screen.rgb" && cmp -s "$work/screen.rgb" "$work/expected.rgb"; }

mismatch() {
  local what=$1
  local diff=$build/e2e-windows-mismatch/$(echo "$what" | tr -c 'A-Za-z0-9' _)
  mkdir -p "$diff"
  convert -size 640x350 -depth 8 rgb:"$work/screen.rgb" "$diff/screen.png"
  convert -size 640x350 -depth 8 rgb:"$work/expected.rgb" "$diff/expected.png"
  local differ
  differ=$(compare -metric AE "$diff/screen.png" "$diff/expected.png" "$diff/diff.png" 2>&1)
  fail "$what: the screen differs from avl-frames in $differ pixels (pictures in $diff)"
}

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

# One step of a session, as in the SDL window's test: KEYS typed on top of
# the keys before it, then the screen comes to what avl-frames shows for
# all keys so far; KEYS/held first sees every held picture (one shown at a
# Delay of a second or more) while it is held, KEYS/held:N only the first
# N of them; KEYS/ahead is typed without any wait.
typed=
since=0
seen_line=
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
    echo "ok: typed '$keys' ahead, $(($(now_ms) - started_at)) ms after the start"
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
  [ -z "$timeout" ] && timeout=$((step_timeout + (last_t - since) / 1000))
  if ! poll "$timeout" screen_matches; then
    mismatch "after '$typed'"
    return 1
  fi
  since=$last_t
  echo "ok: screen after '$typed'"
}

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
# window to close as its close button does.
close_window() { xdotool key ctrl+alt+Escape; }
alt_f4() { xdotool key alt+F4; }
close_within=1000
close_now() { "$1"; end_by=$(($(now_ms) + close_within)); }

# Closes the window while the nodes glide, after the pre-view that the last
# step saw, and sets $end_by to the latest end that still falls inside the
# glide.
close_gliding() {
  local first=$((seen_line + 1)) glide=25 early=15 i
  local settled_t
  settled_t=$(frame_field $((first + glide)) 2)
  for i in $(seq 0 $((early - 1))); do frame_rgb $((first + i)) "$work/glide$i.rgb"; done
  local deadline=$(($(now_ms) + 3000)) t0 found=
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

session() {
  local name=$1 way=$2 want=$3
  shift 3
  echo "--- $name"
  typed=
  since=0
  seen_line=
  area=
  if ! start_demo; then
    fail "$name: no focused window appeared ($(start_report))"
    end_demo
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
  [ -n "$demo_pid" ] && end_demo
}

# The SDL window test's sessions (tests/e2e/run_e2e.sh).
session "the prompt"                      'keys:00' 0 '  '
session "a wrong key, then a number"      'keys:\e' 0 '  ' 'x' '4' '2'
session "a first number and a second one" 'keys:00' 0 '  ' '50' '3\r'
session "closing the window"              close     0
session "a rotation"                      'keys:00' 0 '  ' '50' '30' '10/held'
session "a number kept by Alt+F4"         alt+F4    0 '  ' '7\r'
session "walks with their boxes"          'keys:0\r' 0 '  ' '50' '30/held' '70' '40/held' '30/held'
session "Esc at the first prompt"         'keys:\e' 0 '  '
session "Esc after a wrong second key"    'keys:\e' 0 '  ' '5' 'x'
session "closing during a box"            close     0 '  ' '50' '30' '40/held:1'
session "closing during the pause"        close     0 '  ' '50' '30' '40/held:3'
session "closing during the glide"        close:gliding 0 '  ' '50' '30' '10/held:4'
session "keys typed ahead"                'keys:00' 0 '  5030702010606580/ahead' '/held:3' '5 15'
session "a character without a key-down"  'keys:00' 0 '  ' '5\r' '\xe9'

# --- Alt+Enter: a 4:3 window three quarters as high as the screen, and back --

echo "--- Alt+Enter"
typed=
since=0
area=
if start_demo && step '  ' $intro_timeout && step '50'; then
  high=$((screen_h * 3 / 4))
  alt_enter
  if ! poll $step_timeout size_is "$((high * 4 / 3)) $high"; then
    fail "Alt+Enter left the window at $(window_geometry), not $((high * 4 / 3)) x $high"
  else
    area=$(window_geometry)
    if poll $step_timeout screen_matches; then echo "ok: Alt+Enter makes a $((high * 4 / 3)) x $high window showing the picture"
    else mismatch "the picture in the window after Alt+Enter"; fi
    area=
    # Typed into the window, the walk shows there too.
    alt_enter
    if ! poll $step_timeout geometry_is "0 0 $screen_w $screen_h"; then
      fail "after Alt+Enter twice the window is at $(window_geometry)"
    elif ! poll $step_timeout screen_matches; then
      mismatch "after Alt+Enter twice"
    else
      echo "ok: Alt+Enter twice puts the window back on the whole screen, picture and all"
    fi
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null
  step '30' && way_out "00 after '$typed' and Alt+Enter twice" 0 type_keys 00
else
  fail "Alt+Enter: the session did not start ($(start_report))"
fi
[ -n "$demo_pid" ] && end_demo

# --- no display ---------------------------------------------------------------

# Without an X server wine has no window to give: the first operation
# writes the graphics error line on standard error, and the exit code is 1.
env -u DISPLAY timeout 60 wine "$exe" >"$work/nd.out" 2>"$work/nd.err" </dev/null
code=$?
if [ $code != 1 ]; then
  fail "no display: exit code $code, expected 1"
elif ! tr -d '\r' <"$work/nd.err" | grep -qx 'Graphics error: Graphics not initialized (use InitGraph)'; then
  fail "no display: the error line is missing; stderr: $(cat "$work/nd.err")"
elif [ -s "$work/nd.out" ]; then
  fail "no display: wrote to standard output"
else
  echo "ok: no display ends with the error line and exit code 1"
fi

# --- the installer ------------------------------------------------------------

echo "--- the installer, silently"
dir="$WINEPREFIX/drive_c/Program Files/AVL tree demonstration"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/AVL tree.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\avl-demo'
installed() { [ -f "$dir/avl-demo.exe" ] && [ -f "$dir/uninstall.exe" ] && [ -f "$link" ]; }
removed() { [ ! -e "$dir" ] && [ ! -e "$link" ]; }
if [ ! -f "$setup" ]; then
  fail "the installer $setup was not built"
elif ! timeout 120 wine "$setup" /S >"$work/setup.log" 2>&1 || ! poll $step_timeout installed; then
  fail "the silent install did not put the program, its uninstaller and its Start menu entry in place"
else
  listed=$(cd "$dir" && ls | sort | tr '\n' ' ')
  if [ "$listed" != "LICENSE.txt README.txt avl-demo.exe uninstall.exe " ]; then
    fail "the installation holds $listed"
  elif ! cmp -s "$dir/avl-demo.exe" "$exe"; then
    fail "the installed avl-demo.exe is not the one built"
  elif ! wine reg query "$key" /v DisplayName 2>/dev/null | grep -q 'AVL tree demonstration'; then
    fail "the installation is not listed among the installed programs"
  else
    echo "ok: installed silently: the program, the licence, the readme, the uninstaller, the Start menu entry"
  fi
  # The Start menu entry's target, started as the entry starts it.
  run_exe="C:\\Program Files\\AVL tree demonstration\\avl-demo.exe"
  session "the installed program"         'keys:00' 0 '  ' '42'
  run_exe=$exe
  if ! timeout 120 wine "$dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || ! poll 60 removed; then
    fail "the silent uninstall left $(ls "$dir" 2>/dev/null | tr '\n' ' ') $([ -e "$link" ] && echo "and the Start menu entry")"
  elif wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall left the program listed among the installed programs"
  else
    echo "ok: removed silently: no file, no Start menu entry, no listing left"
  fi
fi

# --- a change of the screen's resolution -----------------------------------------

# Windows changes a resolution through its display settings
# (ChangeDisplaySettingsEx), which tell every window (WM_DISPLAYCHANGE);
# wine does the same on an X server whose screen can change size: a nested,
# resizeable one (Xephyr) on the Xvfb screen. The wine server's desktop
# stays on the display it started on, so it starts anew there.
echo "--- the resolution goes from 1280 x 960 to 800 x 600"
if ! x86_64-w64-mingw32-g++-win32 -O2 -static "$src/tests/e2e/set_display_mode.cpp" -o "$work/set_display_mode.exe" \
  >"$work/mode-build.log" 2>&1; then
  fail "the display mode helper did not build: $(cat "$work/mode-build.log")"
else
  Xephyr -displayfd 3 -noreset -resizeable -screen ${screen_w}x${screen_h} -nolisten tcp 3>"$work/nested" \
    >"$work/xephyr.log" 2>&1 &
  nested_pid=$!
  nested_written() { [ -s "$work/nested" ]; }
  if ! poll $step_timeout nested_written; then
    fail "Xephyr did not start: $(cat "$work/xephyr.log")"
  else
    kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    export DISPLAY=":$(head -n1 "$work/nested")"
    # The nested server runs with -noreset: a server whose last client has
    # gone resets and turns away a connection that comes just then, which
    # the window manager's could be.
    evilwm -fn fixed >"$work/wm.log" 2>&1 &
    wm_pid=$!
    poll $step_timeout wm_ready || fail "the window manager did not start on the nested server: $(cat "$work/wm.log")"
    wineserver -p
    root_is() { [ "$(xwininfo -root 2>/dev/null | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h }')" = "$1" ]; }
    set_mode() {
      wine "$work/set_display_mode.exe" "${1%x*}" "${1#*x}" >/dev/null 2>&1 || return 1
      screen_w=${1%x*}
      screen_h=${1#*x}
      poll $step_timeout root_is "$1"
    }
    typed=
    since=0
    area=
    if ! set_mode 1280x960; then
      fail "the resolution did not go to 1280 x 960"
    elif start_demo && step '  ' $intro_timeout && step '50'; then
      if ! set_mode 800x600; then
        fail "the resolution did not go to 800 x 600"
      elif ! poll $step_timeout geometry_is "0 0 800 600"; then
        fail "after the resolution went to 800 x 600 the window is at $(window_geometry)"
      elif ! poll $step_timeout screen_matches; then
        mismatch "after the resolution went to 800 x 600"
        # wine from 10 on fits the X window of a full-screen one to the new
        # resolution by itself (wine 8 leaves it), so the place checked
        # above is there before the program has moved: what the picture
        # shows tells which of the two did not.
        echo "  ($(wine --version 2>/dev/null): a picture of the old size, cropped, is a window that wine fitted to" \
          "the new resolution while the program had not yet taken it; a picture of the new size that differs is the program's)"
      else
        echo "ok: the picture fills the screen at its new resolution"
      fi
      alt_enter
      poll $step_timeout size_is "600 450" || fail "Alt+Enter left the window at $(window_geometry), not 600 x 450"
      alt_enter
      if ! poll $step_timeout geometry_is "0 0 800 600"; then
        fail "at the new resolution, after Alt+Enter twice the window is at $(window_geometry)"
      elif ! poll $step_timeout screen_matches; then
        mismatch "after Alt+Enter twice at the new resolution"
      else
        echo "ok: Alt+Enter twice at the new resolution"
      fi
      xdotool windowfocus --sync "$window" 2>/dev/null
      step '30' && way_out "00 after '$typed' at the new resolution" 0 type_keys 00
    else
      fail "the session at 1280 x 960 did not start ($(start_report))"
    fi
    [ -n "$demo_pid" ] && end_demo
  fi
fi

if [ $failures -gt 0 ]; then
  echo "e2e windows: $failures check(s) failed"
  exit 1
fi
echo "e2e windows: all passed"
