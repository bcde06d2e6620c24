# What the two window end-to-end tests share (run_e2e.sh, the SDL window;
# run_windows_e2e.sh, the Windows build under wine): the virtual screen and
# its window manager, typing, the headless pictures, looking at the screen,
# the steps of a session, its ways out, and the sessions themselves.
#
# Sourced, never run. The sourcing script sets, before it calls anything:
#   e2e          its name in messages ("e2e", "e2e windows")
#   build        the build folder; frames, the avl-frames in it
#   work         its scratch folder
#   mismatch_dir where the pictures of a mismatch are kept
#   screen_w, screen_h   the screen's size
#   step_timeout seconds for any one thing to happen on a loaded machine
#   intro_timeout        the same for the first picture after a start
# and defines:
#   launch_program      starts the program in the background, sets demo_pid
#   program_windows     prints the ids of the program's windows
#   started_as_asked    a check after the window came (true when none)
#   program_waits_for_key   whether the program sits in its untimed wait
#                       for a key (true when the script cannot tell)
#
# Every wait polls for a state with a bound; nothing sleeps for a fixed
# time to let something happen. The bounds are the time a loaded 2-core
# machine may need: a check that passes ends the moment it sees what it
# waits for, so a generous bound costs nothing when all is well.

# The test looks at a screen that changes on a schedule of its own: on a
# machine busy with other work it would look too slowly to see a picture
# held for a second. Where it may (as root) it runs a little ahead of that
# work, and so do the X servers, the window manager and the program it
# starts; elsewhere the checks below say when they were too slow to judge.
renice -n -5 -p $$ >/dev/null 2>&1 || true

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A start that failed for the test's own reasons (its X server, its window
# manager): not the program's fault, and said so.
setup_failed() {
  echo "$e2e: the test's own setup failed, not the program: $*"
  exit 1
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

now_ms() { date +%s%3N; }

# --- X servers and the window manager ---------------------------------------

# Starts an X server, "$@" with its display written to fd 3, into FILE, and
# sets $server_pid; LOG is its output. A server that never says its display
# is started once more.
start_server() {
  local file=$1 log=$2 try
  shift 2
  for try in 1 2; do
    rm -f "$file"
    "$@" 3>"$file" >"$log" 2>&1 &
    server_pid=$!
    if poll "$step_timeout" test -s "$file"; then return 0; fi
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ $try = 1 ] && echo "$e2e: the X server $1 did not start: $(head -c 300 "$log"); starting it once more"
  done
  server_pid=
  return 1
}

# The window manager of $DISPLAY. evilwm's default font is not among a bare
# Xvfb's; "fixed" is (xfonts-base).
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_gone() { ! wm_ready; }
wm_starting() { kill -0 "$wm_pid" 2>/dev/null && wm_ready; }
# An X server resets itself when its last client leaves and turns away
# connections meanwhile: each look of wm_ready may be that last client, and
# a window manager that connects just then cannot open the display. A
# client that holds a connection for the start keeps the server from
# resetting under it; a start that fails all the same is tried once more.
start_wm() {
  local try holder
  for try in 1 2; do
    xprop -root -spy _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 &
    holder=$!
    evilwm -fn fixed >"$work/wm.log" 2>&1 &
    wm_pid=$!
    if poll "$step_timeout" wm_starting; then
      kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
      return 0
    fi
    kill "$holder" "$wm_pid" 2>/dev/null
    wait "$holder" "$wm_pid" 2>/dev/null
    wm_pid=
    [ $try = 1 ] && echo "$e2e: the window manager did not start ($(head -c 300 "$work/wm.log")); starting it once more"
  done
  setup_failed "the window manager did not start twice: $(cat "$work/wm.log")"
}
stop_wm() {
  kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  wm_pid=
  poll "$step_timeout" wm_gone || fail "the window manager did not go away"
}

# --- the program's window ------------------------------------------------------

start_demo() {
  started_at=$(now_ms)
  launch_program
  window=
  poll "$intro_timeout" focused && started_as_asked
}
# Keys go to the focused window: type only once the program's has focus. The
# program's window is the one of its windows that has it (a window may be
# made anew while the program starts).
focused() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) && [ -n "$focus" ] &&
    program_windows | grep -qx "$focus" && window=$focus
}

# What became of a start that showed no focused window.
start_report() {
  if kill -0 "$demo_pid" 2>/dev/null; then printf 'running'; else printf 'ended'; fi
  printf ', window %s, focus on %s, stderr: %s' "${window:-none}" "$(xdotool getwindowfocus 2>/dev/null)" \
    "$(head -c 300 "$work/demo.err" 2>/dev/null)"
}

