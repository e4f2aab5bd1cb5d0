#!/usr/bin/env bash
# Whether qvxgrep -E answers as rg and grep -E do, for 30 regular
# expressions of everyday code search on the Linux source tree: the files
# each finds (-l) and the matching lines (-n), sorted and compared. All
# three match case, read every file the ignore files would leave out, and
# pass over binary files (grep -I). A row says "same" or how many paths or
# lines differ, and the differences are kept for a look.
#
# Where the syntaxes agree the answers must agree; the one difference known
# is \b and \w, which are ASCII's in RE2 and the locale's in grep and rg
# (beside Chinese text). Not part of the test suite: see bench/README.md.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: bench/regex_answers.sh --qvxgrep FILE [--tree DIR] [--keep DIR]

  --qvxgrep FILE   the qvxgrep to check
  --tree DIR       the tree to search (default: the unpacked linux-source in
                   $QVX_BENCH_CACHE, ~/.cache/qvxsearch-bench unless set)
  --keep DIR       keep every tool's sorted answers there
EOF
}

die() {
  echo "regex_answers: $*" >&2
  exit 2
}

qvxgrep=${QVXGREP:-}
tree=
keep=
while [ $# -gt 0 ]; do
  case $1 in
    --qvxgrep) [ $# -ge 2 ] || die "--qvxgrep needs a file"; qvxgrep=$2; shift 2 ;;
    --tree) [ $# -ge 2 ] || die "--tree needs a folder"; tree=$2; shift 2 ;;
    --keep) [ $# -ge 2 ] || die "--keep needs a folder"; keep=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -x "$qvxgrep" ] || die "no qvxgrep to check (--qvxgrep FILE)"
qvxgrep=$(realpath "$qvxgrep")
command -v rg >/dev/null || die "missing: rg (Debian package ripgrep)"
if [ -z "$tree" ]; then
  tree=$(ls -d "${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}"/linux-source-*/ 2>/dev/null | grep -v -- '-x[0-9]*/$' | head -n 1)
fi
[ -d "$tree" ] || die "no tree to search (--tree DIR; compare_tools.sh unpacks linux-source)"
work=${keep:-$(mktemp -d)}
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT
cd "$tree"
export LC_ALL=C.UTF-8

patterns=(
  'kmalloc.*GFP_ATOMIC'
  '^#include <linux/[a-z]+\.h>'
  'k[mz]alloc'
  'err(or)?'
  'spin_lock(_irqsave)?\('
  'EXPORT_SYMBOL(_GPL)?\('
  'pci_(read|write)_config_dword'
  'timeout=[0-9]+ms'
  'TODO|FIXME'
  'printk\(KERN_(ERR|WARNING)'
  '0x[0-9a-f]{8}'
  'dev_(err|warn|info)\(.*failed'
  '^static inline'
  '[[:space:]]u(8|16|32)[[:space:]]'
  '^[[:space:]]*return -E[A-Z]+;'
  'struct [a-z_]+_operations'
  '#define [A-Z_]+ +0x[0-9A-Fa-f]+'
  '^[a-z_]+\(void\)$'
  '(foo|bar)baz'
  '[0-9]{4}-[0-9]{2}-[0-9]{2}'
  'MODULE_(AUTHOR|LICENSE|DESCRIPTION)'
  '^SYSCALL_DEFINE[0-6]'
  '__attribute__\(\(.*\)\)'
  'if \(!?[a-z_]+\) \{$'
  'goto (out|err|fail)[a-z_]*;'
  'likely|unlikely'
  '[Cc]opyright \(C\) [0-9]{4}'
  '^[[:space:]]*//'
  '\.(probe|remove) *= *[a-z_]+'
  'mutex_(un)?lock\(&[a-z_]+->lock\)'
)

# A tool's answer, its paths without a leading "./", sorted.
answer() {
  local out=$1
  shift
  "$@" 2>/dev/null | sed 's|^\./||' | LC_ALL=C sort >"$out" || true
}

# differs A B: "same", or how many lines either side has that the other lacks.
differs() {
  if cmp -s "$1" "$2"; then
    echo same
  else
    echo "+$(LC_ALL=C comm -23 "$1" "$2" | wc -l)/-$(LC_ALL=C comm -13 "$1" "$2" | wc -l)"
  fi
}

echo "qvxgrep -E against rg and grep -E on $tree (files with -l, then lines with -n)"
printf '  %-36s %7s %9s %9s  %9s %9s %9s\n' pattern files 'vs rg' 'vs grep' lines 'vs rg' 'vs grep'
bad=0
n=0
for p in "${patterns[@]}"; do
  n=$((n + 1))
  d=$work/$n
  answer "$d.q.l" "$qvxgrep" -s -l --no-ignore -E "$p" .
  answer "$d.r.l" rg -l --no-ignore --hidden -e "$p" .
  answer "$d.g.l" grep -rlIE -e "$p" .
  answer "$d.q.n" "$qvxgrep" -s -n --no-ignore -E "$p" .
  answer "$d.r.n" rg -n --no-ignore --hidden -e "$p" .
  answer "$d.g.n" grep -rnIE -e "$p" .
  rl=$(differs "$d.q.l" "$d.r.l") gl=$(differs "$d.q.l" "$d.g.l")
  rn=$(differs "$d.q.n" "$d.r.n") gn=$(differs "$d.q.n" "$d.g.n")
  [ "$rl$gl$rn$gn" = samesamesamesame ] || bad=$((bad + 1))
  printf '  %-36s %7s %9s %9s  %9s %9s %9s\n' "$p" "$(wc -l <"$d.q.l")" "$rl" "$gl" "$(wc -l <"$d.q.n")" "$rn" "$gn"
done
echo "$((n - bad)) of $n patterns answered alike by all three"
[ -z "$keep" ] || echo "answers kept in $work (N.q / N.r / N.g, .l files, .n lines)"
