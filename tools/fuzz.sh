#!/bin/sh
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang and runs each
# for SECONDS (default 60) from seed corpora made from the shipped samples.
# Findings are left in build-fuzz/findings/; the script fails on any.
# FUZZ_SEED fixes the mutation sequence (default 1, so CI runs repeat).
# Exit 77 (skipped) when clang++ cannot link a fuzz target on this machine.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=$(pwd)
build=$root/build-fuzz

# The fuzzer runtime is a package of its own, so only a real link tells.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
  > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
  version=$(clang++ -dumpversion 2>/dev/null | cut -d. -f1)
  echo "SKIP: fuzzing: clang++ cannot link a libFuzzer program (apt-get install clang libclang-rt-${version:-14}-dev)"
  exit 77
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVALIDATOR_FUZZ=ON -DVALIDATOR_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target split_fuzz contract_record_fuzz staff_record_fuzz \
      info_file_fuzz command_line_fuzz contract_pass_fuzz staff_pass_fuzz >/dev/null

seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/split" "$seeds/contract" "$seeds/staff" "$seeds/info" "$seeds/args" "$build/findings"
n=0
for f in data/contract-sample.csv data/contract-sample.asc; do
  [ -f "$f" ] || continue
  head -n 20 "$f" | while IFS= read -r line; do
    n=$((n + 1)); printf '\000%s' "$line" > "$seeds/split/line-$(basename "$f")-$n"
  done
done
# One line a seed for the pass tests, under each input format.
mkdir -p "$seeds/pass-contract" "$seeds/pass-staff"
for f in data/contract-sample.csv data/contract-sample.asc data/staff-sample.csv data/staff-sample.asc; do
  [ -f "$f" ] || continue
  case $f in *contract*) dir=$seeds/pass-contract ;; *) dir=$seeds/pass-staff ;; esac
  case $f in *.asc) mode='\002' ;; *) mode='\000' ;; esac
  head -n 20 "$f" | while IFS= read -r line; do
    n=$((n + 1)); printf "$mode%s" "$line" > "$dir/line-$(basename "$f")-$n"
  done
done
for f in data/contract-sample.csv; do [ -f "$f" ] && { printf '\000'; cat "$f"; } > "$seeds/contract/csv"; done
for f in data/contract-sample.asc; do [ -f "$f" ] && { printf '\002'; cat "$f"; } > "$seeds/contract/asc"; done
for f in data/staff-sample.csv; do [ -f "$f" ] && { printf '\000'; cat "$f"; } > "$seeds/staff/csv"; done
for f in data/staff-sample.asc; do [ -f "$f" ] && { printf '\002'; cat "$f"; } > "$seeds/staff/asc"; done
printf '[Main]\nVersion=2.27\n\n[Contact]\nName=A\nEmail=\n\n' > "$seeds/info/inf"
printf 'x]\n[Control]\nTransaction=Create\nNumberOfRecords=3\n' > "$seeds/info/ctl"
printf 'data.csv\n-x\n-uc\n-e5\n-j31543\n-i4\n-g1\n' > "$seeds/args/a"
printf 'data.csv\n-f5\n-odump\n-k\n' > "$seeds/args/b"

status=0
run() {  # run TARGET SEEDS
  target=$1 corpus=$build/corpus/$1
  mkdir -p "$corpus"
  cp -n "$2"/* "$corpus"/ 2>/dev/null || true
  log=$build/findings/$target.log
  if "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=16384 -seed="${FUZZ_SEED:-1}" -print_final_stats=1 -artifact_prefix="$build/findings/$target-" >"$log" 2>&1; then
    execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "$target: ${execs:-?} executions, no findings"
  else
    echo "$target: FINDING (see $log)"; tail -n 30 "$log"; status=1
  fi
}
run split_fuzz "$seeds/split"
run contract_record_fuzz "$seeds/contract"
run staff_record_fuzz "$seeds/staff"
run info_file_fuzz "$seeds/info"
run command_line_fuzz "$seeds/args"
run contract_pass_fuzz "$seeds/pass-contract"
run staff_pass_fuzz "$seeds/pass-staff"
exit $status
