#!/usr/bin/env bash
# scripts/gallery.sh writes only into a folder it may replace: run in a
# scratch checkout (a copy of the script beside stand-ins for the set-up,
# cmake and ctest, so that nothing is built), it must refuse the checkout,
# its build folder, the folder above it, the root folder, a link to the
# checkout and folders holding anything it did not write (a copy of one of
# its galleries with the user's files put in it or one of its files
# changed included), removing nothing and building nothing. It must take a
# relative folder from the folder it is started in, list what it wrote with
# each file's checksum, and replace its own gallery on a later run. A group
# that selects no test fails.
#
#   tests/scripts/gallery_script_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$(cd "$1" && pwd -P)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gallery-script-test.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
scratch=$(cd "$scratch" && pwd -P)
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The scratch: outer/ holds a file of its own, the checkout, a link to it
# and a folder of the user's; the checkout holds its .git, a build tree and
# the script.
outer=$scratch/outer
repo=$outer/checkout
mkdir -p "$repo/.git" "$repo/build/asan" "$repo/scripts" "$outer/mine" "$outer/elsewhere" "$scratch/bin"
echo "ref: refs/heads/main" > "$repo/.git/HEAD"
echo "a build" > "$repo/build/asan/build.ninja"
echo "readme" > "$repo/README.md"
echo "the user's" > "$outer/notes.txt"
echo "the user's" > "$outer/mine/notes.txt"
ln -s checkout "$outer/link-to-checkout"
cp "$source_dir/scripts/gallery.sh" "$repo/scripts/gallery.sh"
printf '#!/bin/sh\nexit 0\n' > "$repo/scripts/setup.sh"
# cmake makes the build folder it is given; ctest writes pictures, states,
# a list and an index into the gallery folder, numbered by run (the first
# run draws one picture more). Each call is logged.
cat > "$scratch/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >> "$STUB_LOG"
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then mkdir -p "$2"; fi
  shift
done
STUB
cat > "$scratch/bin/ctest" <<'STUB'
#!/usr/bin/env bash
echo "ctest $*" >> "$STUB_LOG"
# A group of that name selects no test: as ctest 3.25, "No tests were
# found!!!" and success, but with --no-tests=error.
case " $* " in
  *nosuchgroup*)
    echo "No tests were found!!!"
    case " $* " in *" --no-tests=error "*) exit 8 ;; esac
    exit 0
    ;;
esac
run=$(($(cat "$STUB_LOG.runs" 2>/dev/null || echo 0) + 1))
echo "$run" > "$STUB_LOG.runs"
mkdir -p "$ZR_GALLERY_DIR/states"
echo "run $run" > "$ZR_GALLERY_DIR/front-01-logo.png"
echo "run $run" > "$ZR_GALLERY_DIR/states/front-01-logo.txt"
[ "$run" -ne 1 ] || echo "run $run" > "$ZR_GALLERY_DIR/map1-01-RollDie.png"
echo "front-01-logo.png" > "$ZR_GALLERY_DIR/front.list"
echo "<html>run $run</html>" > "$ZR_GALLERY_DIR/index.html"
STUB
chmod +x "$repo/scripts/setup.sh" "$repo/scripts/gallery.sh" "$scratch/bin/cmake" "$scratch/bin/ctest"
export PATH="$scratch/bin:$PATH" STUB_LOG="$scratch/calls.log"

# Every file and folder of the scratch with its contents.
snapshot() {
  (cd "$scratch" && find outer -print | sort && find outer -type f -print0 | sort -z | xargs -0 cksum)
}

# run FOLDER ARGS...: the script started in FOLDER; its output in $scratch/out.
run() {
  local folder=$1
  shift
  : > "$STUB_LOG"
  (cd "$folder" && "$repo/scripts/gallery.sh" "$@") > "$scratch/out" 2>&1
}

# Whether the folder $1 holds .gallery-files naming every file and folder
# in it, each file with its SHA-256, and nothing else.
listed_exactly() {
  local want
  [ -f "$1/.gallery-files" ] || return 1
  want=$(cd "$1" && {
    find . -mindepth 1 -type d -printf 'folder  %P\n'
    find . -mindepth 1 -type f ! -name .gallery-files -printf '%P\0' | xargs -0 -r sha256sum --
  } | LC_ALL=C sort)
  [ "$want" = "$(LC_ALL=C sort "$1/.gallery-files")" ]
}

# A gallery the script made, copied into outer/NAME as a user may copy it.
first=$outer/elsewhere/first
run "$outer/elsewhere" first || fail "the gallery to copy: exit status $?: $(cat "$scratch/out")"
copy() {
  cp -a -- "$first" "$outer/$1"
}
copy gallery-beach && echo "a photograph" > "$outer/gallery-beach/beach.png"
copy gallery-day1 && echo "day one" > "$outer/gallery-day1/states/day1.txt"
copy gallery-index && echo "<html>my own page</html>" > "$outer/gallery-index/index.html"
copy gallery-picture && echo "drawn by hand" > "$outer/gallery-picture/front-01-logo.png"
copy gallery-folder && mkdir "$outer/gallery-folder/trips"
copy gallery-link && ln -s ../notes.txt "$outer/gallery-link/notes.txt"
copy gallery-notes && echo "the user's" > "$outer/gallery-notes/notes.txt"
copy gallery-odd && echo "the user's" > "$outer/gallery-odd/my\\notes.txt"
# A folder of the user's with a copy of a list in it.
mkdir -p "$outer/listed" && cp "$first/.gallery-files" "$outer/listed/" && echo "the user's" > "$outer/listed/notes.txt"

