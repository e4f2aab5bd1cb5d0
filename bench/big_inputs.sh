#!/usr/bin/env bash
# qvxgrep on the inputs a directory tree does not have, side by side with
# the tools a user would pick instead: one large file with a rare term, one
# larger file without it, a 3 GiB sparse file with the term at 2.4 GiB, a
# 3 GiB pipe on standard input, and start-up.
#
# Every command's output goes to a pipe (grep-like tools stop at the first
# match when their output is /dev/null). Each row is the median of --runs
# warm runs and the peak resident set size of one more under GNU time; the
# ratio is qvxgrep's time over the other tool's.
#
# compare_tools.sh runs this after its queries; it can run alone too.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: bench/big_inputs.sh --qvxgrep FILE [--runs N] [--dir DIR]

  --qvxgrep FILE   the qvxgrep to measure
  --runs N         timed runs per command (default 5)
  --dir DIR        where the generated files go (default: a folder in
                   $QVX_BENCH_CACHE, ~/.cache/qvxsearch-bench unless set);
                   they take about 400 MiB of disk (the sparse file takes
                   almost none)
EOF
}

die() {
  echo "big_inputs: $*" >&2
  exit 2
}

qvxgrep=${QVXGREP:-}
runs=5
dir=${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}/big-inputs
while [ $# -gt 0 ]; do
  case $1 in
    --qvxgrep) [ $# -ge 2 ] || die "--qvxgrep needs a file"; qvxgrep=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || die "--runs needs a number"; runs=$2; shift 2 ;;
    --dir) [ $# -ge 2 ] || die "--dir needs a folder"; dir=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -x "$qvxgrep" ] || die "no qvxgrep to measure (--qvxgrep FILE)"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs takes a whole number of at least 1"
command -v rg >/dev/null || die "missing: rg (Debian package ripgrep)"
[ -x /usr/bin/time ] || die "missing: /usr/bin/time (Debian package time)"
export LC_ALL=C

# ---------------------------------------------------------------- inputs

# Prose-like lines of a few words, so that every tool does real work on
# every byte; the rare term appears once, at the very end of the first file.
make_file() {
  local path=$1 mib=$2 tail=$3
  [ -s "$path" ] && return
  echo "big_inputs: writing $path ($mib MiB)" >&2
  awk -v mib="$mib" 'BEGIN {
    srand(7); split("alpha beta gamma delta epsilon zeta theta kappa lambda sigma", w, " ")
    line = ""; for (i = 0; i < 4096; i++) { s = ""; for (j = 0; j < 11; j++) s = s w[int(rand() * 10) + 1] " "; line = line s "\n" }
    for (n = 0; n < mib * 1048576; n += length(line)) printf "%s", line
  }' >"$path.partial"
  printf '%s' "$tail" >>"$path.partial"
  mv "$path.partial" "$path"
}

mkdir -p "$dir/f64" "$dir/f320" "$dir/sparse"
make_file "$dir/f64/text.txt" 64 $'rareword here\n'
make_file "$dir/f320/text.txt" 320 ''
mkdir -p "$dir/f1024"
make_file "$dir/f1024/text.txt" 1024 $'rareword here\n'
if [ ! -s "$dir/sparse/sparse.bin" ]; then
  truncate -s 3G "$dir/sparse/sparse.bin"
  printf 'needle' | dd of="$dir/sparse/sparse.bin" bs=1 seek=$((2400 * 1024 * 1024)) conv=notrunc status=none
fi

# ---------------------------------------------------------------- timing

