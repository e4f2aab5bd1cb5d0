#!/usr/bin/env bash
# Compares qvxgrep's directory search with grep, ugrep and ripgrep on a large
# real source tree: Debian's linux-source, unpacked once into a cache folder.
#
# Each query is put to every tool in the form that means the same thing
# there (grep and rg have no file-level AND or NOT, so those become two-step
# pipelines). The sorted lists of files are compared, so that a figure is
# only printed beside an answer known to agree; where the meanings cannot
# agree exactly (whole words: each tool has its own word characters), the
# table says so instead of failing. Every command runs once untimed (warm
# cache, and the list to compare), then --runs times for the median wall
# time, then once more under GNU time for the peak resident set size.
#
# The figures to watch: single-threaded qvxgrep against ugrep -J1 on the
# same query (the ratio column), and qvxgrep's peak memory (the target is
# under 64 MiB on this tree). The line queries (lines, count, perline)
# compare the printed lines themselves, sorted, with every tool on all its
# threads: their ratio column is against ugrep with its default threads,
# and the summary gives rg's too.
#
# Not part of the test suite: it needs a download of about 140 MB and a
# few minutes. See bench/README.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
readonly repo
readonly rss_target_mib=64

usage() {
  cat <<'EOF'
Usage: bench/compare_tools.sh [OPTIONS]

Compares qvxgrep with grep -rl pipelines, ugrep --bool --files and rg -l on
Debian's linux-source tree. Installs ugrep, ripgrep, time and linux-source
with apt-get when they are missing.

Options:
  --runs N         timed runs per command, after one untimed run (default 5)
  --queries LIST   ','-separated query ids to run (default: all of them;
                   ids: and, or, not, phrase, word, absent, and the line
                   queries lines, count, perline)
  --tree DIR       search DIR instead of the linux-source tree
  --subdir PATH    search only PATH inside the tree (a quick run)
  --qvxgrep FILE   the qvxgrep to measure (default: a Release build in
                   $QVX_BENCH_BUILD_DIR, build-bench/ unless set, made or
                   brought up to date first)
  --baseline FILE  also measure another qvxgrep build (an earlier commit's)
                   in the same run: its rows follow qvxgrep's, its output
                   must be byte for byte qvxgrep's, and a last table gives
                   qvxgrep's time as a ratio of its
  --tsv FILE       also write every figure to FILE, tab-separated
  --keep           keep the lists of files and the tools' error output
  --no-big         skip the rows of bench/big_inputs.sh (one large file, a
                   3 GiB sparse file, a 3 GiB pipe, start-up)
  --index          add the rows of bench/index_bench.sh (qvxgrep --index:
                   its build, size, and the queries through it)
  --flags          add the rows of bench/flag_cost.sh (what -m, -v, -x,
                   --sort and -t cost against the same search without them)
  --no-install     fail instead of installing what is missing
  -v, --verbose    print each command before its figures
  -h, --help       show this help

Environment: QVX_BENCH_CACHE (default ~/.cache/qvxsearch-bench) holds the
unpacked tree; QVXGREP and QVX_BENCH_TREE are the same as --qvxgrep and
--tree.

Exit status: 0 when every answer agreed (or differed only where the
meanings differ), 1 when some answer disagreed or a tool failed, 2 when the
run could not be set up.
EOF
}

die() {
  echo "compare_tools: $*" >&2
  exit 2
}

runs=5
query_filter=
tree=${QVX_BENCH_TREE:-}
subdir=
qvxgrep=${QVXGREP:-}
baseline=
tsv_out=
keep=0
big=1
index=0
flags=0
install=1
verbose=0
cache=${QVX_BENCH_CACHE:-$HOME/.cache/qvxsearch-bench}

while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || die "--runs needs a number"; runs=$2; shift 2 ;;
    --queries) [ $# -ge 2 ] || die "--queries needs a list"; query_filter=$2; shift 2 ;;
    --tree) [ $# -ge 2 ] || die "--tree needs a folder"; tree=$2; shift 2 ;;
    --subdir) [ $# -ge 2 ] || die "--subdir needs a path"; subdir=$2; shift 2 ;;
    --qvxgrep) [ $# -ge 2 ] || die "--qvxgrep needs a file"; qvxgrep=$2; shift 2 ;;
    --baseline) [ $# -ge 2 ] || die "--baseline needs a file"; baseline=$2; shift 2 ;;
    --tsv) [ $# -ge 2 ] || die "--tsv needs a file"; tsv_out=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-big) big=0; shift ;;
    --index) index=1; shift ;;
    --flags) flags=1; shift ;;
    --no-install) install=0; shift ;;
    -v | --verbose) verbose=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs takes a whole number of at least 1"

