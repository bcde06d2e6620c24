#!/usr/bin/env bash
# A newcomer on a truly fresh Debian 12: a minimal root made by debootstrap
# (--variant=minbase, nothing but what apt itself needs), where only what
# the README says is installed by hand. Inside it, as root in a chroot:
#
#   apt install make git; git clone the project (this tree's committed HEAD)
#   make run       ends with the program's graphics error line, exit code 1
#                  (no display here)
#   make package   builds the .deb, which then installs with apt
#   make web       builds the page
#   make setup-test, then the page's browser tests (ctest -R ^web_) with
#                  Debian's own Node.js and Chromium
#
#   tests/install/debian_root.sh SOURCE_DIR BUILD_DIR
#
# The minimal root is made once per build folder and kept as a tarball in
# BUILD_DIR/debian-root/, with the .deb files apt downloads, so that a rerun
# only unpacks and installs; every run starts from the unpacked tarball.
# The mirror is the one this machine's apt uses.
#
# Exit codes: 0 passed, 1 a check failed, 77 skipped (needs root, chroot,
# unshare and debootstrap, and a mirror that answers).
set -uo pipefail

src=$(cd "${1:?usage: debian_root.sh SOURCE_DIR BUILD_DIR}" && pwd)
build=$(mkdir -p "${2:?usage: debian_root.sh SOURCE_DIR BUILD_DIR}" && cd "$2" && pwd)

skip() { echo "debian_root: $*; skipped"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null 2>&1 || skip "debootstrap is not installed"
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
mirror=$(sources_uri bookworm | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
security=$(sources_uri bookworm-security | head -n 1)
echo "debian_root: mirror $mirror${security:+, security $security}"

cache=$build/debian-root
tarball=$cache/bookworm-minbase.tar.gz
mkdir -p "$cache/archives/partial" || fail "cannot make $cache"
# A run that was killed (a time-out) leaves its root behind; runs in one
# build folder never overlap (the test runs alone).
rm -rf --one-file-system "$cache"/run.* 2>/dev/null
work=$(mktemp -d "$cache/run.XXXXXX") || fail "cannot make a work folder in $cache"
trap 'rm -rf --one-file-system "$work"' EXIT
root=$work/root

if [ ! -s "$tarball" ]; then
  echo "debian_root: making a minimal Debian 12 root (debootstrap --variant=minbase bookworm)"
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    if grep -Eq "Failed getting release file|Couldn't download|Failure trying to run|Temporary failure|Could not resolve|Connection refused|Network is unreachable" "$work/debootstrap.log"; then
      tail -n 3 "$work/debootstrap.log"
      skip "debootstrap cannot reach the packages at $mirror"
    fi
    tail -n 20 "$work/debootstrap.log"
    fail "debootstrap failed"
  fi
  tar -C "$root" --numeric-owner -czf "$tarball.part" . && mv "$tarball.part" "$tarball" ||
    fail "cannot keep the root in $tarball"
else
  echo "debian_root: the minimal root made earlier, from $tarball"
  mkdir "$root" && tar -C "$root" --numeric-owner -xzf "$tarball" || fail "cannot unpack $tarball"
fi

# What a Debian 12 installation reads: the release, its updates and its
# security fixes (debootstrap writes only the first).
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [ -n "$security" ] && echo "deb $security bookworm-security main"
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
# build folder's cache, for the next run. That is all that differs.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/90keep-for-next-run"

# The project, as a server holds it: this tree's committed HEAD as the
# branch main of a bare repository that the newcomer clones.
git init -q --bare "$root/srv/avl-demo.git" &&
  git -C "$src" push -q "$root/srv/avl-demo.git" HEAD:refs/heads/main &&
  git -C "$root/srv/avl-demo.git" symbolic-ref HEAD refs/heads/main || fail "cannot publish $src's HEAD"

cat >"$root/root/newcomer.sh" <<'EOF'
set -uo pipefail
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

step "make web"
make web </dev/null >/tmp/web.log 2>&1 || { tail -n 30 /tmp/web.log; fail "make web failed"; }
[ -s build/web/avl-demo.html ] || fail "make web made no build/web/avl-demo.html"

# The browser tests as make test runs them, after the same setup.
step "make setup-test"
make setup-test </dev/null >/tmp/setup-test.log 2>&1 || { tail -n 30 /tmp/setup-test.log; fail "make setup-test failed"; }
node=$(command -v node) || fail "no node after make setup-test"
owner=$(dpkg -S "$(readlink -f "$node")" 2>/dev/null | cut -d: -f1)
[ "$owner" = nodejs ] || fail "node ($node) is not Debian's nodejs package"
step "Node.js $(node --version) from Debian's nodejs $(dpkg-query -W -f '${Version}' nodejs), npm $(npm --version)"
cmake -S . -B build -DBUILD_TESTING=ON >/tmp/configure.log 2>&1 || { tail -n 30 /tmp/configure.log; fail "configuring the tests failed"; }
cmake --build build -j "$(nproc)" --target avl-frames >/tmp/build.log 2>&1 || { tail -n 30 /tmp/build.log; fail "building avl-frames failed"; }
step "ctest -R '^web_'"
ctest --test-dir build -R '^web_' --output-on-failure </dev/null || fail "the browser tests failed with Debian's Node.js"
step "passed"
EOF

# Inside: a PID namespace of its own, so that nothing the run starts
# outlives it, and mounts that vanish with it.
unshare --mount --pid --fork --propagation private bash -c '
  root=$1
  mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" &&
    mount -t sysfs sysfs "$root/sys" && mount -t tmpfs tmpfs "$root/tmp" &&
    mount --bind "$2" "$root/var/cache/apt/archives" || { echo "FAIL: cannot mount inside the root"; exit 1; }
  exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /root/newcomer.sh
' _ "$root" "$cache/archives" 2>&1 | tee "$work/run.log"
rc=${PIPESTATUS[0]}
if [ "$rc" -eq 77 ] && grep -q '^UNREACHABLE$' "$work/run.log"; then
  skip "apt in the root cannot reach $mirror"
fi
exit "$rc"
