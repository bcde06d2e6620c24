#!/usr/bin/env bash
# A newcomer on a truly fresh Debian (12 bookworm or 13 trixie): a minimal
# root made by debootstrap (--variant=minbase, nothing but what apt itself
# needs), where only what the README says is installed by hand. Inside it,
# as root in a chroot:
#
#   apt install make git; git clone the project (this tree's committed HEAD)
#   make run       with no display: the program's graphics error line and
#                  exit code 1; under Xvfb: the window comes up, Esc ends it
#                  and make run succeeds
#   make package   builds the .deb, which lintian passes, apt installs and
#                  apt remove, then apt autoremove, takes away whole
#   make web       builds the page
#   make setup-test, then the page's browser tests (ctest -R ^web_) with
#                  Debian's own Node.js and Chromium; in the ci form,
#                  those in Chromium that this machine's make test does
#                  not repeat with the same sessions: the page, its lesson
#                  tools, the lesson mode, the single file, SCORM and the
#                  flipbook (the classroom sessions and the Firefox and
#                  WebKit runs are left to the full form and to the host)
#   make windows   builds the Windows program, its zip and its installer
#   and then the tests, in one of two forms:
#     ci (the default): the package's own test (install_package) and the
#                  sanitizer half as make test-sanitized runs it (which
#                  builds every unit test with warnings as errors): the
#                  tests where the releases' tools differ (GCC, its C++
#                  library, ImageMagick) beyond the steps above; left
#                  out on a root of this machine's own release, whose
#                  tools are the ones this machine's make test runs them
#                  with
#     full:        CI=true make test, every test of both halves: on a
#                  shared 15-core machine with 4 jobs a root, the steps
#                  above took 13 minutes and the native half 31 more, too
#                  long for CI to run for two releases beside everything
#                  else
#
#   tests/install/debian_root.sh SOURCE_DIR BUILD_DIR RELEASE [ci|full]
#
# The roots of two releases may run side by side: the browser tests, which
# keep pace with the clock, are taken in turns (a lock in BUILD_DIR), and
# a root that finds the other at them goes on with its next steps first.
#
# RELEASE is 12 or 13 (or bookworm, trixie). AVL_DEBIAN_ROOT_FORM=full in
# the environment chooses the full form where the argument is not given.
# Inside a root made here the test skips, so the nested make test never
# makes another root.
#
# What apt and debootstrap download is kept for the next run on this
# machine, in AVL_DEBIAN_ROOT_CACHE, else $XDG_CACHE_HOME/avl-demo-debian-root,
# else /var/cache/avl-demo-debian-root: a folder per release, locked while
# a run uses it. The minimal root is kept there as a tarball too, named by a
# key of what made it (debootstrap's version and its arguments: the
# release, the variant, the mirror), and checked against the checksum written beside it: any other
# tarball is made again. The cache is never needed: with an empty one, or
# one that another run holds, the run downloads everything itself. Every run
# starts from a freshly unpacked root. The mirror is the one this machine's
# apt uses.
#
# Exit codes: 0 passed, 1 a check failed, 77 skipped (needs root, chroot,
# unshare and debootstrap, and a mirror that answers).
set -uo pipefail

usage="usage: debian_root.sh SOURCE_DIR BUILD_DIR RELEASE [ci|full]"
src=$(cd "${1:?$usage}" && pwd)
build=$(mkdir -p "${2:?$usage}" && cd "$2" && pwd)
case "${3:?$usage}" in
  12 | bookworm) release=12 suite=bookworm ;;
  13 | trixie) release=13 suite=trixie ;;
  *) echo "$usage" >&2; exit 64 ;;
esac
form=${4:-${AVL_DEBIAN_ROOT_FORM:-ci}}
case "$form" in ci | full) ;; *) echo "$usage" >&2; exit 64 ;; esac