# Every tool sees bytes the same way: no multibyte decoding, ASCII-only case
# folding, byte order for sorting; and qvxgrep upper-cases its expression
# under this locale.
export LC_ALL=C
unset GREP_COLOR GREP_COLORS RIPGREP_CONFIG_PATH

# ---------------------------------------------------------------- setup

apt_updated=0
apt_install() {
  [ "$install" -eq 1 ] || die "missing: $* (run without --no-install, or install them)"
  local sudo=
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "missing: $*, and no sudo to install them"
    sudo=sudo
  fi
  echo "compare_tools: installing $*" >&2
  if [ "$apt_updated" -eq 0 ]; then
    $sudo apt-get update -qq
    apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

ensure_tools() {
  local missing=()
  command -v ugrep >/dev/null || missing+=(ugrep)
  command -v rg >/dev/null || missing+=(ripgrep)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v xargs >/dev/null || missing+=(findutils)
  if [ ${#missing[@]} -gt 0 ]; then apt_install "${missing[@]}"; fi
}

# The newest linux-source tarball in /usr/src, installing the package when
# there is none.
linux_tarball() {
  local found
  found=$(find /usr/src -maxdepth 1 -name 'linux-source-*.tar.xz' 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$found" ]; then
    apt_install linux-source
    found=$(find /usr/src -maxdepth 1 -name 'linux-source-*.tar.xz' | sort -V | tail -n 1)
  fi
  [ -n "$found" ] || die "linux-source is installed but no /usr/src/linux-source-*.tar.xz was found"
  printf '%s\n' "$found"
}

# Unpacks the tarball into the cache once. The stamp beside the tree (not
# inside it, where the tools would search it) says the unpack finished; a
# tree without one is the remains of an interrupted run.
unpacked_tree() {
  local tarball=$1 name dest
  name=$(basename "$tarball" .tar.xz)
  dest=$cache/$name
  if [ ! -e "$dest.unpacked" ] || [ ! -d "$dest" ]; then
    echo "compare_tools: unpacking $tarball into $cache" >&2
    mkdir -p "$cache"
    rm -rf "$dest" "$dest.partial"
    mkdir "$dest.partial"
    tar -xJf "$tarball" -C "$dest.partial"
    if [ -d "$dest.partial/$name" ]; then
      mv "$dest.partial/$name" "$dest"
      rmdir "$dest.partial"
    else
      mv "$dest.partial" "$dest"
    fi
    touch "$dest.unpacked"
  fi
  printf '%s\n' "$dest"
}

ensure_qvxgrep() {
  if [ -n "$qvxgrep" ]; then
    [ -x "$qvxgrep" ] || die "not an executable: $qvxgrep"
    qvxgrep=$(cd "$(dirname "$qvxgrep")" && pwd)/$(basename "$qvxgrep")
    return
  fi
  local build_dir=${QVX_BENCH_BUILD_DIR:-build-bench}
  echo "compare_tools: building qvxgrep (Release) in $build_dir" >&2
  (cd "$repo" && scripts/setup.sh && BUILD_DIR=$build_dir BUILD_TYPE=Release scripts/build.sh -DQVX_BUILD_TESTS=OFF) >&2
  qvxgrep=$repo/$build_dir/apps/qvxgrep/qvxgrep
  [ -x "$qvxgrep" ] || die "the build made no $qvxgrep"
  qvx_origin=", built from $(cd "$repo" && git describe --always --dirty 2>/dev/null || echo 'a tree without git')"
}

# Whether this qvxgrep searches directories yet: a search of a folder with
# one file must print that file. Sets qvx_available and qvx_unavailable_why.
probe_qvxgrep() {
  local probe out st=0
  probe=$(mktemp -d)
  printf 'probe text\n' >"$probe/probe.txt"
  out=$("$qvxgrep" -s probe "$probe" 2>&1) || st=$?
  rm -rf "$probe"
  if [ "$st" -eq 0 ] && [[ $out == *probe.txt* ]]; then
    qvx_available=1
  else
    qvx_available=0
    [ -n "$out" ] || out='no output'
    qvx_unavailable_why="exit $st, $(printf '%s' "$out" | head -n 1)"
  fi
}

# ---------------------------------------------------------------- queries

# qvxgrep's word characters: everything that is not a separator (the
# control characters, the blank, most punctuation and 166), that is digits,
# letters, '_', '~', 127 and the upper half but 166. A bracket expression of
# the same bytes lets grep -E ask exactly qvxgrep's whole-word question.
readonly qvx_word_chars=$'0-9A-Za-z_~\x7f-\xa5\xa7-\xff'

all_queries=(and or not phrase word absent lines count perline)

# The queries whose answer is lines, not files.
is_line_query() { case $Q_KIND in lines | count | perline) return 0 ;; *) return 1 ;; esac; }

# Sets the query's globals: Q_TITLE, Q_KIND (and, or, not, phrase, word),
# the terms Q_A and Q_B, Q_CASE (1: case-sensitive) and Q_MASK (ch: C
# sources and headers; all: every file).
define_query() {
  Q_B= Q_C=
  case $1 in
    and) Q_TITLE='AND, two words in one file'; Q_KIND=and; Q_A=kmalloc; Q_B=mutex_lock; Q_CASE=1; Q_MASK=ch ;;
    or) Q_TITLE='OR, either word, any case'; Q_KIND=or; Q_A=spin_lock_irqsave; Q_B=rcu_read_lock; Q_CASE=0; Q_MASK=all ;;
    not) Q_TITLE='NOT, a AND NOT b'; Q_KIND=not; Q_A=kmalloc; Q_B=kfree; Q_CASE=1; Q_MASK=ch ;;
    phrase) Q_TITLE='a phrase'; Q_KIND=phrase; Q_A='struct file_operations'; Q_CASE=1; Q_MASK=all ;;
    word) Q_TITLE='a whole word'; Q_KIND=word; Q_A=flags; Q_CASE=1; Q_MASK=all ;;
    absent) Q_TITLE='a word found nowhere (every byte read)'; Q_KIND=plain; Q_A=qvxNoSuchWord; Q_CASE=1; Q_MASK=ch ;;
    lines) Q_TITLE='the matching lines of one word, numbered'; Q_KIND=lines; Q_A=kmalloc; Q_CASE=1; Q_MASK=all ;;
    count) Q_TITLE='the number of matching lines per file'; Q_KIND=count; Q_A=kmalloc; Q_CASE=1; Q_MASK=all ;;
    perline) Q_TITLE='the lines with a and b and without c'; Q_KIND=perline; Q_A=kmalloc; Q_B=GFP_KERNEL
      Q_C=sizeof; Q_CASE=1; Q_MASK=all ;;
    *) die "unknown query id: $1 (ids: ${all_queries[*]})" ;;
  esac
}

