#!/usr/bin/env bash
# Literal text, checked from the outside: -F searches its text as written,
# * and ? and both quote characters and backslashes included, one text a
# line, and a phrase escapes them with a backslash. The answers are grep's,
# run here on the same small tree.
#
# Each case gives the exit status, the exact standard output (without its
# final line feed), a fragment of standard error ("" means it must be
# empty) and the command line, run in a scratch directory.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
checks=$(cd "$(dirname "$0")" && pwd)/cli_checks.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
. "$checks"

mkdir -p k/sub
printf 'int *p; /* a pointer */\nstruct device *dev = get();\n' >k/a.c
printf 'x = a?b : c;\nreturn axb;\n' >k/b.c
printf 'say "hi" and it'"'"'s so\npath C:\\dir\\* here\n' >k/c.h
printf 'struct device *dev\nSTRUCT DEVICE *DEV\nstruct device *devices\n' >k/sub/d.c
printf 'struct device  *dev\nstar * alone\n' >k/sub/e.c
printf 'nothing here\n' >k/sub/f.c

# grep's answer: the sorted paths, or the count of one file's lines.
grep_files() { grep -rlF "$@" k | sort; }

# qvxgrep -l -s -F and grep -rlF agree on the files of a text, and without
# -s qvxgrep -l -F and grep -rliF; -c -s -F on a file is grep -cF's.
while IFS= read -r text; do
  t "$([ -n "$(grep_files -- "$text")" ] && echo 0 || echo 1)" "$(grep_files -- "$text")" '' -l -s -F "$text" k
  t "$([ -n "$(grep_files -i -- "$text")" ] && echo 0 || echo 1)" "$(grep_files -i -- "$text")" '' -l -F "$text" k
  for f in k/a.c k/sub/d.c k/sub/e.c; do
    n=$(grep -cF -- "$text" "$f")
    # A file without a matching line prints nothing, and exits 1.
    if [ "$n" = 0 ]; then t 1 '' '' -c -s -F "$text" "$f"; else t 0 "$n" '' -c -s -F "$text" "$f"; fi
  done
done <<'EOF'
*/
struct device *dev
a?b
*
?
"hi" and it's
C:\dir\*
\
 * 
DEV
EOF

# Whole words apply to a literal as to any term; the index's prefilter
# asks for all of a literal's bytes, * and ? among them, and finds what the
# walk finds.
t 0 "$(grep -rlwF '*dev' k | sort)" '' -l -s -w -F '*dev' k
t 0 "$(grep -nwF '*dev' k/sub/d.c)" '' -n -s -w -F '*dev' k/sub/d.c
for text in '*/' 'a?b' 'struct device *dev' '*'; do
  t "$([ -n "$(grep_files -- "$text")" ] && echo 0 || echo 1)" "$(grep_files -- "$text")" '' \
    --index i.db -l -s -F "$text" k
done

# The matching lines themselves, as grep -nF prints them.
t 0 "$(grep -nF '*dev' k/sub/d.c)" '' -n -s -F '*dev' k/sub/d.c
t 0 "$(grep -niF 'struct device *dev' k/sub/d.c)" '' -n -F 'struct device *dev' k/sub/d.c

# One text a line, any of them found, as grep -F with one string a line.
t 0 "$(grep_files -e '*/' -e 'a?b')" '' -l -s -F $'*/\na?b' k
t 2 '' '-F cannot search for an empty line' -l -F $'*/\n' k

