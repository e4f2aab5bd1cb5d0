#!/usr/bin/env bash
# The file index of qvxgrep (--index) on a large real tree: what building it
# costs (time, size, against one scan of the tree), and the boolean queries
# of compare_tools.sh through it, with and without a refresh first, beside
# ugrep with its default threads and qvxgrep's own scan.
#
# Every command's output goes through a pipe into a file (never /dev/null).
# The lists of files found through the index must equal the scan's exactly;
# any difference is an error. Each command runs once untimed, then --runs
# times for the median wall time. A cold-cache row (caches dropped before
# each run) is added where /proc/sys/vm/drop_caches can be written.
#
# With Watchman installed, the same queries run again through an index that
# Watchman vouches for (a server of the script's own, in its temporary
# folder, stopped at the end): no walk, only the candidates and what
# changed are looked at; strace -c counts the stat calls of one such
# search where strace is installed. --scale adds the scale row: the same
# selective query on the tree and on a tree of about a million files made
# of hard-linked copies of it (cp -al, kept under the bench cache), scan
# against the index with Watchman.
#
# Called by compare_tools.sh --index, or on its own; not part of the test
# suite (it takes minutes: the build reads the whole tree).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=5
scale=0
tree=${QVX_BENCH_TREE:-${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}/linux-source-6.1}
qvxgrep=${QVXGREP:-$repo/build-bench/apps/qvxgrep/qvxgrep}

usage() {
  cat <<'USAGE'
Usage: bench/index_bench.sh [--runs N] [--tree DIR] [--qvxgrep FILE] [--scale]

Defaults: 5 runs, the linux-source tree of compare_tools.sh, the qvxgrep of
build-bench/ (QVX_BENCH_TREE and QVXGREP set the same).
USAGE
}

while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    --qvxgrep) qvxgrep=$2; shift 2 ;;
    --scale) scale=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -d "$tree" ] || { echo "index_bench: no tree at $tree (run compare_tools.sh once to unpack it)" >&2; exit 2; }
[ -x "$qvxgrep" ] || { echo "index_bench: no qvxgrep at $qvxgrep" >&2; exit 2; }
# The runs happen inside the tree: a relative path names a file from here.
qvxgrep=$(cd "$(dirname "$qvxgrep")" && pwd)/$(basename "$qvxgrep")
command -v ugrep >/dev/null || { echo "index_bench: ugrep is missing" >&2; exit 2; }
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/qvx-index-bench.XXXXXX")
watchman_dir=$work/watchman
stop_watchman() {
  [ -S "$watchman_dir/sock" ] || return 0
  watchman --sockname="$watchman_dir/sock" shutdown-server >/dev/null 2>&1 || true
  [ -f "$watchman_dir/pid" ] && kill "$(cat "$watchman_dir/pid")" 2>/dev/null || true
}
trap 'stop_watchman; rm -rf "$work"' EXIT
index=$work/tree.qvxindex
cd "$tree"

now_us() {
  local t=$EPOCHREALTIME
  printf '%s' "${t/./}"
}

# time_us OUT CMD: the wall time of one run of CMD, its output piped to OUT.
time_us() {
  local out=$1 cmd=$2 t0 t1
  t0=$(now_us)
  eval "$cmd" | cat >"$out"
  t1=$(now_us)
  printf '%s' $((t1 - t0))
}