# The query in qvxgrep's expression language; ugrep --bool reads the same.
query_expression() {
  case $Q_KIND in
    and) printf '%s AND %s' "$Q_A" "$Q_B" ;;
    or) printf '%s OR %s' "$Q_A" "$Q_B" ;;
    not) printf '%s AND NOT %s' "$Q_A" "$Q_B" ;;
    phrase) printf '"%s"' "$Q_A" ;;
    word | plain | lines | count) printf '%s' "$Q_A" ;;
    perline) printf '%s AND %s AND NOT %s' "$Q_A" "$Q_B" "$Q_C" ;;
  esac
}

query_summary() {
  local what
  what=$(query_expression)
  [ "$Q_KIND" = word ] && what="-w $what"
  case $Q_KIND in lines) what="-n $what" ;; count) what="-c $what" ;; perline) what="--per-line -n $what" ;; esac
  if [ "$Q_CASE" -eq 1 ]; then what+=', match case'; else what+=', any case'; fi
  if [ "$Q_MASK" = ch ]; then what+=", *.c;*.h"; else what+=', all files'; fi
  printf '%s' "$what"
}

# ---------------------------------------------------------------- commands

# The tools of one query, in table order. Each id's command comes from
# tool_command; rg-all and ugrep-all use every core, the rest one thread.
query_tools() {
  local base=() base_j1=()
  if [ -n "$baseline" ]; then base=(base); base_j1=(base-j1); fi
  case $Q_KIND in
    lines | count) printf '%s\n' qvxgrep "${base[@]}" ugrep-all rg-all; return ;;
    perline) printf '%s\n' qvxgrep "${base[@]}" ugrep-all; return ;;
  esac
  local tools=(qvxgrep "${base[@]}" qvxgrep-j1 "${base_j1[@]}" grep)
  [ "$Q_KIND" = word ] && tools+=(grep-exact)
  tools+=(ugrep-J1 rg-j1 ugrep-all rg-all)
  printf '%s\n' "${tools[@]}"
}

