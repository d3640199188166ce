#!/usr/bin/env bash
# scripts/test.sh fails a phase that runs no test: a label that selects
# nothing, or a tree whose test listing is empty, may not leave the run
# green. The real script runs in a scratch checkout beside stand-ins for the
# set-up and cmake (nothing is built), with the real ctest on trees of
# trivial tests written here; in each case one phase's selection is empty,
# and that phase alone must fail, and so must the run. Every ctest call in
# the script carries the option that makes ctest fail on no test, so that a
# phase added later is held to it as well.
#
#   tests/scripts/test_script_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$(cd "$1" && pwd -P)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/test-script-test.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Every ctest command of the script (continued lines joined, comments left
# out) holds --no-tests=error.
calls=0
while IFS= read -r line; do
  calls=$((calls + 1))
  [[ "$line" == *"--no-tests=error"* ]] || fail "a ctest call runs on when it selects no test: $line"
done < <(awk '
  { text = text $0 }
  /\\$/ { sub(/\\$/, "", text); next }
  { if (text !~ /^[ \t]*#/ && text ~ /(^|[ \t;&|(])ctest[ \t]/) print text; text = "" }
' "$source_dir/scripts/test.sh")
[ "$calls" -gt 0 ] || fail "no ctest call found in scripts/test.sh"

repo=$scratch/checkout
mkdir -p "$repo/scripts" "$scratch/bin"
cp "$source_dir/scripts/test.sh" "$repo/scripts/test.sh"
printf '#!/bin/sh\nexit 0\n' > "$repo/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' > "$scratch/bin/cmake"
chmod +x "$repo/scripts/test.sh" "$repo/scripts/setup.sh" "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH"

# tree NAME LABEL...: build/NAME holding one passing test for each label
# given (none: an empty listing).
tree() {
  local dir=$repo/build/$1 n=0
  shift
  rm -rf -- "$dir"
  mkdir -p "$dir"
  : > "$dir/CTestTestfile.cmake"
  for label in "$@"; do
    n=$((n + 1))
    printf 'add_test(t%d "/bin/sh" "-c" "exit 0")\nset_tests_properties(t%d PROPERTIES LABELS "%s")\n' \
      "$n" "$n" "$label" >> "$dir/CTestTestfile.cmake"
  done
}

phases=("asan: tests" "tsan: tests" "opt: resident-memory tests" "opt: tests")
# The trees of each case and the phase that selects nothing (none: every
# phase runs a test).
while IFS='|' read -r asan tsan opt empty; do
  read -r -a asan_labels <<< "$asan"
  read -r -a tsan_labels <<< "$tsan"
  read -r -a opt_labels <<< "$opt"
  tree asan "${asan_labels[@]}"
  tree tsan "${tsan_labels[@]}"
  tree opt "${opt_labels[@]}"
  (cd "$repo" && ./scripts/test.sh < /dev/null) > "$scratch/out" 2>&1
  status=$?
  case_name="asan '$asan', tsan '$tsan', opt '$opt'"
  if [ -z "$empty" ]; then
    [ "$status" -eq 0 ] || fail "$case_name: exit status $status, not 0: $(tail -n 12 "$scratch/out")"
  else
    [ "$status" -ne 0 ] || fail "$case_name: '$empty' selects no test, and the run passed"
  fi
  for p in "${phases[@]}"; do
    row=$(grep -E "^$p +[0-9]+ +[0-9]+" "$scratch/out")
    if [ -z "$row" ]; then
      fail "$case_name: no row for '$p' in the phases' table: $(tail -n 12 "$scratch/out")"
    elif [ "$p" = "$empty" ]; then
      [[ "$row" == *"(failed)" ]] || fail "$case_name: '$p' selects no test and did not fail: $row"
    else
      [[ "$row" != *"(failed)" ]] || fail "$case_name: '$p' failed: $(tail -n 12 "$scratch/out")"
    fi
  done
done <<CASES
other|other|game/resident other|
|other|game/resident other|asan: tests
other||game/resident other|tsan: tests
other|other|other|opt: resident-memory tests
other|other|game/resident|opt: tests
CASES

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "test.sh: $calls ctest calls, each phase that selects no test fails"
