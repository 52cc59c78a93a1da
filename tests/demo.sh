#!/bin/sh
# Converts a copy of the bundled sample in a scratch folder and shows the
# screen, the rewritten file and its backup.
set -e
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/vortelan"
scratch=$(mktemp -d /tmp/vtdemo.XXXXXX)
cp "$root/samples/POINTS.TXT" "$scratch/POINTS.TXT"
cd "$scratch"
echo "== vortelan POINTS.TXT (in $scratch)"
"$bin" POINTS.TXT </dev/null
echo "== POINTS.TXT now holds:"
cat POINTS.TXT
echo "== POINTS.BAK holds:"
cat POINTS.BAK
