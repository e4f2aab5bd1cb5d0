#!/usr/bin/env bash
# qvxgrep on text in other encodings, beside rg, with hyperfine:
#
# 1. one UTF-16 LE file with a byte-order mark (about 50 MB of the tree's C
#    sources made UTF-16 by iconv, so about 100 MB): qvxgrep -c against
#    rg -c, which must count alike;
# 2. --encoding auto over the whole tree against no --encoding (the same
#    files must be found);
# 3. --encoding latin1 over a Latin-1 tree (the tree's Documentation made
#    Latin-1 by iconv) against rg -E latin1, counting alike.
#
# Every command's output goes through a pipe (sh -c '... | cat'), never to
# /dev/null. Not part of the test suite: it reads the tree several times.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=5
tree=${QVX_BENCH_TREE:-${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}/linux-source-6.1}
qvxgrep=${QVXGREP:-$repo/build-bench/apps/qvxgrep/qvxgrep}
word=${QVX_BENCH_WORD:-PM_RESUME}

usage() {
  cat <<'USAGE'
Usage: bench/encoding_bench.sh [--runs N] [--tree DIR] [--qvxgrep FILE] [--word WORD]

Defaults: 5 runs, the linux-source tree of compare_tools.sh, the qvxgrep of
build-bench/, the word PM_RESUME (QVX_BENCH_TREE, QVXGREP and
QVX_BENCH_WORD set the same).
USAGE
}

while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    --qvxgrep) qvxgrep=$2; shift 2 ;;
    --word) word=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -d "$tree" ] || { echo "encoding_bench: no tree at $tree (run compare_tools.sh once to unpack it)" >&2; exit 2; }
[ -x "$qvxgrep" ] || { echo "encoding_bench: no qvxgrep at $qvxgrep" >&2; exit 2; }
qvxgrep=$(cd "$(dirname "$qvxgrep")" && pwd)/$(basename "$qvxgrep")
for tool in rg hyperfine iconv; do
  command -v "$tool" >/dev/null || { echo "encoding_bench: $tool is missing" >&2; exit 2; }
done
export LC_ALL=C.UTF-8

work=$(mktemp -d "${TMPDIR:-/tmp}/qvx-encoding-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

same() {
  if [ "$1" != "$2" ]; then
    echo "encoding_bench: $3 differ: $1 against $2" >&2
    exit 1
  fi
}

# 1. UTF-16 LE with a mark. head ends the pipe early: cat's SIGPIPE is expected.
(set +o pipefail; find "$tree" -name '*.c' -print0 | sort -z | xargs -0 cat 2>/dev/null | head -c 50000000 >"$work/src")
{ printf '\xff\xfe'; iconv -c -f UTF-8 -t UTF-16LE "$work/src" || true; } >"$work/utf16.txt"
rm "$work/src"
q=$("$qvxgrep" -c -s "$word" "$work/utf16.txt" | cat)
r=$(rg -c -s "$word" "$work/utf16.txt" | cat)
same "$q" "$r" "the counts in UTF-16 (qvxgrep, rg)"
echo "UTF-16 LE file of $(stat -c %s "$work/utf16.txt") bytes, $q lines with $word"
hyperfine -N --warmup 1 --runs "$runs" \
  -n qvxgrep "sh -c '$qvxgrep -c -s $word $work/utf16.txt | cat'" \
  -n rg "sh -c 'rg -c -s $word $work/utf16.txt | cat'"

# 2. --encoding auto over the tree.
plain=$("$qvxgrep" -l -s "$word" "$tree" | sort | cat)
auto=$("$qvxgrep" -l -s --encoding auto "$word" "$tree" | sort | cat)
same "$plain" "$auto" "the files found with and without --encoding auto"
echo "$(echo "$plain" | wc -l) files with $word in the tree"
hyperfine -N --warmup 2 --runs "$runs" \
  -n 'qvxgrep' "sh -c '$qvxgrep -l -s $word $tree | cat'" \
  -n 'qvxgrep --encoding auto' "sh -c '$qvxgrep -l -s --encoding auto $word $tree | cat'"

# 3. A Latin-1 tree.
(cd "$tree/Documentation" && find . -type f -name '*.rst' -print0) | while IFS= read -r -d '' f; do
  mkdir -p "$work/latin1/$(dirname "$f")"
  iconv -c -f UTF-8 -t LATIN1 "$tree/Documentation/$f" >"$work/latin1/$f" 2>/dev/null || true
done
lword=${QVX_BENCH_LATIN1_WORD:-the}
q=$("$qvxgrep" -c -s --encoding latin1 "$lword" "$work/latin1" | sort | cat)
r=$(rg -c -s -E latin1 "$lword" "$work/latin1" | sort | cat)
same "$(echo "$q" | awk -F: '{n += $NF} END {print n}')" "$(echo "$r" | awk -F: '{n += $NF} END {print n}')" \
  "the Latin-1 line counts (qvxgrep, rg)"
echo "Latin-1 tree of $(find "$work/latin1" -type f | wc -l) files, $(du -sh "$work/latin1" | cut -f1)"
hyperfine -N --warmup 1 --runs "$runs" \
  -n 'qvxgrep --encoding latin1' "sh -c '$qvxgrep -c -s --encoding latin1 $lword $work/latin1 | cat'" \
  -n 'rg -E latin1' "sh -c 'rg -c -s -E latin1 $lword $work/latin1 | cat'"