tool_label() {
  case $1 in
    qvxgrep) echo 'qvxgrep (default -j)' ;;
    qvxgrep-j1) echo 'qvxgrep -j1' ;;
    base) echo 'baseline (default -j)' ;;
    base-j1) echo 'baseline -j1' ;;
    grep) case $Q_KIND in and | not) echo 'grep -rl | grep' ;; *) echo 'grep -rl' ;; esac ;;
    grep-exact) echo "grep -rlE (qvxgrep's words)" ;;
    ugrep-J1) echo 'ugrep -J1' ;;
    ugrep-all) if is_line_query; then echo 'ugrep (its threads)'; else echo "ugrep -J$cores"; fi ;;
    rg-j1) case $Q_KIND in and | not) echo 'rg -j1 | rg -j1' ;; *) echo 'rg -j1' ;; esac ;;
    rg-all) case $Q_KIND in lines | count) echo 'rg (its threads)' ;; and | not) echo "rg | rg (-j$cores)" ;; *) echo "rg -j$cores" ;; esac ;;
  esac
}

# Whether the tool reads a symbolic link to a file found in the walk.
# qvxgrep and ugrep -r do; grep -r and rg skip every link below the
# starting folder. Either way no tool descends into a linked directory.
follows_file_links() {
  case $1 in qvxgrep* | base* | ugrep-*) return 0 ;; *) return 1 ;; esac
}

# Whether the tool's answer may differ from qvxgrep's because the meaning
# differs: native whole-word options use their own word characters (grep's
# are letters, digits and '_'; rg and ugrep add the Unicode letters).
meaning_differs() {
  [ "$Q_KIND" = word ] && [[ $1 != qvxgrep* ]] && [[ $1 != base* ]] && [ "$1" != grep-exact ]
}

quote() {
  local out='' word
  for word in "$@"; do out+=$(printf '%q' "$word")' '; done
  printf '%s' "${out% }"
}

