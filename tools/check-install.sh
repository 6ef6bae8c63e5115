#!/bin/sh
# check-install.sh BUILD_DIR: installs into a scratch prefix and builds the
# .deb, then checks that both give programs that validate the shipped
# samples in a directory holding the example reference data.
set -eu
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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
  cd - >/dev/null
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for page in 93042 93041 ruletext; do
  [ -f "$scratch/prefix/share/man/man1/$page.1" ] || { echo "missing manual page $page.1"; exit 1; }
done
validate_samples "$scratch/prefix/bin" "$scratch/prefix/share/staff-return-validators"

if command -v dpkg >/dev/null 2>&1; then
  (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB >/dev/null 2>&1)
  deb=$(ls "$scratch"/*.deb)
  dpkg -c "$deb" > "$scratch/contents"
  for f in usr/bin/93042 usr/bin/93041 usr/bin/ruletext usr/share/man/man1/93042.1.gz \
           usr/share/doc/staff-return-validators/copyright usr/share/doc/staff-return-validators/changelog.gz; do
    grep -q "\./$f" "$scratch/contents" || { echo "$f missing from the package"; exit 1; }
  done
  # A real install into a scratch root with its own package database.
  root=$scratch/root
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  : > "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root --log=/dev/null \
       -i "$deb" >/dev/null 2>&1
  dpkg --root="$root" -s staff-return-validators | grep -q "Status: install ok installed" \
    || { echo "the package did not install"; exit 1; }
  validate_samples "$scratch/root/usr/bin" "$scratch/root/usr/share/staff-return-validators"
fi
echo "install and package checks passed"
