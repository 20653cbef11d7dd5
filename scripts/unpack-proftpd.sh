#!/usr/bin/env bash
# Unpacks Debian's proftpd into build-deps/proftpd/ for ferrix's tests: its package
# conflicts with vsftpd's, which the tests need installed, so it is fetched with
# apt-get download and unpacked with dpkg -x instead of installed. The libraries it
# needs are installed the usual way (scripts/packages/ferrix.txt). Nothing is done when
# it is there already; without it those tests skip themselves.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest="$top/build-deps/proftpd"
[ -x "$dest/usr/sbin/proftpd" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Into a folder the download user _apt can write, so that apt does not warn.
chmod 755 "$work"
if ! (cd "$work" && apt-get -o Acquire::Retries=3 download proftpd-core >"$work/log" 2>&1); then
  tail -5 "$work/log" >&2
  echo "unpack-proftpd.sh: could not fetch proftpd-core; its tests will be skipped" >&2
  exit 0
fi
rm -rf "$dest.new"
mkdir -p "$dest.new"
dpkg -x "$work"/proftpd-core_*.deb "$dest.new"
rm -rf "$dest"
mv "$dest.new" "$dest"
