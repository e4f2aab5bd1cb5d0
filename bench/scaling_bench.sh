#!/usr/bin/env bash
# How qvxgrep's directory search scales with its threads, beside ripgrep at
# the same thread counts, and what it costs besides time: peak resident
# memory, page faults, context switches, CPU migrations and futex calls.
#
# The rows: a term found nowhere in the C sources (-l, every byte of every
# *.c and *.h read) at each -j of --jobs, the same under `taskset -c 0,1`
# with default threads, and with default threads the one-term -l, -c and
# -n rows of a common word and -l on a tree of hard-linked copies (--copies
# N, made once with cp -al next to the tree), and -l of a chain of
# directories --depth N levels deep (made once in the bench cache; a file
# every 1,000 levels), where what the walk holds per level shows in the
# peak memory. Every command's output goes
# to a pipe (`| cat`), as a user's would; times are hyperfine medians of
# the tools run side by side in one hyperfine run, so that a busy machine
# slows both alike; read the ratios.
#
# The counters come from one more run each: GNU time (peak RSS, page
# faults), perf stat (context switches, migrations, and futex calls
# counted at the system call's tracepoint, which slows nothing) and strace
# -f -c (futex calls again: strace slows every system call, so threads that
# would have spun find each other asleep more often, and its time is not
# shown). A tool that is missing leaves its column empty.
#
# Not part of the test suite. See bench/README.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
readonly repo

usage() {
  cat <<'EOF'
Usage: bench/scaling_bench.sh [OPTIONS]

Options:
  --tree DIR        the tree to search (default: the linux-source tree of
                    the bench cache, as bench/compare_tools.sh unpacks it)
  --qvxgrep FILE    the qvxgrep to measure (default: build-rel/apps/qvxgrep/qvxgrep)
  --baseline FILE   also measure another qvxgrep build in the same runs
  --jobs LIST       ','-separated thread counts (default 1,2,4,8,13)
  --copies N        also search N hard-linked copies of the tree (default 4; 0: not)
  --depth N         also search a chain of N directories (default 10000; 0: not)
  --runs N          timed runs per command (default 10)
  --no-counters     times only
  -h, --help        show this help
EOF
}

die() {
  echo "scaling_bench: $*" >&2
  exit 2
}

cache=${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}
tree=${QVX_BENCH_TREE:-$cache/linux-source-6.1}
qvxgrep=${QVXGREP:-$repo/build-rel/apps/qvxgrep/qvxgrep}
baseline=
jobs=1,2,4,8,13
copies=4
depth=10000
runs=10
counters=1
while [ $# -gt 0 ]; do
  case $1 in
    --tree) tree=$2; shift 2 ;;
    --qvxgrep) qvxgrep=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-counters) counters=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -d "$tree" ] || die "no tree at $tree (run bench/compare_tools.sh once, or pass --tree)"
[ -x "$qvxgrep" ] || die "no qvxgrep at $qvxgrep"
[ -z "$baseline" ] || [ -x "$baseline" ] || die "no baseline at $baseline"
qvxgrep=$(realpath "$qvxgrep")
[ -z "$baseline" ] || baseline=$(realpath "$baseline")
command -v hyperfine >/dev/null || die "hyperfine is needed"
command -v rg >/dev/null || die "rg is needed"
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree of copies, made once beside the tree (hard links: no more disk).
copies_tree=
if [ "$copies" -gt 0 ]; then
  copies_tree="${tree%/}-x$copies"
  if [ ! -d "$copies_tree" ]; then
    mkdir -p "$copies_tree.tmp"
    for i in $(seq 1 "$copies"); do cp -al "$tree" "$copies_tree.tmp/$i"; done
    mv "$copies_tree.tmp" "$copies_tree"
  fi
fi

# The chain of directories, made once in the cache: d/d/d/..., with f.txt
# holding "needle" every 1,000 levels and at the bottom. Paths pass the
# system's limit on a name's length long before the bottom, so it is made
# one level at a time relative to the last.
deep_tree=
if [ "$depth" -gt 0 ]; then
  deep_tree="$cache/deep-$depth"
  if [ ! -d "$deep_tree" ]; then
    rm -rf "$deep_tree.tmp"
    python3 - "$deep_tree.tmp" "$depth" <<'PY'
