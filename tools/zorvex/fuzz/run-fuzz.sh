#!/usr/bin/env bash
# Builds the tool's fuzz targets with clang and runs each for a bounded time:
# run-fuzz.sh SECONDS [BUILD_DIR]. The Y4M reader always; the compressed
# input when the build reads it and ffmpeg is there to make its corpus. The
# build goes to BUILD_DIR, else to fuzz/ under $ZV_BUILD_ROOT or the
# repository's build/. Exits non-zero when a fuzzer finds a crash, a leak or
# a time-out.
set -euo pipefail
seconds=${1:?usage: run-fuzz.sh SECONDS [BUILD_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
build=${2:-${ZV_BUILD_ROOT:-$repo/build}/fuzz}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target zorvex_y4m_fuzz -j8 >/dev/null

# A seed corpus of small valid streams, made afresh each run.
corpus=$build/y4m-fuzz-corpus
mkdir -p "$corpus"
frame_64x32() { printf 'FRAME%s\n' "$1"; head -c 3072 /dev/zero | tr '\0' '\200'; }
{ printf 'YUV4MPEG2 W64 H32 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG\n'; frame_64x32 ''; frame_64x32 ' Ip Xx=1'; } >"$corpus/seed-1"
{ printf 'YUV4MPEG2 W2 H2 F30000:1001 It A0:0 C420mpeg2\n'; printf 'FRAME\n\1\2\3\4\5\6'; } >"$corpus/seed-2"
printf 'YUV4MPEG2 W16 H8 F1:1 Im C420paldv X\nFRAME Ib\n' >"$corpus/seed-3"

# Findings go to the build folder, not to the source tree.
cd "$build"
"$build/bin/zorvex_y4m_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -dict="$here/y4m.dict" -print_final_stats=1 "$corpus"

# The compressed input's fuzzer exists only where the build reads it; where
# it exists, a failing build fails the run.
targets=$(cmake --build "$build" --target help)
if ! grep -q zorvex_av_fuzz <<<"$targets"; then
  echo "run-fuzz.sh: this build reads no compressed input; its fuzzer is not run"
  exit 0
fi
cmake --build "$build" --target zorvex_av_fuzz -j8 >/dev/null
if ! command -v ffmpeg >/dev/null; then
  echo "run-fuzz.sh: ffmpeg is not installed; the compressed input is not fuzzed"
  exit 0
fi
# Small clips of the codecs and containers the tool meets most, a few
# frames each, so that mutations stay near streams the decoders take.
corpus=$build/av-fuzz-corpus
mkdir -p "$corpus"
clip() {
  ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 4 -pix_fmt yuv420p "$@"
}
clip -c:v mpeg4 -qscale:v 8 "$corpus/mpeg4.avi"
clip -c:v mpeg2video -g 2 "$corpus/mpeg2.mpg"
clip -c:v mpeg1video "$corpus/mpeg1.m1v"
clip -c:v h263 -s 128x96 "$corpus/h263.3gp"
clip -c:v libx264 -preset ultrafast -crf 30 "$corpus/h264.mkv" 2>/dev/null || true
clip -c:v libx264 -preset ultrafast -crf 30 -f h264 "$corpus/h264.264" 2>/dev/null || true
clip -f yuv4mpegpipe "$corpus/raw.y4m"
# Inputs that once broke the reader run first, every time.
cp "$here"/av-regressions/* "$corpus"/
"$build/bin/zorvex_av_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
  -max_len=65536 -print_final_stats=1 "$corpus"
