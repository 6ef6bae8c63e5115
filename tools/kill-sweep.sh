#!/bin/bash
# Kills a long -c run of the contract program with SIGKILL at random moments
# and checks what it leaves: the control file is the user's original or a
# version the run renamed into place (never torn, never with another mode),
# the information file is absent or whole, and the next run in the same
# directory works. Prints the figures.
# Usage: tools/kill-sweep.sh BUILD_DIR [trials] [records]
#   BUILD_DIR holds contract/93042, data/93042.bin, tools/datagen/datagen and
#   tools/faultinject/libfaultinject.so (which records the renamed versions).
set -u
build=$(cd "$1" && pwd)
trials=${2:-200}
records=${3:-20000}
repo=$(cd "$(dirname "$0")/.." && pwd)
program=$build/contract/93042
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/datagen/datagen" 93042 "$records" "$work/0011_042.csv" --seed 3 --breach-percent 5
control='[Control]
Transaction=Amend

[Contact]
Name=A. User
Email=a.user@example.org
Telephone=0123
'

# A fresh run directory: reference files, the data (linked), the user's
# control file (owner only) and a stale information file.
setup() {
  rm -rf "$1" && mkdir "$1"
  cp "$repo"/data/93042va.csv "$repo"/data/93042rl.csv "$repo"/data/postcode.csv "$repo"/data/subjcode.csv \
     "$build"/data/93042.bin "$1"/
  ln -s "$work/0011_042.csv" "$1/0011_042.csv"
  printf '%s' "$control" >"$1/0011_042.ctl"
  chmod 600 "$1/0011_042.ctl"
  printf '[Main]\nNumberOfErrors=99\n\n' >"$1/93042.INF"
}

# Whole: every line a [section] or a key=value inside one, each section
# closed by an empty line.
whole_info() {
  awk 'BEGIN { open = 0; bad = 0 }
       /^\[.*\]$/ { open = 1; next }
       /^$/ { open = 0; next }
       { if (!open || index($0, "=") == 0) bad = 1 }
       END { exit (bad || open) }' "$1" && [ -z "$(tail -c 1 "$1")" ]
}

# The versions a finished run renames into place, and how long it takes.
setup "$work/base"
mkdir "$work/versions"
start=$(date +%s%N)
(cd "$work/base" && FAULT_SNAPSHOT="$work/versions" LD_PRELOAD="$build/tools/faultinject/libfaultinject.so" \
  "$program" 0011_042.csv -c -q -e0 >/dev/null 2>&1)
base_status=$?
duration=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds
cp "$work/base/0011_042.ctl" "$work/versions/final.ctl"
(cd "$work/base" && ls) | sort >"$work/base.list"

killed=0 finished=0 original=0 intermediate=0 final=0 torn=0 mode=0 info_whole=0 info_absent=0 info_broken=0
leftover=0 rerun_bad=0
for i in $(seq "$trials"); do
  run=$work/run
  setup "$run"
  # Half the kills land anywhere in the run, half in its last tenth, where
  # the files are rewritten.
  if [ $((i % 2)) -eq 0 ]; then
    delay=$(( RANDOM * 32768 + RANDOM )); delay=$(( delay % (duration * 11 / 10 + 1) ))
  else
    delay=$(( duration * 9 / 10 + (RANDOM * 32768 + RANDOM) % (duration / 5 + 1) ))
  fi
  seconds=$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))
  (cd "$run" && timeout --foreground -s KILL "$seconds" "$program" 0011_042.csv -c -q -e0 >/dev/null 2>&1)
  status=$?
  if [ $status -eq 137 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi

  if cmp -s <(printf '%s' "$control") "$run/0011_042.ctl"; then
    original=$((original + 1))
  elif cmp -s "$work/versions/final.ctl" "$run/0011_042.ctl"; then
    final=$((final + 1))
  else
    match=0
    for v in "$work"/versions/*.ctl; do cmp -s "$v" "$run/0011_042.ctl" && { match=1; break; }; done
    if [ $match -eq 1 ]; then intermediate=$((intermediate + 1)); else torn=$((torn + 1)); echo "torn control file at ${seconds}s"; fi
  fi
  [ "$(stat -c %a "$run/0011_042.ctl")" = 600 ] || mode=$((mode + 1))
  if [ ! -e "$run/93042.INF" ]; then info_absent=$((info_absent + 1))
  elif whole_info "$run/93042.INF"; then info_whole=$((info_whole + 1))
  else info_broken=$((info_broken + 1)); echo "broken information file at ${seconds}s"; fi
  extra=$( (cd "$run" && ls) | sort | comm -13 "$work/base.list" - )
  [ -n "$extra" ] && { leftover=$((leftover + 1)); [ -n "${VERBOSE:-}" ] && echo "left behind: $extra"; }

  # The next run in the same directory must not be hindered by the last.
  (cd "$run" && "$program" 0011_042.csv -c -q -e0 >/dev/null 2>&1)
  s2=$?
  if [ $s2 -ne $base_status ] || ! whole_info "$run/93042.INF"; then rerun_bad=$((rerun_bad + 1)); echo "rerun after ${seconds}s: exit $s2"; fi
done

echo "records $records, fault-free run ${duration}us, exit $base_status, $(ls "$work"/versions/*.ctl | wc -l) control versions"
echo "trials $trials: killed $killed, finished before the kill $finished"
echo "control file: original $original, intermediate version $intermediate, final $final, torn $torn, mode changed $mode"
echo "information file: whole $info_whole, absent $info_absent, broken $info_broken"
echo "runs leaving extra files $leftover, reruns failing $rerun_bad"
[ $torn -eq 0 ] && [ $mode -eq 0 ] && [ $info_broken -eq 0 ] && [ $rerun_bad -eq 0 ]
