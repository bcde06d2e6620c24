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
# wine runs in a prefix made afresh for each run in the run's scratch
# folder, with its home there too, and makes no menu entries: no run sees
# what an earlier one left, and nothing outside the scratch folder and the
# build folder is touched. Pictures of a mismatch are kept in
# BUILD_DIR/e2e-windows-mismatch.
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
step_timeout=60   # seconds for any one thing to happen, on a loaded machine
intro_timeout=120 # the intro runs for about five seconds; wine starts first

for tool in x86_64-w64-mingw32-g++-win32 makensis wine wineserver Xvfb Xephyr evilwm xdotool xprop xwininfo import \
  convert compare cmp python3; do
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
  cmake --build "$win" -j "$(nproc 2>/dev/null || echo 2)"; } >"$build/windows-build.log" 2>&1; then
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

export WINEPREFIX=$work/wine
export HOME=$work/home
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

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e="e2e windows"
mismatch_dir=$build/e2e-windows-mismatch
early_failures=$failures
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
failures=$early_failures
# A picture held still for three times the longest hold (2 s) is settled:
# wine shows no sign of which wait its program is in.
settle_quiet=6
program_waits_for_key() { true; }
started_as_asked() { true; }
run_exe=$exe
launch_program() {
  wine "$run_exe" >"$work/demo.out" 2>"$work/demo.err" &
  demo_pid=$!
}
program_windows() { xdotool search --name '^AVL tree$' 2>/dev/null; }

# --- the virtual screen, and wine on it ---------------------------------------

# The screen's memory is a file as well (-fbdir), so that the first
# pictures can be watched as they land, far faster than a screenshot.
mkdir -p "$work/fb"
start_server "$work/display" "$work/xvfb.log" Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp \
  -fbdir "$work/fb" ||
  setup_failed "Xvfb did not start twice: $(cat "$work/xvfb.log")"
xvfb_pid=$server_pid
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
start_wm

# The prefix is made anew, which takes a while on a loaded machine.
started=$SECONDS
for try in 1 2; do
  timeout 600 wineboot -i >"$work/wineboot.log" 2>&1 && break
  wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX"
  [ $try = 2 ] && setup_failed "wine could not make its prefix in $WINEPREFIX twice: $(cat "$work/wineboot.log")"
  echo "e2e windows: wine could not make its prefix ($(tail -c 300 "$work/wineboot.log")); making it once more"
done
# The server stays up between the program's starts.
wineserver -p
echo "ok: wine is ready ($((SECONDS - started)) s)"

# --- the first picture, whole and held -------------------------------------------

# The intro's first picture is held for 100 ms. It must be the first
# picture on the screen, whole, and stay there for most of its hold: a
# window shown before it is on the screen loses its first pictures, and the
# screen then begins with a later one. The screen's memory is read without
# pause from before the start, and every distinct screen kept with when it
# was first and last seen; a screen seen for under 10 ms is one the X
# server was still copying into.
cat >"$work/watch.py" <<'WATCH'
import mmap, struct, sys, time
fb, prefix, most = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(fb, "rb") as f:
    memory = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
# An XWD file: a big-endian header of 25 words, the colour map, the pixels.
head = struct.unpack(">25I", memory[:100])
start = head[0] + head[19] * 12
size = head[12] * head[5]
states = [[time.monotonic(), time.monotonic(), memory[start:start + size]]]
changed_at = None
sys.stdout.write("ready\n")
sys.stdout.flush()
deadline = time.monotonic() + 120
while time.monotonic() < deadline:
    now_pixels = memory[start:start + size]
    now = time.monotonic()
    if now_pixels == states[-1][2]:
        states[-1][1] = now
    else:
        if len(states) == most:
            break
        states.append([now, now, now_pixels])
        changed_at = changed_at or now
    # Some screens after the first change are enough to see where it began.
    if changed_at is not None and now - changed_at > 4:
        break
for i, (first, last, pixels) in enumerate(states):
    with open(f"{prefix}{i}.bgra", "wb") as out:
        out.write(pixels)
    print(i, round((last - first) * 1000))
WATCH
echo "--- the first picture"
if ! headless_frames ''; then
  fail "avl-frames gave no intro pictures"
else
  frame_rgb 1 "$work/first.rgb"
  head -c $((640 * 350 * 3)) /dev/zero >"$work/black.rgb"
  rm -f "$work"/state*.bgra
  coproc watch { python3 "$work/watch.py" "$work/fb/Xvfb_screen0" "$work/state" 24; }
  watcher=$watch_PID
  read -r -t "$step_timeout" ready <&"${watch[0]}"
  if [ "${ready:-}" != ready ]; then
    fail "the screen's memory could not be read"
  else
    launch_program
    states=$(timeout 180 cat <&"${watch[0]}")
    end_demo
    verdict=
    while read -r i held; do
      convert -size ${screen_w}x${screen_h} -depth 8 "bgra:$work/state$i.bgra" -alpha off miff:- 2>/dev/null |
        convert miff:- -define sample:offset=50 -sample '640x350!' -depth 8 rgb:"$work/state.rgb"
      # The screen before the start, and the black of the window before
      # its first picture, are not pictures.
      if [ "$i" = 0 ] || cmp -s "$work/state.rgb" "$work/black.rgb"; then
        continue
      elif cmp -s "$work/state.rgb" "$work/first.rgb"; then
        if [ "$held" -ge 50 ]; then verdict="ok: the first picture on the screen is the intro's first, whole, held for $held ms"
        else verdict="FAIL the intro's first picture was on the screen for only $held ms of its 100"; fi
        break
      elif [ "$held" -ge 10 ]; then
        cp "$work/state.rgb" "$work/screen.rgb"
        cp "$work/first.rgb" "$work/expected.rgb"
        verdict="FAIL screen $i (held $held ms) came before the intro's first picture"
        break
      fi
    done <<<"$states"
    case $verdict in
      ok:*) echo "$verdict" ;;
      "FAIL screen"*) mismatch "${verdict#FAIL }" ;;
      FAIL*) fail "${verdict#FAIL }" ;;
      *) fail "the intro's first picture never came whole to the screen ($(echo "$states" | wc -l) screens seen)" ;;
    esac
  fi
  wait "$watcher" 2>/dev/null
  rm -f "$work"/state*.bgra
fi

# --- the sessions of the SDL window's test --------------------------------------

shared_sessions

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
    if wait_screen $step_timeout; then echo "ok: Alt+Enter makes a $((high * 4 / 3)) x $high window showing the picture"
    else mismatch "the picture in the window after Alt+Enter"; fi
    area=
    # Typed into the window, the walk shows there too.
    alt_enter
    if ! poll $step_timeout geometry_is "0 0 $screen_w $screen_h"; then
      fail "after Alt+Enter twice the window is at $(window_geometry)"
    elif ! wait_screen $step_timeout; then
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
  if ! start_server "$work/nested" "$work/xephyr.log" \
    Xephyr -displayfd 3 -noreset -resizeable -screen ${screen_w}x${screen_h} -nolisten tcp; then
    setup_failed "Xephyr did not start twice: $(cat "$work/xephyr.log")"
  else
    nested_pid=$server_pid
    kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    export DISPLAY=":$(head -n1 "$work/nested")"
    # The nested server runs with -noreset: a server whose last client has
    # gone resets and turns away a connection that comes just then, which
    # the window manager's could be.
    start_wm
    wineserver -p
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
      elif ! wait_screen $step_timeout; then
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
      elif ! wait_screen $step_timeout; then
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
