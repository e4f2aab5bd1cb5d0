#!/usr/bin/env bash
# Regular expressions on the Linux source tree, side by side with rg (and a
# boolean of two regex terms with ugrep --bool): qvxgrep -s -E against rg,
# both matching case and printing matching lines to a pipe, default threads,
# under hyperfine -N with `sh -c '... | cat'`. Each row gives both medians
# and their ratio (qvxgrep's time over the other tool's), and checks first
# that both print the same number of lines (or files, for the boolean).
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: bench/regex_bench.sh --qvxgrep FILE [--runs N] [--tree DIR]

  --qvxgrep FILE   the qvxgrep to measure
  --runs N         timed runs per command (default 10)
  --tree DIR       the tree searched (default:
                   ~/.cache/qvxsearch-bench/linux-source-6.1)
USAGE
}

die() {
  echo "regex_bench: $*" >&2
  exit 2
}

qvxgrep=${QVXGREP:-}
runs=10
tree=${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}/linux-source-6.1
while [ $# -gt 0 ]; do
  case $1 in
    --qvxgrep) [ $# -ge 2 ] || die "--qvxgrep needs a file"; qvxgrep=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || die "--runs needs a number"; runs=$2; shift 2 ;;
    --tree) [ $# -ge 2 ] || die "--tree needs a folder"; tree=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -n "$qvxgrep" ] || { usage >&2; exit 2; }
qvxgrep=$(realpath "$qvxgrep")
[ -d "$tree" ] || die "no tree at $tree"
for tool in rg ugrep hyperfine jq; do command -v "$tool" >/dev/null || die "$tool is not installed"; done
cd "$tree"

# median COMMAND: hyperfine's median in milliseconds.
median() {
  local json
  json=$(mktemp)
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" "$1" >/dev/null
  jq '.results[0].median * 1000 | round' "$json"
  rm -f "$json"
}

# row LABEL QVXGREP-ARGS OTHER-COMMAND: the two medians and the ratio.
row() {
  local label=$1 ours=$2 theirs=$3 a b ta tb
  a=$(sh -c "$ours | wc -l")
  b=$(sh -c "$theirs | wc -l")
  [ "$a" = "$b" ] || echo "regex_bench: $label: qvxgrep prints $a lines, the other $b" >&2
  ta=$(median "sh -c '$ours | cat'")
  tb=$(median "sh -c '$theirs | cat'")
  printf '%-34s %7s ms %7s ms  %s\n' "$label" "$ta" "$tb" "$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.2fx", a / b }')"
}

printf '%-34s %10s %10s  %s\n' "search" "qvxgrep" "other" "ratio"
row "-E 'kmalloc.*GFP_ATOMIC' / rg" "$qvxgrep -s -E \"kmalloc.*GFP_ATOMIC\" ." "rg \"kmalloc.*GFP_ATOMIC\" ."
row "-E '^#include <linux/[a-z]+\\.h>' / rg" "$qvxgrep -s -E \"^#include <linux/[a-z]+\\.h>\" ." \
  "rg \"^#include <linux/[a-z]+\\.h>\" ."
row "-E 'k[mz]alloc' / rg" "$qvxgrep -s -E \"k[mz]alloc\" ." "rg \"k[mz]alloc\" ."
row "two regex terms -l / ugrep --bool" "$qvxgrep -s -l \"/kmalloc.*GFP_ATOMIC/ AND /k[mz]alloc/\" ." \
  "ugrep -rl --bool \"kmalloc.*GFP_ATOMIC k[mz]alloc\" ."
