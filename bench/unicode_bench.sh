#!/usr/bin/env bash
# Non-English text, side by side with rg: for each word of a table, the
# files and per-file line counts of `qvxgrep -c` against `rg -c -F` in the
# same case rule (-i: both fold case; -s: both exact), then the median wall
# time of each over --runs runs (hyperfine, every tool's output to a pipe).
#
# Two trees: Documentation/translations of the linux-source tree in the
# bench cache (Italian, Spanish, Chinese, Japanese, Korean), and a tree made
# once from tests/data/unicode (German, Russian, Greek, French, Polish
# prose), each text copied into many files with its lines shuffled so that
# every file differs.
#
#   bench/unicode_bench.sh [--runs N] [--qvxgrep FILE] [--baseline FILE]
#
# Prints a table: tree, word, rule, agreement, qvxgrep ms, rg ms, ratio (and
# the baseline's ms when given). Exit status 1 when some answer disagreed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}
runs=5
qvxgrep=
baseline=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --qvxgrep) qvxgrep=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unicode_bench: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$qvxgrep" ] || qvxgrep=$repo/build-rel/apps/qvxgrep/qvxgrep
for tool in rg hyperfine; do
  command -v $tool >/dev/null || { echo "unicode_bench: $tool is missing (apt-get install ripgrep hyperfine)" >&2; exit 2; }
done
[ -x "$qvxgrep" ] || { echo "unicode_bench: no qvxgrep at $qvxgrep" >&2; exit 2; }

translations=$cache/linux-source-6.1/Documentation/translations
prose=$cache/unicode-prose
if [ ! -d "$prose" ]; then
  mkdir -p "$prose.tmp"
  for f in "$repo"/tests/data/unicode/*.txt; do
    name=$(basename "$f" .txt)
    mkdir -p "$prose.tmp/$name"
    for i in $(seq 1 400); do
      # Every copy keeps all lines, in an order of its own.
      awk -v seed="$i" 'BEGIN { srand(seed) } { print rand() "\t" $0 }' "$f" | sort -k1,1 | cut -f2- \
        > "$prose.tmp/$name/part$i.txt"
    done
  done
  mv "$prose.tmp" "$prose"
fi

# tree|word pairs; the word is searched in both rules.
words=(
  "translations|funzione" "translations|perché" "translations|più" "translations|内核" "translations|驱动"
  "translations|カーネル" "translations|커널" "translations|Documentazione"
  "prose|für" "prose|größe" "prose|über" "prose|файл" "prose|система" "prose|МИР" "prose|και" "prose|ΕΛΛΆΔΑ"
  "prose|été" "prose|ÉCOLE" "prose|się" "prose|ŻÓŁW" "prose|żółw"
)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
printf '%-12s %-16s %-4s %-6s %10s %10s %7s%s\n' tree word rule agree qvxgrep_ms rg_ms ratio \
  "${baseline:+ $(printf '%10s' baseline_ms)}"
for pair in "${words[@]}"; do
  tree_name=${pair%%|*}
  word=${pair#*|}
  case $tree_name in translations) dir=$translations ;; prose) dir=$prose ;; esac
  [ -d "$dir" ] || continue
  for rule in -i -s; do
    (cd "$dir" && "$qvxgrep" $rule -c -- "$word" . | sed 's#^\./##' | sort) > "$tmp/q" || true
    (cd "$dir" && rg $rule -F -c -- "$word" . | sed 's#^\./##' | sort) > "$tmp/r" || true
    if cmp -s "$tmp/q" "$tmp/r"; then agree=same; else agree=DIFF; status=1; fi
    json=$tmp/h.csv
    cmds=(--command-name q "cd '$dir' && '$qvxgrep' $rule -c -- '$word' . | cat"
          --command-name r "cd '$dir' && rg $rule -F -c -- '$word' . | cat")
    [ -n "$baseline" ] && cmds+=(--command-name b "cd '$dir' && '$baseline' $rule -c -- '$word' . | cat")
    hyperfine --shell=sh -w 1 -r "$runs" -i --export-csv "$json" "${cmds[@]}" >/dev/null 2>&1
    read -r qms rms bms < <(awk -F, 'NR > 1 { m[$1] = $4 * 1000 }
      END { printf "%.1f %.1f %s\n", m["q"], m["r"], ("b" in m) ? sprintf("%.1f", m["b"]) : "-" }' "$json")
    ratio=$(awk -v a="$qms" -v b="$rms" 'BEGIN { printf "%.2f", a / b }')
    printf '%-12s %-16s %-4s %-6s %10s %10s %7s%s\n' "$tree_name" "$word" "$rule" "$agree" "$qms" "$rms" "$ratio" \
      "${baseline:+ $(printf '%10s' "$bms")}"
    if [ "$agree" = DIFF ]; then diff "$tmp/q" "$tmp/r" | head -5 | sed 's/^/    /'; fi
  done
done
exit $status
