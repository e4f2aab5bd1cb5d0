#!/usr/bin/env bash
# Regular expressions, checked from the outside: for each pattern of a list,
# the files and the numbered lines qvxgrep -E finds on a small tree are
# grep -E's, and qvxgrep -P's are grep -P's, run here on the same tree;
# then the flags a grep user puts beside a regex (-w -x -i -o -c -v), a
# /.../ term inside a boolean expression, and the errors.
#
# Each case gives the exit status, the exact standard output (without its
# final line feed), a fragment of standard error ("" means it must be
# empty) and the command line, run in a scratch directory.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
checks=$(cd "$(dirname "$0")" && pwd)/cli_checks.sh
export LC_ALL=C.UTF-8

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
. "$checks"

mkdir -p k/sub
printf '#include <linux/slab.h>\n#include <linux/mm_types.h>\n#include "local.h"\n\nint main(void)\n{\n\tp = kmalloc(n, GFP_ATOMIC);\n\tq = kzalloc(n, GFP_KERNEL);\n  return 0;\n}\n' >k/a.c
printf 'ERROR timeout=250ms retry\nerror: timeout=15ms\nerr 42\nuint32_t x; int8_t y;\nfoo foobar barfoo\n' >k/b.log
printf 'struct device *dev;\nstruct  devices\n(a)(b) abcab c\n3.14 and 42 and 1000\nx = f();\n' >k/sub/c.h
printf 'aaa\naa\n\nbab\nabab\n' >k/sub/d.txt
printf 'nothing here\n' >k/sub/e.c
files=(k/a.c k/b.log k/sub/c.h k/sub/d.txt k/sub/e.c)

# grep's files, sorted, for the pattern in $mode (-E or -P) and more flags.
grep_files() { grep -rl "$@" k | sort; }
status_of() { [ -n "$1" ] && echo 0 || echo 1; }

# Every pattern: the files (-l) with and without -i, and each file's
# numbered lines (-n) and count (-c), as grep gives them.
check_pattern() {
  local mode=$1 pattern=$2 f want
  want=$(grep_files "$mode" -- "$pattern")
  t "$(status_of "$want")" "$want" '' -l -s "$mode" -- "$pattern" k
  want=$(grep_files -i "$mode" -- "$pattern")
  t "$(status_of "$want")" "$want" '' -l -i "$mode" -- "$pattern" k
  for f in "${files[@]}"; do
    want=$(grep -n "$mode" -- "$pattern" "$f")
    t "$(status_of "$want")" "$want" '' -n -s "$mode" -- "$pattern" "$f"
  done
}

while IFS= read -r pattern; do
  check_pattern -E "$pattern"
done <<'PATTERNS'
k[mz]alloc
kmalloc.*GFP_ATOMIC
^#include <linux/[a-z_]+\.h>
err(or)?
timeout=[0-9]+ms
^$
^\s*return
[0-9]{3}
\bint\b
foo|bar
(ab)+
^[^#]
x*
a.c
\.h>$
[A-Z_]{4,}
^.{0,5}$
[0-9]+(\.[0-9]+)?
(^| )struct
;$
\(\)
[a-z]+\(
[[:space:]]{2,}
^	
GFP_(ATOMIC|KERNEL)
(a|b)*c
u?int[0-9]*_t
^(a|b)+$
[^a-z ]+
ERROR.*retry
PATTERNS

while IFS= read -r pattern; do
  check_pattern -P "$pattern"
done <<'PATTERNS'
(?<=k)m
\d{3}
(a)\1
foo(?!bar)
\bint\b
(?i)error
^\s+\w+
a+?b
PATTERNS

# The flags beside a regex, against grep.
t 0 "$(grep -nwE 'foo\w*' k/b.log)" '' -n -s -w -E 'foo\w*' k/b.log
t 0 "$(grep -nxE '(a|b)+' k/sub/d.txt)" '' -n -s -x -E '(a|b)+' k/sub/d.txt
t 0 "$(grep -nxP 'a|aa' k/sub/d.txt)" '' -n -s -x -P 'a|aa' k/sub/d.txt
t 0 "$(grep -oE '[0-9]+' k/sub/c.h)" '' -o -s -E '[0-9]+' k/sub/c.h
t 0 "$(grep -oE 'x*' k/sub/c.h)" '' -o -s -E 'x*' k/sub/c.h
t 0 "$(grep -cvE '^a' k/sub/d.txt)" '' -c -s -v -E '^a' k/sub/d.txt
t 0 "$(grep -niE 'error' k/b.log)" '' -n -E 'error' k/b.log
t 0 "$(grep -nE -e 'kzalloc' -e '^#include "' k/a.c)" '' -n -s -E -e 'kzalloc' -e '^#include "' k/a.c
t 0 "$(grep -nE $'kzalloc\n^}' k/a.c)" '' -n -s -E $'kzalloc\n^}' k/a.c
t 0 "$(grep -nE -m1 -A1 'k.alloc' k/a.c)" '' -n -s -E -m1 -A1 'k.alloc' k/a.c

# A regex term inside a boolean expression: a file holding ERROR and a
# timeout of some milliseconds, but no retry.
t 0 'k/b.log' '' -l 'error AND /timeout=[0-9]+ms/' k
t 1 '' '' -l 'ERROR AND /timeout=[0-9]+ms/ AND NOT retry' k
t 0 'k/a.c' '' -l '/k[mz]alloc/ NEAR GFP_ATOMIC' k
t 0 'k/sub/c.h' '' -l '/(?<=\()a/p AND NOT /kmalloc/' k
t 0 '6 "k[mz]alloc" 0 "gfp" 1' '' --code '/k[mz]alloc/ AND gfp'
t 0 '6 "a/b+"' '' --code -E 'a/b+'
# A pattern without a metacharacter is the plain term of its text, unless
# its occurrences could overlap, which a regex's matches never do.
t 0 '0 "GFP_ATOMIC" 0 "a/b" 2' '' --code -E -e 'GFP_ATOMIC' -e 'a/b'
t 0 '6 "aa"' '' --code -E 'aa'
t 0 "$(grep -o 'aa' k/sub/d.txt)" '' -o -s -E 'aa' k/sub/d.txt
t 0 "$(grep -rlw 'foo' k | sort)" '' -l -s -w -E 'foo' k
# Between slashes, regex syntax is meant: no warning.
t 0 '' '' --check '/kmalloc.*GFP_ATOMIC/'

# Errors: a pattern that does not compile, one that backtracks without end
# under -P, and options that exclude each other.
t 2 '' 'regular expression /a(b/: missing ): a(b at column 1' -E 'a(b' k
t 2 '' 'at column 6' -P 'a(?<b' k
t 2 '' 'invalid perl operator' -E '(?<=a)b' k
printf '%s!\n' "$(printf 'a%.0s' $(seq 1 40))" >run.txt
t 2 '' 'match limit' -P '(a+)+$' run.txt
t 2 '' 'options -F and -E cannot be used together' -F -E a k
t 2 '' 'options -E and -P cannot be used together' -E -P a k
t 2 '' 'needs its closing /' 'a AND /b' k

echo "$cases cases, $failures failures"
[ "$failures" -eq 0 ]
