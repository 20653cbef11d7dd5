#!/usr/bin/env bash
# Builds the Debian package: package.sh [TREE] (default build-package/), a Release tree
# without the tests. Build output goes to standard error; the package's path to
# standard output. Install it with `apt install ./PATH` (or dpkg -i), remove it with
# `apt remove netsuite`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-$top/build-package}
"$top/scripts/install-deps.sh" >&2
# The prefix the package installs to, so that what names a path (the systemd units, /etc)
# names the one the package puts it at.
cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >&2
cmake --build "$tree" -j "$(nproc)" >&2
rm -f "$tree"/netsuite_*.deb
(cd "$tree" && cpack -G DEB) >&2
ls "$tree"/netsuite_*.deb
