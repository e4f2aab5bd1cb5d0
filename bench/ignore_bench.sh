#!/usr/bin/env bash
# What qvxgrep's walk filters cost on a real tree, and qvxgrep's defaults
# (ignore files honoured, .git and binary files left out) against rg's, side
# by side in one hyperfine run per query, output through a pipe.
#
# The tree: a scratch copy of the linux-source tree, made once with hard
# links beside it in the bench cache (the tree itself is never written: the
# one file the copy changes, its top .gitignore, is replaced, not edited,
# without the two lines Debian's package adds to ignore everything).
# The copy is made a git repository (.git/HEAD) full of build output that
# its ignore files ignore: a NUL-led .o beside every .c (the kernel's own
# .gitignore ignores *.o) and an out/ directory of generated text that the
# top .gitignore is given a line for, each holding the query's word, so an
# ignore rule that failed would show in the lists.
#
# Rows, for each query:
#   qvxgrep              -l on the copy: its defaults, ignore rules read
#   qvxgrep --no-ignore  -l on the original tree: the same files, no rules
#   rg                   -l --hidden -g '!.git' on the copy: rg's defaults,
#                        with hidden files searched as qvxgrep's defaults do
#   qvxgrep --no-hidden  -l on the copy, and rg -l: both tools' defaults
#                        with hidden files left out
#   qvxgrep --no-ignore with -g '!*.o' -g '!out/' -g '!.git/' on the copy:
#                        the same files and the same listings, left out by
#                        masks instead of rules
# Targets: qvxgrep on the copy at most 1.10 x qvxgrep --no-ignore on the
# original, and at most 1.00 x rg on the same query. The lists of files are
# compared (qvxgrep on the copy against qvxgrep on the original and against
# rg); a list that differs is reported with how many files.
#
# Not part of the test suite; it takes a minute or two once the copy is made.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}
tree=${QVX_BENCH_TREE:-$cache/linux-source-6.1}
copy=${QVX_BENCH_IGNORE_TREE:-$cache/linux-source-6.1-ignored}
qvxgrep=${QVXGREP:-$repo/${QVX_BENCH_BUILD_DIR:-build-bench}/apps/qvxgrep/qvxgrep}
runs=5
queries=(spin_lock_irqsave zzqvxabsentzz)

usage() {
  cat <<'EOF'
Usage: bench/ignore_bench.sh [--runs N] [--qvxgrep FILE] [--rebuild-copy]

QVX_BENCH_TREE: the tree to copy (default: the linux-source tree in the
bench cache); QVX_BENCH_IGNORE_TREE: where the copy goes; QVXGREP: the
qvxgrep to measure (default: the Release build of bench/compare_tools.sh).
EOF
}

rebuild=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --qvxgrep) qvxgrep=$2; shift 2 ;;
    --rebuild-copy) rebuild=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -d "$tree" ] || { echo "ignore_bench: no tree at $tree (bench/compare_tools.sh unpacks it)" >&2; exit 2; }
[ -x "$qvxgrep" ] || { echo "ignore_bench: no qvxgrep at $qvxgrep" >&2; exit 2; }
command -v rg >/dev/null && command -v hyperfine >/dev/null || { echo "ignore_bench: needs rg and hyperfine" >&2; exit 2; }
export LC_ALL=C