# Refused: from the checkout ".", "build" and ".."; the checkout by its
# absolute path and through a link from elsewhere; the root folder; a
# folder with the user's files in it; copies of a gallery with the user's
# files and folders put in them or a file of the gallery changed; a
# misspelt option (not a folder's name); a file.
while IFS='|' read -r folder argument why; do
  before=$(snapshot)
  run "$folder" "$argument"
  status=$?
  after=$(snapshot)
  case_name="gallery.sh $argument (started in ${folder#"$scratch"/})"
  [ "$status" -eq 2 ] || fail "$case_name: exit status $status, not 2"
  [ "$(wc -l < "$scratch/out")" -eq 1 ] || fail "$case_name: not one line of output: $(cat "$scratch/out")"
  grep -q -- "$why" "$scratch/out" || fail "$case_name: the output does not say '$why': $(cat "$scratch/out")"
  [ ! -s "$STUB_LOG" ] || fail "$case_name: built before refusing: $(cat "$STUB_LOG")"
  [ "$before" = "$after" ] || fail "$case_name: the scratch changed: $(diff <(echo "$before") <(echo "$after"))"
done <<CASES
$repo|.|the repository's root
$outer/elsewhere|$repo|the repository's root
$outer/elsewhere|$outer/link-to-checkout|the repository's root
$repo|build|this script did not make it
$repo|..|holds the repository
$outer/elsewhere|/|holds the repository
$outer|mine|this script did not make it
$outer|listed|holds notes.txt, which this script did not write
$outer|gallery-beach|holds beach.png, which this script did not write
$outer|gallery-day1|holds states/day1.txt, which this script did not write
$outer|gallery-index|holds index.html, changed since this script wrote it
$outer|gallery-picture|holds front-01-logo.png, changed since this script wrote it
$outer|gallery-folder|holds trips, which this script did not write
$outer|gallery-link|holds notes.txt, which this script did not write
$outer|gallery-notes|holds notes.txt, which this script did not write
$outer|gallery-odd|notes.txt, which this script did not write
$repo|--compre|usage
$repo/build/asan|build.ninja|not a folder
CASES

# Written: a new folder (relative to the caller's folder, not the
# checkout), an empty one, and one the script made, run again; the list
# names exactly what each run left there.
[ ! -e "$repo/first" ] || fail "the relative folder was taken from the checkout"
grep -q "run 1" "$first/front-01-logo.png" 2>/dev/null || fail "no picture of the first run"
listed_exactly "$first" || fail "the new gallery's list does not name exactly its files: $(cat "$first/.gallery-files")"
mkdir "$outer/elsewhere/empty"
run "$outer/elsewhere" empty || fail "empty folder: exit status $?: $(cat "$scratch/out")"
listed_exactly "$outer/elsewhere/empty" || fail "the empty folder's gallery is not listed exactly"
# The rerun replaces its own gallery, the picture it did not draw again
# included; a listed file that was removed meanwhile is no hindrance.
rm "$first/states/front-01-logo.txt"
run "$outer/elsewhere" first || fail "second run: exit status $?: $(cat "$scratch/out")"
grep -q "run 1" "$first/front-01-logo.png" 2>/dev/null && fail "the second run kept the first run's picture"
[ ! -e "$first/map1-01-RollDie.png" ] || fail "the second run kept a picture of the first gallery"
listed_exactly "$first" || fail "the second gallery's list does not name exactly its files: $(cat "$first/.gallery-files")"
# An unchanged copy of a gallery holds nothing but what the script wrote.
copy gallery-copy
run "$outer" gallery-copy || fail "an unchanged copy: exit status $?: $(cat "$scratch/out")"
listed_exactly "$outer/gallery-copy" || fail "the copy's new gallery is not listed exactly"
# The default folder is build/gallery/pictures in the checkout; the other
# build trees stay.
run "$outer/elsewhere" || fail "default folder: exit status $?: $(cat "$scratch/out")"
listed_exactly "$repo/build/gallery/pictures" || fail "no listed gallery in build/gallery/pictures"
# A group that selects no test fails the run, on either back end and
# compared.
for options in "--group nosuchgroup" "--opengl --group nosuchgroup" "--compare --group nosuchgroup"; do
  # shellcheck disable=SC2086
  run "$outer/elsewhere" $options unknown-group && fail "gallery.sh $options: passed with no test run"
done
# Nothing of the user's went on the way.
for f in "$repo/.git/HEAD" "$repo/build/asan/build.ninja" "$repo/README.md" "$outer/notes.txt" \
         "$outer/mine/notes.txt" "$outer/listed/notes.txt" "$outer/gallery-beach/beach.png" \
         "$outer/gallery-day1/states/day1.txt" "$outer/gallery-notes/notes.txt"; do
  [ -f "$f" ] || fail "${f#"$scratch"/} is gone"
done
grep -q "my own page" "$outer/gallery-index/index.html" || fail "the user's index.html was replaced"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "gallery.sh: every refusal and replacement as it should be"
