#!/usr/bin/env bash
# escape_literals writes and prunes only a mirror of its own: given the
# source tree, a folder holding it, a folder inside it that the walk would
# enter, a folder of someone else's files, or a copy of one of its mirrors
# with someone else's file or folder put in it or one of its files changed,
# it refuses (status 2) and every file stays as it was; a new or empty
# folder becomes a mirror whose list names each of its files and folders,
# and a mirror it made is refreshed, a file whose source is gone leaving it.
#
#   fuzz/support/escape_literals_mirror_test.sh ESCAPE_LITERALS
set -uo pipefail

tool=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/escape-literals-test.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

source_tree=$scratch/outer/source
mkdir -p "$source_tree/src" "$scratch/outer/theirs"
printf 'const char* k = "\xe5\xae\x8c";\n' > "$source_tree/src/a.cpp"
echo "# notes" > "$source_tree/README.md"
echo "notes" > "$scratch/outer/notes.txt"
echo "their file" > "$scratch/outer/theirs/keep.txt"

snapshot() { (cd "$scratch" && find outer -print | sort && find outer -type f -print0 | sort -z | xargs -0 cksum); }

# A mirror it made, copied as a user may copy it, with the user's things
# put in it; a folder of the user's holding a copy of its list; and one
# holding a mark file of the list's name that is no list.
made=$scratch/made
"$tool" "$source_tree" "$made" > "$scratch/out" 2>&1 || fail "the mirror to copy: $(cat "$scratch/out")"
copy() { cp -a -- "$made" "$scratch/outer/$1"; }
copy copy-notes && echo "the user's" > "$scratch/outer/copy-notes/notes.txt"
copy copy-deep && echo "the user's" > "$scratch/outer/copy-deep/src/notes.txt"
copy copy-folder && mkdir "$scratch/outer/copy-folder/drafts"
copy copy-link && ln -s ../notes.txt "$scratch/outer/copy-link/notes.txt"
copy copy-changed && echo "// the user's" >> "$scratch/outer/copy-changed/src/a.cpp"
mkdir -p "$scratch/outer/marked" && cp "$made/.literals-escaped" "$scratch/outer/marked/" &&
  echo "the user's" > "$scratch/outer/marked/notes.txt"
mkdir -p "$scratch/outer/old-mark/src" && echo "the user's" > "$scratch/outer/old-mark/src/a.cpp" &&
  echo "Shift-JIS literals written as octal escapes" > "$scratch/outer/old-mark/.literals-escaped"

while IFS='|' read -r mirror why; do
  before=$(snapshot)
  "$tool" "$source_tree" "$mirror" > "$scratch/out" 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "mirror $mirror: exit status $status, not 2"
  grep -q -- "$why" "$scratch/out" || fail "mirror $mirror: the output does not say '$why': $(cat "$scratch/out")"
  [ "$before" = "$(snapshot)" ] || fail "mirror $mirror: files changed: $(diff <(echo "$before") <(snapshot))"
done <<CASES
$source_tree|is or holds the source tree
$scratch/outer|is or holds the source tree
$source_tree/src/copy|outside the folders left out
$scratch/outer/theirs|did not make
$scratch/outer/notes.txt|not a folder
$scratch/outer/marked|holds notes.txt, which this program did not write
$scratch/outer/old-mark|is not a list of this program's
$scratch/outer/copy-notes|holds notes.txt, which this program did not write
$scratch/outer/copy-deep|holds src/notes.txt, which this program did not write
$scratch/outer/copy-folder|holds drafts, which this program did not write
$scratch/outer/copy-link|holds notes.txt, which this program did not write
$scratch/outer/copy-changed|holds src/a.cpp, changed since this program wrote it
CASES

# The paths the list of the mirror $1 names, sorted, against those in it.
listed() { tail -n +2 "$1/.literals-escaped" | sed 's/^[^ ]*  //' | LC_ALL=C sort; }
present() { (cd "$1" && find . -mindepth 1 ! -name .literals-escaped -printf '%P\n' | LC_ALL=C sort); }

# Made in a new folder and in an empty one, each listing what it holds.
mkdir "$scratch/empty"
for mirror in "$made" "$scratch/empty"; do
  [ "$mirror" = "$made" ] || "$tool" "$source_tree" "$mirror" > "$scratch/out" 2>&1 || fail "$mirror: $(cat "$scratch/out")"
  grep -q '\\212\\256' "$mirror/src/a.cpp" 2>/dev/null || fail "$mirror: the literal was not escaped"
  [ "$(listed "$mirror")" = "$(present "$mirror")" ] || fail "$mirror: the list does not name what it holds"
done
[ "$(present "$made")" = "$(printf 'README.md\nsrc\nsrc/a.cpp')" ] || fail "the mirror holds $(present "$made")"
# An unchanged copy of a mirror holds nothing but what the program wrote.
copy copy-same
"$tool" "$source_tree" "$scratch/outer/copy-same" > "$scratch/out" 2>&1 || fail "an unchanged copy: $(cat "$scratch/out")"

# Its own mirror, inside a build folder of the tree: made, then pruned.
mirror=$source_tree/build/mirror
"$tool" "$source_tree" "$mirror" > "$scratch/out" 2>&1 || fail "first mirror: $(cat "$scratch/out")"
grep -q '\\212\\256' "$mirror/src/a.cpp" 2>/dev/null || fail "the literal was not escaped in the mirror"
[ -f "$mirror/.literals-escaped" ] || fail "no list in the mirror"
rm "$source_tree/src/a.cpp"
"$tool" "$source_tree" "$mirror" > "$scratch/out" 2>&1 || fail "second mirror: $(cat "$scratch/out")"
[ ! -e "$mirror/src/a.cpp" ] || fail "a file whose source is gone stayed in the mirror"
[ "$(listed "$mirror")" = "$(present "$mirror")" ] || fail "the pruned mirror's list does not name what it holds"
[ -f "$scratch/outer/theirs/keep.txt" ] && [ -f "$scratch/outer/notes.txt" ] || fail "a file of someone else's is gone"
for f in copy-notes/notes.txt copy-deep/src/notes.txt marked/notes.txt old-mark/src/a.cpp; do
  [ -f "$scratch/outer/$f" ] || fail "the user's $f is gone"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "escape_literals: every refusal and refresh as it should be"
