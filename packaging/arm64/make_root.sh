#!/usr/bin/env bash
# The arm64 root that the arm64 build compiles and links against, and that
# qemu-user runs its programs with: Debian 12's arm64 development files of
# every library the window and avl-frames use, with the C and C++ runtime
# and every library those pull in. It is made by mmdebstrap with
# --variant=extract, which unpacks the packages and runs none of their
# scripts (arm64 scripts cannot run here without an emulator the kernel
# knows); so that dpkg-shlibdeps can name the package
# behind each library, the packages are then recorded in the root's own
# dpkg database (status, file lists, shlibs and symbols files), as an
# installation would have left them.
#
#   packaging/arm64/make_root.sh
#
# prints the root's folder on its last line. It is kept for the next run in
# AVL_ARM64_ROOT_CACHE, else $XDG_CACHE_HOME/avl-demo-arm64-root, else
# /var/cache/avl-demo-arm64-root for root and ~/.cache/avl-demo-arm64-root
# for anyone else, as root-KEY, where the key is a hash of the packages,
# the mirror, mmdebstrap's version and this script; a root counts only once
# its stamp holds its key (a run cut short leaves none), and roots of other
# keys are removed once a new one is made. Making one takes about half a
# minute with a near mirror; using it, no time.
#
# Exit codes: 0 made or found, 1 failed, 77 cannot be made here (no
# mmdebstrap, or no mirror answers).
set -uo pipefail

skip() { echo "make_root: $*" >&2; exit 77; }
fail() { echo "make_root: $*" >&2; exit 1; }
command -v mmdebstrap >/dev/null 2>&1 || skip "mmdebstrap is not installed (tools/setup.sh package-arm64 installs it)"
command -v dpkg-deb >/dev/null 2>&1 || skip "dpkg-deb is not installed"

suite=bookworm
packages=(libc6-dev libstdc++-12-dev libsdl2-dev libx11-dev zlib1g-dev libgif-dev libcairo2-dev)

# The mirror this machine's apt reads for that suite, in either format of
# sources; deb.debian.org where there is none; AVL_ARM64_MIRROR, where set.
mirror=$(
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v s="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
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
    done; } | head -n 1)
mirror=${AVL_ARM64_MIRROR:-${mirror:-http://deb.debian.org/debian}}

cache=${AVL_ARM64_ROOT_CACHE:-${XDG_CACHE_HOME:+$XDG_CACHE_HOME/avl-demo-arm64-root}}
if [ -z "$cache" ]; then
  if [ "$(id -u)" -eq 0 ]; then cache=/var/cache/avl-demo-arm64-root; else cache=$HOME/.cache/avl-demo-arm64-root; fi
fi
mkdir -p "$cache" || fail "cannot make $cache"
key=$( { echo "$suite arm64 $mirror ${packages[*]}"; mmdebstrap --version; sha256sum <"${BASH_SOURCE[0]}"; } |
       sha256sum | cut -c1-16)
root=$cache/root-$key
stamp=$root/.avl-demo-arm64-root

# One run makes it; another waits for that run rather than making it twice.
exec 9>"$cache/lock" || fail "cannot open $cache/lock"
flock 9
if [ "$(cat "$stamp" 2>/dev/null)" = "$key" ]; then
  echo "$root"
  exit 0
fi

# A run that was cut short leaves its work folder behind.
for old in "$cache"/make.*; do
  [ -e "$old" ] && rm -rf --one-file-system "$old"
done
work=$(mktemp -d "$cache/make.XXXXXX") || fail "cannot make a work folder in $cache"
trap 'rm -rf --one-file-system "$work"' EXIT
echo "make_root: making the arm64 root (Debian 12, mmdebstrap --variant=extract) from $mirror" >&2
include=$(IFS=,; echo "${packages[*]}")
# The hook runs once the packages are unpacked, before mmdebstrap empties
# apt's cache, so every package that it unpacked is still there to be
# recorded.
if ! mmdebstrap --variant=extract --architectures=arm64 --include="$include" \
       --extract-hook='bash "'"$(dirname "${BASH_SOURCE[0]}")"'/record_packages.sh" "$1"' \
       "$suite" "$work/root" "$mirror" >"$work/mmdebstrap.log" 2>&1; then
  tail -n 5 "$work/mmdebstrap.log" >&2
  if grep -Eq "Failed to fetch|Could not resolve|Temporary failure|Connection refused|Network is unreachable|Unable to connect|no such file or directory: .*Release" \
       "$work/mmdebstrap.log"; then
    skip "the packages cannot be had from $mirror"
  fi
  fail "mmdebstrap failed"
fi
# A link that names its target from / (libz.so's, among others) would
# lead out of the root, to this machine's own files or to none: every such
# link is made relative, so that the compiler, the linker and qemu find its
# target inside the root.
find "$work/root" -type l -lname '/*' -print0 |
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work/root$target")" "$link" ||
      fail "cannot make $link relative"
  done
[ -e "$work/root/usr/lib/aarch64-linux-gnu/libSDL2.so" ] && [ -s "$work/root/var/lib/dpkg/status" ] ||
  fail "the root lacks SDL2's development files or its package records"
# The roots of other keys go only once this one stands.
for old in "$cache"/root-*; do
  [ -e "$old" ] && [ "$old" != "$root" ] && rm -rf --one-file-system "$old"
done
rm -rf --one-file-system "$root"
mv "$work/root" "$root" || fail "cannot move the root to $root"
echo "$key" >"$stamp"
echo "$root"
