#!/usr/bin/env bash
# Quick start: installs what is missing, builds, and runs qvxgrep on the
# sample files that come with the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "Building (log in build/build.log) ..."
mkdir -p build
if ! scripts/build.sh -DQVX_BUILD_TESTS=OFF > build/build.log 2>&1; then
  tail -n 30 build/build.log
  exit 1
fi
qvxgrep=build/apps/qvxgrep/qvxgrep
show() {
  local line='$ qvxgrep' arg
  for arg in "$@"; do
    if [[ $arg =~ ^[A-Za-z0-9_./,=-]+$ ]]; then line+=" $arg"; else line+=" '${arg//\'/\'\\\'\'}'"; fi
  done
  printf '\n%s\n' "$line"
  local status=0
  "$qvxgrep" "$@" || status=$?
  echo "(exit status $status)"
}
show 'dog AND NOT fox' samples
show -n -C1 'quick NEAR brown' samples
show -i 'ärger OR мир' samples
show --per-line -n 'dog AND NOT cat' samples
show -l -w 'dog OR milk' samples
show -w --fields dir,name,size 'dog OR milk' samples
show -g '*.txt' --json 'vet NEAR dog' samples
show --text "$(head -n 1 samples/fox.txt)" --detail 'fox AND (dog OR cat*)'
show -s --code 'a AND NOT b'
show --check 'a AND'
