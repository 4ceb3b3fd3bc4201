#!/usr/bin/env bash
# Builds the Y4M reader's fuzz target with clang and runs it for a bounded
# time: run-fuzz.sh SECONDS [BUILD_DIR]. The build goes to BUILD_DIR, else to
# fuzz/ under $ZV_BUILD_ROOT or the repository's build/. Exits non-zero when
# the fuzzer finds a crash, a leak or a time-out.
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
