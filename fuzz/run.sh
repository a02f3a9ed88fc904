#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, address and undefined
# behaviour sanitizers) and runs each for a bounded time.
#   fuzz/run.sh [seconds per target]   (default 60)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DRTTY_FUZZ=ON -DRTTY_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" >/dev/null
status=0
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  cmake --build "$build" -j2 --target "$name" >/dev/null
  corpus="$build/corpus-$name"
  mkdir -p "$corpus"
  echo "== $name: $seconds s"
  if ! "$build/$name" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
      "$corpus" >"$build/$name.log" 2>&1; then
    echo "$name FAILED, see $build/$name.log"
    status=1
  fi
  grep -E "^(Done|stat::number_of_executed_units)" "$build/$name.log" || true
  if grep -q "runtime error:" "$build/$name.log"; then
    echo "$name: sanitizer report in $build/$name.log"
    status=1
  fi
done
exit $status
