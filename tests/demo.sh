#!/bin/sh
# Converts a copy of the bundled sample in a scratch folder, shows the
# screen, the rewritten file and its backup, and removes the folder.
# The build folder is the first argument (build by default).
set -e
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in
  /*) bin="$build/vortelan" ;;
  *) bin="$root/$build/vortelan" ;;
esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vtdemo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$root/samples/POINTS.TXT" "$scratch/POINTS.TXT"
cd "$scratch"
echo "== vortelan POINTS.TXT (in a scratch folder)"
"$bin" POINTS.TXT </dev/null
echo "== POINTS.TXT now holds:"
cat POINTS.TXT
echo "== POINTS.BAK holds:"
cat POINTS.BAK
