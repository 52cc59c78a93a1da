#!/bin/sh
# shellcheck disable=SC2086 # lists of words and the checks are split on purpose
# Says in one line which Debian packages a step needs and this machine
# lacks, before CMake or a test fails on them further in.
#
#   prerequisites.sh build    what `make` and `make demo` need
#   prerequisites.sh test     what `make test` needs (the build's too)
#   prerequisites.sh windows  what `make test-windows` needs (the build's too)
#   prerequisites.sh ci       what CI needs: all of them, clang-format and git
#   prerequisites.sh --missing STEP   only the names of the missing packages
#   prerequisites.sh --list STEP      the names of all the step's packages
#
# Exits 1 when a package the step cannot do without is missing. A package
# whose tests skip themselves without it is named but does not stop the run.
# CXX and SANITIZE_CXX name other compilers than c++ and clang++.
set -u

mode=report
case ${1:-} in
  --missing) mode=missing; shift ;;
  --list) mode=list; shift ;;
esac
step=${1:-test}
case $step in
  build | test | windows | ci) ;;
  *) echo "usage: $0 [--missing | --list] build|test|windows|ci" >&2; exit 2 ;;
esac

cxx=${CXX:-c++}
clangxx=${SANITIZE_CXX:-clang++}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vtprereq.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }

# Whether Debian's package database has package $1 installed: for the
# checks that need a compiler while it is missing (a fresh machine lacks
# both, and CI installs what is named in one go).
installed() {
  have dpkg-query || return 1
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

# The GoogleTest headers, as the compiler finds them.
gtest() {
  have "$cxx" || { installed libgtest-dev; return; }
  printf '#include <gtest/gtest.h>\n' | "$cxx" -std=c++20 -E -x c++ - >/dev/null 2>&1
}

# clang's runtimes: libFuzzer and the two sanitizers.
fuzzer() {
  have "$clangxx" || { installed libclang-rt-dev; return; }
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    "$clangxx" -fsanitize=fuzzer,address,undefined -x c++ - -o "$scratch/fuzz" >/dev/null 2>&1
}

# step, package, needed or skipped (its tests skip without it), the check.
packages() {
  cat <<EOF
build make needed have make
build cmake needed have cmake
build g++ needed have $cxx
build libgtest-dev needed gtest
build python3 needed have python3
test clang needed have $clangxx
test libclang-rt-dev needed fuzzer
test binutils needed have readelf
test file needed have file
test procps needed have pgrep
test tmux skipped have tmux
test strace skipped have strace
test groff-base skipped have groff
test man-db skipped have man
test dpkg-dev skipped have dpkg-shlibdeps
test lintian skipped have lintian
test sbcl skipped have sbcl
windows g++-mingw-w64-x86-64-posix needed have x86_64-w64-mingw32-g++-posix
windows googletest needed test -f /usr/src/googletest/CMakeLists.txt
windows wine needed have wine
windows wine64 needed test -x /usr/lib/wine/wine64
windows groff-base needed have groff
ci clang-format needed have clang-format
ci git needed have git
EOF
}

in_step() {
  case $step:$1 in
    build:build | test:build | test:test | windows:build | windows:windows | ci:*) return 0 ;;
  esac
  return 1
}

# The words after the first, less the first.
without() {
  drop=$1
  shift
  for word; do [ "$word" = "$drop" ] || printf ' %s' "$word"; done
}

# A package that two steps list (groff-base: skipped by the tests, needed
# by the Windows package) is named once, as needed where one step needs it.
all=
needed=
skipped=
while read -r from package kind check; do
  in_step "$from" || continue
  case " $all " in *" $package "*) ;; *) all="$all $package" ;; esac
  [ $mode = list ] && continue
  $check && continue
  case " $needed " in *" $package "*) continue ;; esac
  if [ "$kind" = needed ]; then
    needed="$needed $package"
    skipped=$(without "$package" $skipped)
  else
    case " $skipped " in *" $package "*) ;; *) skipped="$skipped $package" ;; esac
  fi
done <<EOF
$(packages)
EOF

case $mode in
  list) echo $all; exit 0 ;;
  missing) echo $needed $skipped; exit 0 ;;
esac
[ -z "$needed$skipped" ] && exit 0
line="missing Debian packages:"
[ -n "$needed" ] && line="$line$needed (needed)"
[ -n "$needed" ] && [ -n "$skipped" ] && line="$line,"
[ -n "$skipped" ] && line="$line$skipped (their tests are skipped)"
echo "$line; install with: sudo apt-get install" $needed $skipped >&2
[ -z "$needed" ]