skip() { echo "debian_root: $*; skipped"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ -e /.avl-demo-debian-root ] && skip "already inside a Debian root of this test"
[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null 2>&1 || skip "debootstrap is not installed"
[ -e "/usr/share/debootstrap/scripts/$suite" ] || skip "this debootstrap does not know $suite"
unshare --mount --pid --fork --propagation private true 2>/dev/null ||
  skip "needs private mount and PID namespaces (unshare)"
git -C "$src" rev-parse --verify -q HEAD >/dev/null || skip "$src is not a git work tree with a commit"

# The Debian mirror and the security archive this machine's apt reads, in
# either format of sources; deb.debian.org where there is none.
sources_uri() {  # SUITE: the first URI that serves exactly that suite
  local suite=$1
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v s="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while (i <= NF && $i !~ /\]$/) i++; if ($2 ~ /^\[/) i++;
                                     if ($(i + 1) == s) { print $i; exit } }'
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; hit = 0
        for (k = 1; k <= NF; k++) {
          if ($k ~ /^URIs:/) { split($k, u, /[ \t]+/); uri = u[2] }
          if ($k ~ /^Suites:/) { n = split($k, w, /[ \t]+/); for (j = 2; j <= n; j++) if (w[j] == s) hit = 1 }
        }
        if (hit && uri != "") print uri }' "$f"
  done
}
# This machine's own release names its mirror; another release is read
# from the same mirror.
here=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
mirror=$(sources_uri "$suite" | head -n 1)
[ -n "$mirror" ] || mirror=$(sources_uri "${here:-bookworm}" | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
security=$(sources_uri "$suite-security" | head -n 1)
[ -n "$security" ] || security=$(sources_uri "${here:-bookworm}-security" | head -n 1 | sed 's|/*$||')
[ -n "$security" ] || security=http://deb.debian.org/debian-security
echo "debian_root: Debian $release ($suite), $form form; mirror $mirror, security $security"

# The cache of this release, if it can be had; otherwise (or when another
# run holds it) a private one in the build folder that goes with the run.
cache_base=${AVL_DEBIAN_ROOT_CACHE:-${XDG_CACHE_HOME:+$XDG_CACHE_HOME/avl-demo-debian-root}}
cache_base=${cache_base:-/var/cache/avl-demo-debian-root}
cache=$cache_base/$suite
scratch=$build/debian-root-$suite
mkdir -p "$scratch" || fail "cannot make $scratch"
# A run that was killed (a time-out) leaves its root behind; runs in one
# build folder for one release never overlap (one ctest runs each
# release's test once).
rm -rf --one-file-system "$scratch"/run.* 2>/dev/null
work=$(mktemp -d "$scratch/run.XXXXXX") || fail "cannot make a work folder in $scratch"
trap 'rm -rf --one-file-system "$work"' EXIT
root=$work/root
if mkdir -p "$cache/archives/partial" "$cache/debootstrap" 2>/dev/null && exec 9>"$cache/lock" &&
  flock -n 9; then
  echo "debian_root: downloads cached in $cache"
else
  cache=$work/cache
  mkdir -p "$cache/archives/partial" "$cache/debootstrap" || fail "cannot make $cache"
  echo "debian_root: the cache is in use or cannot be made; this run downloads into $cache"
fi

# The root is made by this command alone; what the run does in it later
# never reaches the tarball, so the rest of this script is not in its key.
bootstrap=(debootstrap --variant=minbase "$suite" "$mirror")
key=$( { echo "${bootstrap[*]}"; debootstrap --version; } | sha256sum | cut -c1-16)
tarball=$cache/$suite-minbase-$key.tar.gz
if [ -s "$tarball" ] && [ -s "$tarball.sha256" ] &&
  [ "$(sha256sum <"$tarball" | cut -d' ' -f1)" = "$(cat "$tarball.sha256")" ]; then
  echo "debian_root: the minimal root made earlier with the same key, from $tarball"
  mkdir "$root" && tar -C "$root" --numeric-owner -xzf "$tarball" || fail "cannot unpack $tarball"
else
  rm -f "$cache/$suite"-minbase-*.tar.gz* 2>/dev/null
  echo "debian_root: making a minimal Debian $release root (debootstrap --variant=minbase $suite)"
  if ! "${bootstrap[0]}" --cache-dir="$cache/debootstrap" "${bootstrap[1]}" "$suite" "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1; then
    if grep -Eq "Failed getting release file|Couldn't download|Failure trying to run|Temporary failure|Could not resolve|Connection refused|Network is unreachable" "$work/debootstrap.log"; then
      tail -n 3 "$work/debootstrap.log"
      skip "debootstrap cannot reach the packages at $mirror"
    fi
    tail -n 20 "$work/debootstrap.log"
    fail "debootstrap failed"
  fi
  if tar -C "$root" --numeric-owner -czf "$tarball.part" . && mv "$tarball.part" "$tarball"; then
    sha256sum <"$tarball" | cut -d' ' -f1 >"$tarball.sha256"
  else
    rm -f "$tarball.part"
    echo "debian_root: cannot keep the root in $tarball; the next run makes it again"
  fi
fi
touch "$root/.avl-demo-debian-root"

# What an installation of that release reads: the release, its updates
# and its security fixes (debootstrap writes only the first).
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  echo "deb $security $suite-security main"
} >"$root/etc/apt/sources.list"
# The machine's network as it is set up here: its name servers, and the
# certificate authorities it trusts (a proxy of its own may sign for the
# npm registry), which the root's ca-certificates adds to its own.
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
if [ -s /etc/ssl/certs/ca-certificates.crt ]; then
  mkdir -p "$root/usr/local/share/ca-certificates" &&
    cp /etc/ssl/certs/ca-certificates.crt "$root/usr/local/share/ca-certificates/this-machine.crt"
