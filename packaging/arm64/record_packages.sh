#!/usr/bin/env bash
# Records every package unpacked in an arm64 root (ROOT/var/cache/apt/
# archives/*.deb) in the root's dpkg database, as dpkg would on
# installing it: a stanza in status, its file list, and its shlibs and
# symbols files, named as dpkg names them (NAME:arm64 for a package that is
# Multi-Arch: same, in the database's format 1). The root's arch file names
# arm64, so that this machine's dpkg-query reads the packages as the
# foreign ones they are.
#
#   packaging/arm64/record_packages.sh ROOT
set -euo pipefail

root=${1:?usage: record_packages.sh ROOT}
db=$root/var/lib/dpkg
mkdir -p "$db/info" "$db/updates"
: >"$db/status"
echo arm64 >"$db/arch"
echo 1 >"$db/info/format"
controls=$(mktemp -d)
trap 'rm -rf "$controls"' EXIT
for deb in "$root"/var/cache/apt/archives/*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  name=$package
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] && name=$package:$(dpkg-deb -f "$deb" Architecture)
  dpkg-deb -f "$deb" | awk 'NR == 1 { print; print "Status: install ok installed"; next } { print }' >>"$db/status"
  echo >>"$db/status"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e 's|^$|/.|' >"$db/info/$name.list"
  rm -rf "${controls:?}"/*
  dpkg-deb -e "$deb" "$controls"
  for part in shlibs symbols triggers; do
    [ -e "$controls/$part" ] && cp "$controls/$part" "$db/info/$name.$part"
  done
done
