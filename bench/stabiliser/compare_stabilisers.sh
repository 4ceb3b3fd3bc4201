#!/bin/sh
# Side by side on the same shaky clips: the engine's stabiliser (one pass),
# FFmpeg's deshake and vid.stab (detect and transform passes). Each output is
# registered against the known camera path by shake_measure.
#   [SIZE=1280x720] [FRAMES=150] [RUNS=3] \
#   bench/stabiliser/compare_stabilisers.sh [BUILD_DIR [WORK_DIR]]
# The frames per second of each include reading and writing the Y4M files;
# vid.stab's are those of both passes together.
set -eu
build=${1:-build}
work=${2:-$(mktemp -d)}
measure=$build/bin/shake_measure
zorvex=$build/bin/zorvex
size=${SIZE:-1280x720}
frames=${FRAMES:-150}
runs=${RUNS:-3}
w=${size%x*}
h=${size#*x}
mkdir -p "$work"

now() { date +%s.%N; }
# Runs a command quietly RUNS times and prints its shortest wall time in
# seconds: the machine may be shared, and the best run is the least disturbed.
timed() {
  best=
  i=0
  while [ $i -lt "$runs" ]; do
    t0=$(now)
    "$@" > "$work/last.log" 2>&1 || { cat "$work/last.log" >&2; exit 1; }
    t=$(echo "$(now) - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    i=$((i + 1))
  done
  echo "$best"
}

ff="ffmpeg -hide_banner -loglevel error -nostdin -y"
for kind in random handheld; do
  clip=$work/$kind.y4m
  path=$work/$kind.path
  "$measure" make $kind "$w" "$h" "$frames" "$clip" "$path"

  t_zv=$(timed "$zorvex" --stabilize "$clip" "$work/$kind-zorvex.y4m")
  # The engine's own crop margins: every output is compared inside them.
  valid=$("$zorvex" --stabilize --frames 1 "$clip" 2>&1 | sed -n 's/.*at left \([0-9]*\), top \([0-9]*\).*/\1 \2/p')
  t_de=$(timed $ff -i "$clip" -vf deshake -pix_fmt yuv420p "$work/$kind-deshake.y4m")
  # deshake skips blocks of less contrast than 125; the still's fine detail
  # has less, so it is also run with a threshold that lets it see the texture.
  t_d20=$(timed $ff -i "$clip" -vf deshake=contrast=20 -pix_fmt yuv420p "$work/$kind-deshake20.y4m")
  # vid.stab without its zoom, so that its frames stay at the scene's scale.
  t_v1=$(timed $ff -i "$clip" -vf vidstabdetect=result="$work/$kind.trf" -f null -)
  t_v2=$(timed $ff -i "$clip" -vf vidstabtransform=input="$work/$kind.trf":optzoom=0:zoom=0 \
    -pix_fmt yuv420p "$work/$kind-vidstab.y4m")
  t_vs=$(echo "$t_v1 + $t_v2" | bc -l)

  echo "## $kind jitter, ${w}x${h}, $frames frames (ITF inside margins $valid)"
  "$measure" measure "$path" $valid "input=$clip:0" "zorvex=$work/$kind-zorvex.y4m:$t_zv" \
    "deshake=$work/$kind-deshake.y4m:$t_de" "deshake, contrast 20=$work/$kind-deshake20.y4m:$t_d20" \
    "vid.stab (both passes)=$work/$kind-vidstab.y4m:$t_vs"
  echo
done
