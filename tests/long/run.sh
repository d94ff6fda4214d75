#!/usr/bin/env bash
# The long runs, by hand (they take minutes, so CI leaves them out):
#   1. the demo display, blinking, for 1,000,000 ticks of the manual clock, resident memory
#      compared between the start and the end (release build in build-long);
#   2. the demo window offscreen, animated for 10,000 ticks and closed, under LeakSanitizer
#      (build-long-asan).
#   tests/long/run.sh [ticks] [demo-ticks]
set -euo pipefail
cd "$(dirname "$0")/../.."
ticks="${1:-1000000}"
demo_ticks="${2:-10000}"
jobs="$(nproc)"

cmake -S . -B build-long -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOTLUME_BUILD_BENCH=OFF \
  -DDOTLUME_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-long -j"$jobs" --target dotlume-longrun
echo "== $ticks ticks of the demo display"
/usr/bin/time -f "%e s, peak resident %M kB" ./build-long/tests/long/dotlume-longrun Main/Form1.json "$ticks"

sanitizers="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B build-long-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTLUME_BUILD_BENCH=OFF \
  -DDOTLUME_BUILD_EXAMPLES=OFF -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-long-asan -j"$jobs" --target dotlume-demo-leakrun
echo "== the demo offscreen for $demo_ticks ticks, under LeakSanitizer"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/long/lsan.supp:print_suppressions=1" \
  QT_QPA_PLATFORM=offscreen ./build-long-asan/tests/long/dotlume-demo-leakrun "$demo_ticks"