# The shell command for one tool and the current query, searching '.'.
tool_command() {
  local tool=$1 expr
  expr=$(query_expression)
  local nocase=() ch_grep=() ch_rg=() ch_qvx=()
  [ "$Q_CASE" -eq 1 ] || nocase=(-i)
  if [ "$Q_MASK" = ch ]; then
    # qvxgrep's masks fold ASCII case; the others' globs do not.
    ch_qvx=(-g '*.c;*.h')
    ch_grep=(--include='*.[cC]' --include='*.[hH]')
    ch_rg=(-g '*.[cC]' -g '*.[hH]')
  fi
  case $tool in
    qvxgrep | qvxgrep-j1 | base | base-j1)
      # -l: the file list, as the others are asked for; --no-ignore and
      # --binary: every file, as grep -r, ugrep --hidden and rg -uuu search
      # (bench/ignore_bench.sh compares the defaults, ignore files and all).
      local opts=(-l --no-ignore --binary)
      case $Q_KIND in lines) opts=(-n --no-ignore --binary) ;; count) opts=(-c --no-ignore --binary) ;; perline) opts=(--per-line -n --no-ignore --binary) ;; esac
      [[ $tool == *-j1 ]] && opts+=(-j1)
      [ "$Q_CASE" -eq 1 ] && opts+=(-s)
      [ "$Q_KIND" = word ] && opts+=(-w)
      local program=$qvxgrep
      [[ $tool == base* ]] && program=$baseline
      quote "$program" "${opts[@]}" "${ch_qvx[@]}" "$expr" .
      ;;
    grep)
      case $Q_KIND in
        and) quote grep -rlZ "${nocase[@]}" "${ch_grep[@]}" -F -e "$Q_A" .
          printf ' | '; quote xargs -0 -r grep -l "${nocase[@]}" -F -e "$Q_B" ;;
        not) quote grep -rlZ "${nocase[@]}" "${ch_grep[@]}" -F -e "$Q_A" .
          printf ' | '; quote xargs -0 -r grep -L "${nocase[@]}" -F -e "$Q_B" ;;
        or) quote grep -rl "${nocase[@]}" "${ch_grep[@]}" -E -e "$Q_A|$Q_B" . ;;
        phrase | plain) quote grep -rl "${nocase[@]}" "${ch_grep[@]}" -F -e "$Q_A" . ;;
        word) quote grep -rlw "${nocase[@]}" "${ch_grep[@]}" -F -e "$Q_A" . ;;
      esac
      ;;
    grep-exact)
      # A hit must stand between two separators (or a line's ends): the
      # newline is a separator, so line-wise matching loses nothing.
      quote grep -rl "${nocase[@]}" "${ch_grep[@]}" -E \
        -e "(^|[^$qvx_word_chars])$Q_A([^$qvx_word_chars]|\$)" .
      ;;
    ugrep-J1 | ugrep-all)
      if is_line_query; then
        # Its default threads; -m1, keeps -c from printing the files without a match.
        case $Q_KIND in
          lines) quote ugrep -rn --hidden "${nocase[@]}" -F -e "$Q_A" . ;;
          count) quote ugrep -rc -m1, --hidden "${nocase[@]}" -F -e "$Q_A" . ;;
          perline) quote ugrep -rn --hidden --bool "${nocase[@]}" -e "$expr" . ;;
        esac
        return
      fi
      local jobs=(-J1) words=()
      [ "$tool" = ugrep-all ] && jobs=(-J"$cores")
      [ "$Q_KIND" = word ] && words=(-w)
      # --hidden: grep and qvxgrep search dot files too.
      quote ugrep -rl --hidden --bool --files "${jobs[@]}" "${nocase[@]}" "${words[@]}" \
        "${ch_grep[@]}" -F -e "$expr" .
      ;;
    rg-j1 | rg-all)
      if is_line_query; then
        case $Q_KIND in
          lines) quote rg -n -uuu "${nocase[@]}" -F -e "$Q_A" . ;;
          count) quote rg -c -uuu "${nocase[@]}" -F -e "$Q_A" . ;;
        esac
        return
      fi
      local jobs=(-j1) words=()
      [ "$tool" = rg-all ] && jobs=(-j"$cores")
      [ "$Q_KIND" = word ] && words=(-w)
      # -uuu: no ignore files, hidden files, binary files searched.
      case $Q_KIND in
        and) quote rg -l0 -uuu "${jobs[@]}" "${nocase[@]}" "${ch_rg[@]}" -F -e "$Q_A" .
          printf ' | '; quote xargs -0 -r rg -l -uuu "${jobs[@]}" "${nocase[@]}" -F -e "$Q_B" ;;
        not) quote rg -l0 -uuu "${jobs[@]}" "${nocase[@]}" "${ch_rg[@]}" -F -e "$Q_A" .
          printf ' | '; quote xargs -0 -r rg --files-without-match -uuu "${jobs[@]}" "${nocase[@]}" -F -e "$Q_B" ;;
        or) quote rg -l -uuu "${jobs[@]}" "${nocase[@]}" "${ch_rg[@]}" -F -e "$Q_A" -e "$Q_B" . ;;
        *) quote rg -l -uuu "${jobs[@]}" "${nocase[@]}" "${words[@]}" "${ch_rg[@]}" -F -e "$Q_A" . ;;
      esac
      ;;
  esac
}

# ---------------------------------------------------------------- running

now_us() {
  local t=$EPOCHREALTIME
  printf '%s' "${t/./}"
}

# Runs one command in the search root; its output goes to a file (never to
# /dev/null, which grep takes as leave to stop at the first match). Returns
# 0 when the tool's exit status means an answer: 0 or 1, or xargs' 123 when
# one batch of a pipeline found nothing.
run_once() {
  local cmd=$1 out=$2 err=$3 st=0
  eval "$cmd" >"$out" 2>"$err" || st=$?
  case $st in 0 | 1 | 123) return 0 ;; *) return "$st" ;; esac
}

# One path per line, without the leading ./ and doubled slashes, sorted and
# unique.
normalise_list() {
  sed -e 's#^\./##' -e 's#//*#/#g' "$1" | sort -u
}