make_copy() {
  echo "ignore_bench: making the copy in $copy" >&2
  rm -rf "$copy"
  cp -al "$tree" "$copy"
  mkdir -p "$copy/.git"
  printf 'ref: refs/heads/master\n' >"$copy/.git/HEAD"
  # Debian's package ends the kernel's top .gitignore with "/*" and
  # "!/debian/", which ignore the whole tree: the copy has the kernel's.
  rm "$copy/.gitignore"
  grep -v -x -e '/\*' -e '!/debian/' "$tree/.gitignore" >"$copy/.gitignore"
  printf '/out/\n' >>"$copy/.gitignore"
  python3 - "$copy" "${queries[0]}" <<'PY'
import os, sys
root, word = sys.argv[1], sys.argv[2].encode()
objects = 0
for d, dirs, files in os.walk(root):
    if d == root:
        dirs[:] = [x for x in dirs if x != ".git"]
    for f in files:
        if f.endswith(".c"):
            with open(os.path.join(d, f), "rb") as src:
                head = src.read(4096)
            with open(os.path.join(d, f[:-2] + ".o"), "wb") as out:
                out.write(b"\x7fELF\0" + word + b"\0" + head)
            objects += 1
for i in range(200):
    d = os.path.join(root, "out", "gen%03d" % i)
    os.makedirs(d)
    for j in range(50):
        with open(os.path.join(d, "g%02d.h" % j), "wb") as out:
            out.write(b"/* generated */\n" + word + b"();\n" * 200)
print("ignore_bench: %d object files, 10000 generated files" % objects, file=sys.stderr)
PY
}
[ "$rebuild" = 0 ] && [ -f "$copy/.git/HEAD" ] || make_copy

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The file list of a command run in DIR, sorted, without "./".
list() {
  local dir=$1
  shift
  (cd "$dir" && "$@" | sed 's|^\./||' | sort)
}

ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo "qvxgrep: $qvxgrep"
echo "rg:      $(rg --version | head -n 1)"
echo "copy:    $copy; original: $tree"
status=0
for word in "${queries[@]}"; do
  q_copy="cd '$copy' && '$qvxgrep' -l -s -F '$word' ."
  q_orig="cd '$tree' && '$qvxgrep' -l -s -F --no-ignore '$word' ."
  rg_hidden="cd '$copy' && rg -l --hidden -g '!.git' -F '$word' ."
  q_nohidden="cd '$copy' && '$qvxgrep' -l -s -F --no-hidden '$word' ."
  rg_plain="cd '$copy' && rg -l -F '$word' ."
  q_masks="cd '$copy' && '$qvxgrep' -l -s -F --no-ignore -g '!*.o' -g '!out/' -g '!.git/' '$word' ."
  hyperfine -w 1 -r "$runs" --shell=bash --output=pipe --export-json "$tmp/h.json" -i \
    -n qvxgrep "$q_copy" -n 'qvxgrep --no-ignore (original)' "$q_orig" -n "rg --hidden -g '!.git'" "$rg_hidden" \
    -n 'qvxgrep --no-hidden' "$q_nohidden" -n rg "$rg_plain" -n 'qvxgrep --no-ignore, excluding masks' "$q_masks" \
    >"$tmp/h.txt" 2>&1 || { cat "$tmp/h.txt"; exit 1; }
  mapfile -t med < <(python3 -c "
import json, sys
for r in json.load(open(sys.argv[1]))['results']: print(r['median'])" "$tmp/h.json")
  echo
  echo "query '$word' (medians of $runs runs):"
  printf '  %-38s %8.1f ms\n' qvxgrep "$(python3 -c "print(${med[0]}*1000)")" \
    'qvxgrep --no-ignore (original)' "$(python3 -c "print(${med[1]}*1000)")" \
    "rg --hidden -g '!.git'" "$(python3 -c "print(${med[2]}*1000)")" \
    'qvxgrep --no-hidden' "$(python3 -c "print(${med[3]}*1000)")" \
    rg "$(python3 -c "print(${med[4]}*1000)")" \
    'qvxgrep --no-ignore, excluding masks' "$(python3 -c "print(${med[5]}*1000)")"
  r_rules=$(ratio "${med[0]}" "${med[1]}")
  r_rg=$(ratio "${med[0]}" "${med[2]}")
  r_rg_plain=$(ratio "${med[3]}" "${med[4]}")
  echo "  ignore rules against none, same files: $r_rules x (target <= 1.10)"
  echo "  ignore rules against masks, same lists: $(ratio "${med[0]}" "${med[5]}") x"
  echo "  qvxgrep against rg, hidden searched:   $r_rg x (target <= 1.00)"
  echo "  qvxgrep against rg, hidden left out:   $r_rg_plain x (target <= 1.00)"

  list "$copy" "$qvxgrep" -l -s -F "$word" . >"$tmp/q_copy"
  list "$tree" "$qvxgrep" -l -s -F --no-ignore "$word" . >"$tmp/q_orig"
  list "$copy" rg -l --hidden -g '!.git' -F "$word" . >"$tmp/rg_hidden" || true
  list "$copy" "$qvxgrep" -l -s -F --no-hidden "$word" . >"$tmp/q_nohidden" || true
  list "$copy" rg -l -F "$word" . >"$tmp/rg_plain" || true
  for pair in "q_copy q_orig" "q_copy rg_hidden" "q_nohidden rg_plain"; do
    set -- $pair
    if cmp -s "$tmp/$1" "$tmp/$2"; then
      echo "  lists $1 and $2: the same ($(wc -l <"$tmp/$1") files)"
    else
      echo "  lists $1 and $2 DIFFER: $(comm -3 "$tmp/$1" "$tmp/$2" | wc -l) files ($(comm -23 "$tmp/$1" "$tmp/$2" | head -n 3 | tr '\n' ' ')| $(comm -13 "$tmp/$1" "$tmp/$2" | head -n 3 | tr '\n' ' '))"
      status=1
    fi
  done
done
exit $status
