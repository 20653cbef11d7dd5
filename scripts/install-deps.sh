#!/usr/bin/env bash
# Installs the Debian packages of the lists named (install-deps.sh build: scripts/packages/
# build.txt), or with no names those the build, the tests and the benchmarks need (every
# scripts/packages/*.txt), skipping what is already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here"/packages/*.txt)
if [ $# -gt 0 ]; then
  lists=()
  for name in "$@"; do
    [ -f "$here/packages/$name.txt" ] || { echo "install-deps.sh: no list $name" >&2; exit 2; }
    lists+=("$here/packages/$name.txt")
  done
fi
wanted=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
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

# The servers the tests need are started by the tests themselves. Debian's own way to
# keep an install from starting a service: a policy-rc.d that forbids it, for the time
# of the install only, and the one there before put back.
policy=/usr/sbin/policy-rc.d
saved=""
if [ -e "$policy" ]; then
  saved=$(mktemp)
  cp -p "$policy" "$saved"
fi
put_back() {
  if [ -n "$saved" ]; then mv -f "$saved" "$policy"; else rm -f "$policy"; fi
}
trap put_back EXIT
printf '#!/bin/sh\n# netsuite install-deps.sh: no service starts during its install\nexit 101\n' >"$policy"
chmod 755 "$policy"

before=$(dpkg-query -W -f='${Package}\n' | sort)
if ! "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/tmp/suite-apt.log 2>&1; then
  tail -20 /tmp/suite-apt.log >&2
  echo "apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
put_back
trap - EXIT

# Nor does a server installed here start at the next boot: every service or socket unit
# and init script of a package this run installed (dependencies included) is disabled.
after=$(dpkg-query -W -f='${Package}\n' | sort)
for pkg in $(comm -13 <(echo "$before") <(echo "$after")); do
  for file in $(dpkg-query -L "$pkg" 2>/dev/null); do
    case "$file" in
      /lib/systemd/system/*.service | /lib/systemd/system/*.socket | \
      /usr/lib/systemd/system/*.service | /usr/lib/systemd/system/*.socket)
        if command -v systemctl >/dev/null 2>&1; then
          systemctl disable --quiet "$(basename "$file")" >/dev/null 2>&1 || true
        fi ;;
      /etc/init.d/*)
        if command -v update-rc.d >/dev/null 2>&1; then
          update-rc.d "$(basename "$file")" disable >/dev/null 2>&1 || true
        fi ;;
    esac
  done
done
