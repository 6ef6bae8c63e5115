#!/bin/sh
# Builds and runs every test: Release builds with g++ and clang++, an
# ASan+UBSan build, a ThreadSanitizer build of the threaded tests, then a
# short fuzzing run. Parts this machine cannot run
# are skipped with the reason and the package that adds them, and listed at
# the end. JOBS sets the build and test parallelism (default: all cores);
# FUZZ_SECONDS the fuzzing time per target (default 60, 0 skips fuzzing).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
start=$(date +%s)
skipped=""

skip() {
  echo "SKIP: $1"
  skipped="$skipped
  $1"
}

suite() {  # suite BUILD_DIR CMAKE_ARGUMENT...
  dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -DVALIDATOR_REQUIRE_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

suite build -DCMAKE_BUILD_TYPE=Release

# Configure leaves these tools out, with their tests, when their header
# libraries are missing; the cache says which it could not find.
missing() { grep -q "^$1:[A-Z]*PATH=.*NOTFOUND" build/CMakeCache.txt; }
if missing VR_CLI11_INCLUDE || missing VR_JSON_INCLUDE; then
  skip "validate-return and its tests: CLI11 or nlohmann-json headers missing (apt-get install libcli11-dev nlohmann-json3-dev)"
fi
missing NLOHMANN_JSON_INCLUDE_DIR \
  && skip "validator-report and its tests: nlohmann-json headers missing (apt-get install nlohmann-json3-dev)"
if missing VALIDATOR_EMCMAKE || missing VALIDATOR_NODE || missing VALIDATOR_ACORN_DIR; then
  skip "browser page and its test: emscripten, node or node-acorn missing (apt-get install emscripten node-acorn)"
fi

if command -v clang++ >/dev/null 2>&1; then
  suite build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++
else
  skip "clang++ build: clang++ is not installed (apt-get install clang)"
fi

# This build always takes GoogleTest from its sources, so that way of
# getting it keeps working on machines that have the library installed.
gtest_sources=/usr/src/googletest
if [ -f "$gtest_sources/CMakeLists.txt" ]; then
  hide_gtest="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
else
  hide_gtest=""
  skip "GoogleTest from sources: $gtest_sources is missing (apt-get install googletest)"
fi
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVALIDATOR_SANITIZE=ON $hide_gtest
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== build-tsan (the threaded tests)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALIDATOR_TSAN=ON -DVALIDATOR_REQUIRE_TESTS=ON
threaded="chunk_pipeline_test threads_test"
missing VR_CLI11_INCLUDE || missing VR_JSON_INCLUDE ||
  threaded="$threaded validate_return_plain_scan_test validate_return_followed_test"
# shellcheck disable=SC2086
cmake --build build-tsan -j "$jobs" --target $threaded
ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" -L '^threads$'

# The suites skip these tests themselves; the reasons are gathered here.
command -v chromium >/dev/null 2>&1 || command -v chromium-browser >/dev/null 2>&1 \
  || skip "report browser test: chromium is not installed (apt-get install chromium)"
command -v firefox-esr >/dev/null 2>&1 || command -v firefox >/dev/null 2>&1 \
  || skip "browser page test in Firefox: firefox is not installed (apt-get install firefox-esr)"
command -v lintian >/dev/null 2>&1 || skip "package check: lintian is not installed (apt-get install lintian)"
command -v man >/dev/null 2>&1 || skip "manual page check: man is not installed (apt-get install man-db)"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" = 0 ]; then
  skip "fuzzing: FUZZ_SECONDS=0"
else
  echo "== fuzzing, $fuzz_seconds s per target"
  log=$(mktemp)
  status=0
  JOBS=$jobs tools/fuzz.sh "$fuzz_seconds" >"$log" 2>&1 || status=$?
  reason=$(sed -n 's/^SKIP: //p' "$log")
  [ "$status" -eq 77 ] || cat "$log"
  rm -f "$log"
  if [ "$status" -eq 77 ]; then
    skip "$reason"
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
fi

echo "== all tests passed in $(($(date +%s) - start)) s"
if [ -n "$skipped" ]; then
  echo "Skipped:$skipped"
fi