fi
# apt (not apt-get) deletes what it downloads; here it keeps it, in the
# cache, for the next run. That is all that differs.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/90keep-for-next-run"

# The project, as a server holds it: this tree's committed HEAD as the
# branch main of a bare repository that the newcomer clones.
git init -q --bare "$root/srv/avl-demo.git" &&
  git -C "$src" push -q "$root/srv/avl-demo.git" HEAD:refs/heads/main &&
  git -C "$root/srv/avl-demo.git" symbolic-ref HEAD refs/heads/main || fail "cannot publish $src's HEAD"

jobs=${AVL_DEBIAN_ROOT_JOBS:-$(( $(nproc) > 6 ? 6 : $(nproc) ))}
# A root of the release this machine runs has this machine's compiler and
# tools, so the tests of the ci form would repeat its own run.
host=$(. /etc/os-release 2>/dev/null && [ "${ID:-}" = debian ] && echo "${VERSION_ID:-}")
same=0
[ "$host" = "$release" ] && same=1
printf 'form=%s\njobs=%s\nsame=%s\n' "$form" "$jobs" "$same" >"$root/root/run.conf"
cat >"$root/root/newcomer.sh" <<'EOF'
set -uo pipefail
. /root/run.conf
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "debian_root: $* (at ${SECONDS} s)"; }
export DEBIAN_FRONTEND=noninteractive

# The README's first step on a new system.
step "apt install make git"
apt-get update -q >/tmp/apt-update.log 2>&1 || { tail -n 5 /tmp/apt-update.log; echo "UNREACHABLE"; exit 77; }
apt install -y -q make git >/tmp/apt.log 2>&1 || { tail -n 20 /tmp/apt.log; fail "apt install make git failed"; }
for tool in cmake g++ node npm chromium emcc; do
  command -v "$tool" >/dev/null && fail "$tool is on a fresh minimal root before any setup"
done
step "Debian $(cat /etc/debian_version)"

cd /root && git clone -q /srv/avl-demo.git avl-demo || fail "git clone failed"
cd /root/avl-demo || fail "no clone"

# make run: with no display the program says so in its own line and ends
# with exit code 1, which make reports.
step "make run (no display)"
env -u DISPLAY -u WAYLAND_DISPLAY make run </dev/null >/tmp/run.log 2>&1
rc=$?
[ $rc -ne 0 ] || { tail -n 20 /tmp/run.log; fail "make run succeeded with no display"; }
[ -x build/avl-demo ] || { tail -n 40 /tmp/run.log; fail "make run built no build/avl-demo"; }
grep -q 'Graphics error: ' /tmp/run.log || { tail -n 20 /tmp/run.log; fail "make run did not end with the graphics error line"; }
grep -Eq '\[Makefile:[0-9]+: run\] Error 1' /tmp/run.log || { tail -n 5 /tmp/run.log; fail "the program did not end with exit code 1"; }
echo "  $(grep -o 'Graphics error: .*' /tmp/run.log | head -n 1 | sed 's/make: .*//')"

