#!/usr/bin/env bash
# install_test.sh BUILD SOURCE CMAKE CXX LIBDIR [CXXFLAGS]: installs BUILD into
# a fresh prefix, builds the example host with CXXFLAGS through pkg-config and
# through find_package, runs both, and checks that the installed files stand
# on their own.
set -euo pipefail
build=$1 source=$2 cmake=$3 cxx=$4 libdir=$5 cxxflags=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null
lib=$prefix/$libdir

# The library: its SONAME, and exactly the host's four functions exported.
soname=$(readelf -d "$lib/libzorvex.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzorvex.so.2 ] || fail "SONAME is '$soname'"
[ -e "$lib/$soname" ] || fail "$soname is not installed"
exports=$(readelf --dyn-syms -W "$lib/libzorvex.so" |
  awk '$5 == "GLOBAL" && $7 != "UND" && ($4 == "FUNC" || $4 == "OBJECT") {print $8}' | sort | tr '\n' ' ')
[ "$exports" = "ZorvexCreate ZorvexFree ZorvexGetCaps ZorvexGetVer " ] || fail "exports: $exports"
for f in include/zorvex.h bin/zorvex bin/zorvex-monitor "$libdir/pkgconfig/zorvex.pc" \
         "$libdir/cmake/zorvex/zorvexConfig.cmake"; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done

# The example host, once through pkg-config, once through find_package.
export PKG_CONFIG_PATH=$lib/pkgconfig
# shellcheck disable=SC2046,SC2086  # word splitting of the flags is meant
"$cxx" $cxxflags -std=c++17 "$source/examples/host/host.cpp" -o "$work/host-pc" $(pkg-config --cflags --libs zorvex)
"$cmake" -S "$source/examples/host" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" >/dev/null
"$cmake" --build "$work/host-cmake" >/dev/null
# Each build runs sharpening, which gives one frame out per frame in, and the
# frame-rate doubler behind the stabiliser. The stabiliser holds 29 frames
# back (AddFrame answers 1 and nothing is fetched) and gives them up in the
# drain; the doubler shows each frame for half its time and a frame
# interpolated towards the next one for the other half, and the drain gives
# the last frame, which has no next one, whole: 2N - 1 frames. Either way the
# output times tile the input's, 0 to N frame times, with no gap, overlap or
# flush time among them.
frames=40 frame_time=400000
check_run() {  # HOST EXPECTED-OUTPUTS FEATURE...
  local host=$1 expected=$2
  shift 2
  LD_LIBRARY_PATH=$lib "$host" "$@" $frames >"$work/run.txt" || { cat "$work/run.txt"; fail "$host $* failed"; }
  grep -q "^$frames frames in, $expected frames out\$" "$work/run.txt" ||
    fail "$host $*: $(tail -1 "$work/run.txt") (expected $frames in, $expected out)"
  awk -v end=$((frames * frame_time)) '
    /^frame out:/ { split($3, t, "[.][.]"); if (t[1] != stop) bad = bad " " $3; stop = t[2] }
    END { if (bad != "" || stop != end) { print "output times" bad ", last stop " stop; exit 1 } }
  ' stop=0 "$work/run.txt" || fail "$host $*: the output times do not run from 0 to $((frames * frame_time)) without a gap"
}
for host in "$work/host-pc" "$work/host-cmake/zorvex-host-example"; do
  check_run "$host" $frames --sharpen
  check_run "$host" $((2 * frames - 1)) --fruc --stabilize
  LD_LIBRARY_PATH=$lib ldd "$host" | grep -q "$lib/libzorvex.so.2" || fail "$host does not load the prefix's engine"
done

# The installed engine finds both sibling libraries where it put them.
caps=$("$prefix/bin/zorvex" --caps)
for feature in delight stereo; do
  echo "$caps" | grep -Eq "^  $feature +offered" || fail "the capability query refuses $feature:
$caps"
done

# Nothing of the build or the source tree: no such path in any installed
# file, and every program and library resolves its libraries inside the
# prefix or from the system, with run paths relative to themselves.
if grep -rlaF -e "$build" -e "$source" "$prefix" >"$work/paths.txt"; then
  fail "build or source paths in: $(tr '\n' ' ' <"$work/paths.txt")"
fi
while IFS= read -r elf; do
  runpath=$(readelf -d "$elf" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
  case "$runpath" in ""|'$ORIGIN'*) ;; *) fail "$elf has run path $runpath" ;; esac
  env -u LD_LIBRARY_PATH ldd "$elf" | awk '/=>/ {print $3}' | while IFS= read -r dep; do
    case "$dep" in "$prefix"/*|/lib/*|/lib32/*|/lib64/*|/usr/lib/*|/usr/lib32/*|/usr/lib64/*) ;; *) fail "$elf loads $dep" ;; esac
  done
done < <(find "$prefix/bin" "$lib" -type f \( -name '*.so*' -o -perm -u+x \))
echo "installed engine, siblings and example host check out in $prefix"
