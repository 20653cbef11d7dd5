#!/usr/bin/env bash
# Unpacks Debian's proftpd into build-deps/proftpd/ for ferrix's tests: its package
# conflicts with vsftpd's, which the tests need installed, so it is fetched with
# apt-get download and unpacked with dpkg -x instead of installed. The libraries it
# needs are installed the usual way (scripts/packages/ferrix.txt). proftpd-mod-crypto,
# which holds mod_tls, goes into the same tree when it can be fetched (ferrix's TLS tests
# against proftpd skip themselves without it). Nothing is done when both are there
# already; without them those tests skip themselves.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest="$top/build-deps/proftpd"
[ -x "$dest/usr/sbin/proftpd" ] && [ -f "$dest/usr/lib/proftpd/mod_tls.so" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Into a folder the download user _apt can write, so that apt does not warn.
chmod 755 "$work"
if ! (cd "$work" && apt-get -o Acquire::Retries=3 download proftpd-core >"$work/log" 2>&1); then
  tail -5 "$work/log" >&2
  echo "unpack-proftpd.sh: could not fetch proftpd-core; its tests will be skipped" >&2
  exit 0
fi
if ! (cd "$work" && apt-get -o Acquire::Retries=3 download proftpd-mod-crypto >"$work/log" 2>&1); then
  tail -5 "$work/log" >&2
  echo "unpack-proftpd.sh: could not fetch proftpd-mod-crypto; its TLS tests will be skipped" >&2
fi
rm -rf "$dest.new"
mkdir -p "$dest.new"
for deb in "$work"/*.deb; do
  dpkg -x "$deb" "$dest.new"
done
rm -rf "$dest"
mv "$dest.new" "$dest"