# make package, and the package installs as the README says.
step "make package"
make package </dev/null >/tmp/package.log 2>&1 || { tail -n 30 /tmp/package.log; fail "make package failed"; }
deb=$(ls build/avl-demo_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "make package made no build/avl-demo_*.deb"
apt install -y -q "./$deb" >/tmp/install.log 2>&1 || { tail -n 20 /tmp/install.log; fail "apt install ./$deb failed"; }
[ -x /usr/bin/avl-demo ] || fail "the package installed no /usr/bin/avl-demo"
env -u DISPLAY /usr/bin/avl-demo </dev/null >/tmp/installed.log 2>&1
rc=$?
[ $rc -eq 1 ] && grep -q 'Graphics error: ' /tmp/installed.log ||
  fail "the installed avl-demo ended with $rc and no graphics error line: $(cat /tmp/installed.log)"
echo "  $deb installs; /usr/bin/avl-demo runs"
# The README's removal: apt remove takes every file of the package (it has
# no configuration files, so dpkg forgets it at once and there is nothing
# left for a purge), and apt autoremove the libraries it pulled in.
step "apt remove avl-demo, apt autoremove"
files=$(dpkg -L avl-demo 2>/dev/null | while read -r f; do [ -f "$f" ] && echo "$f"; done)
apt remove -y -q avl-demo >/tmp/remove.log 2>&1 || { tail -n 20 /tmp/remove.log; fail "apt remove avl-demo failed"; }
left=$(for f in $files; do [ -e "$f" ] && echo "$f"; done)
[ -z "$left" ] || fail "apt remove left files of the package behind: $left"
state=$(dpkg-query -W -f '${db:Status-Status}' avl-demo 2>/dev/null)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after apt remove, dpkg still holds avl-demo ($state)"
apt autoremove -y -q >/tmp/autoremove.log 2>&1 || { tail -n 20 /tmp/autoremove.log; fail "apt autoremove failed"; }
echo "  removed whole; apt autoremove took away $(grep -c '^Removing ' /tmp/autoremove.log) packages"

step "make web"
make web </dev/null >/tmp/web.log 2>&1 || { tail -n 30 /tmp/web.log; fail "make web failed"; }
[ -s build/web/avl-demo.html ] || fail "make web made no build/web/avl-demo.html"
echo "  Emscripten $(emcc --version 2>/dev/null | head -n 1 | grep -o '[0-9][0-9.]*' | head -n 1)"

# The browser tests as make test runs them, after the same setup.
step "make setup-test"
make setup-test </dev/null >/tmp/setup-test.log 2>&1 || { tail -n 30 /tmp/setup-test.log; fail "make setup-test failed"; }
node=$(command -v node) || fail "no node after make setup-test"
owner=$(dpkg -S "$(readlink -f "$node")" 2>/dev/null | cut -d: -f1)
[ "$owner" = nodejs ] || fail "node ($node) is not Debian's nodejs package"
step "Node.js $(node --version) from Debian's nodejs $(dpkg-query -W -f '${Version}' nodejs), npm $(npm --version)"
# The package as lintian sees it, with the tools make setup-test brings.
lintian --fail-on error,warning "$deb" >/tmp/lintian.log 2>&1 || { cat /tmp/lintian.log; fail "lintian finds fault with $deb"; }
echo "  lintian: clean"
# The package's own test, on the build folder as make package left it:
# packing a folder configured with the tests would first build every test
# program, which this form never runs.
if [ "$form" = ci ] && [ "$same" != 1 ]; then
  step "the package's test (tests/install/install_package.sh)"
  bash tests/install/install_package.sh build . </dev/null || fail "the package's test failed"
fi
cmake -S . -B build -DBUILD_TESTING=ON >/tmp/configure.log 2>&1 || { tail -n 30 /tmp/configure.log; fail "configuring the tests failed"; }
cmake --build build -j "$jobs" --target avl-frames >/tmp/build.log 2>&1 || { tail -n 30 /tmp/build.log; fail "building avl-frames failed"; }
# The browser tests keep pace with the clock, so the roots of one build
# folder take turns at them: /root/pace.lock is the same file for each. A
# root that finds it held goes on with the steps after it and comes back to
# the browser tests at the end, rather than wait. Where root may, they run
# 5 steps of nice ahead of the builds beside them.
browser_tests() {
  step "ctest -R '^web_'"
  local skip='^$'
  [ "$form" = ci ] && skip='^web_(classroom_e2e|e2e_firefox|e2e_webkit)$'
  nice -n -5 ctest --test-dir build -R '^web_' -E "$skip" --output-on-failure </dev/null ||
    fail "the browser tests failed with Debian's Node.js"
}
exec 8>>/root/pace.lock
browsed=
if flock -n 8; then
  browser_tests; browsed=1; flock -u 8
else
  step "the browser tests later: another root runs its own"
fi

# make run on a screen: the window comes up with the focus, and the keys
# that end the program (the intro skipped, then Esc) end make run with 0.
step "make run (under Xvfb)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/xvfb.display >/tmp/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 1 200); do [ -s /tmp/xvfb.display ] && break; sleep 0.1; done
[ -s /tmp/xvfb.display ] || fail "Xvfb did not start: $(cat /tmp/xvfb.log)"
export DISPLAY=:$(head -n 1 /tmp/xvfb.display)
evilwm -fn fixed >/dev/null 2>&1 &
wm=$!
make run </dev/null >/tmp/run-x.log 2>&1 &
run=$!
up=
for _ in $(seq 1 600); do
  focus=$(xdotool getwindowfocus 2>/dev/null) && xdotool search --name '^AVL tree$' 2>/dev/null | grep -qx "$focus" && { up=1; break; }
  kill -0 $run 2>/dev/null || break
  sleep 0.1
done
[ -n "$up" ] || { tail -n 20 /tmp/run-x.log; fail "make run showed no focused window under Xvfb"; }
sleep 1
xdotool key space; sleep 0.5; xdotool key space; sleep 0.5; xdotool key Escape
ended=
for _ in $(seq 1 100); do kill -0 $run 2>/dev/null || { ended=1; break; }; sleep 0.1; done
[ -n "$ended" ] || { kill $run; fail "make run did not end on Esc"; }
wait $run || { tail -n 20 /tmp/run-x.log; fail "make run under Xvfb ended with an error after Esc"; }
kill $wm $xvfb 2>/dev/null; wait $wm $xvfb 2>/dev/null
unset DISPLAY
echo "  the window came up; Esc ended make run with exit code 0"

step "make windows"
make windows </dev/null >/tmp/windows.log 2>&1 || { tail -n 30 /tmp/windows.log; fail "make windows failed"; }
ls build/windows/ | sed 's/^/  /'

# The tests: all of them, or those whose tools differ between releases.
if [ "$form" = full ]; then
  # make test keeps pace with the clock in its window and browser tests.
  step "CI=true make test (every test, both halves)"
  flock 8
  CI=true nice make test JOBS="$jobs" </dev/null || fail "make test failed"
  flock -u 8
elif [ "$same" = 1 ]; then
  step "the package's test and the sanitizer half left out: this machine runs Debian $(cut -d. -f1 /etc/debian_version) and its own make test has them"
else
  step "make test-sanitized"
  CI=true nice make test-sanitized JOBS="$jobs" </dev/null >/tmp/sanitized.log 2>&1 ||
    { grep -E 'tests passed|FAILED|Failed|ERROR|error:' /tmp/sanitized.log | tail -n 20; tail -n 40 /tmp/sanitized.log; fail "the sanitizer half failed"; }
  grep 'tests passed' /tmp/sanitized.log | tail -n 1 | sed 's/^/  /'
fi

if [ -z "$browsed" ]; then
  step "waiting for the other root's browser tests"
  flock 8; browser_tests; flock -u 8
fi
step "passed"
EOF

# The turn at the browser tests, shared by every root of this build folder.
pace=$build/debian-root-pace.lock
touch "$pace" "$root/root/pace.lock" || fail "cannot make $pace"

# Inside: a PID namespace of its own, so that nothing the run starts
# outlives it, and mounts that vanish with it.
unshare --mount --pid --fork --propagation private bash -c '
  root=$1
  mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" &&
    mount -t sysfs sysfs "$root/sys" && mount -t tmpfs tmpfs "$root/tmp" &&
    mount --bind "$2" "$root/var/cache/apt/archives" && mount --bind "$3" "$root/root/pace.lock" ||
    { echo "FAIL: cannot mount inside the root"; exit 1; }
  exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /root/newcomer.sh
' _ "$root" "$cache/archives" "$pace" 2>&1 | tee "$work/run.log"
rc=${PIPESTATUS[0]}
if [ "$rc" -eq 77 ] && grep -q '^UNREACHABLE$' "$work/run.log"; then
  skip "apt in the root cannot reach $mirror"
fi
echo "debian_root: Debian $release, $form form, ended with $rc after $SECONDS s"
exit "$rc"
