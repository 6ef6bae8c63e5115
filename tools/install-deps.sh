#!/bin/sh
# Installs the Debian packages that the build and every test use, those not
# installed yet. The one list of them: .ci/run and the README call this.
set -eu

# Add a package here, with the part that needs it; nowhere else.
packages="
cmake g++ make
libcli11-dev nlohmann-json3-dev
libgtest-dev googletest
clang libclang-rt-14-dev
chromium
man-db lintian
"
# The wasm build of tools/browser and its page test (in both browsers):
packages="$packages
emscripten node-acorn firefox-esr
"

need=""
for p in $packages; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -Eq '^install ok (installed|triggers-)' || need="$need $p"
done
[ -z "$need" ] && exit 0

echo "Installing:$need"
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
