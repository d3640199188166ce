#!/usr/bin/env bash
# The screen gallery: a release build of the program and its gallery test,
# then one picture of every scene and step a player meets, written with an
# index page (index.html) into the folder given (build/gallery/pictures by
# default). --opengl draws them through Direct3D on OpenGL in a private Xvfb
# instead of the software renderer. --group NAME runs one group only (front,
# setup, minigamemode, map1 to map4, minigame01 to minigame31). --compare
# runs every group (or the one named) on both back ends, into OUT_DIR/software
# and OUT_DIR/opengl, and compares them screen by screen as the test
# Groups/BackEnds does.
#
#   ./scripts/gallery.sh [--opengl | --compare] [--group NAME] [OUT_DIR]
#
# OUT_DIR is taken from the folder the script is started in. Each run
# replaces the gallery there, and so the script writes only into a new or
# empty folder, or one that holds nothing but what an earlier run wrote:
# each run leaves the list of the files and folders it wrote, with each
# file's checksum, in .gallery-files there. Anything else (the checkout, a
# build tree, a folder holding a file the list does not name, or a listed
# file changed since) is refused before anything is built or removed, and
# a run removes only the listed files and folders.
set -euo pipefail

usage() {
  echo "usage: scripts/gallery.sh [--opengl | --compare] [--group NAME] [OUT_DIR]" >&2
  exit 2
}

backend=software
compare=0
group=""
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --opengl) backend=opengl ;;
    --compare) compare=1 ;;
    --group)
      [ $# -ge 2 ] || usage
      shift
      group="$1"
      ;;
    -*) usage ;;
    *)
      [ -z "$out" ] || usage
      out="$1"
      ;;
  esac
  shift
done

root="$(cd "$(dirname "$0")/.." && pwd -P)"
# Relative to the caller's folder, as any command takes a path.
out="$(realpath -m -- "${out:-$root/build/gallery/pictures}")"
list=".gallery-files"

# The folder $1's contents but the list, a line each, sorted: "folder  PATH"
# for a folder, "SHA-256  PATH" for a file (PATH relative to $1). Fails
# when a file cannot be read.
contents() {
  (
    set -o pipefail
    cd -- "$1" &&
      {
        find . -mindepth 1 -type d -printf 'folder  %P\n' &&
          find . -mindepth 1 -type f ! -path "./$list" -print0 | xargs -0 -r sha256sum -- | sed 's|^\([0-9a-f]*\)  \./|\1  |'
      } | LC_ALL=C sort
  )
}

# Why the gallery may not replace the folder $1; nothing when it may.
refusal() {
  local dir=$1 odd found unlisted entry
  # The folder's path and a slash (the root folder / is the one path that
  # ends in a slash already).
  local inside="${dir%/}/"
  if [ "$dir" = "$root" ]; then
    echo "it is the repository's root"
    return
  fi
  case "$root/" in
    "$inside"*)
      echo "it holds the repository"
      return
      ;;
  esac
  if [ ! -e "$dir" ] && [ ! -L "$dir" ]; then return; fi
  if [ ! -d "$dir" ]; then
    echo "it is not a folder"
    return
  fi
  if [ ! -r "$dir" ] || [ ! -x "$dir" ]; then
    echo "it cannot be read"
    return
  fi
  if [ -z "$(ls -A -- "$dir")" ]; then return; fi
  if [ ! -f "$dir/$list" ] || [ -L "$dir/$list" ]; then
    echo "it holds files and no list of a gallery's files ($list): this script did not make it"
    return
  fi
  # Only files and folders, with names the list can hold (no line break,
  # no backslash).
  odd="$(cd -- "$dir" && find . -mindepth 1 \( \( ! -type f ! -type d \) -o -name '*\\*' -o -name $'*\n*' \) -print -quit)"
  if [ -n "$odd" ]; then
    echo "it holds ${odd#./}, which this script did not write"
    return
  fi
  if ! found="$(contents "$dir")"; then
    echo "a file in it cannot be read"
    return
  fi
  [ -n "$found" ] || return 0
  unlisted="$(LC_ALL=C comm -23 <(printf '%s\n' "$found") <(LC_ALL=C sort -- "$dir/$list"))"
  if [ -n "$unlisted" ]; then
    entry="${unlisted%%$'\n'*}"
    entry="${entry#*  }"
    # A file the list names with another checksum was changed.
    if awk -v p="$entry" '{ i = index($0, "  ") } i > 0 && substr($0, 1, i - 1) != "folder" && substr($0, i + 2) == p { f = 1 }
                          END { exit !f }' "$dir/$list"; then
      echo "it holds $entry, changed since this script wrote it"
    else
      echo "it holds $entry, which this script did not write"
    fi
  fi
}

# Removes what an earlier run wrote into the folder $1: what is in it, each
# a file or folder of its list (refusal has found nothing else), then the
# list.
remove_ours() {
  local dir=$1 found line
  found="$(contents "$dir")"
  while IFS= read -r line; do
    [ -n "$line" ] && [ "${line%%  *}" != folder ] || continue
    rm -f -- "$dir/${line#*  }"
  done <<< "$found"
  # Each folder after the folders in it.
  while IFS= read -r line; do
    [ -n "$line" ] && [ "${line%%  *}" = folder ] || continue
    rmdir -- "$dir/${line#*  }"
  done < <(LC_ALL=C sort -r <<< "$found")
  rm -f -- "$dir/$list"
}

# The list of what this run wrote: everything in the folder, which held
# nothing but what the list named when the run began. (Made outside the
# folder, so that it does not list itself.)
write_list() {
  local made
  made="$(mktemp "${TMPDIR:-/tmp}/gallery-files.XXXXXX")"
  if contents "$out" > "$made" && cp -- "$made" "$out/$list"; then
    :
  else
    echo "gallery.sh: could not list the files written into $out" >&2
  fi
  rm -f -- "$made"
}

refuse_unless_ours() {
  local why
  why="$(refusal "$out")"
  if [ -n "$why" ]; then
    echo "gallery.sh: refusing to write the gallery into $out: $why" >&2
    exit 2
  fi
}

refuse_unless_ours

cd "$root"
./scripts/setup.sh
cmake -S . -B build/gallery -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_BENCH=OFF
cmake --build build/gallery -j "$(nproc)" --target test_game_gallery

if [ "$compare" = 1 ]; then
  filter='Groups/BackEnds\.DrawTheGroupAlike/'
else
  filter='Groups/Gallery\.SavesEveryStepOfTheGroup/'
fi
if [ -n "$group" ]; then filter="$filter$group( |\$)"; fi

# Once more: the build took a while.
refuse_unless_ours
if [ -d "$out" ]; then remove_ours "$out"; fi
mkdir -p -- "$out"
# From here on the folder's contents are this run's: listed however the
# run ends.
trap write_list EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd build/gallery
# A filter that selects no test (a misspelt group) fails the run.
if [ "$compare" = 1 ]; then
  status=0
  ZR_GALLERY_DIR="$out" \
    ctest -R "$filter" --no-tests=error -j "$(nproc)" --verbose --timeout 1200 > "$out/compare.log" 2>&1 || status=$?
  grep -E 'pixels above|Failure|other states|Driver:' "$out/compare.log" || true
  echo "gallery: $out/software/index.html, $out/opengl/index.html (the run: $out/compare.log)"
  exit $status
else
  ZR_GALLERY_DIR="$out" ZR_GALLERY_BACKEND="$backend" \
    ctest -R "$filter" --no-tests=error -j "$(nproc)" --output-on-failure --timeout 1200
  echo "gallery: $out/index.html"
fi