# The window's place and size on the screen: "X Y WIDTH HEIGHT".
window_geometry() {
  xwininfo -id "$window" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
geometry_is() { [ "$(window_geometry)" = "$1" ]; }
size_is() { [ "$(window_geometry | cut -d' ' -f3-)" = "$1" ]; }
root_is() { [ "$(xwininfo -root 2>/dev/null | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h }')" = "$1" ]; }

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

# Ends a program that a check gave up on.
end_demo() {
  kill -KILL "$demo_pid" 2>/dev/null
  wait "$demo_pid" 2>/dev/null
  demo_pid=
}

# --- typing ----------------------------------------------------------------------

# Types keys written as avl-frames takes them (lessons/keys.h: \r Enter,
# \e Esc, ...) into the focused window, one key at a time. avl-frames reads
# the escapes and gives the codes; each is typed as what it is. A run of
# printable characters goes in one xdotool call, so that keys typed ahead
# arrive ahead on a busy machine too.
type_keys() {
  local codes code text=
  codes=$("$frames" --print-codes -- "$1") || { echo "$e2e: avl-frames refuses the keys '$1'" >&2; return 1; }
  for code in $codes; do
    if [ "$code" -gt 32 ] && [ "$code" -lt 127 ] && [ "$code" != 92 ]; then
      text+=$(printf "\\$(printf '%03o' "$code")")
      continue
    fi
    [ -n "$text" ] && { xdotool type -- "$text"; text=; }
    case $code in
      13) xdotool key Return ;;
      27) xdotool key Escape ;;
      9) xdotool key Tab ;;
      8) xdotool key BackSpace ;;
      32) xdotool key space ;;
      92) xdotool key backslash ;;
      # Any other code as its Unicode character: xdotool puts one that the
      # keymap lacks on a spare keycode, as remote desktops do, and then it
      # comes as text without a key-down.
      *) type_code "$code" ;;
    esac
  done
  [ -n "$text" ] && xdotool type -- "$text"
  return 0
}

type_code() {
  local code=$1 utf8
  if [ "$code" -lt 128 ]; then utf8=$(printf '\\x%02x' "$code")
  else utf8=$(printf '\\x%02x\\x%02x' $((0xC0 | code >> 6)) $((0x80 | (code & 0x3F)))); fi
  # xdotool gives the spare keycode back right after the key, and the
  # program reads the keymap only when the key comes: the delay keeps the
  # character there for a busy machine.
  LC_ALL=C.UTF-8 xdotool type --delay 400 -- "$(printf "$utf8")"
}

# --- the headless pictures -----------------------------------------------------------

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

# --- looking at the screen -------------------------------------------------------------

# The screen brought back to 640 x 350, from the largest centred 4:3
# rectangle of AREA ("X Y W H", the whole screen unless set), each of its
# pixels read at the centre of the screen rectangle it covers (2 x 960/350
# screen pixels at 1280 x 960). The comparison is exact, with no tolerance:
# the 16 palette colours are distinct RGB values and the window scales
# without smoothing, so the sample at a source pixel's centre is that
# pixel's colour, and equal RGB is equal palette index; a single wrong
# pixel is a wrong picture.
area=
screen_picture() {
  local out=$1 ax=0 ay=0 aw=$screen_w ah=$screen_h
  [ -n "$area" ] && read -r ax ay aw ah <<<"$area"
  local w=$aw h=$ah x=$ax y=$ay
  if [ $((w * 3)) -gt $((h * 4)) ]; then w=$((h * 4 / 3)); x=$((ax + (aw - w) / 2))
  else h=$((w * 3 / 4)); y=$((ay + (ah - h) / 2)); fi
  # miff through a pipe: no compression, so one look stays well under the
  # shortest hold (the slowest look of each watch is printed). Looks
  # through convert's own reading of the root window (x:root) slow the
  # program's drawing until the intro falls behind its schedule; import's
  # do not.
  import -window root miff:- 2>/dev/null |
    convert miff:- -crop "${w}x${h}+${x}+${y}" +repage -define sample:offset=50 \
      -sample '640x350!' -depth 8 rgb:"$out"
}

screen_matches() { screen_picture "$work/screen.rgb" && cmp -s "$work/screen.rgb" "$work/expected.rgb"; }