median_us() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# Measures one tool on the current query. Sets R_MEDIAN_US, R_MIN_US,
# R_RSS_KB and R_LIST (the file with the sorted answer); returns non-zero
# when the tool failed.
measure() {
  local tool=$1 cmd=$2 base=$work/$3
  local out=$base.out err=$base.err st=0 i t0 t1 samples=()
  R_LIST=$base.list R_MEDIAN_US='' R_MIN_US='' R_RSS_KB=''
  [ "$verbose" -eq 0 ] || printf '    $ %s\n' "$cmd" >&2
  # Untimed: warms the cache and gives the list to compare.
  run_once "$cmd" "$out" "$err" || st=$?
  if [ "$st" -ne 0 ]; then
    printf '    %s failed (exit %s): %s\n' "$tool" "$st" "$(head -n 3 "$err" | tr '\n' ' ')" >&2
    return 1
  fi
  normalise_list "$out" >"$R_LIST"
  for ((i = 0; i < runs; i++)); do
    t0=$(now_us)
    run_once "$cmd" "$out" "$err" || return 1
    t1=$(now_us)
    samples+=($((t1 - t0)))
  done
  R_MEDIAN_US=$(printf '%s\n' "${samples[@]}" | median_us)
  R_MIN_US=$(printf '%s\n' "${samples[@]}" | sort -n | head -n 1)
  # bash -c execs a single command, so its figure is the tool's own; for a
  # pipeline it is the largest process's (wait4 reports the maximum over the
  # waited-for processes).
  /usr/bin/time -f %M -o "$base.rss" bash -c "set -o pipefail; $cmd" >"$out" 2>"$err" || true
  R_RSS_KB=$(tail -n 1 "$base.rss")
  [[ $R_RSS_KB =~ ^[0-9]+$ ]] || R_RSS_KB=
  if [ -s "$err" ]; then
    printf '    note: %s wrote to standard error: %s\n' "$tool" "$(head -n 2 "$err" | tr '\n' ' ')" >&2
  fi
  return 0
}

# Compares a tool's list with the reference list. Prints the verdict and
# returns 1 for a disagreement that no difference of meaning explains.
compare_lists() {
  local tool=$1 list=$2 ref_tool=$3 ref_list=$4
  local a=$work/cmp.a b=$work/cmp.b links=0
  cp "$list" "$a"
  cp "$ref_list" "$b"
  # A tool that reads linked files lists them; one that skips them cannot.
  if follows_file_links "$tool" && ! follows_file_links "$ref_tool"; then
    links=$(drop_links "$a")
  elif follows_file_links "$ref_tool" && ! follows_file_links "$tool"; then
    links=$(drop_links "$b")
  fi
  local only_tool only_ref
  only_tool=$(comm -23 "$a" "$b" | wc -l)
  only_ref=$(comm -13 "$a" "$b" | wc -l)
  local link_note=
  [ "$links" -eq 0 ] || link_note=" (+$links linked files set aside)"
  if [ "$only_tool" -eq 0 ] && [ "$only_ref" -eq 0 ]; then
    printf 'same%s' "$link_note"
    return 0
  fi
  if meaning_differs "$tool"; then
    printf 'word chars differ: +%s -%s%s' "$only_tool" "$only_ref" "$link_note"
    return 0
  fi
  printf 'DIFFERS: +%s -%s%s' "$only_tool" "$only_ref" "$link_note"
  {
    echo "    $tool against $ref_tool, $(query_summary):"
    comm -23 "$a" "$b" | head -n 5 | sed "s#^#      only $tool: #"
    comm -13 "$a" "$b" | head -n 5 | sed "s#^#      only $ref_tool: #"
  } >>"$work/differences"
  return 1
}

# Removes the paths that are symbolic links from a sorted list in place;
# prints how many it removed.
drop_links() {
  local list=$1 kept=$1.kept removed=0 path
  : >"$kept"
  while IFS= read -r path; do
    if [ -L "$path" ]; then removed=$((removed + 1)); else printf '%s\n' "$path" >>"$kept"; fi
  done <"$list"
  mv "$kept" "$list"
  printf '%s' "$removed"
}

fmt_s() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
fmt_mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
fmt_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

# ---------------------------------------------------------------- main

