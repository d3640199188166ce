#!/usr/bin/env bash
# Each benchmark program is built after everything it reads, so that
# building the one program (cmake --build TREE --target NAME) and running
# it works: a program holding the path of the generated media, of the
# program `party` or of the desktop probe must have the build of that thing
# among its inputs in the tree's Ninja graph.
#
#   tests/bench/build_dependencies_test.sh BUILD_DIR NINJA
set -uo pipefail

tree=$(cd "$1" && pwd -P)
ninja=$2
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# What a program may read (the path built into it) and the build target
# that makes it.
readables=(
  "$tree/media|tools/media"
  "$tree/game/party|game/party"
  "$tree/bench/libzrdesktopprobe.so|bench/libzrdesktopprobe.so"
)

programs=$("$ninja" -C "$tree" -t targets all | sed -n 's/^\(bench\/[a-z0-9_]*_bench\): .*/\1/p' | sort -u)
checked=0
readers=0
for program in $programs; do
  if [ ! -f "$tree/$program" ]; then
    fail "$program is not built"
    continue
  fi
  checked=$((checked + 1))
  inputs=$("$ninja" -C "$tree" -t inputs "$program")
  texts=$(strings -n 8 "$tree/$program")
  for r in "${readables[@]}"; do
    path=${r%%|*}
    target=${r#*|}
    grep -qF -- "$path" <<< "$texts" || continue
    readers=$((readers + 1))
    grep -qxF -- "$target" <<< "$inputs" || fail "$program reads $path but is not built after $target"
  done
done
[ "$checked" -gt 0 ] || fail "no benchmark program found in $tree"
[ "$readers" -gt 0 ] || fail "no benchmark program reads the generated media"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "benchmarks: $checked programs, each built after the $readers things they read"
