#!/usr/bin/env bash
# bench/smoke.sh reads a benchmark's frames section: each peer listed as
# drawing another picture must have been run and drawn another, every other
# peer our picture. Run on a scratch copy of the script beside a list of
# its own and a stand-in benchmark that prints a frames section; the long
# sections check that a listed peer is found however much follows it.
#
#   tests/bench/smoke_script_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$(cd "$1" && pwd -P)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/smoke-script-test.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

mkdir -p "$scratch/bench"
cp "$source_dir/bench/smoke.sh" "$scratch/bench/smoke.sh"
printf '# benchmark\trow\timplementation\nfake_bench\tKeyed\tmemcpy\n' > "$scratch/bench/smoke_other_pictures.txt"

# frames FILLER MEMCPY_VERDICT: a frames section with the keyed row first,
# its memcpy line as given (none if empty), and FILLER rows after it, named
# at length: 300 of them make several times what a pipe holds.
long_name=$(printf '%02000d' 0)
frames() {
  echo "frames (hash of the colour channels; a peer that draws another picture gets no ratio)"
  echo "Keyed"
  echo "    ours               447533fda488c38d"
  echo "    rule               447533fda488c38d  the same frame"
  [ -z "$2" ] || echo "    memcpy             3169bc2badeab7fd  $2"
  for ((i = 0; i < $1; ++i)); do
    echo "Row $i $long_name"
    echo "    ours               0123456789abcdef"
    echo "    pixman             0123456789abcdef  the same frame"
  done
  echo
}

# check FILLER MEMCPY_VERDICT EXPECTED_STATUS EXPECTED_LINE: the smoke run of it.
check() {
  frames "$1" "$2" > "$scratch/section"
  printf '#!/bin/sh\ncat "%s"\n' "$scratch/section" > "$scratch/fake_bench"
  chmod +x "$scratch/fake_bench"
  local out status
  out=$("$scratch/bench/smoke.sh" "$scratch/fake_bench" 2>&1)
  status=$?
  [ "$status" -eq "$3" ] || fail "$1 rows after, memcpy '$2': status $status, not $3: $(grep '^smoke:' <<< "$out")"
  grep -qF -- "$4" <<< "$out" || fail "$1 rows after, memcpy '$2': no line '$4': $(grep '^smoke:' <<< "$out")"
}

other="234872 pixels differ, by up to 255 steps: another picture"
for filler in 0 300; do
  check "$filler" "$other" 0 "passed"
  check "$filler" "" 1 "Keyed: memcpy was not run"
  check "$filler" "the same frame" 1 "Keyed: memcpy draws our picture now"
done

[ "$failures" -eq 0 ] && echo "bench/smoke.sh: every case as expected"
exit $((failures > 0))
