#!/bin/sh
# Lints one manual page with both of Debian's formatters; any message fails it.
# A missing formatter fails too, and says which.
page=$1
for tool in mandoc groff; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
out=$(mandoc -T lint -W warning "$page" 2>&1; LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
[ -z "$out" ] || { printf '%s\n' "$out"; exit 1; }
