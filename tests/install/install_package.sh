#!/usr/bin/env bash
# What a lab machine gets: installs the build into a temporary prefix and
# checks the files (the window, a valid desktop entry with its icon, the
# licence, and nothing else), then packs the Debian package with CPack and
# checks its fields and contents with dpkg-deb; where root may use private
# mount namespaces, it also installs the package with apt into a throwaway
# overlay of the system and checks that the window's libraries resolve.
#
#   tests/install/install_package.sh BUILD_DIR SOURCE_DIR
#
# Exit codes: 0 passed, 1 a check failed.
set -uo pipefail

build=$(cd "${1:?usage: install_package.sh BUILD_DIR SOURCE_DIR}" && pwd)
src=$(cd "${2:?usage: install_package.sh BUILD_DIR SOURCE_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/avl-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

[ -n "$version" ] || fail "the build has no project version"

# --- cmake --install ------------------------------------------------------

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; exit 1; }

icon=share/icons/hicolor/128x128/apps/avl-demo.png
expected="bin/avl-demo
share/applications/avl-demo.desktop
share/doc/avl-demo/LICENSE
$icon"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$installed"))"

[ -x "$prefix/bin/avl-demo" ] || fail "bin/avl-demo is not executable"
cmp -s "$prefix/share/doc/avl-demo/LICENSE" "$src/LICENSE" || fail "the installed licence is not LICENSE"
head -n1 "$src/LICENSE" | grep -qx 'MIT License' || fail "LICENSE is not the MIT licence"

desktop=$prefix/share/applications/avl-demo.desktop
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = "AVL tree" ] || fail "desktop entry Name is '$(entry Name)'"
[ "$(entry Type)" = Application ] || fail "desktop entry Type is '$(entry Type)'"
[ "$(entry Exec)" = avl-demo ] || fail "desktop entry Exec is '$(entry Exec)'"
[ "$(entry Icon)" = "$(basename "$icon" .png)" ] || fail "desktop entry Icon '$(entry Icon)' is not the installed icon"
tr ';' '\n' <<<"$(entry Categories)" | grep -qx Education || fail "desktop entry Categories lack Education"
grep -qF "version $version" <<<"$(entry Comment)" || fail "desktop entry Comment does not name version $version"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
else
  echo "install_package: desktop-file-validate not installed (tools/setup.sh test installs it); its check left out"
fi

# The icon: a square PNG of the size its folder names, with a picture on it.
read -r signature < <(head -c 8 "$prefix/$icon" | od -An -tx1 | tr -d ' ')
[ "$signature" = 89504e470d0a1a0a ] || fail "the icon is not a PNG"
read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$prefix/$icon")
[ "${width:-0}" = 128 ] && [ "${height:-0}" = 128 ] || fail "the icon is ${width:-?} x ${height:-?}, not 128 x 128"
if command -v identify >/dev/null 2>&1; then
  colours=$(identify -format '%k' "$prefix/$icon" 2>/dev/null)
  [ "${colours:-0}" -ge 8 ] || fail "the icon has ${colours:-no} colours: no picture on it"
fi

# --- the Debian package ---------------------------------------------------

if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
  fail "dpkg-deb or dpkg-shlibdeps missing (tools/setup.sh test installs dpkg-dev)"
  exit 1
fi
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$work/pkg/avl-demo_${version}_$arch.deb
[ -f "$deb" ] || { ls "$work/pkg"; fail "no $(basename "$deb")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = avl-demo ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "package architecture is '$(field Architecture)'"
depends=$(field Depends)
grep -Eq '(^|, )libsdl2-2\.0-0( |,|$)' <<<"$depends" || fail "Depends does not name the SDL2 runtime: $depends"
grep -q -- '-dev\b' <<<"$depends" && fail "Depends names a development package: $depends"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./usr/||' | sort)
[ "$contents" = "$expected" ] || fail "package contents differ from the installed files:
$(diff <(echo "$expected") <(echo "$contents"))"

# --- apt install ./avl-demo_....deb, into a throwaway overlay --------------

if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 &&
   unshare -m --propagation private true 2>/dev/null; then
  mkdir -p "$work/root"/{upper,work,merged}
  cp "$deb" "$work/root/upper/"
  unshare -m --propagation private bash -c '
    set -u
    r=$1 deb=$2
    mount -t overlay avl-install -o "lowerdir=/,upperdir=$r/upper,workdir=$r/work" "$r/merged" || exit 77
    for d in proc sys dev; do mount --rbind "/$d" "$r/merged/$d" || exit 77; done
    chroot "$r/merged" sh -c "cd / &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$deb >/tmp/apt.log 2>&1 ||
        { cat /tmp/apt.log; echo \"FAIL: apt-get install ./$deb failed\"; exit 1; }
      dpkg-query -W -f=\"\\\${db:Status-Status}\" avl-demo | grep -qx installed ||
        { echo \"FAIL: avl-demo is not installed after apt-get install\"; exit 1; }
      [ -x /usr/bin/avl-demo ] || { echo \"FAIL: no /usr/bin/avl-demo after apt-get install\"; exit 1; }
      if ldd /usr/bin/avl-demo | grep -q \"not found\"; then
        ldd /usr/bin/avl-demo; echo \"FAIL: the installed window lacks a library\"; exit 1
      fi
    "
  ' _ "$work/root" "$(basename "$deb")"
  case $? in
    0) echo "install_package: apt-get install ./$(basename "$deb") worked" ;;
    77) echo "install_package: no overlay of the system could be made; apt install left out" ;;
    *) failures=$((failures + 1)) ;;
  esac
else
  echo "install_package: not root, or no private mount namespace; apt install left out"
fi

[ "$failures" -eq 0 ] || { echo "install_package: $failures check(s) failed"; exit 1; }
echo "install_package: installed files and $(basename "$deb") are as they should be"