queries=("${all_queries[@]}")
if [ -n "$query_filter" ]; then
  IFS=, read -r -a queries <<<"$query_filter"
fi
for q in "${queries[@]}"; do define_query "$q"; done

ensure_tools
if [ -z "$tree" ]; then
  tree=$(unpacked_tree "$(linux_tarball)")
fi
[ -d "$tree" ] || die "no such folder: $tree"
root=$tree
[ -z "$subdir" ] || root=$tree/$subdir
[ -d "$root" ] || die "no such folder: $root"
qvx_origin=
ensure_qvxgrep
if [ -n "$baseline" ]; then
  [ -x "$baseline" ] || die "not an executable: $baseline"
  baseline=$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")
fi
qvx_available=0
qvx_unavailable_why=
probe_qvxgrep

cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/qvx-compare.XXXXXX")
if [ "$keep" -eq 0 ]; then
  trap 'rm -rf "$work"' EXIT
fi
: >"$work/differences"
printf 'query\ttool\tmedian_s\tmin_s\tratio_ugrep_J1\tpeak_rss_mib\tfiles\tanswer\n' >"$work/results.tsv"

cd "$root"
file_count=$(find . -type f | wc -l)
tree_mib=$(du -sm . | cut -f1)

echo "qvxgrep against grep, ugrep and ripgrep"
echo "  tree:    $root ($file_count files, $tree_mib MiB)"
echo "  machine: $cores cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "  qvxgrep: $qvxgrep ($("$qvxgrep" --version 2>/dev/null | head -n 1)$qvx_origin)"
[ -z "$baseline" ] || echo "  baseline: $baseline"
echo "  others:  $(grep --version | head -n 1); $(ugrep --version | head -n 1 | cut -d' ' -f1-2); $(rg --version | head -n 1)"
echo "  timing:  median of $runs warm runs (after one untimed run); peak RSS from GNU time's %M"
if [ "$qvx_available" -eq 0 ]; then
  echo "  NOTE: this qvxgrep does not search directories ($qvx_unavailable_why);"
  echo "        its rows are left out and the answers are checked against ugrep -J1."
fi