# Inside an expression: a phrase's backslash makes *, ?, a quote or a
# backslash itself, and a phrase escaping a wildcard is a literal term.
t 0 "$(grep_files -- '*/')" '' -l -s '"\*/"' k
t 0 "$(grep_files -- 'a?b')" '' -l -s '"a\?b"' k
t 0 "$(grep_files -- "it's so")" '' -l -s "'it\\'s so'" k
t 0 "$(grep_files -- '"hi" and')" '' -l -s '"\"hi\" and"' k
t 0 'k/c.h' '' -l -s '"C:\dir\\\*"' k                # \d escapes nothing; \\ and \* do
t 0 "$(grep_files -- '*')" '' -l -s '"\*"' k
t 0 'k/b.c' '' -l -s '"a\?b" AND axb' k
t 0 'k/a.c' '' -l -s '"\*p;" NEAR "\*/"' k
t 1 '' '' -l -s '"\*/" AND NOT pointer' k/a.c
# Per line, a literal is still a literal.
t 0 "$(grep -nF -e '*/' -e 'a?b' k/a.c k/b.c)" '' -n --per-line -s '"\*/" OR "a\?b"' k/a.c k/b.c
# A phrase escaping only a quote keeps its wildcards.
t 0 'k/b.c' '' -l -s '"a?b" AND NOT "\"zz\""' k
# Escaping one wildcard and not another has no meaning: refused, with why.
t 2 '' 'a phrase cannot mix escaped and plain wildcards' -l '"a\*b*"' k

# The compiled code carries a literal as opcode 5, a phrase that only
# escapes a quote as an ordinary term; -F writes the code of the literal.
t 0 '5 "*/" 0 "say \"hi\"" 2' '' --code -s '"\*/" OR "say \"hi\""'
t 0 '5 "a?b"' '' --code -s -F 'a?b'
t 0 '0 "plain"' '' --code -s -F 'plain'

# A saved search whose phrase escapes loads with a warning that says what
# it meant when a backslash was always itself; a phrase that ended in a
# backslash is refused with the way to write it now.
printf "object Search: TQVXSearchFileGrep\n  Dirs = '%s'\n  FileMasks = '*.c'\n  SearchString = '\"\\\\*/\"'\nend\n" "$tmp/k" >old.qvx
t 0 "$tmp/k/a.c" "warning: old.qvx: in the stored SearchString \"\\*/\", a backslash makes the next" -l --load old.qvx
t 0 "$tmp/k/a.c" 'write "\\*/" to keep the old meaning' -l --load old.qvx
printf "object Search: TQVXSearchFileGrep\n  Dirs = '%s'\n  FileMasks = '*.c'\n  SearchString = '\"C:\\\\\" OR x'\nend\n" "$tmp/k" >ends.qvx
t 2 '' 'a phrase ending in a backslash is written with two' -l --load ends.qvx

# -x: a hit counts only where it is a whole line, "\r" before the line
# feed part of the line as grep -x has it; with OR every term's hit must be
# one. The lines and counts are grep -x's, with -s grep's case, without it
# grep -i's, over a file, standard input, a tree and per line.
printf 'foo\nFoo\nfoo bar\nbar\nxfoo\nfoo\r\nfoobar\n*/\nBAR\n' >x.txt
t 0 "$(grep -nix foo x.txt)" '' -n -x foo x.txt
t 0 "$(grep -nx foo x.txt)" '' -n -s -x foo x.txt
t 0 "$(grep -nx -e foo -e bar x.txt)" '' -n -s -x 'foo OR bar' x.txt
t 0 "$(grep -nix -e foo -e bar x.txt)" '' -n -x 'foo OR bar' x.txt
t 0 "$(grep -nix 'foo bar' x.txt)" '' -n -x '"foo bar"' x.txt
t 0 "$(grep -nxF '*/' x.txt)" '' -n -x -F '*/' x.txt
t 0 "$(grep -cix foo x.txt)" '' -c -x foo x.txt
cases=$((cases + 1))
got=$("$QVXGREP" -n -x foo - <x.txt 2>&1)
[ "$got" = "$(grep -nix foo x.txt)" ] || fail "-x over standard input" "got: $got"
t 0 "$(grep -nix foo x.txt)" '' -n -x --per-line 'foo AND NOT bar' x.txt
t 0 "$(grep -rlx 'struct device \*dev' k | sort)" '' -l -s -x -F 'struct device *dev' k
t 1 '' '' -x oo x.txt
t 0 '' '' -x -w '"foo bar"' --text 'foo bar'
t 1 '' '' -x foo --text 'foo bar'
t 0 '{"result":true,"detail":[{"term":"foo","positions":[{"position":2,"match_text":""}]}]}' '' \
  --detail -x foo --text $'a\nfoo'
echo "$cases cases, $failures failed"
[ "$failures" = 0 ]