now_us() {
  local t=$EPOCHREALTIME
  printf '%s' "${t/./}"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# time_cmd COMMAND: sets T_US (median) and RSS_KB; the command's standard
# output goes through a pipe into a file, its status is kept in STATUS and
# its first output line in FIRST.
time_cmd() {
  local cmd=$1 i t0 t1 samples=()
  eval "$cmd" 2>/dev/null | cat >"$dir/out" || true
  for ((i = 0; i < runs; i++)); do
    t0=$(now_us)
    eval "$cmd" 2>/dev/null | cat >"$dir/out" || true
    t1=$(now_us)
    samples+=($((t1 - t0)))
  done
  T_US=$(printf '%s\n' "${samples[@]}" | median)
  STATUS=0
  /usr/bin/time -f %M -o "$dir/rss" bash -c "set -o pipefail; $cmd | cat >'$dir/out'" 2>/dev/null || STATUS=$?
  RSS_KB=$(tail -n 1 "$dir/rss")
  [[ $RSS_KB =~ ^[0-9]+$ ]] || RSS_KB=0
  FIRST=$(head -n 1 "$dir/out")
}

row() {
  local what=$1 qvx_cmd=$2 other_label=$3 other_cmd=$4 q_us q_rss q_first q_status
  time_cmd "$qvx_cmd"
  q_us=$T_US q_rss=$RSS_KB q_first=$FIRST q_status=$STATUS
  time_cmd "$other_cmd"
  printf '  %-34s %9.4f %7.1f  %-18s %9.4f %7.1f  %6.2f  %s / %s\n' "$what" \
    "$(awk -v u="$q_us" 'BEGIN { print u / 1e6 }')" "$(awk -v k="$q_rss" 'BEGIN { print k / 1024 }')" \
    "$other_label" "$(awk -v u="$T_US" 'BEGIN { print u / 1e6 }')" "$(awk -v k="$RSS_KB" 'BEGIN { print k / 1024 }')" \
    "$(awk -v a="$q_us" -v b="$T_US" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
    "${q_first:-(nothing, exit $q_status)}" "${FIRST:-(nothing, exit $STATUS)}"
}

q=$(printf '%q' "$qvxgrep")
echo "Big inputs and start-up ($runs runs each, median seconds, peak MiB; ratio = qvxgrep / other)"
printf '  %-34s %9s %7s  %-18s %9s %7s  %6s  %s\n' work qvxgrep MiB other seconds MiB ratio 'answers (qvxgrep / other)'
row 'rare term, one 64 MiB file' "$q -l rareword $dir/f64" 'rg -l' "rg -l rareword $dir/f64"
row 'rare term, 64 MiB, -j1' "$q -l -j1 rareword $dir/f64" 'rg -j1 -l' "rg -j1 -l rareword $dir/f64"
row 'absent term, one 320 MiB file' "$q -l nosuchword $dir/f320" 'rg -l' "rg -l nosuchword $dir/f320"
row 'term at 2.4 GiB, 3 GiB sparse file' "$q -l needle $dir/sparse" 'grep -c -a -F' "grep -c -a -F needle $dir/sparse/sparse.bin"
row '3 GiB pipe on --stdin (no match)' "head -c 3G /dev/zero | $q --stdin x; echo \$?" 'grep -c' "head -c 3G /dev/zero | grep -c x"
f320=$dir/f320/text.txt
row '-c of a common word, 320 MiB file' "$q -s -c beta $f320" 'grep -c' "grep -c beta $f320"
row '-n of a common word, 320 MiB file' "$q -s -n beta $f320 | tail -n 1" 'rg -n' "rg -n beta $f320 | tail -n 1"
row 'first line of -n, 320 MiB file' "$q -s -n beta $f320 | head -n 1" 'grep -n' "grep -n beta $f320 | head -n 1"
row '-n of a rare term, 1 GiB file' "$q -s -n rareword $dir/f1024" 'rg -n' "rg -n rareword $dir/f1024"
ten="for i in 1 2 3 4 5 6 7 8 9 10; do cat $f320; done"
row '-c, 3.1 GiB of text through a pipe' "$ten | $q -s -c beta" 'grep -c' "$ten | grep -c beta"
row '-c, 3 GiB of yes through a pipe' "yes 'hello world' | head -c 3G | $q -s -c hello" 'grep -c' \
  "yes 'hello world' | head -c 3G | grep -c hello"
row 'start-up' "$q --check a; echo \$?" 'rg --version' "rg --version"