# Keeps the screen and the expected picture of a mismatch and counts a failure.
mismatch() {
  local what=$1
  local diff=$mismatch_dir/$(echo "$what" | tr -c 'A-Za-z0-9' _)
  mkdir -p "$diff"
  convert -size 640x350 -depth 8 rgb:"$work/screen.rgb" "$diff/screen.png"
  convert -size 640x350 -depth 8 rgb:"$work/expected.rgb" "$diff/expected.png"
  local differ
  differ=$(compare -metric AE "$diff/screen.png" "$diff/expected.png" "$diff/diff.png" 2>&1)
  fail "$what: the screen differs from avl-frames in $differ pixels${settle_note:+ ($settle_note)} (pictures in $diff)"
}

# Waits until the screen shows $work/expected.rgb, for at most SECONDS. A
# screen that differs is judged only once the program has settled: it waits
# for a key, and the screen has not changed for $settle_quiet seconds while
# it did. A program still at work (a walk typed ahead that a loaded machine
# runs late) is waited for to the bound. $settle_note says which ended the
# wait.
settle_quiet=4
settle_note=
wait_screen() {
  local deadline=$((SECONDS + $1)) quiet_since=
  settle_note=
  rm -f "$work/previous.rgb"
  while :; do
    if screen_picture "$work/screen.rgb"; then
      cmp -s "$work/screen.rgb" "$work/expected.rgb" && return 0
      if program_waits_for_key && cmp -s "$work/screen.rgb" "$work/previous.rgb"; then
        [ -n "$quiet_since" ] || quiet_since=$SECONDS
        if [ $((SECONDS - quiet_since)) -ge $settle_quiet ]; then
          settle_note="the program had settled"
          return 1
        fi
      else
        quiet_since=
      fi
      cp "$work/screen.rgb" "$work/previous.rgb"
    fi
    if [ $SECONDS -ge $deadline ]; then
      settle_note="still not settled after $1 s"
      return 1
    fi
    sleep 0.05
  done
}

# Looks at the screen without pause until it equals $work/expected.rgb or
# the clock passes DEADLINE (ms); $seen_at is when the matching look began,
# $slowest the longest look so far, $slowest_here the longest of this call.
slowest=0
slowest_here=0
seen_at=
look_until() {
  local deadline=$1 t0 took
  slowest_here=0
  while :; do
    t0=$(now_ms)
    screen_matches && seen_at=$t0
    took=$(($(now_ms) - t0))
    [ $took -gt $slowest ] && slowest=$took
    [ $took -gt $slowest_here ] && slowest_here=$took
    [ "$seen_at" = "$t0" ] && return 0
    [ "$t0" -ge "$deadline" ] && return 1
  done
}

# --- a session's steps -------------------------------------------------------------------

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
# $hold_slack ms for what the clock of a real run adds, plus the slowest
# look so far: a look that takes that long sees a change that much late.
# A held picture missed while looks took half its hold or more shows
# nothing of the program: the session runs once more ($session_again).
# With $ahead_in_intro set, keys typed ahead as a session's first step must
# all be in before the intro's animation ends.
typed=
since=0        # virtual ms of the picture the program last settled on
seen_line=     # the number of the last held picture seen
hold_slack=500
ahead_in_intro=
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
    if [ -n "$ahead_in_intro" ] && [ "$typed" = "$keys" ]; then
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
      if ! look_until $((ref + t - ref_t + hold + hold_slack + slowest)); then
        # Looks as long as the hold may fall on either side of it: a miss
        # then shows nothing of the program.
        if [ $((slowest_here * 2)) -ge "$hold" ]; then
          echo "$e2e: held picture $n after '$typed' not seen, with looks of up to ${slowest_here} ms at a hold of ${hold} ms: too slow to judge (the test's own slowness)"
          # Only a session can run once more.
          [ -n "$in_session" ] || fail "held picture $n after '$typed': the test was too slow to make its check"
          session_again=1
          return 1
        fi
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
  # Long walks typed ahead run for many seconds: the bound is the virtual
  # time still to go, three times over for a loaded machine, on top of the
  # usual one.
  [ -z "$timeout" ] && timeout=$((step_timeout + 3 * (last_t - since) / 1000))
  if ! wait_screen "$timeout"; then
    mismatch "after '$typed'"
    return 1
  fi
  since=$last_t
  echo "ok: screen after '$typed'"
}