# median_us OUT CMD: one untimed run, then the median of $runs.
median_us() {
  local out=$1 cmd=$2 samples=() i
  eval "$cmd" | cat >"$out"
  for ((i = 0; i < runs; i++)); do samples+=("$(time_us "$out" "$cmd")"); done
  printf '%s\n' "${samples[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

fmt_s() { awk -v us="$1" 'BEGIN { printf "%.3f s", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f x", a / b }'; }

cold=0
if [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then cold=1; fi
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

echo "Index of $tree with $qvxgrep"
scan_us=$(median_us "$work/scan.out" "$(printf '%q' "$qvxgrep") -l -s qvxNoSuchWord .")
t0=$(now_us)
"$qvxgrep" --index "$index" --index-refresh-only --progress . 2>&1 | tail -n 1 | cat >"$work/build.out"
t1=$(now_us)
build_us=$((t1 - t0))
indexed=$(sed -n 's/.*read (\([0-9]*\) MiB).*/\1/p' "$work/build.out")
size=$(($(stat -c %s "$index") >> 20))
refresh_us=$(median_us "$work/refresh.out" "$(printf '%q' "$qvxgrep") --index $(printf '%q' "$index") --index-refresh-only .")
printf '  build:            %s (%s one scan of every file, %s)\n' "$(fmt_s "$build_us")" \
  "$(ratio "$build_us" "$scan_us")" "$(fmt_s "$scan_us")"
printf '  size:             %s MiB for %s MiB indexed (%s%%)\n' "$size" "${indexed:-?}" \
  "$(awk -v a="$size" -v b="${indexed:-0}" 'BEGIN { printf "%.1f", b ? 100 * a / b : 0 }')"
printf '  refresh, nothing changed: %s\n' "$(fmt_s "$refresh_us")"
# What listing the tree costs alone, the floor of any search that walks it:
# rg on all its threads, every file (-uuu, as qvxgrep walks by default).
if command -v rg >/dev/null; then
  list_us=$(median_us "$work/list.out" "rg --files -uuu .")
  printf '  listing the tree (rg --files -uuu): %s\n' "$(fmt_s "$list_us")"
fi

# The five boolean queries of compare_tools.sh: and, or, not, phrase, word;
# and names beyond ASCII in either case, which the index folds as the
# search does.
queries=(
  'and|kmalloc AND mutex_lock|-s|ch'
  'or|spin_lock_irqsave OR rcu_read_lock||all'
  'not|kmalloc AND NOT kfree|-s|ch'
  'phrase|"struct file_operations"|-s|all'
  'word|flags|-s -w|all'
  'lonenot|NOT kmalloc|-s|all'
  'unicode|"MÜLLER" OR "jörn"||all'
)
failures=0
declare -A found ugrep_us scan_us_of
printf '\n  %-8s %12s %12s %12s %12s %10s %10s\n' query ugrep scan index 'index, as is' 'w/ refresh' 'as is'
for q in "${queries[@]}"; do
  IFS='|' read -r id expr flags mask <<<"$q"
  qmask=() umask=() ucase=(-i) uword=()
  if [ "$mask" = ch ]; then qmask=(-g '*.c;*.h'); umask=(--include='*.[cC]' --include='*.[hH]'); fi
  [[ $flags == *-s* ]] && ucase=()
  [[ $flags == *-w* ]] && uword=(-w)
  # shellcheck disable=SC2206 # the flags are words
  qflags=(-l $flags)
  qv=$(printf '%q ' "$qvxgrep" "${qflags[@]}" "${qmask[@]}")
  ug=$(printf '%q ' ugrep -rl --hidden --bool --files "${ucase[@]}" "${uword[@]}" "${umask[@]}" -F -e "$expr" .)
  ix="$qv--index $(printf '%q' "$index")"
  u=$(median_us "$work/$id.ugrep" "$ug")
  s=$(median_us "$work/$id.scan" "$qv$(printf '%q' "$expr") .")
  ugrep_us[$id]=$u
  scan_us_of[$id]=$s
  r=$(median_us "$work/$id.index" "$ix $(printf '%q' "$expr") .")
  n=$(median_us "$work/$id.asis" "$ix --no-index-refresh $(printf '%q' "$expr") .")
  printf '  %-8s %12s %12s %12s %12s %10s %10s\n' "$id" "$(fmt_s "$u")" "$(fmt_s "$s")" "$(fmt_s "$r")" \
    "$(fmt_s "$n")" "$(ratio "$r" "$u")" "$(ratio "$n" "$u")"
  for form in index asis; do
    if ! cmp -s "$work/$id.scan" "$work/$id.$form"; then
      echo "  FAIL: $id through the index ($form) differs from the scan" >&2
      failures=$((failures + 1))
    fi
  done
  found[$id]=$(wc -l <"$work/$id.scan")
  if [ "$(sort "$work/$id.scan" | sed 's#^\./##')" != "$(sed 's#^\./##' "$work/$id.ugrep" | sort)" ]; then
    echo "  note: $id: ugrep's list differs from qvxgrep's ($(wc -l <"$work/$id.ugrep") against $(wc -l <"$work/$id.scan") files)"
  fi
done

# ---- Through an index that Watchman vouches for -------------------------
# A server of this script's own; the index is told to use it once
# ($watch_flag, which starts the watch), then every search asks it what
# changed instead of walking the tree.
watch_flag=${QVX_WATCH_FLAG:---index-watch}
start_watchman() {
  mkdir -p "$watchman_dir"
  watchman --sockname="$watchman_dir/sock" --statefile="$watchman_dir/state" \
    --logfile="$watchman_dir/log" --pidfile="$watchman_dir/pid" get-sockname >/dev/null 2>&1 || return 1
  export WATCHMAN_SOCK=$watchman_dir/sock
}
watched=0
if command -v watchman >/dev/null && start_watchman; then
  t0=$(now_us)
  "$qvxgrep" --index "$index" "$watch_flag" --index-refresh-only . | cat >"$work/watch.out"
  t1=$(now_us)
  watched=1
  printf '\n  with Watchman (its watch and the refresh recording its clock: %s)\n' "$(fmt_s $((t1 - t0)))"
  printf '  %-8s %8s %12s %12s %12s %10s %10s\n' query found ugrep scan watched 'vs ugrep' 'vs scan'
  if [ -f "$work/list.out" ]; then total=$(wc -l <"$work/list.out"); else total=$(find . -type f | wc -l); fi
  for q in "${queries[@]}"; do
    IFS='|' read -r id expr flags mask <<<"$q"
    qmask=()
    [ "$mask" = ch ] && qmask=(-g '*.c;*.h')
    # shellcheck disable=SC2206 # the flags are words
    qflags=(-l $flags)
    ix=$(printf '%q ' "$qvxgrep" "${qflags[@]}" "${qmask[@]}" --index "$index" "$expr" .)
    w=$(median_us "$work/$id.watch" "$ix")
    printf '  %-8s %7s%% %12s %12s %12s %10s %10s\n' "$id" \
      "$(awk -v a="${found[$id]}" -v b="$total" 'BEGIN { printf "%.2f", b ? 100 * a / b : 0 }')" \
      "$(fmt_s "${ugrep_us[$id]}")" "$(fmt_s "${scan_us_of[$id]}")" "$(fmt_s "$w")" \
      "$(ratio "$w" "${ugrep_us[$id]}")" "$(ratio "$w" "${scan_us_of[$id]}")"
    if ! cmp -s "$work/$id.scan" "$work/$id.watch"; then
      echo "  FAIL: $id through the index with Watchman differs from the scan" >&2
      failures=$((failures + 1))
    fi
  done
  if command -v strace >/dev/null; then
    strace -f -c -o "$work/strace.out" "$qvxgrep" -l -s -g '*.c;*.h' --index "$index" 'kmalloc AND mutex_lock' . | cat >/dev/null
    stats=$(awk '$NF ~ /^(stat|lstat|fstat|newfstatat|statx|fstatat64)$/ { n += $4 } END { print n + 0 }' "$work/strace.out")
    opens=$(awk '$NF ~ /^(open|openat)$/ { n += $4 } END { print n + 0 }' "$work/strace.out")
    printf '  system calls of query and (strace -c): %s stat-family, %s opens, for %s files found of %s\n' \
      "$stats" "$opens" "${found[and]}" "$total"
  fi
else
  echo
  echo "  with Watchman: skipped (watchman is not installed or does not start)"
fi

# ---- Scale: the Linux tree against a tree of about a million files ------
if [ "$scale" -eq 1 ] && [ "$watched" -eq 1 ]; then
  copies=13
  big=${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}/linux-x$copies
  if [ ! -d "$big/$copies" ]; then
    echo "  making $big ($copies hard-linked copies of the tree)..."
    rm -rf "$big" && mkdir -p "$big"
    for ((i = 1; i <= copies; i++)); do cp -al "$tree" "$big/$i"; done
  fi
  bigindex=$work/big.qvxindex
  (cd "$big" && "$qvxgrep" --index "$bigindex" "$watch_flag" --index-refresh-only . | cat >/dev/null)
  expr='mutex_lock_interruptible AND kmem_cache_zalloc'
  small_scan=$(median_us "$work/s1" "$(printf '%q ' "$qvxgrep" -l -s "$expr" .)")
  small_watch=$(median_us "$work/s2" "$(printf '%q ' "$qvxgrep" -l -s --index "$index" "$expr" .)")
  big_scan=$(cd "$big" && median_us "$work/b1" "$(printf '%q ' "$qvxgrep" -l -s "$expr" .)")
  big_watch=$(cd "$big" && median_us "$work/b2" "$(printf '%q ' "$qvxgrep" -l -s --index "$bigindex" "$expr" .)")
  cmp -s "$work/b1" "$work/b2" || { echo "  FAIL: the scale query through the index differs from the scan" >&2; failures=$((failures + 1)); }
  printf '\n  scale (%s, %s and %s files found):\n' "$expr" "$(wc -l <"$work/s1")" "$(wc -l <"$work/b1")"
  printf '    %-22s %12s %12s %10s\n' '' tree "x$copies tree" growth
  printf '    %-22s %12s %12s %10s\n' scan "$(fmt_s "$small_scan")" "$(fmt_s "$big_scan")" "$(ratio "$big_scan" "$small_scan")"
  printf '    %-22s %12s %12s %10s\n' 'index with Watchman' "$(fmt_s "$small_watch")" "$(fmt_s "$big_watch")" \
    "$(ratio "$big_watch" "$small_watch")"
fi

if [ "$cold" -eq 1 ]; then
  echo
  echo "  cold cache (caches dropped before each run), query 'and':"
  forms=(ugrep scan asis)
  [ "$watched" -eq 1 ] && forms+=(watched)
  for form in "${forms[@]}"; do
    case $form in
      ugrep) cmd=$(printf '%q ' ugrep -rl --hidden --bool --files --include='*.[cC]' --include='*.[hH]' -F -e 'kmalloc AND mutex_lock' .) ;;
      scan) cmd=$(printf '%q ' "$qvxgrep" -l -s -g '*.c;*.h' 'kmalloc AND mutex_lock' .) ;;
      asis) cmd=$(printf '%q ' "$qvxgrep" -l -s -g '*.c;*.h' --index "$index" --no-index-refresh 'kmalloc AND mutex_lock' .) ;;
      watched) cmd=$(printf '%q ' "$qvxgrep" -l -s -g '*.c;*.h' --index "$index" 'kmalloc AND mutex_lock' .) ;;
    esac
    drop_caches
    printf '    %-8s %s\n' "$form" "$(fmt_s "$(time_us "$work/cold.out" "$cmd")")"
  done
else
  echo
  echo "  cold cache: skipped (this machine does not let /proc/sys/vm/drop_caches be written)"
fi
[ "$failures" -eq 0 ]
