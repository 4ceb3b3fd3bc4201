#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test in four
# configurations: x86-64 optimised, x86-64 with AddressSanitizer and
# UndefinedBehaviorSanitizer, x86-64 with ThreadSanitizer (the threaded
# tests), and 32-bit x86.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build=${ZV_BUILD_ROOT:-$root/build}
jobs=$(nproc)

packages=(cmake make g++ g++-multilib googletest libgtest-dev libgmock-dev libbenchmark-dev
          libyuv-dev clang ffmpeg pkg-config libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
          libavfilter-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# configure_and_test NAME CTEST_ARGS CMAKE_ARGS...
configure_and_test() {
  local name=$1 ctest_args=$2
  shift 2
  echo "== $name: build"
  cmake -S "$root" -B "$build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build/$name" -j "$jobs" >/dev/null
  echo "== $name: test"
  (cd "$build/$name" && ctest --output-on-failure -j "$jobs" $ctest_args)
}

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

configure_and_test x86-64 "" -DZV_BUILD_BENCH=ON
configure_and_test x86-64-asan-ubsan "" -DZV_SANITIZE=address,undefined -DZV_BUILD_BENCH=OFF
configure_and_test x86-64-tsan "-L threaded" -DZV_SANITIZE=thread -DZV_BUILD_BENCH=OFF
configure_and_test x86-32 "" -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DZV_BUILD_BENCH=OFF

# The host tool's input readers under the fuzzer, each for a bounded time.
if [ -x tools/zorvex/fuzz/run-fuzz.sh ]; then
  echo "== fuzz: the tool's readers"
  ZV_BUILD_ROOT="$build" tools/zorvex/fuzz/run-fuzz.sh "${ZV_FUZZ_SECONDS:-30}"
fi
echo "== all configurations passed"
