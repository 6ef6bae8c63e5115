#!/bin/sh
# check-install.sh BUILD_DIR: installs into a scratch prefix and builds the
# .deb and installs it into a scratch root, then checks that both hold every
# program, manual page, data and doc file, and that their programs work
# from the installed data.
set -eu
build=$(cd "$1" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

has_files() {  # has_files PREFIX [deb]
  top=$1
  "$tools/installed-files.sh" "$build" ${2:-} > "$scratch/expected"
  while read -r f; do
    [ -f "$top/$f" ] || { echo "missing from $top: $f"; exit 1; }
  done < "$scratch/expected"
  # A program without its manual page is caught even if the list forgot it.
  for program in "$top"/bin/*; do
    page=$(basename "$program").1
    [ -f "$top/share/man/man1/$page" ] || [ -f "$top/share/man/man1/$page.gz" ] \
      || { echo "no manual page for $program"; exit 1; }
  done
}

validate_samples() {  # validate_samples BIN_DIR SHARE_DIR
  bin=$1 share=$2 run="$scratch/run"
  rm -rf "$run"; mkdir -p "$run"
  cp "$share"/* "$run"/
  cd "$run"
  for program in 93042 93041; do
    case $program in 93042) kind=contract ;; *) kind=staff ;; esac
    [ -x "$bin/$program" ] || { echo "missing $bin/$program"; exit 1; }
    set +e
    "$bin/$program" "$kind-sample.csv" -q -x >/dev/null 2>&1
    s1=$?
    "$bin/$program" "$kind-sample.asc" -tf -q -x >/dev/null 2>&1
    s2=$?
    set -e
    for s in $s1 $s2; do
      [ "$s" -eq 0 ] || [ "$s" -eq 1 ] || { echo "$program ended with status $s"; exit 1; }
    done
    grep -q "Record" "$program.err" || { echo "$program wrote no error report"; exit 1; }
  done
  if [ -x "$bin/validator-report" ]; then
    "$bin/93042" contract-sample.csv -uc -q >/dev/null 2>&1 || true
    # 1 is the sample's errors; 2 and 3 are failures of the tool.
    set +e
    "$bin/validator-report" --code 93042 . report.html >/dev/null
    s=$?
    set -e
    [ "$s" -le 1 ] && [ -s report.html ] || { echo "installed validator-report failed ($s)"; exit 1; }
  fi
  # The front-end finds the programs and data of its own install.
  if [ -x "$bin/validate-return" ]; then
    mkdir "$run/empty" && cd "$run/empty"
    set +e
    "$bin/validate-return" -q "$share/contract-sample.csv" > "$scratch/verdict" 2>&1
    s=$?
    set -e
    grep -q ": FAILED, 7 errors and 1 warning in 33 records" "$scratch/verdict" && [ "$s" -eq 1 ] \
      || { echo "installed validate-return: status $s"; cat "$scratch/verdict"; exit 1; }
  fi
  cd "$scratch"
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
has_files "$prefix"
validate_samples "$prefix/bin" "$prefix/share/staff-return-validators"

if command -v dpkg >/dev/null 2>&1; then
  (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB >/dev/null 2>&1)
  deb=$(ls "$scratch"/*.deb)
  # A real install into a scratch root with its own package database.
  root=$scratch/root
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  : > "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root --log=/dev/null \
       -i "$deb" >/dev/null 2>&1
  dpkg --root="$root" -s staff-return-validators | grep -q "Status: install ok installed" \
    || { echo "the package did not install"; exit 1; }
  has_files "$root/usr" deb
  validate_samples "$root/usr/bin" "$root/usr/share/staff-return-validators"
fi
echo "install and package checks passed"
