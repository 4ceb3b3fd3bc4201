#!/bin/bash
# Frame-rate doubling beside FFmpeg's minterpolate (motion-compensated) and
# framerate (blending) on the same clips: every other frame of a 25 fps clip
# is dropped, the 12.5 fps rest is doubled back, and the inserted frames are
# scored against the dropped ones (luma PSNR, whole picture and the interior
# 48 pixels in from every edge). Prints one table row per clip and method.
#
#   bench/fru/compare_fruc.sh BUILD_DIR [WORK_DIR]
#
# Clips: a textured still panned by known whole- and half-pixel steps (made
# at twice the size and scaled down by area, so a half-pixel step is a true
# half-pixel shift), the same pan with temporal noise, and testsrc2's
# independent motion.
set -euo pipefail
build=$(realpath "${1:?build directory}")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
W=720 H=576 N=41
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i "mandelbrot=s=1800x1500:maxiter=400" -frames:v 1 base.png

# name  x-step y-step (per 25 fps frame, at twice the size)  extra filter
clips=(
  "pan+4,0 4 0 null"
  "pan-4,0 -4 0 null"
  "pan-4,+2 -4 2 null"
  "pan+3,0 3 0 null"
  "pan-3,0 -3 0 null"
  "pan-3,-3 -3 -3 null"
  "pan+6,-2,noise 6 -2 noise=alls=6:allf=t"
  "testsrc2 0 0 null"
)

psnr() {  # out full -> "whole interior" luma PSNR of the odd frames
  local pick="select='mod(n\,2)',setpts=N/TB"
  local crop="crop=$((W - 96)):$((H - 96)):48:48"
  local whole interior
  whole=$(ffmpeg -hide_banner -i "$1" -i "$2" -lavfi "[0]$pick[a];[1]$pick[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
  interior=$(ffmpeg -hide_banner -i "$1" -i "$2" -lavfi "[0]$pick,$crop[a];[1]$pick,$crop[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
  echo "$whole $interior"
}

timed() {  # command... -> seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@"
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

printf "%-18s %-13s %8s %10s %9s\n" clip method "PSNR-Y" "interior" "out fps"
for entry in "${clips[@]}"; do
  read -r name sx sy extra <<<"$entry"
  if [ "$name" = testsrc2 ]; then
    ff -f lavfi -i "testsrc2=s=${W}x${H}:r=25" -frames:v $N -pix_fmt yuv420p full.y4m
  else
    ff -loop 1 -framerate 25 -i base.png -vf \
      "crop=$((2 * W)):$((2 * H)):x='200+($sx)*n':y='200+($sy)*n',scale=$W:$H:flags=area,$extra,format=yuv420p" \
      -frames:v $N full.y4m
  fi
  ff -i full.y4m -vf "select='not(mod(n\,2))',setpts=N/(12.5*TB)" -r 12.5 half.y4m
  outs=$((N))
  s_z=$(timed "$build/bin/zorvex" -q --fruc half.y4m zorvex.y4m)
  s_m=$(timed ff -i half.y4m -vf "minterpolate=fps=25:mi_mode=mci" minterp.y4m)
  s_f=$(timed ff -i half.y4m -vf "framerate=fps=25" framerate.y4m)
  for m in zorvex:$s_z minterp:$s_m framerate:$s_f; do
    method=${m%%:*} secs=${m#*:}
    read -r whole interior <<<"$(psnr "$method.y4m" full.y4m)"
    printf "%-18s %-13s %8s %10s %9.1f\n" "$name" "$method" "$whole" "$interior" "$(echo "$outs / $secs" | bc -l)"
  done
done
