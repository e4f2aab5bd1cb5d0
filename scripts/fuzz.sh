#!/usr/bin/env bash
# The fuzz targets of tests/fuzz, built with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into FUZZ_BUILD_DIR (default build-fuzz/).
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options]
#       runs one target for SECONDS with its seeds and dictionary, keeping its
#       working corpus in build-fuzz/corpus/TARGET from run to run;
#   scripts/fuzz.sh --all SECONDS
#       runs every target for SECONDS, as many at a time as there are cores,
#       each from its seeds alone into a scratch corpus that is thrown away
#       (what CI does).
#
# The seeds in the tree are only read. An input that crashes a target is
# kept as build-fuzz/crashes/TARGET/crash-*, one that takes longer than the
# target's timeout (25 s; 1 s for segment) as timeout-* there; rerun it with
# build-fuzz/tests/fuzz/fuzz_TARGET FILE. The exit status is 1 when a target
# crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(binary_form expression ignore_rules line_scan near_join qvxgrep_options segment text_form wildcard)
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}

usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options] | --all SECONDS" >&2
  echo "targets: ${targets[*]}" >&2
  exit 2
}

build() {
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQVX_FUZZ=ON -DQVX_SANITIZE=ON -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCH=OFF -DQVX_BUILD_BUILDER=OFF >/dev/null
  fi
  # One build at a time: two runs started together would otherwise link
  # against a library the other is writing.
  mkdir -p "$build_dir"
  flock "$build_dir/.build-lock" cmake --build "$build_dir" -j "$(nproc)" --target "${@/#/fuzz_}" >/dev/null
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The seconds one input may take before libFuzzer reports it as a finding.
# The executor's work is bounded by its code times its text, and the segment
# target's texts are short, so a slow segment there is a fault to be found.
declare -A timeouts=([segment]=1)

# run TARGET SECONDS CORPUS LOG [libFuzzer options]: new inputs go to CORPUS
# only (libFuzzer writes to its first corpus folder), the seeds are read.
run() {
  local target=$1 seconds=$2 corpus=$3 log=$4
  shift 4
  local crashes="$build_dir/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  "$build_dir/tests/fuzz/fuzz_$target" "$corpus" "tests/fuzz/$target/seeds" -dict="tests/fuzz/$target.dict" \
    -max_total_time="$seconds" -timeout="${timeouts[$target]:-25}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$@" >"$log" 2>&1
}

# The executions of a finished run, from libFuzzer's final statistics (or,
# in fork mode, which has none, its last status line).
executions() {
  local n
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
  [ -n "$n" ] || n=$(grep -ao '^#[0-9]*' "$1" | tail -n 1 | tr -d '#')
  echo "${n:-an unknown number of}"
}

[ $# -ge 2 ] || usage
case $2 in '' | *[!0-9]*) usage ;; esac

if [ "$1" = --all ]; then
  seconds=$2
  build "${targets[@]}"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    (
      status=0
      run "$target" "$seconds" "$scratch/$target" "$scratch/$target.log" || status=$?
      echo $status >"$scratch/$target.status"
    ) &
  done
  wait
  failed=()
  for target in "${targets[@]}"; do
    if [ "$(cat "$scratch/$target.status")" = 0 ]; then
      echo "fuzz $target: $(executions "$scratch/$target.log") executions, no crash"
    else
      echo "fuzz $target: CRASHED; the end of its log:" >&2
      tail -n 40 "$scratch/$target.log" >&2
      failed+=("$target")
    fi
  done
  [ ${#failed[@]} -eq 0 ] || { echo "fuzz: crashed: ${failed[*]} (inputs in $build_dir/crashes)" >&2; exit 1; }
  exit 0
fi

target=$1 seconds=$2
shift 2
[[ " ${targets[*]} " == *" $target "* ]] || usage
build "$target"
mkdir -p "$build_dir/logs"
log="$build_dir/logs/$target.log"
status=0
run "$target" "$seconds" "$build_dir/corpus/$target" "$log" "$@" || status=$?
tail -n 20 "$log"
echo "fuzz $target: $(executions "$log") executions; corpus $build_dir/corpus/$target, log $log"
[ $status -eq 0 ] || { echo "fuzz $target: crashed (inputs in $build_dir/crashes/$target)" >&2; exit 1; }
