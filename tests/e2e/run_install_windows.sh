#!/usr/bin/env bash
# The Windows installer's promises, under wine: it installs only into a
# folder that is new, empty or its own earlier installation, refusing any
# other with exit code 2 when silent and touching none of its files; its
# uninstaller removes only the files it installed and leaves nothing in
# Temp. The installer is made here with makensis from
# packaging/windows/avl-demo.nsi, of the licence, the readme and a stand-in
# for the program (the program itself is the Windows end-to-end test's).
#
#   tests/e2e/run_install_windows.sh SOURCE_DIR
#
# wine runs on a virtual X server of its own, in a new prefix in a
# temporary folder that is removed at the end: nothing else is touched.
# Exit codes: 0 all passed, 1 a check failed, 77 a needed tool is missing.
set -uo pipefail

src=$(cd "${1:?usage: run_install_windows.sh SOURCE_DIR}" && pwd)
for tool in makensis wine wineserver wineboot Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "install windows: $tool is not installed (tools/setup.sh test installs it); skipped"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/avl-install-win.XXXXXX")
xvfb_pid=
export WINEPREFIX=$work/prefix
export HOME=$work/home
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
mkdir -p "$HOME"
stop() {
  wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

# Runs "$@" every 0.1 s until it succeeds or SECONDS seconds have passed.
poll() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

# --- the installer ---------------------------------------------------------

dist=$work/dist
mkdir -p "$dist"
printf 'the program\r\n' >"$dist/avl-demo.exe"
cp "$src/LICENSE" "$dist/LICENSE.txt"
cp "$src/packaging/windows/README.txt" "$dist/README.txt"
setup=$work/setup.exe
if ! makensis -V2 -DVERSION=1.0.0 -DDIST="$dist" -DOUTFILE="$setup" "$src/packaging/windows/avl-demo.nsi" \
  >"$work/makensis.log" 2>&1; then
  cat "$work/makensis.log"
  echo "install windows: makensis failed"
  exit 1
fi

# --- wine on a virtual screen ------------------------------------------------

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { [ -s "$work/display" ]; }
poll 15 display_written || { echo "install windows: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$work/display")
if ! timeout 180 wineboot -i >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log"
  echo "install windows: wine could not make its prefix"
  exit 1
fi
wineserver -p
drive=$WINEPREFIX/drive_c
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\avl-demo'
ours="LICENSE.txt README.txt avl-demo.exe uninstall.exe "

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
listing() { (cd "$1" 2>/dev/null && ls -A | sort | tr '\n' ' '); }
temp_listing() {
  local t
  for t in "$drive"/users/*/Temp; do listing "$t"; done
}
temp_empty() { [ -z "$(temp_listing)" ]; }
gone() { [ ! -e "$1" ]; }
install() {  # FOLDER (a Windows path under C:\): gives the installer's exit code
  timeout 120 wine "$setup" /S "/D=$1" >"$work/setup.log" 2>&1
}
uninstall() {  # FOLDER (under drive_c)
  timeout 120 wine "$1/uninstall.exe" /S >"$work/uninstall.log" 2>&1
}

# Each case: its name, the folder as Windows names it, what is in it before
# (none, empty, the user's README.txt, or the installation of the row
# before), the installer's exit code, and what the folder holds after it.
# An uninstall follows a row that says so: only what was installed goes (a
# file the user put beside it stays, with its folder), and nothing stays in
# Temp, after the first uninstall or a later one.
cases=(
  "a folder holding the user's README.txt|C:\\mydocs|readme|2|README.txt |no"
  "a new folder|C:\\fresh|none|0|$ours|no"
  "its own installation again|C:\\fresh|installed|0|$ours|uninstall"
  "an empty folder, the user adding notes.txt after|C:\\empty|empty|0|$ours|notes"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name folder before code after then <<<"$row"
  unix=$drive/${folder#C:\\}
  echo "--- installing into $name"
  case $before in
    readme) mkdir -p "$unix" && printf 'my own notes\r\n' >"$unix/README.txt" ;;
    empty) mkdir -p "$unix" ;;
  esac
  install "$folder"
  got=$?
  if [ "$got" != "$code" ]; then
    fail "into $name the silent installer exited $got, not $code"
  elif [ "$(listing "$unix")" != "$after" ]; then
    fail "into $name the folder holds $(listing "$unix"), not $after"
  elif [ "$before" = readme ] && [ "$(cat "$unix/README.txt")" != $'my own notes\r' ]; then
    fail "into $name the user's README.txt was changed"
  elif [ "$code" != 0 ] && wine reg query "$key" >/dev/null 2>&1; then
    fail "a refused install is listed among the installed programs"
  else
    echo "ok: into $name: exit $got, the folder holds $after"
  fi
  [ "$then" = no ] && continue

  left=
  [ "$then" = notes ] && printf 'kept\r\n' >"$unix/notes.txt" && left="notes.txt "
  left_as_expected() { [ "$(listing "$unix")" = "$left" ]; }
  if ! uninstall "$unix"; then
    fail "the silent uninstall of $folder failed"
  elif [ -z "$left" ] && ! poll 30 gone "$unix"; then
    fail "the uninstall left $folder holding $(listing "$unix")"
  elif [ -n "$left" ] && ! poll 30 left_as_expected; then
    fail "the uninstall left $folder holding $(listing "$unix"), not $left"
  elif wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall left the program listed among the installed programs"
  else
    echo "ok: the uninstall of $folder removed its own files only, leaving ${left:-nothing}"
  fi
  if ! poll 30 temp_empty; then
    fail "after the uninstall of $folder Temp holds $(temp_listing)"
  else
    echo "ok: nothing is left in Temp after the uninstall of $folder"
  fi
done
[ "$(cat "$drive/mydocs/README.txt")" = $'my own notes\r' ] || fail "the user's README.txt was changed by an uninstall"

if [ "$failures" -gt 0 ]; then
  echo "install windows: $failures check(s) failed"
  exit 1
fi
echo "install windows: all checks passed"
