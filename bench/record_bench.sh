#!/usr/bin/env bash
# Records 10 s of a 1920x1080 area at 30 fps with the example host and with
# ffmpeg's x11grab, from the same display in the same run, for each codec;
# reports frames written against those expected, CPU seconds per recorded
# second and peak memory side by side.
#   tools/with-test-env bash bench/record_bench.sh [build dir]
# Goal: no frame dropped, and less CPU than ffmpeg. ffmpeg writes the frames
# it grabbed (no duplicates): a frame it missed counts as dropped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
seconds="${ZEL_BENCH_SECONDS:-10}"
fps=30
width=1920
height=1080
[ -n "${DISPLAY:-}" ] || { echo "record_bench: no DISPLAY (run it under tools/with-test-env)" >&2; exit 1; }
cmake --build "$build" --target zelrecord zelscene >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/record-bench.XXXXXX")
scene_pid=
cleanup() {
  [ -n "$scene_pid" ] && kill "$scene_pid" 2>/dev/null && wait "$scene_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Moving content, so that neither recorder can get away with unchanged frames.
"$build/examples/zelscene" & scene_pid=$!

frames_in() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

# Runs a command under GNU time; prints "user+sys peak-KiB".
measure() {
  local out=$1; shift
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >"$out" 2>&1 || { tail -n 20 "$out" >&2; return 1; }
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$work/time"
}

printf "%-8s %-9s %9s %9s %10s %12s %12s\n" codec recorder written expected dropped "cpu s/s" "peak MiB"
for codec in png avc1; do
  case $codec in
    png) ffcodec=(-c:v png) ;;
    avc1) ffcodec=(-c:v libx264 -preset veryfast -tune zerolatency -crf 14 -bf 0) ;;
  esac

  read -r cpu peak < <(measure "$work/zel.log" "$build/examples/zelrecord" --output "$work/zel-$codec.mov" \
      --width $width --height $height --fps $fps --codec $codec --quality high --seconds "$seconds")
  recorded=$(sed -n 's/^recorded seconds: //p' "$work/zel.log")
  written=$(frames_in "$work/zel-$codec.mov")
  expected=$(awk -v s="$recorded" -v f=$fps 'BEGIN{printf "%d", s * f}')
  printf "%-8s %-9s %9d %9d %10d %12.3f %12.1f\n" "$codec" zelrecord "$written" "$expected" \
      $((expected > written ? expected - written : 0)) "$(awk -v c="$cpu" -v s="$recorded" 'BEGIN{print c / s}')" \
      "$(awk -v k="$peak" 'BEGIN{print k / 1024}')"

  read -r cpu peak < <(measure "$work/ff.log" ffmpeg -nostdin -y -f x11grab -framerate $fps \
      -video_size ${width}x${height} -i "$DISPLAY" -t "$seconds" -fps_mode passthrough "${ffcodec[@]}" "$work/ff-$codec.mov")
  written=$(frames_in "$work/ff-$codec.mov")
  expected=$((seconds * fps))
  printf "%-8s %-9s %9d %9d %10d %12.3f %12.1f\n" "$codec" ffmpeg "$written" "$expected" \
      $((expected > written ? expected - written : 0)) "$(awk -v c="$cpu" -v s="$seconds" 'BEGIN{print c / s}')" \
      "$(awk -v k="$peak" 'BEGIN{print k / 1024}')"
done