failures=0
summary=()
line_summary=()
build_summary=()
for q in "${queries[@]}"; do
  define_query "$q"
  echo
  echo "[$q] $Q_TITLE: $(query_summary)"
  header_ratio='x ugrep-J1'
  is_line_query && header_ratio='x ugrep'
  header_count=files
  is_line_query && header_count=lines
  printf '  %-28s %9s %9s %10s %9s %7s  %s\n' tool 'median s' 'min s' "$header_ratio" 'peak MiB' "$header_count" answer
  mapfile -t tools < <(query_tools)

  # Measure first, so that the reference list exists before any comparison.
  declare -A med=() mins=() rss=() list=() ok=()
  for tool in "${tools[@]}"; do
    if [[ $tool == qvxgrep* ]] && [ "$qvx_available" -eq 0 ]; then continue; fi
    cmd=$(tool_command "$tool")
    if measure "$tool" "$cmd" "$q.$tool"; then
      med[$tool]=$R_MEDIAN_US mins[$tool]=$R_MIN_US rss[$tool]=$R_RSS_KB list[$tool]=$R_LIST ok[$tool]=1
    else
      ok[$tool]=0
      failures=$((failures + 1))
    fi
  done

  ref=qvxgrep
  base_tool=ugrep-J1
  is_line_query && base_tool=ugrep-all
  [ "$qvx_available" -eq 1 ] || ref=$base_tool
  base_us=${med[$base_tool]:-0}
  for tool in "${tools[@]}"; do
    [ -n "${ok[$tool]:-}" ] || continue
    label=$(tool_label "$tool")
    if [ "${ok[$tool]}" -eq 0 ]; then
      printf '  %-28s %9s %9s %10s %9s %7s  %s\n' "$label" - - - - - FAILED
      continue
    fi
    if [ "$tool" = "$ref" ]; then
      verdict=reference
    elif [[ $tool == base* ]]; then
      # The same program from another commit: the very same bytes.
      verdict='same bytes'
      if ! cmp -s "$work/$q.$tool.out" "$work/$q.qvxgrep${tool#base}.out"; then
        verdict='BYTES DIFFER'
        failures=$((failures + 1))
        echo "    $tool against qvxgrep${tool#base}, $(query_summary): the outputs differ" >>"$work/differences"
      fi
    elif [ "${ok[$ref]:-0}" -ne 1 ]; then
      verdict='(no reference)'
    elif verdict=$(compare_lists "$tool" "${list[$tool]}" "$ref" "${list[$ref]}"); then
      :
    else
      failures=$((failures + 1))
    fi
    ratio=$(fmt_ratio "${med[$tool]}" "$base_us")
    rss_mib=-
    [ -z "${rss[$tool]}" ] || rss_mib=$(fmt_mib "${rss[$tool]}")
    files=$(wc -l <"${list[$tool]}")
    printf '  %-28s %9s %9s %10s %9s %7s  %s\n' "$label" "$(fmt_s "${med[$tool]}")" \
      "$(fmt_s "${mins[$tool]}")" "$ratio" "$rss_mib" "$files" "$verdict"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$q" "$label" "$(fmt_s "${med[$tool]}")" \
      "$(fmt_s "${mins[$tool]}")" "$ratio" "$rss_mib" "$files" "$verdict" >>"$work/results.tsv"
  done
  if is_line_query; then
    if [ "${ok[qvxgrep]:-0}" -eq 1 ] && [ "${ok[ugrep-all]:-0}" -eq 1 ]; then
      line="$(printf '%-8s %6s x ugrep' "$q" "$(fmt_ratio "${med[qvxgrep]}" "$base_us")")"
      [ "${ok[rg-all]:-0}" -ne 1 ] || line+="$(printf ', %6s x rg' "$(fmt_ratio "${med[qvxgrep]}" "${med[rg-all]}")")"
      line_summary+=("$line")
    fi
  elif [ "${ok[qvxgrep]:-0}" -eq 1 ] && [ "${ok[ugrep-J1]:-0}" -eq 1 ]; then
    summary+=("$(printf '%-8s %6s x  %6s MiB' "$q" "$(fmt_ratio "${med[qvxgrep]}" "$base_us")" "$(fmt_mib "${rss[qvxgrep]:-0}")")")
  fi
  for tool in base base-j1; do
    if [ "${ok[$tool]:-0}" -eq 1 ] && [ "${ok[qvxgrep${tool#base}]:-0}" -eq 1 ]; then
      threads='default -j'
      [ "$tool" = base ] || threads=-j1
      build_summary+=("$(printf '%-8s %-12s %6s x' "$q" "$threads" \
        "$(fmt_ratio "${med[qvxgrep${tool#base}]}" "${med[$tool]}")")")
    fi
  done
  unset med mins rss list ok
done

if [ ${#summary[@]} -gt 0 ]; then
  echo
  echo "qvxgrep (default threads) against ugrep -J1, and its peak memory (targets: <= 1.00 x, < $rss_target_mib MiB):"
  for line in "${summary[@]}"; do echo "  $line"; done
fi
if [ ${#line_summary[@]} -gt 0 ]; then
  echo
  echo "The line queries, every tool on its default threads (targets: <= 1.00 x ugrep, <= 1.20 x rg for one word):"
  for line in "${line_summary[@]}"; do echo "  $line"; done
fi
if [ ${#build_summary[@]} -gt 0 ]; then
  echo
  echo "qvxgrep against the baseline build ($baseline), median time as a ratio:"
  for line in "${build_summary[@]}"; do echo "  $line"; done
fi
if [ -s "$work/differences" ]; then
  echo
  echo "Answers that disagree (first few paths of each):"
  cat "$work/differences"
fi
if [ -n "$tsv_out" ]; then cp "$work/results.tsv" "$tsv_out"; fi
if [ "$keep" -eq 1 ]; then echo; echo "lists and error output kept in $work"; fi
if [ "$big" -eq 1 ]; then
  echo
  "$repo/bench/big_inputs.sh" --qvxgrep "$qvxgrep" --runs "$runs" || failures=$((failures + 1))
fi
if [ "$index" -eq 1 ]; then
  echo
  "$repo/bench/index_bench.sh" --qvxgrep "$qvxgrep" --tree "$root" --runs "$runs" || failures=$((failures + 1))
fi
if [ "$flags" -eq 1 ]; then
  echo
  "$repo/bench/flag_cost.sh" --qvxgrep "$qvxgrep" --tree "$root" --runs "$runs" || failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
