#!/usr/bin/env bash
# How fast the desktop program lists a whole game and draws a whole game
# container's thumbnails, the program launched under Xvfb each time and
# timed as a whole process (hyperfine, all commands in one run):
#
#   start         veldo --exit-when-shown                  (start, show the window, exit)
#   game folder   veldo --exit-when-shown --game-folder G  (10,000 textures in 20 containers listed
#                                                           in the browser, drawn)      goal <= 1 s
#   game grid     the same with --grid                     (and the first screen of thumbnails drawn)
#   container     veldo --exit-when-shown --grid C.gob     (a 10,000-texture container opened and the
#                                                           first screen of thumbnails drawn)
#                                                          goal <= 0.5 s beyond start
#   scrolled      veldo --exit-when-shown --grid-end C.gob (the same, then scrolled a page at a time,
#                                                           each page painted, to the end, and the
#                                                           last screen drawn)
#
# Each goal line says PASS or MISS. The inputs are made from the sample MATs
# under a temporary folder with veldo-cli, and removed at the end; the
# program runs with settings of its own there (XDG_CONFIG_HOME), so the
# user's are neither read nor written.
#
# Needs Xvfb and hyperfine (Debian: apt-get install xvfb hyperfine). Usage,
# after a release build of veldo and veldo-cli:
#
#   bench/desktop_game.sh [BUILD_DIR]        (default build/release)
#
# Environment: RUNS (default 10), DISPLAY_NUMBER (default 96).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
veldo=$(realpath "$build/veldo")
cli=$(realpath "$build/veldo-cli")
runs=${RUNS:-10}
display=:${DISPLAY_NUMBER:-96}

for tool in Xvfb xdpyinfo hyperfine "$veldo" "$cli"; do
    command -v "$tool" > /dev/null || { echo "desktop_game.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# 20 containers of 500 textures, the sample MATs taken in turn, and one
# container of all 10,000.
mats=("$root"/samples/*.mat)
mkdir -p game all/mat
for c in $(seq 0 19); do
    mkdir -p "src$c/mat"
    for i in $(seq 0 499); do
        cp "${mats[(c * 500 + i) % ${#mats[@]}]}" "src$c/mat/t${c}_$i.mat"
        ln "src$c/mat/t${c}_$i.mat" "all/mat/t${c}_$i.mat"
    done
    "$cli" pack "src$c" "game/res$c.gob" > /dev/null
done
"$cli" pack all whole.gob > /dev/null
rm -rf src* all
echo "game: $(ls game | wc -l) containers, $("$cli" index game | wc -l) textures; whole.gob: $("$cli" list whole.gob | wc -l) textures"

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done
export DISPLAY=$display XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb

hyperfine --warmup 2 --runs "$runs" --export-json times.json --style basic \
    -n start "$veldo --exit-when-shown" \
    -n "game folder" "$veldo --exit-when-shown --game-folder $work/game" \
    -n "game grid" "$veldo --exit-when-shown --grid --game-folder $work/game" \
    -n container "$veldo --exit-when-shown --grid $work/whole.gob" \
    -n scrolled "$veldo --exit-when-shown --grid-end $work/whole.gob" > /dev/null

pages=$("$veldo" --exit-when-shown --grid-end "$work/whole.gob" | sed -n 's/^scrolled \([0-9]*\) pages$/\1/p')

python3 - times.json "$pages" << 'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
def line(name):
    x = r[name]
    return f"{name:12} {x['mean']:.3f} s ± {x['stddev']:.3f} (min {x['min']:.3f}, max {x['max']:.3f})"
for name in ("start", "game folder", "game grid", "container", "scrolled"):
    print(line(name))
start, game, grid, whole = (r[n]["mean"] for n in ("start", "game folder", "game grid", "container"))
print(f"{'PASS' if game <= 1 else 'MISS'} 10,000-texture game folder listed: {game:.3f} s (goal <= 1 s; "
      f"{game - start:.3f} s beyond starting)")
print(f"{'PASS' if whole - start <= 0.5 else 'MISS'} first screen of a 10,000-texture container's thumbnails: "
      f"{whole - start:.3f} s beyond starting (goal <= 0.5 s)")
print(f"     first screen of the game folder's thumbnails: {grid - start:.3f} s beyond starting")
pages = int(sys.argv[2] or 0)
scroll = r['scrolled']['mean'] - whole
print(f"     scrolling a 10,000-texture container's grid page by page ({pages} pages, each painted) to its end "
      f"and drawing the last screen: {scroll:.3f} s" + (f", {1000 * scroll / pages:.1f} ms a page" if pages else ""))
PY
