#!/usr/bin/env bash
# What grep's everyday flags cost: each row times one qvxgrep search with a
# flag, the same search without it, and rg with the same flag, side by side
# in one run on the Linux source tree. A flag that only narrows or stops the
# search (-m, -t) should cost nothing or save time; one that changes what is
# printed (-v, -x) or the order (--sort) should stay within noise of the
# search without it. For -v the search without it is the one that selects
# the same lines, --per-line 'NOT word'.
#
# Every command's output goes to a pipe (grep-like tools stop at the first
# match when their output is /dev/null). Each figure is the median of --runs
# warm runs. compare_tools.sh runs this after its queries (--flags); it can
# run alone too.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: bench/flag_cost.sh --qvxgrep FILE [--runs N] [--tree DIR]

  --qvxgrep FILE   the qvxgrep to measure
  --runs N         timed runs per command (default 5)
  --tree DIR       the tree to search (default: the unpacked linux-source in
                   $QVX_BENCH_CACHE, ~/.cache/qvxsearch-bench unless set)
EOF
}

die() {
  echo "flag_cost: $*" >&2
  exit 2
}

qvxgrep=${QVXGREP:-}
runs=5
tree=
while [ $# -gt 0 ]; do
  case $1 in
    --qvxgrep) [ $# -ge 2 ] || die "--qvxgrep needs a file"; qvxgrep=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || die "--runs needs a number"; runs=$2; shift 2 ;;
    --tree) [ $# -ge 2 ] || die "--tree needs a folder"; tree=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -x "$qvxgrep" ] || die "no qvxgrep to measure (--qvxgrep FILE)"
qvxgrep=$(realpath "$qvxgrep")
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs takes a whole number of at least 1"
command -v rg >/dev/null || die "missing: rg (Debian package ripgrep)"
if [ -z "$tree" ]; then
  tree=$(ls -d "${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}"/linux-source-*/ 2>/dev/null | grep -v -- '-x[0-9]*/$' | head -n 1)
fi
[ -d "$tree" ] || die "no tree to search (--tree DIR; compare_tools.sh unpacks linux-source)"
cd "$tree"
export LC_ALL=C
out=$(mktemp)
trap 'rm -f "$out"' EXIT

now_us() {
  local t=$EPOCHREALTIME
  printf '%s' "${t/./}"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# time_cmd COMMAND: sets T_US (the median) and LINES (how many lines the
# command printed), its output read through a pipe.
time_cmd() {
  local cmd=$1 i t0 t1 samples=()
  eval "$cmd" 2>/dev/null | cat >"$out" || true
  LINES=$(wc -l <"$out")
  for ((i = 0; i < runs; i++)); do
    t0=$(now_us)
    eval "$cmd" 2>/dev/null | cat >"$out" || true
    t1=$(now_us)
    samples+=($((t1 - t0)))
  done
  T_US=$(printf '%s\n' "${samples[@]}" | median)
}

seconds() { awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# row LABEL FLAGS BASE-FLAGS RG-FLAGS: qvxgrep FLAGS, qvxgrep BASE-FLAGS
# (the search without the flag), rg RG-FLAGS, all on '.'.
row() {
  local label=$1 with=$2 without=$3 rg_flags=$4 w_us w_lines b_us b_lines
  time_cmd "$q $with ."
  w_us=$T_US w_lines=$LINES
  time_cmd "$q $without ."
  b_us=$T_US b_lines=$LINES
  time_cmd "rg $rg_flags ."
  printf '  %-30s %8s %8s %8s  %6s %6s  %s\n' "$label" "$(seconds "$w_us")" "$(seconds "$b_us")" \
    "$(seconds "$T_US")" "$(ratio "$w_us" "$b_us")" "$(ratio "$w_us" "$T_US")" "$w_lines / $b_lines / $LINES"
}

# --no-ignore --binary: every file, as rg -uuu searches them.
q="$(printf '%q' "$qvxgrep") --no-ignore --binary"
echo "What the everyday flags cost ($runs runs each, median seconds, default threads)"
printf '  %-30s %8s %8s %8s  %6s %6s  %s\n' flag 'with' without 'rg with' 'w/wo' 'w/rg' 'lines (with / without / rg)'
row '-m 1 (-n, a common word)' '-s -n -m 1 kmalloc' '-s -n kmalloc' '-n -m 1 -uuu kmalloc'
row '-v -c (a common word)' '-s -v -c kmalloc' '-s -c --per-line "NOT kmalloc"' '-v -c -uuu kmalloc'
row '-x -c (a line of one brace)' '-s -x -c -F "}"' '-s -c -F "}"' '-x -c -uuu -F "}"'
row '--sort path (-l)' '-s -l --sort path kmalloc' '-s -l kmalloc' '-l --sort path -uuu kmalloc'
row '--sort modified (-l)' '-s -l --sort modified kmalloc' '-s -l kmalloc' '-l --sort modified -uuu kmalloc'
row '-t c (-l)' '-s -l -t c kmalloc' '-s -l -g "*.c;*.h;*.c.in;*.h.in" kmalloc' '-l -t c -uuu kmalloc'
