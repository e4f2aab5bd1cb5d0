#!/usr/bin/env bash
# Quick start: installs what is missing, builds, and runs qvxgrep on the
# sample files that come with the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
QVX_TESTS=OFF scripts/build.sh -DQVX_BUILD_TESTS=OFF
qvxgrep=build/apps/qvxgrep/qvxgrep
show() { echo "\$ qvxgrep $*"; "$qvxgrep" "$@" || true; echo; }
show --text "$(cat samples/fox.txt)" --detail 'fox AND (dog OR cat)'
show --stdin -w 'quick NEAR brown' < samples/fox.txt
show --code -c 'a AND NOT b'
show --check 'a AND'
