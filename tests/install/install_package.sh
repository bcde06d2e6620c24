#!/usr/bin/env bash
# What a lab machine gets: installs the build into a temporary prefix and
# checks the files (the window and avl-frames with their manual pages, a
# valid desktop entry with its icons, the copyright file and the changelog,
# and nothing else), then packs the Debian package with CPack, checks its
# fields and contents with dpkg-deb and has lintian check it; where root may
# use private mount namespaces, it also installs the package with apt into
# a throwaway overlay of the system, checks that the programs' libraries
# resolve and has the installed avl-frames make a GIF.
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

icons=share/icons/hicolor
sizes="16 32 48 64 128 256"
expected=$( (
  echo bin/avl-demo
  echo bin/avl-frames
  echo share/applications/avl-demo.desktop
  echo share/doc/avl-demo/changelog.gz
  echo share/doc/avl-demo/copyright
  for s in $sizes; do echo "$icons/${s}x$s/apps/avl-demo.png"; done
  echo "$icons/scalable/apps/avl-demo.svg"
  echo share/man/man1/avl-frames.1.gz
  echo share/man/man6/avl-demo.6.gz
) | sort)
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$installed"))"

for program in avl-demo avl-frames; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# The copyright file holds the licence's holders and every line of its
# terms, and the licence is the MIT licence that it names.
doc=$prefix/share/doc/avl-demo
head -n1 "$src/LICENSE" | grep -qx 'MIT License' || fail "LICENSE is not the MIT licence"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file does not name the Expat (MIT) licence"
while IFS= read -r line; do
  case "$line" in
    "MIT License" | "") ;;
    "Copyright (c) "*)
      grep -qxF "Copyright: ${line#Copyright (c) }" "$doc/copyright" || fail "the copyright file lacks '$line'" ;;
    *) grep -qxF " $line" "$doc/copyright" || fail "the copyright file lacks the licence's line '$line'" ;;
  esac
done <"$src/LICENSE"

# The changelog's newest entry is this version, and the compressed files
# are as Debian keeps them: gzip at its best, with no name or time inside.
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
  zcat "$doc/changelog.gz" >"$work/changelog"
  logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
  [ "$logged" = "$version" ] || fail "the changelog's newest entry is '$logged', not $version"
fi
for f in "$doc/changelog.gz" "$prefix/share/man/man1/avl-frames.1.gz" "$prefix/share/man/man6/avl-demo.6.gz"; do
  # Bytes 4 to 9 of a gzip header: flags, time stamp, and 2 for the best compression.
  header=$(od -An -tx1 -j3 -N6 "$f" | tr -d ' ')
  [ "$header" = 000000000002 ] || fail "$(basename "$f") is not gzip -9n (header bytes $header)"
done

# Every option that avl-frames --help names is in its manual page.
zcat "$prefix/share/man/man1/avl-frames.1.gz" | sed 's/\\-/-/g' >"$work/avl-frames.1"
options=$("$prefix/bin/avl-frames" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "avl-frames --help names no option"
for option in $options; do
  grep -qF -- "$option" "$work/avl-frames.1" || fail "the manual page of avl-frames lacks $option"
done
grep -qF "avl-frames $version" "$work/avl-frames.1" || fail "the manual page of avl-frames does not name version $version"
zcat "$prefix/share/man/man6/avl-demo.6.gz" | grep -qF "avl-demo $version" ||
  fail "the manual page of avl-demo does not name version $version"

desktop=$prefix/share/applications/avl-demo.desktop
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = "AVL tree" ] || fail "desktop entry Name is '$(entry Name)'"
[ "$(entry Type)" = Application ] || fail "desktop entry Type is '$(entry Type)'"
[ "$(entry Exec)" = avl-demo ] || fail "desktop entry Exec is '$(entry Exec)'"
[ "$(entry Icon)" = avl-demo ] || fail "desktop entry Icon '$(entry Icon)' is not the installed icon"
tr ';' '\n' <<<"$(entry Categories)" | grep -qx Education || fail "desktop entry Categories lack Education"
grep -qF "version $version" <<<"$(entry Comment)" || fail "desktop entry Comment does not name version $version"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
else
  echo "install_package: desktop-file-validate not installed (tools/setup.sh test installs it); its check left out"
fi

