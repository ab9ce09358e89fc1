#!/usr/bin/env bash
# Records 10 s of a 1920x1080 area at 30 fps on the framework's own screen
# routes (KARV and zel2, the example host's --format 2 and 3, each with
# whole-area and with changed-rectangle grabbing) and with
# ffmpeg's x11grab into ZMBV and into libx264 (ultrafast), one after another
# on the same display in the same run, while a scene moves on it; reports
# for each: frames written against those expected, CPU seconds per recorded
# second, bytes of movie per recorded second and peak memory.
#   tools/with-test-env bash bench/routes_bench.sh [build dir]
#   ZEL_BENCH_SECONDS=S records S seconds each (10).
# Goal: no frame dropped, and CPU and bytes per second at or below ZMBV's,
# the peer these routes compete with (libx264 ultrafast is the fast lossy peer).
# ffmpeg writes the frames it grabbed (no duplicates): a frame it missed
# counts as dropped, as one the framework's capture actor merged into the next.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
seconds="${ZEL_BENCH_SECONDS:-10}"
fps=30
width=1920
height=1080
[ -n "${DISPLAY:-}" ] || { echo "routes_bench: no DISPLAY (run it under tools/with-test-env)" >&2; exit 1; }
cmake --build "$build" --target zelrecord zelscene >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/routes-bench.XXXXXX")
scene_pid=
cleanup() {
  [ -n "$scene_pid" ] && kill "$scene_pid" 2>/dev/null && wait "$scene_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Moving content, so that no recorder can get away with unchanged frames.
"$build/examples/zelscene" & scene_pid=$!

frames_in() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

# Runs a command under GNU time; prints "user+sys peak-KiB".
measure() {
  local out=$1; shift
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >"$out" 2>&1 || { tail -n 20 "$out" >&2; return 1; }
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$work/time"
}

row() { # recorder codec written expected cpu seconds bytes peak-KiB
  printf "%-9s %-10s %8d %8d %8d %10.3f %12.0f %9.1f\n" "$1" "$2" "$3" "$4" $(($4 > $3 ? $4 - $3 : 0)) \
      "$(awk -v c="$5" -v s="$6" 'BEGIN{print c / s}')" "$(awk -v b="$7" -v s="$6" 'BEGIN{print b / s}')" \
      "$(awk -v k="$8" 'BEGIN{print k / 1024}')"
}

printf "%-9s %-10s %8s %8s %8s %10s %12s %9s\n" recorder codec written expected dropped "cpu s/s" "bytes/s" "peak MiB"
# Each route with whole-area grabbing (as x11grab grabs) and with the
# changed rectangles the routes are made for.
for route in karv zel2; do
  for method in 1 3; do
    name=$route/$([ $method = 1 ] && echo full || echo rects)
    read -r cpu peak < <(measure "$work/zel.log" "$build/examples/zelrecord" \
        --format "$([ $route = karv ] && echo 2 || echo 3)" --capture-method $method \
        --output "$work/zel-$route.mov" --width $width --height $height --fps $fps --seconds "$seconds")
    recorded=$(sed -n 's/^recorded seconds: //p' "$work/zel.log")
    written=$(frames_in "$work/zel-$route.mov")
    expected=$(awk -v s="$recorded" -v f=$fps 'BEGIN{printf "%d", s * f}')
    row zelrecord "$name" "$written" "$expected" "$cpu" "$recorded" "$(stat -c %s "$work/zel-$route.mov")" "$peak"
  done
done

for codec in zmbv x264; do
  case $codec in
    zmbv) ffcodec=(-c:v zmbv) ;;
    x264) ffcodec=(-c:v libx264 -preset ultrafast -tune zerolatency -bf 0) ;;
  esac
  read -r cpu peak < <(measure "$work/ff.log" ffmpeg -nostdin -y -f x11grab -framerate $fps \
      -video_size ${width}x${height} -i "$DISPLAY" -t "$seconds" -fps_mode passthrough "${ffcodec[@]}" \
      "$work/ff-$codec.mov")
  written=$(frames_in "$work/ff-$codec.mov")
  row ffmpeg "$codec" "$written" $((seconds * fps)) "$cpu" "$seconds" "$(stat -c %s "$work/ff-$codec.mov")" "$peak"
done