# --- the ways out -----------------------------------------------------------------------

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
  elif ! poll "$step_timeout" window_gone; then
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
# The glide's pictures are ready before the pre-view's hold is over, made
# by one convert and told apart by their checksums, since a loaded machine
# starts each process slowly. A close that a slow look sent out too late to
# leave the program $close_leeway ms of the glide cannot show whether the
# program waits for the glide: it is not judged, and the session is run
# once more ($session_again), up to three runs in all.
close_leeway=100
session_again=
close_gliding() {
  local first=$((seen_line + 1)) glide=25 early=15 i
  local settled_t sum file files=()
  local -A glide_at=()
  settled_t=$(frame_field $((first + glide)) 2)
  while read -r file; do files+=("$frames_dir/$file"); done < <(
    awk -F'\t' -v a="$first" -v b=$((first + early - 1)) 'NR >= a && NR <= b { print $1 }' "$frames_list")
  rm -f "$work"/glide*.rgb
  convert "${files[@]}" -depth 8 +adjoin "rgb:$work/glide%d.rgb"
  while read -r sum file; do
    i=${file##*/glide}
    i=${i%.rgb}
    # Two pictures alike: the earlier one leaves the more of the glide.
    [ -n "${glide_at[$sum]:-}" ] && [ "${glide_at[$sum]}" -lt "$i" ] || glide_at[$sum]=$i
  done < <(md5sum "$work"/glide*.rgb)
  local deadline=$(($(now_ms) + 2000 + 1000)) t0 found= took slowest_look=0 span
  span=$(($(frame_field $((first + early)) 2) - $(frame_field "$first" 2)))
  while [ -z "$found" ]; do
    t0=$(now_ms)
    screen_picture "$work/screen.rgb" || return 1
    read -r sum _ < <(md5sum "$work/screen.rgb")
    took=$(($(now_ms) - t0))
    [ $took -gt $slowest_look ] && slowest_look=$took
    found=${glide_at[$sum]:-}
    if [ -z "$found" ] && [ "$t0" -ge "$deadline" ]; then
      close_window
      # Looks half as long as the glide's first pictures last may all fall
      # beside them: a miss then shows nothing of the program.
      if [ $((slowest_look * 2)) -ge "$span" ]; then
        echo "$e2e: no glide picture seen after '$typed', with looks of up to ${slowest_look} ms at ${span} ms of them: too slow to judge (the test's own slowness)"
        session_again=1
        return
      fi
      mismatch "no glide picture after '$typed'"
      return
    fi
  done
  close_window
  local sent=$(now_ms)
  end_by=$((t0 + settled_t - $(frame_field $((first + found)) 2) - 33))
  if [ $((sent + close_leeway)) -gt "$end_by" ]; then
    echo "$e2e: the close went out $((sent - t0)) ms after the look that saw glide picture $((found + 1)), with $((end_by - sent)) ms of the glide left: too late to judge (the test's own slowness)"
    end_by=
    session_again=1
    return
  fi
  echo "ok: glide picture $((found + 1)) of $glide seen, window closed"
}

# --- sessions ------------------------------------------------------------------------------

# One session: start the program, go through the steps, end it one way.
# WAY is "keys:KEYS" (typed as the steps are), "close" (the window
# manager closes the window), "close:gliding" (the same while the nodes
# glide after the pre-view that the last step saw) or "alt+F4"; WANT is the
# exit code expected. Each step is KEYS[/mode] as step() takes it; the first
# one waits through the intro.
in_session=
session() {
  local name=$1 way=$2 want=$3 asked=$2
  shift 3
  echo "--- $name"
  session_again=
  in_session=1
  typed=
  since=0
  seen_line=
  area=
  if ! start_demo; then
    fail "$name: no focused window appeared ($(start_report))"
    end_demo
    in_session=
    return
  fi
  local first=1 keys
  for keys in "$@"; do
    if [ $first = 1 ]; then step "$keys" "$intro_timeout" || break
    else step "$keys" || break; fi
    first=0
  done
  if [ -n "$session_again" ]; then
    end_demo
    way=again
  fi
  case $way in
    again) ;;
    keys:*) way_out "${way#keys:} after '$typed'" "$want" type_keys "${way#keys:}" ;;
    close) way_out "closing the window after '$typed'" "$want" close_now close_window ;;
    close:gliding) way_out "closing the window while the nodes glide after '$typed'" "$want" close_gliding ;;
    alt+F4) way_out "Alt+F4 after '$typed'" "$want" close_now alt_f4 ;;
    *) fail "$name: unknown way out '$way'" ;;
  esac
  [ -n "$demo_pid" ] && end_demo
  in_session=
  if [ -n "$session_again" ]; then
    if [ "${session_runs:-1}" -lt 3 ]; then
      echo "$e2e: '$name' once more, as its check could not be made"
      session_runs=$((${session_runs:-1} + 1)) session "$name" "$asked" "$want" "$@"
    else
      fail "$name: three times the test was too slow to make its check"
    fi
  fi
}

# The sessions both windows go through: name, way out, its exit code, then
# the steps. A new session is one more line here.
shared_sessions() {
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
}