# The icons: square PNGs of the sizes their folders name, with a picture on
# them and nothing that runs off their edges (as a link up to a parent
# would), and an SVG of the same.
for s in $sizes; do
  icon=$prefix/$icons/${s}x$s/apps/avl-demo.png
  read -r signature < <(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')
  [ "$signature" = 89504e470d0a1a0a ] || { fail "the $s px icon is not a PNG"; continue; }
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
  [ "${width:-0}" = "$s" ] && [ "${height:-0}" = "$s" ] || fail "the $s px icon is ${width:-?} x ${height:-?}"
  if command -v identify >/dev/null 2>&1; then
    colours=$(identify -format '%k' "$icon" 2>/dev/null)
    [ "${colours:-0}" -ge 8 ] || fail "the $s px icon has ${colours:-no} colours: no picture on it"
    # The picture with all but its outermost pixels painted over: what is
    # left lit is something that runs off an edge. Laid on black, and read
    # without its alpha channel, so that only colour counts: ImageMagick 7
    # reads an opaque alpha as lit (and its -draw gives the picture an alpha
    # channel again), 6 does not.
    lit=$(convert "$icon" -background black -alpha remove -fill black \
            -draw "rectangle 1,1 $((s - 2)),$((s - 2))" -alpha off -format '%[fx:maxima]' info: 2>"$work/convert.log")
    [ "$lit" = 0 ] || fail "the $s px icon has something on its edge (a stray link?): $lit $(cat "$work/convert.log")"
  fi
done
svg=$prefix/$icons/scalable/apps/avl-demo.svg
grep -q '<svg ' "$svg" && grep -q '<ellipse ' "$svg" && grep -q '<line ' "$svg" ||
  fail "the scalable icon has no tree in it"
# Drawn at 256 pixels (by librsvg, as the desktop draws it), the SVG is the
# 256 px picture: the same nodes in the same places, within the difference
# of smoothing (a root-mean-square difference of 0.05 of full scale; nodes
# moved by 6 screen pixels give 0.2).
if command -v rsvg-convert >/dev/null 2>&1 && command -v compare >/dev/null 2>&1; then
  if rsvg-convert -w 256 -h 256 "$svg" -o "$work/svg.png" 2>"$work/rsvg.log"; then
    rmse=$(compare -metric RMSE "$work/svg.png" "$prefix/$icons/256x256/apps/avl-demo.png" null: 2>&1 |
           sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    awk -v d="${rmse:-1}" 'BEGIN { exit !(d < 0.1) }' ||
      fail "the scalable icon drawn at 256 px differs from the 256 px icon (RMSE ${rmse:-?})"
  else
    cat "$work/rsvg.log"
    fail "librsvg cannot draw the scalable icon"
  fi
else
  echo "install_package: rsvg-convert or ImageMagick not installed (tools/setup.sh test installs them); the SVG's picture is not checked"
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
grep -Eq '(^|, )libgif7( |,|$)' <<<"$depends" || fail "Depends does not name giflib's runtime: $depends"
grep -q -- '-dev\b' <<<"$depends" && fail "Depends names a development package: $depends"
grep -Eq '(^|, )fonts-noto-cjk( |,|$)' <<<"$(field Suggests)" || fail "Suggests does not name the Chinese worksheet's font"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./usr/||' | sort)
[ "$contents" = "$expected" ] || fail "package contents differ from the installed files:
$(diff <(echo "$expected") <(echo "$contents"))"
while IFS= read -r line; do
  [ ${#line} -le 80 ] || fail "a line of the package's description is longer than 80 columns: $line"
done < <(field Description)

# lintian, Debian's own checker: no error and no warning. A tag that is
# right to keep goes in suppressed below, with the reason beside it.
suppressed=()
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning ${suppressed[@]+--suppress-tags "$(IFS=,; echo "${suppressed[*]}")"} \
      "$deb" >"$work/lintian.log" 2>&1
  lintian_status=$?
  grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian finds errors or warnings in the package"
  [ "$lintian_status" -eq 0 ] || { cat "$work/lintian.log"; fail "lintian failed (exit $lintian_status)"; }
else
  fail "lintian is missing (tools/setup.sh test installs it)"
fi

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
      for p in avl-demo avl-frames; do
        if ldd /usr/bin/\$p | grep -q \"not found\"; then
          ldd /usr/bin/\$p; echo \"FAIL: the installed \$p lacks a library\"; exit 1
        fi
      done
      out=\$(mktemp -d)
      /usr/bin/avl-frames --skip-intro --gif \$out/lesson.gif \"  10203000\" >/tmp/frames.log 2>&1 ||
        { cat /tmp/frames.log; echo \"FAIL: the installed avl-frames failed\"; exit 1; }
      [ \"\$(head -c 6 \$out/lesson.gif)\" = GIF89a ] ||
        { echo \"FAIL: the installed avl-frames made no GIF\"; exit 1; }
      rm -rf \$out
    "
  ' _ "$work/root" "$(basename "$deb")"
  case $? in
    0) echo "install_package: apt-get install ./$(basename "$deb") worked, and its avl-frames made a GIF" ;;
    77) echo "install_package: no overlay of the system could be made; apt install left out" ;;
    *) failures=$((failures + 1)) ;;
  esac
else
  echo "install_package: not root, or no private mount namespace; apt install left out"
fi

[ "$failures" -eq 0 ] || { echo "install_package: $failures check(s) failed"; exit 1; }
echo "install_package: installed files and $(basename "$deb") are as they should be"