import os, sys
root, depth = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
fd = os.open(root, os.O_RDONLY)
def leaf(text):
    with open(os.open("f.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as f:
        f.write(text)
for level in range(depth):
    if level % 1000 == 0:
        leaf("needle %d\n" % level)
    os.mkdir("d", dir_fd=fd)
    below = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = below
leaf("needle at the bottom\n")
PY
    mv "$deep_tree.tmp" "$deep_tree"
  fi
fi

rare=qvxNoSuchWord
common=kmalloc
qvx_rare() { printf '%q -l --no-ignore --binary -s %s -g %q %s .' "$1" "$2" '*.c;*.h' "$rare"; }
rg_rare() { printf "rg -l -uuu -s %s -g '*.[cC]' -g '*.[hH]' -F -e %s ." "$1" "$rare"; }

# The median of one hyperfine run's commands, in ms, one a line.
medians() {
  local json=$1
  python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]: print("%.1f" % (r["median"]*1000))' "$json"
}

# Peak RSS (MiB) and page faults, context switches, migrations, futex calls.
counters_of() {
  local cmd=$1 rss faults cs mig futex
  read -r rss faults < <(/usr/bin/time -f '%M %R' sh -c "$cmd | cat >/dev/null" 2>&1 >/dev/null | tail -1)
  rss=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
  cs= mig= futex= traced=
  if command -v perf >/dev/null; then
    local out
    out=$(perf stat -x, -e context-switches,cpu-migrations,syscalls:sys_enter_futex sh -c "$cmd | cat >/dev/null" \
      2>&1 >/dev/null || true)
    cs=$(awk -F, '/context-switches/ { print $1 }' <<<"$out")
    mig=$(awk -F, '/cpu-migrations/ { print $1 }' <<<"$out")
    traced=$(awk -F, '/sys_enter_futex/ { print $1 }' <<<"$out")
  fi
  if command -v strace >/dev/null; then
    # Only the search's own process: sh and cat make a few calls of their own.
    futex=$(eval "strace -f -c -e trace=futex -o $work/strace.txt $cmd" 2>/dev/null | cat >/dev/null; awk '$NF == "futex" { print $4 }' "$work/strace.txt")
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s' "$rss" "$faults" "${cs:--}" "${mig:--}" "${futex:-0}" "${traced:--}"
}

printf 'row\ttool\tmedian ms\tratio to rg\tpeak MiB\tfaults\tctx switches\tmigrations\tfutex (strace)\tfutex (perf)\n'

# One row: the commands (qvxgrep, the baseline if any, rg) side by side.
row() {
  local title=$1 dir=$2 q=$3 b=$4 r=$5
  local cmds=("$q") labels=(qvxgrep)
  [ -n "$baseline" ] && cmds+=("$b") && labels+=(baseline)
  cmds+=("$r") labels+=(rg)
  local hf=()
  for c in "${cmds[@]}"; do hf+=("sh -c \"cd $dir && $c | cat\""); done
  hyperfine -N -w 2 -r "$runs" --export-json "$work/h.json" "${hf[@]}" >/dev/null 2>&1
  mapfile -t med < <(medians "$work/h.json")
  local rg_ms=${med[-1]}
  for i in "${!cmds[@]}"; do
    local extra=''
    if [ "$counters" -eq 1 ]; then extra=$(cd "$dir" && counters_of "${cmds[$i]}"); fi
    printf '%s\t%s\t%s\t%s\t%s\n' "$title" "${labels[$i]}" "${med[$i]}" \
      "$(awk -v a="${med[$i]}" -v b="$rg_ms" 'BEGIN { printf "%.2f", a / b }')" "$extra"
  done
}

IFS=, read -r -a job_list <<<"$jobs"
for j in "${job_list[@]}"; do
  row "rare -l -j$j" "$tree" "$(qvx_rare "$qvxgrep" "-j$j")" "$(qvx_rare "${baseline:-x}" "-j$j")" "$(rg_rare "-j$j")"
done
row "rare -l, taskset -c 0,1" "$tree" "taskset -c 0,1 $(qvx_rare "$qvxgrep" '')" \
  "taskset -c 0,1 $(qvx_rare "${baseline:-x}" '')" "taskset -c 0,1 $(rg_rare '')"
row "rare -l" "$tree" "$(qvx_rare "$qvxgrep" '')" "$(qvx_rare "${baseline:-x}" '')" "$(rg_rare '')"
for mode in l c n; do
  row "common -$mode" "$tree" "$(printf '%q -%s --no-ignore --binary -s %s .' "$qvxgrep" "$mode" "$common")" \
    "$(printf '%q -%s --no-ignore --binary -s %s .' "${baseline:-x}" "$mode" "$common")" \
    "rg -$mode -uuu -s -F -e $common ."
done
if [ -n "$deep_tree" ]; then
  for j in -j1 ''; do
    row "deep $depth -l ${j:-default}" "$deep_tree" "$(printf '%q -l --no-ignore %s needle .' "$qvxgrep" "$j")" \
      "$(printf '%q -l --no-ignore %s needle .' "${baseline:-x}" "$j")" "rg -l -uuu ${j:+-j1} needle ."
  done
fi
if [ -n "$copies_tree" ]; then
  row "rare -l, $copies copies" "$copies_tree" "$(qvx_rare "$qvxgrep" '')" "$(qvx_rare "${baseline:-x}" '')" \
    "$(rg_rare '')"
fi
