#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, address and undefined
# behaviour sanitizers) and runs each in turn, one process at a time, for a
# bounded time, starting from the seeds in fuzz/corpus/<target>/.
#   fuzz/run.sh [seconds per target] [target ...]   (default 60, every target)
# RUNS=N in the environment also ends each target after N executions.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DRTTY_FUZZ=ON -DRTTY_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" >/dev/null
if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(for src in fuzz/*_fuzz.cpp; do basename "$src" .cpp; done)
fi
status=0
for name in $targets; do
  cmake --build "$build" -j2 --target "$name" >/dev/null
  # New inputs go to the build folder's corpus; the checked-in seeds stay.
  corpus="$build/corpus-$name"
  mkdir -p "$corpus" "fuzz/corpus/$name"
  echo "== $name: $seconds s"
  if ! "$build/$name" -max_total_time="$seconds" -runs="${RUNS:--1}" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$build/$name-" "$corpus" "fuzz/corpus/$name" >"$build/$name.log" 2>&1; then
    echo "$name FAILED, see $build/$name.log"
    status=1
  fi
  grep -E "DONE|^stat::number_of_executed_units|^stat::average_exec_per_sec" "$build/$name.log" || true
  if grep -q "runtime error:" "$build/$name.log"; then
    echo "$name: sanitizer report in $build/$name.log"
    status=1
  fi
done
exit $status
