#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that a goal needs and that are not
# there yet. Elsewhere (no dpkg or apt-get) it names the packages and goes
# on, so that a machine set up by hand still builds.
#
#   tools/setup.sh run    build and start the demonstration
#   tools/setup.sh test   also everything the tests need
set -euo pipefail

goal=${1:-run}
packages=(cmake make g++ pkg-config libsdl2-dev zlib1g-dev)
case "$goal" in
  run) ;;
  test) packages+=(libgtest-dev libgmock-dev xvfb xfonts-base evilwm xdotool x11-utils imagemagick) ;;
  *) echo "setup.sh: unknown goal '$goal' (run or test)" >&2; exit 64 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: not a Debian/Ubuntu system; make sure these (or your system's equivalents) are installed:"
  echo "  ${packages[*]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
