#!/usr/bin/env bash
# Records a moving scene with the example host and with ffmpeg's x11grab, from
# the same display in the same run, one after the other, with the same encoder
# settings: 1920x1080 at 30 fps for 60 s and 1280x720 at 60 fps for 30 s, with
# 'avc1', 'rle ', 'jpeg' and 'png '. For each it reports the frames written
# against those expected, the CPU seconds per recorded second, the peak
# memory, and the movie's duration against the seconds recorded.
#   tools/with-test-env bash bench/record_bench.sh [build dir]
# ZEL_BENCH_SCALE=0.1 shortens every recording to a tenth (a quick look).
# Goals: no frame dropped where ffmpeg keeps up, never more dropped than
# ffmpeg, at most ffmpeg's CPU, under 300 MB, the movie as long as the
# recording. ffmpeg writes the frames it grabbed (no duplicates): a frame it
# missed counts as dropped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
scale="${ZEL_BENCH_SCALE:-1}"
[ -n "${DISPLAY:-}" ] || { echo "record_bench: no DISPLAY (run it under tools/with-test-env)" >&2; exit 1; }
cmake --build "$build" --target zelrecord zelscene >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/record-bench.XXXXXX")
scene_pid=
cleanup() {
  if [ -n "$scene_pid" ]; then kill "$scene_pid" 2>/dev/null || true; wait "$scene_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# Moving content, so that neither recorder can get away with unchanged frames.
"$build/examples/zelscene" & scene_pid=$!

frames_in() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

# Runs a command under GNU time; prints "user+sys peak-KiB".
measure() {
  local out=$1; shift
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >"$out" 2>&1 || { tail -n 20 "$out" >&2; return 1; }
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$work/time"
}

row() { # codec size recorder written expected cpu seconds peak-KiB duration
  awk -v c="$1" -v z="$2" -v r="$3" -v w="$4" -v e="$5" -v cpu="$6" -v s="$7" -v k="$8" -v d="$9" 'BEGIN {
    printf "%-5s %-10s %-9s %7d %8d %7d %8.3f %8.1f %9.3f %9.3f\n", c, z, r, w, e, (e > w ? e - w : 0), cpu / s, k / 1024, d, s }'
}

printf "%-5s %-10s %-9s %7s %8s %7s %8s %8s %9s %9s\n" codec size recorder written expected dropped "cpu s/s" "peak MiB" \
  "movie s" "recorded"
# The host's codec quality "high" and key frame at least every 60 frames, as ffmpeg settings.
for config in "1920 1080 30 60" "1280 720 60 30"; do
  read -r width height fps full_seconds <<<"$config"
  seconds=$(awk -v s="$full_seconds" -v f="$scale" 'BEGIN{printf "%.1f", s * f}')
  for codec in avc1 rle jpeg png; do
    case $codec in
      avc1) ffcodec=(-c:v libx264 -preset veryfast -tune zerolatency -crf 14 -bf 0 -g 60 -x264-params scenecut=0
                     -thread_type slice -pix_fmt yuv420p) ;;
      rle) ffcodec=(-c:v qtrle -g 60 -pix_fmt rgb24) ;;
      jpeg) ffcodec=(-c:v mjpeg -q:v 10 -qmin 10 -qmax 10 -thread_type slice -pix_fmt yuvj420p) ;;
      png) ffcodec=(-c:v png -pix_fmt rgb24) ;;
    esac

    read -r cpu peak < <(measure "$work/zel.log" "$build/examples/zelrecord" --output "$work/zel.mov" \
        --width "$width" --height "$height" --fps "$fps" --codec "$codec" --quality high --key-frame-rate 60 \
        --seconds "$seconds")
    recorded=$(sed -n 's/^recorded seconds: //p' "$work/zel.log")
    expected=$(sed -n 's/^frames written: [0-9]* of \([0-9]*\) expected.*/\1/p' "$work/zel.log")
    row "$codec" "${width}x${height}@$fps" zelrecord "$(frames_in "$work/zel.mov")" "$expected" "$cpu" "$recorded" \
        "$peak" "$(duration_of "$work/zel.mov")"

    read -r cpu peak < <(measure "$work/ff.log" ffmpeg -nostdin -y -f x11grab -framerate "$fps" \
        -video_size "${width}x${height}" -i "$DISPLAY" -t "$seconds" -fps_mode passthrough -enc_time_base -1 "${ffcodec[@]}" \
        "$work/ff.mov")
    expected=$(awk -v s="$seconds" -v f="$fps" 'BEGIN{printf "%d", s * f + 0.5}')
    row "$codec" "${width}x${height}@$fps" ffmpeg "$(frames_in "$work/ff.mov")" "$expected" "$cpu" "$seconds" \
        "$peak" "$(duration_of "$work/ff.mov")"
    rm -f "$work/zel.mov" "$work/ff.mov"
  done
done
