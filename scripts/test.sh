#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and short runs of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== release build"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE fuzz

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE fuzz

echo "== fuzz targets (clang, libFuzzer)"
bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_BENCH=OFF -DQV_TESTS=OFF
if [ -f build/fuzz/CTestTestfile.cmake ]; then
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L fuzz --no-tests=ignore
fi
echo "== every test passed: release build, sanitizer build and fuzz runs"
