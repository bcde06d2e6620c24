#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that a goal needs and that are not
# there yet. Elsewhere (no dpkg or apt-get) it names the packages and goes
# on, so that a machine set up by hand still builds.
#
#   tools/setup.sh run    build and start the demonstration
#   tools/setup.sh lessons  build avl-frames, the lesson tool (make lessons)
#   tools/setup.sh test   also everything the tests need
#   tools/setup.sh bench  the benchmarks and the window measurements (make bench)
#   tools/setup.sh web    build the web page (make web)
#   tools/setup.sh package  the Debian package (make package)
#   tools/setup.sh package-arm64  the arm64 package, cross-built (make package-arm64)
#   tools/setup.sh windows  the Windows build, its zip and installer (make windows)
set -euo pipefail

goal=${1:-run}
packages=(cmake make g++ pkg-config libsdl2-dev libx11-dev zlib1g-dev)
case "$goal" in
  run) ;;
  lessons) packages+=(libgif-dev) ;;
  bench) packages+=(libbenchmark-dev libgif-dev python3 xvfb xfonts-base evilwm xdotool x11-utils imagemagick) ;;
  web) ;;
  package) packages+=(libgif-dev) ;;
  package-arm64) packages+=(libgif-dev) ;;
  windows) ;;
  test) packages+=(libgtest-dev libgmock-dev libgif-dev xvfb xfonts-base evilwm xdotool x11-utils imagemagick) ;;
  *) echo "setup.sh: unknown goal '$goal' (run, lessons, test, bench, web, package, package-arm64 or windows)" >&2; exit 64 ;;
esac
# Wherever avl-frames is built: cairo writes its worksheet as PDF, with the
# text as text in the DejaVu font it embeds. The worksheet's test reads
# the PDF back with poppler's pdftotext and pdfinfo.
case "$goal" in
  lessons | package | package-arm64 | bench | test) packages+=(libcairo2-dev fonts-dejavu-core) ;;
esac
[ "$goal" = test ] && packages+=(poppler-utils)
# The words of every output in each language: gettext's msgfmt checks the
# catalogues (i18n/*.po) and python3 makes them into the outputs' table and
# the page's module; a Chinese worksheet embeds Noto Sans CJK.
case "$goal" in
  lessons | package | bench | test | web) packages+=(gettext python3) ;;
esac
case "$goal" in
  lessons | package | bench | test) packages+=(fonts-noto-cjk) ;;
esac
# The Debian package: dpkg-shlibdeps (dpkg-dev) reads its dependencies off
# the binaries, and CPack looks at them with file. Its test also checks the
# desktop entry, has lintian check the package and librsvg draw the
# scalable icon.
case "$goal" in
  package) packages+=(dpkg-dev file) ;;
  package-arm64) packages+=(dpkg-dev file lintian) ;;
  test) packages+=(dpkg-dev file desktop-file-utils lintian librsvg2-bin) ;;
esac
# The window's screen-change checks: a nested X server whose screen can be
# resized (Xephyr) and xrandr to resize it.
case "$goal" in bench | test) packages+=(xserver-xephyr x11-xserver-utils) ;; esac
# The arm64 package: Debian's cross compiler, mmdebstrap to make the arm64
# root whose libraries it links against (this machine's own set of
# packages stays as it is), and qemu-user to run what it built, beside the
# native build it is compared with. binfmt is not needed: the programs are
# started through qemu-aarch64 by name.
# The test set holds them too, so that the arm64 comparison (install_arm64)
# runs wherever the tests do.
case "$goal" in package-arm64 | test) packages+=(g++-aarch64-linux-gnu mmdebstrap qemu-user) ;; esac
# The newcomer's test: a minimal Debian root made by debootstrap.
[ "$goal" = test ] && packages+=(debootstrap)
# Windows: the cross-compiler (its win32 thread model: the program needs no
# threads library beside it), the installer's maker, and ImageMagick for
# the icon file; the tests and the measurements run the result under wine,
# on Xvfb.
case "$goal" in
  windows) packages+=(g++-mingw-w64-x86-64-win32 nsis imagemagick) ;;
  test | bench) packages+=(g++-mingw-w64-x86-64-win32 nsis wine wine64) ;;
esac
# The surface fuzzer and the sanitizer build: clang with its libFuzzer
# runtime (Debian ships that runtime apart from the compiler).
[ "$goal" = test ] && packages+=(clang libclang-rt-dev)
# The web page: Emscripten builds it; the test types into it in Chromium
# through the npm package of tests/web. Node.js may come from elsewhere
# than Debian, so it is looked for as a command.
case "$goal" in
  web | test | bench)
    packages+=(emscripten)
    [ "$goal" != web ] && packages+=(chromium)
    # The page in the other engines a class has: Firefox (driven over
    # WebDriver BiDi) and WebKitGTK with its WebDriver server.
    [ "$goal" = test ] && packages+=(firefox-esr webkit2gtk-driver)
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    [ "$goal" = web ] || command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
esac

# The browser test's npm packages, installed again only when the lock file
# has changed since the last install.
root=$(cd "$(dirname "$0")/.." && pwd)
finish() {
  if [ "$goal" = test ] || [ "$goal" = bench ]; then
    local stamp="$root/tests/web/node_modules/.installed-lock"
    if ! command -v npm >/dev/null 2>&1; then
      echo "setup: npm not found: run 'npm ci' in tests/web before the browser test"
    elif ! cmp -s "$root/tests/web/package-lock.json" "$stamp" 2>/dev/null; then
      echo "setup: installing the browser test's npm packages"
      (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
      cp "$root/tests/web/package-lock.json" "$stamp"
    fi
  fi
  exit 0
}

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: not a Debian/Ubuntu system; make sure these (or your system's equivalents) are installed:"
  echo "  ${packages[*]}"
  finish
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && finish

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  echo "setup: this needs root; running apt-get through sudo"
  sudo=(sudo)
else
  echo "setup: not root and no sudo: install these packages, then run this again:" >&2
  echo "  ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
finish
