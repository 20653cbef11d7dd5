#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (every scripts/packages/*.txt), skipping what is already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

wanted=$(cat "$here"/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}) or run this script as root." >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# A passing fault of the archive is tried again, and another install running at the
# same time is waited for rather than failing on its lock.
apt=(apt-get -o Acquire::Retries=3 -o DPkg::Lock::Timeout=600)
"${apt[@]}" update -qq
if ! "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/tmp/suite-apt.log 2>&1; then
  tail -20 /tmp/suite-apt.log >&2
  echo "apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
# Services Debian starts on install are not ours to run: the tests start their own.
for svc in vsftpd inetutils-inetd openbsd-inetd; do
  if command -v systemctl >/dev/null 2>&1; then systemctl stop "$svc" >/dev/null 2>&1 || true; fi
  pkill -x "$svc" >/dev/null 2>&1 || true
done
