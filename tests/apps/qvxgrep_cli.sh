#!/usr/bin/env bash
# qvxgrep's command-line contract, checked from the outside.
#
# Each case gives the exit status, the exact standard output (without its
# final line feed; "~TEXT" means "contains TEXT", "<blank line>" one empty
# line), a fragment of standard error ("" means standard error must be
# empty) and the command line.
# Every status 2 must come with a message on standard error.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
: "${QVX_SAMPLES:?set QVX_SAMPLES to the samples folder}"

tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
runner=()  # what runs qvxgrep: nothing, or another user's identity
failures=0
cases=0

# run INPUT-FILE STATUS STDOUT STDERR ARGS...
run() {
  local input=$1 want_status=$2 want_out=$3 want_err=$4
  shift 4
  cases=$((cases + 1))
  "${runner[@]}" "$QVXGREP" "$@" <"$input" >"$tmp/out" 2>"$tmp/err"
  local status=$? problems=()
  local out err
  out=$(cat "$tmp/out"; echo x)
  out=${out%x}
  err=$(cat "$tmp/err")
  [ "$status" = "$want_status" ] || problems+=("exit status $status, wanted $want_status")
  if [[ $want_out == "~"* ]]; then
    [[ $out == *"${want_out#\~}"* ]] || problems+=("standard output lacks '${want_out#\~}'")
  elif [ "$want_out" = "<blank line>" ]; then
    [ "$out" = $'\n' ] || problems+=("standard output should be one empty line")
  elif [ -z "$want_out" ]; then
    [ -z "$out" ] || problems+=("standard output should be empty")
  else
    [ "$out" = "$want_out"$'\n' ] || problems+=("standard output differs; wanted: $want_out")
  fi
  if [ -z "$want_err" ]; then
    [ -z "$err" ] || problems+=("standard error should be empty")
  else
    [[ $err == *"$want_err"* ]] || problems+=("standard error lacks '$want_err'")
  fi
  [ "$status" != 2 ] || [ -n "$err" ] || problems+=("status 2 without a message")
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    printf 'FAIL: qvxgrep'
    printf ' %q' "$@"
    printf '\n'
    printf '  %s\n' "${problems[@]}"
    printf '  stdout: %s\n  stderr: %s\n' "$out" "$err"
  fi
}
# t STATUS STDOUT STDERR ARGS...: nothing on standard input.
t() { run /dev/null "$@"; }
# s INPUT STATUS STDOUT STDERR ARGS...: INPUT (printf format) on standard input.
s() {
  printf "$1" >"$tmp/in"
  shift
  run "$tmp/in" "$@"
}

# --text and --detail: the exact shape, letter case, options.
t 0 '{"result":true,"detail":[{"term":"CAT","positions":[{"position":4,"match_text":""}]}]}' '' \
  --text 'THE CAT' -s --detail CAT
t 0 '{"result":true,"detail":[{"term":"cat","positions":[{"position":4,"match_text":""}]}]}' '' \
  --text 'The Cat' --detail cat
t 1 '{"result":false,"detail":[{"term":"cat","positions":[]}]}' '' --text 'THE CAT' -s --detail cat
t 0 '{"result":true,"detail":[{"term":"the","positions":[{"position":0,"match_text":""},{"position":12,"match_text":""}]},{"term":"bird","positions":[]}]}' '' \
  --detail --text 'THE CAT AND THE DOG' 'the AND NOT bird'
t 0 '{"result":true,"detail":[{"term":"d?g","positions":[{"position":4,"match_text":"dog"}]}]}' '' \
  --text 'The dog' --detail 'd?g'
t 1 '{"result":false,"detail":[]}' '' --text 'abc' --detail ''
t 0 '' '' --text 'THE CAT' CAT
t 1 '' '' --text 'THE CAT' DOG
t 1 '' '' --text 'THE CAT' ''
t 0 '' '' --text 'the cat and the dog' he
t 1 '' '' --text 'the cat and the dog' -w he
t 1 '' '' --text 'the cat and the dog' --whole-words he
t 0 '' '' --text 'the cat and the dog' -sw the
t 1 '' '' --text 'THE CAT AND THE DOG' --near 12 'cat NEAR dog'
t 0 '' '' --text 'THE CAT AND THE DOG' --near=13 'cat NEAR dog'
t 0 '' '' --text 'THE CAT AND THE DOG' 'cat - bird'
t 1 '' '' --text 'THE CAT AND THE DOG' 'NOT (cat | bird)'
# JSON strings: escapes, UTF-8 passed through, other bytes as \u00XX.
t 0 '{"result":true,"detail":[{"term":"\"hi\"","positions":[{"position":4,"match_text":""}]}]}' '' \
  --text 'say "hi"' -s --detail "'\"hi\"'"
t 0 '{"result":true,"detail":[{"term":"caf\u00e9","positions":[{"position":0,"match_text":""}]}]}' '' \
  --text $'caf\xe9' -s --detail $'caf\xe9'
t 0 '{"result":true,"detail":[{"term":"café au","positions":[{"position":3,"match_text":""}]}]}' '' \
  --text 'un café au lait' -s --detail "'café au'"

# Standard input (--stdin, -, or no PATH when it is a pipe or a file):
# searched as a stream, found as "(standard input)"; with --detail, the
# result and the hits as JSON.
run "$QVX_SAMPLES/fox.txt" 0 '(standard input)' '' -l --stdin -w 'quick NEAR brown'
run "$QVX_SAMPLES/fox.txt" 0 '(standard input)' '' -l -w 'quick NEAR brown'
run "$QVX_SAMPLES/fox.txt" 0 '(standard input)' '' -l -w 'quick NEAR brown' -
run "$QVX_SAMPLES/fox.txt" 1 '' '' --stdin -w 'quick NEAR fence'
run "$QVX_SAMPLES/fox.txt" 0 '~"term":"fence"' '' --detail 'cat AND fence'
run "$QVX_SAMPLES/fox.txt" 0 '~"term":"fence"' '' --stdin --detail 'cat AND fence'
s 'a cat' 0 '{"result":true,"detail":[{"term":"cat","positions":[{"position":2,"match_text":""}]}]}' '' \
  --stdin --detail cat
s 'a cat' 1 '' '' --stdin -s CAT
s 'a CAT' 0 '(standard input)' '' -l --stdin -s CAT
s 'a CAT' 0 '' '' -q CAT
s '' 1 '' '' --stdin cat
s 'dog\000cat' 0 '~"position":4' '' --stdin --detail cat
s 'line one\nline two\n' 0 '~"position":14' '' --stdin --detail 'two'
# A pipe whose lines cannot be shown as they come (an AND or a NOT decides
# only at its end) is copied to a temporary file first, so that every term
# can read it again; a copy that cannot be made in full is an error, not an
# answer. One term, an OR of terms, a count and -l need no copy.
run <(printf 'the fox and the dog') 0 '~{"term":"dog","positions":[{"position":16,' '' --stdin --detail 'fox AND dog'
run <(printf 'the fox') 1 '' '' --stdin 'fox AND NOT the'
runner=(env TMPDIR=$tmp/none)
run <(printf 'x') 2 '' "cannot make a temporary file in $tmp/none to hold standard input" --stdin 'x AND NOT y'
run <(printf 'x\ny\n') 0 'x' '' --stdin 'x OR z'
run <(printf 'x\ny\n') 0 '1' '' --stdin -c 'x AND NOT z'
runner=(bash -c 'ulimit -f 16 && exec "$0" "$@"')
run <(head -c 1048576 /dev/zero) 2 '' "cannot copy standard input to a temporary file in ${TMPDIR:-/tmp}: File too large" \
  --stdin 'x AND NOT y'
run <(head -c 1048576 /dev/zero) 1 '' '' --stdin x
runner=()

# --code: integers in decimal, strings as JSON strings; upper-cased without -c.
t 0 '0 "a" 0 "b" 4 1' '' -s --code 'a AND NOT b'
t 0 '0 "a" 0 "b" 4 1' '' --code 'a AND NOT b'
t 0 '0 "a" 0 "b" 4 1' '' --code --match-case 'a - b'
t 0 '0 "a" 0 "b" 2 0 "c" 1' '' -s --code '(a OR b) AND c'
t 0 '0 "a" 0 "b" 3' '' -s --code 'a near b'
t 0 '0 "a AND b"' '' -s --code '"a AND b"'
t 0 '0 "a" 4 4' '' --code 'NOT NOT a'
t 0 '<blank line>' '' --code ''

# --check: compile only.
t 0 '' '' --check 'a AND (b OR "c d")'
t 0 '' '' --check ''
t 0 '' '' --check '   '

# Malformed expressions: where, by the expression's own lines, and what was
# expected there; status 2.
t 2 '' 'syntax error at line 1, column 6: expected a term after AND' --check 'a AND'
t 2 '' 'syntax error at line 1, column 3: expected an operator' --check 'a b'
t 2 '' 'syntax error at line 1, column 1: expected a term before AND' --check 'AND a'
t 2 '' 'syntax error at line 1, column 10: expected AND, OR or - here: NEAR joins two single' --check 'a NEAR b NEAR c'
t 2 '' 'syntax error at line 1, column 3: expected a ) to close the ( at column 1' --check '(a'
t 2 '' 'syntax error at line 1, column 2: this ) closes no (' --check 'a)'
t 2 '' "syntax error at line 1, column 2: expected an operator (AND, OR, NEAR or -), a ) or the end after a term, not ','" --check 'a, b'
t 2 '' 'syntax error at line 1, column 1: expected a term before' --check -- '-x'
t 2 '' 'syntax error at line 2, column 5: expected a term after OR' --check $'a AND\nb OR'
t 2 '' 'syntax error at line 1, column 6: expected a term after AND' --code 'a AND'
t 2 '' 'syntax error at line 1, column 1: expected a term before AND' --text 'AND AND' 'AND AND'
t 2 '' 'syntax error at line 1, column 3: expected an operator' --text 'x' --detail 'a b'
s 'a' 2 '' 'syntax error at line 1, column 3: expected a ) to close' --stdin '(a'
# And a hint where a newcomer stalls: two bare words, a keyword alone,
# regular-expression syntax.
t 2 '' $'qvxgrep: hint: two terms side by side need an operator between them; quote them to search the phrase, \'"foo bar"\', or join them with AND to search for both, \'foo AND bar\'' --check 'foo bar'
t 2 '' $'qvxgrep: hint: not is read as the operator NOT; to search for the word, quote it: \'"not"\'' --check not
# As typed on a command line: the expression, then a PATH.
t 2 '' $'qvxgrep: hint: not is read as the operator NOT; to search for the word, quote it: \'"not"\'' not f
t 2 '' "quote them to search the phrase, '\"foo bar\"', or join them with AND to search for both, 'foo AND bar'" 'foo bar' .
while IFS='|' read -r expr syntax; do
  t 2 '' "qvxgrep: hint: '$syntax' is regular-expression syntax, a regular expression only with -E or between slashes (/.../): use * for any run of characters in a word" --check -- "$expr"
done <<'EOF2'
^#include|^
k[mz]alloc|[mz]
err(or)?|(or)?
x$|$
\bfoo|\b
EOF2
t 2 '' "qvxgrep: hint: '|' is regular-expression syntax" --check '(a|b)c'
# A regular expression that compiles searches other text: a warning, the
# status as ever.
t 0 '' "qvxgrep: warning: '.*' in kmalloc.*GFP_ATOMIC is no regular expression: outside /.../ (or without -E) this searches for a dot" --check 'kmalloc.*GFP_ATOMIC'
t 0 '' "qvxgrep: warning: '.+' in a.+b is no regular expression" --text 'a.b' 'a.+b'
t 0 '' '' -F --check 'a.+b'
t 0 '' '' --check 'file.txt OR a*b'

# A hyphen between letters or digits is part of the word, as in the text;
# elsewhere it is the operator.
while IFS='|' read -r status text expr; do
  t "$status" '' '' --text "$text" "$expr"
done <<'EOF2'
0|the file is read-only|read-only
1|read this, only that|read-only
0|an x86-64 build|x86-64
0|send an e-mail|e-mail
1|a cat and a dog|cat -dog
0|a cat alone|cat -dog
1|a cat and a dog|cat - dog
0|read-only|"read-only"
1|read-only|read -only
0|read only|read -write
EOF2
t 0 '0 "read-only" 0 "x86-64" 0 "cat" 4 1 2' '' --code -s 'read-only OR x86-64 - cat'

# Bad command lines.
t 2 '' "invalid --near value 'abc'" --near abc --text x x
t 2 '' "invalid --near value '-1'" --near -1 --text x x
t 2 '' 'invalid --near value' --near 99999999999 --text x x
t 2 '' "unknown option '--bogus'" --bogus x
# Long options as getopt_long takes them: a unique prefix stands for the
# option, an ambiguous one is an error naming the candidates, and an unknown
# one near a name suggests it.
t 2 '' "unknown option '--hiden' (did you mean --hidden?)" --hiden x
t 2 '' "unknown option '--fixd-strings' (did you mean --fixed-strings?)" --fixd-strings x
t 2 '' "qvxgrep: option '--fi' is ambiguous; possibilities: --fixed-strings --file --files --files-with-matches --files-without-match --fields" --fi x
t 0 '' '' --chec 'a AND b'
t 0 '' '' --text 'a b' --fixed-s 'a b'
t 0 "$QVX_SAMPLES/fox.txt"$'\n'"$QVX_SAMPLES/notes/ideas.md" '' --files-with-match --whole 'fox' "$QVX_SAMPLES"
t 2 '' 'option --text needs an argument' --tex
t 2 '' 'option --check takes no value' --chec=x x
t 2 '' "unknown option '-K'" -K x
t 2 '' 'option --text needs an argument' --text
t 2 '' 'option --near needs an argument' x --near
t 2 '' 'missing EXPRESSION' --text abc
t 2 '' 'missing EXPRESSION'
t 2 '' '--detail needs --text, or standard input as the only PATH' --detail x .
t 2 '' 'cannot be used together' --text a --stdin x
t 2 '' 'cannot be used together' --code --check x
t 2 '' "unexpected argument 'dir'" --text a x dir
t 2 '' 'option --masks applies to searching files' --masks '*.txt' --text a x
t 2 '' 'option --json applies to searching files' --code --json x
t 2 '' 'option --stdin takes no value' --stdin=yes x
t 2 '' "invalid --min-size value 'abc'" --min-size abc fox
t 2 '' "invalid --attr item 'bogus'" --attr readonly,bogus fox
t 2 '' "invalid --fields item 'colour'" --fields name,colour fox
t 2 '' "invalid --created-after value '2023-02-29'" --created-after 2023-02-29 fox
t 2 '' 'Try' --bogus x

# ---- Searching directories ----
# A small tree, in a fixed order: "." and ".." first, then names in byte
# order; in each directory the masks' finds come before the subdirectories.
umask 022
tree=$tmp/tree
mkdir -p "$tree/sub/deep"
printf 'the quick brown fox\n' >"$tree/a.txt"      # 20 bytes
printf 'a lazy dog\n' >"$tree/b.md"                # 11
printf 'FOX IN CAPITALS\n' >"$tree/c.TXT"          # 16
printf 'hidden fox\n' >"$tree/.hidden.txt"         # 11
: >"$tree/empty.txt"                               # 0
printf 'read-only foxes\n' >"$tree/ro.txt"         # 16
chmod 444 "$tree/ro.txt"
printf 'fox in sub\n' >"$tree/sub/d.txt"
printf 'dog in sub\n' >"$tree/sub/e.log"
printf 'fox%60sdog\n' '' >"$tree/sub/deep/f.txt"  # fox and dog 63 bytes apart
ln -s sub "$tree/link"                             # followed only with --follow
cd "$tree" || exit 2

all_fox=$'./.hidden.txt\n./a.txt\n./c.TXT\n./ro.txt\n./sub/d.txt\n./sub/deep/f.txt'
t 0 "$all_fox" '' -l fox
t 0 "$all_fox" '' -l fox .
t 0 "$all_fox" '' -l --threaded fox
t 0 $'./.hidden.txt\n./a.txt\n./ro.txt\n./sub/d.txt\n./sub/deep/f.txt' '' -l -s fox
t 0 $'./.hidden.txt\n./a.txt\n./c.TXT\n./sub/d.txt\n./sub/deep/f.txt' '' -l -w fox
t 0 $'./.hidden.txt\n./a.txt\n./c.TXT\n./ro.txt' '' -l --no-recurse fox
t 0 $'./.hidden.txt\n./a.txt\n./c.TXT\n./ro.txt' '' -l --no-recurse fox
t 0 './sub/deep/f.txt' '' -l 'fox AND dog'
t 1 '' '' 'fox NEAR dog'
t 0 './sub/deep/f.txt' '' -l --near 100 'fox NEAR dog'
t 0 './a.txt' '' -l 'quick AND NOT (dog | capitals)'
t 1 '' '' zebra
t 1 '' '' -g '*.none' ''
# Directories in the order given; paths as found from each.
t 0 $'sub/deep/f.txt\n./a.txt' '' -l --no-recurse 'fox AND NOT (hidden OR capitals OR only)' sub/deep .
t 0 $'sub/d.txt\nsub/deep/f.txt' '' -l fox sub/
# Masks: ';'-separated, in their order in each directory, letters in either
# case, '*.*' matching every name.
t 0 $'./b.md\n./sub/e.log' '' -l -g '*.md;*.log' dog
t 0 $'./b.md\n./a.txt' '' -l --no-recurse -g 'b*;a*' ''
t 0 $'./c.TXT' '' -l --no-recurse -g '*.txt' capitals
t 0 $'./a.txt\n./a.txt' '' -l --no-recurse -g 'a.txt;A.TXT' quick
t 0 './sub' '' -l --no-recurse -g 's*.*' ''
# An empty EXPRESSION: names only, directories too; links inside the tree
# are passed over unless followed, as grep -r does.
t 0 $'./.hidden.txt\n./a.txt\n./b.md\n./c.TXT\n./empty.txt\n./ro.txt\n./sub' '' -l --no-recurse ''
t 0 $'./.hidden.txt\n./a.txt\n./b.md\n./c.TXT\n./empty.txt\n./link\n./ro.txt\n./sub' '' -l --no-recurse --follow ''
t 0 $'sub/d.txt\nsub/deep\nsub/e.log\nsub/deep/f.txt' '' -l '' sub
# Size and attribute filters.
t 0 $'./c.TXT\n./ro.txt' '' -l --no-recurse --min-size 16 --max-size 16 ''
t 0 $'./.hidden.txt\n./a.txt\n./c.TXT\n./ro.txt' '' -l --no-recurse -g '*.txt' --min-size 1 ''
t 0 $'./empty.txt\n./sub' '' -l --no-recurse --max-size 5 --min-size 0 -g 'e*;l*;s*' ''
t 0 './ro.txt' '' -l --no-recurse --attr readonly ''
t 0 './.hidden.txt' '' -l --no-recurse --attr hidden ''
t 0 './.hidden.txt' '' -l --no-recurse --attr archive,hidden ''
t 1 '' '' --no-recurse --attr readonly,hidden ''
# --fields and --json.
t 0 $'b.md\t11\ta\nro.txt\t16\tra' '' --no-recurse -g 'b.md;ro*' --fields name,size,attr ''
t 0 $'./sub/deep/\tf.txt' '' -g 'f*' --fields dir,name ''
t 0 $'d\tsub' '' --no-recurse -g sub --fields attr,name ''
t 0 '{"path":"./b.md","name":"b.md","size":11,"hits":[]}' '' --no-recurse -g b.md --json --fields name,size ''
t 0 '~{"path":"./b.md","dir":"./","name":"b.md","attr":"a","size":11,"created":"' '' --no-recurse -g b.md --json ''
t 0 '~"modified":"' '' --no-recurse -g b.md --json ''

# Dates, in local time, both ends included; kept apart so that no content
# search reads (and so touches) these files.
dated=$tmp/dated
mkdir -p "$dated"
printf 'old\n' >"$dated/old.txt"
printf 'new\n' >"$dated/new.txt"
touch -d '2001-02-03 04:05:06' "$dated/old.txt"
touch -d '2011-12-13 14:15:16' "$dated/new.txt"
t 0 $'new.txt\t2011-12-13T14:15:16\t2011-12-13T14:15:16\nold.txt\t2001-02-03T04:05:06\t2001-02-03T04:05:06' '' \
  --fields name,modified,accessed '' "$dated"
t 0 "~{\"path\":\"$dated/old.txt\",\"name\":\"old.txt\",\"accessed\":\"2001-02-03T04:05:06.000" '' \
  -g old.txt --json --fields name,accessed,modified '' "$dated"
# --json has the milliseconds the file system keeps and the offset of that time.
exact=$tmp/exact
mkdir -p "$exact"
printf 'x\n' >"$exact/e.txt"
TZ='<+0530>-5:30' touch -d '2001-02-03 04:05:06.789' "$exact/e.txt"
runner=(env 'TZ=<+0530>-5:30')
t 0 "{\"path\":\"$exact/e.txt\",\"modified\":\"2001-02-03T04:05:06.789+05:30\",\"hits\":[]}" '' \
  --json --fields modified '' "$exact"
runner=(env 'TZ=<-03>3')
t 0 "{\"path\":\"$exact/e.txt\",\"modified\":\"2001-02-02T19:35:06.789-03:00\",\"hits\":[]}" '' \
  --json --fields modified '' "$exact"
runner=()
t 0 "$dated/old.txt" '' -l --modified-after 2001-02-03T04:05:06 --modified-before 2001-02-03T04:05:06 '' "$dated"
t 0 "$dated/new.txt" '' -l --modified-after 2001-02-03T04:05:06.001 '' "$dated"
t 0 "$dated/old.txt" '' -l --modified-before 2001-02-04 '' "$dated"
t 1 '' '' --modified-before 2001-02-03 '' "$dated"
t 0 "$dated/new.txt" '' -l --accessed-after 2010-01-01 '' "$dated"
t 0 "$dated/old.txt" '' -l --accessed-before 2010-01-01 --accessed-after 2001-02-03 '' "$dated"
t 1 '' '' --created-before 2000-01-01 '' "$dated"
t 0 $"$dated/new.txt"$'\n'"$dated/old.txt" '' -l --created-after 2000-01-01 '' "$dated"

# PATHs in the order given: a directory walked, a file searched itself
# (whatever the globs) and printed as given, - standard input; one that is
# not there is reported, the others searched, and the status is 2.
t 2 "$all_fox" 'nope: No such file or directory' -l fox . nope
s 'a fox' 0 $'a.txt\nsub/d.txt\n(standard input)\nsub/deep/f.txt' '' -l -g 'f*' fox a.txt sub/d.txt b.md - sub
s 'a fox' 2 $'(standard input)\n./ro.txt' 'nope: No such file or directory' -l --stdin fox nope ./ro.txt b.md
t 0 $'b.md\t11' '' --fields name,size dog b.md
t 1 '' '' --min-size 12 dog b.md
# A file named is read however it comes: a pipe (process substitution) too.
t 0 '/dev/fd/3' '' -l fox /dev/fd/3 3< <(printf 'a fox')
# A file whose size says 0 whatever it holds (a pseudo-file) is read to its
# end for its lines, its count and its hits, not only for the answer; its
# lines are those grep finds.
if [ -r /proc/cpuinfo ] && [ -r /proc/self/status ]; then
  t 0 "$(grep -ci processor /proc/cpuinfo)" '' -c processor /proc/cpuinfo
  t 0 'qvxgrep' '' -o qvxgrep /proc/self/status
  t 0 '~"hits":[{"term":"qvxgrep","offset":6,"line":1' '' --json qvxgrep /proc/self/status
  t 0 $'1:Name:\tqvxgrep' '' -n qvxgrep /proc/self/status
fi
# One that holds more than the content test reads in one go is found too,
# by what lies past that first read.
if [ -r /proc/kallsyms ] && [ "$(head -c 70000 /proc/kallsyms | wc -c)" -eq 70000 ]; then
  last=$(tail -n 1 /proc/kallsyms | awk '{print $3}')
  t 0 "$(grep -ci -F -- "$last" /proc/kallsyms)" '' -c -F "$last" /proc/kallsyms
  t 0 '/proc/kallsyms' '' -l -F "$last" /proc/kallsyms
fi
# No PATH: standard input when it is a pipe or a file, else "." (as here,
# where it is /dev/null, a device).
run "$QVX_SAMPLES/fox.txt" 0 '(standard input)' '' -l fox
t 0 "$all_fox" '' -l fox
# -0 for xargs -0; -q prints nothing and stops at the first file found.
cases=$((cases + 1))
"$QVXGREP" -l0 -g '[ad].txt' fox </dev/null >"$tmp/out"
printf './a.txt\0./sub/d.txt\0' | cmp -s - "$tmp/out" || { failures=$((failures + 1)); echo "FAIL: -0: $(od -c "$tmp/out")"; }
cases=$((cases + 1))
got=$("$QVXGREP" -l0 -g '*.txt' fox </dev/null | xargs -0 "$QVXGREP" -l -s -e FOX -- 2>&1)
[ "$got" = './c.TXT' ] || { failures=$((failures + 1)); echo "FAIL: -0 into xargs -0: $got"; }
t 0 '' '' -q fox
t 1 '' '' -q zebra
t 0 '' 'nope: No such file or directory' -q fox nope .

# Bad values and unknown flags are refused, never taken for something else.
while IFS='|' read -r flag message; do
  t 2 '' "$message" $flag fox .
done <<'EOF2'
-m -1|invalid -m value '-1': expected a number of lines from 0 to 9223372036854775807
--max-depth -1|invalid --max-depth value '-1': expected a number of levels from 0 to 2147483647
-Z|unknown option '-Z'
--color=maybe|invalid --color value 'maybe': expected never, always or auto
-A -1|invalid -A value '-1': expected a number of lines
-C x|invalid -C value 'x'
EOF2

# The matching lines of each file found, grep's way. lines/ holds a file
# with several matching lines, one whose terms under NOT must not show, a
# line of 10,000 bytes with a hit far into it, control bytes, and a file for
# the context groups.
lines=$tmp/lines
mkdir -p "$lines"
printf 'one fox\ntwo\nfox and fox\nthree\n' >"$lines/a.txt"
printf 'a cat\nno dog here\nthe cat and a dog\n' >"$lines/b.txt"
{ head -c 9000 /dev/zero | tr '\0' x; printf ' fox '; head -c 995 /dev/zero | tr '\0' y; printf '\n'; } >"$lines/long.txt"
printf 'bell\007fox\r\nesc\033[31m fox\n' >"$lines/ctl.txt"
printf 'l1\nl2 fox\nl3\nl4\nl5\nl6\nl7 fox\nl8\nl9 fox\nl10\n' >"$lines/ctx.txt"
cd "$lines" || exit 2
# STATUS|STDOUT (a printf format)|ARGS
while IFS='|' read -r status want args; do
  eval "t $status \"\$(printf '$want')\" '' $args"
done <<'EOF2'
0|./a.txt:one fox\n./a.txt:fox and fox|fox ./a.txt ./b.txt
0|one fox\nfox and fox|fox a.txt
0|a.txt:one fox\na.txt:fox and fox|-H fox a.txt
0|one fox\nfox and fox|--no-filename fox . -g a.txt
0|./a.txt:1:one fox\n./a.txt:3:fox and fox|-n fox . --no-recurse -g a.txt
0|a cat\nthe cat and a dog|'cat AND NOT (fox OR zebra)' b.txt
0|a cat\nthe cat and a dog|'cat OR NOT dog' --no-filename . -g b.txt
0|b.txt|-H 'NOT zebra' b.txt
0|./a.txt:2\n./b.txt:0|-c 'fox OR NOT zebra' ./a.txt ./b.txt
0|fox\nfox\nfox|-o fox a.txt
0|1:fox\n3:fox\n3:fox|-on 'f?x' a.txt
0|cat\ncat|-o 'cat OR NOT dog' b.txt
0|bell\\x07fox\nesc\\x1b[31m fox|fox ctl.txt
0|l1\nl2 fox\nl3\n--\nl6\nl7 fox\nl8\nl9 fox\nl10|-C1 fox ctx.txt
0|2:l2 fox\n3-l3\n4-l4\n--\n7:l7 fox\n8-l8\n9:l9 fox\n10-l10|-n -A2 fox ctx.txt
0|1-l1\n2:l2 fox\n--\n6-l6\n7:l7 fox\n8-l8\n9:l9 fox|-nB1 fox ctx.txt
0|./a.txt:one fox\n--\n./a.txt:fox and fox\n--\n./ctx.txt:l2 fox\n--\n./ctx.txt:l7 fox\n--\n./ctx.txt:l9 fox|-A0 fox . -g 'a.txt;ctx.txt'
0|\033[35ma.txt\033[0m\033[36m:\033[0m\033[1;31mone\033[0m fox|--color=always -H one a.txt
0|one fox|--color=auto one a.txt
0|one fox|--color one a.txt
0|./b.txt|-L fox ./a.txt ./b.txt
0|./a.txt|-L 'cat OR NOT fox' ./a.txt ./b.txt
1||-L 'fox OR cat' ./a.txt ./b.txt
1||-L '' ./a.txt
EOF2
# --per-line: the expression judges each line alone; a file is found when
# one of its lines holds.
printf 'ERROR db01 ok\nERROR db01 retry\nWARN db01\n' >"$lines/app.log"
printf 'ERROR x\ndb01 y\n' >"$lines/other.log"
while IFS='|' read -r status want args; do
  eval "t $status \"\$(printf '$want')\" '' $args"
done <<'EOF2'
0|./app.log:1:ERROR db01 ok|--per-line -n 'ERROR AND db01 AND NOT retry' . -g '*.log'
0|./other.log:ERROR x\n./other.log:db01 y|'ERROR AND db01 AND NOT retry' . -g '*.log'
0|./app.log:2|--per-line -c 'ERROR AND db01' . -g '*.log'
0|./app.log|--per-line -l 'error AND db01' . -g '*.log' --no-per-line --per-line
1||--per-line 'x AND y' other.log
0|3:WARN db01|--per-line -n 'NOT ERROR' app.log
0|1:ERROR x|--per-line -n 'NOT db01' other.log
0|2-ERROR db01 retry\n3:WARN db01|--per-line -n -B1 WARN app.log
0|1:ERROR\n1:db01\n2:ERROR\n2:db01|--per-line -on 'ERROR AND db01' app.log
0|\033[1;31mWARN\033[0m db01|--per-line --color=always 'WARN AND NOT ERROR' app.log
0|{"path":"app.log","name":"app.log","hits":[{"term":"Warn","offset":31,"line":3,"column":1,"text":"WARN","line_text":"WARN db01","line_column":1}]}|--per-line --json --fields name 'Warn OR retry AND ok' app.log
EOF2
t 2 '' '--per-line needs an EXPRESSION' --per-line '' app.log
t 2 '' 'options --per-line and -L cannot be used together yet' --per-line -L x app.log
t 0 "[...]$(head -c 2047 /dev/zero | tr '\0' x) fox $(head -c 995 /dev/zero | tr '\0' y)" '' fox long.txt
runner=(env NO_COLOR=1)
t 0 'one fox' '' --color=auto one a.txt
runner=()
# Standard input and a pipe named as a PATH are read again for their lines.
s 'x\nthe fox\n' 0 '2:the fox' '' -n fox
s 'x\nthe fox\n' 0 $'(standard input):the fox\na.txt:one fox\na.txt:fox and fox' '' -w fox - a.txt
t 0 'a fox' '' fox /dev/fd/3 3< <(printf 'a fox')
# --json: the path first, the fields, then the hits of the terms not under
# NOT in file order, as the file spells them; what is not UTF-8 as base64.
t 0 '{"path":"a.txt","name":"a.txt","hits":[{"term":"fox","offset":4,"line":1,"column":5,"text":"fox","line_text":"one fox","line_column":1},'\
'{"term":"fox","offset":12,"line":3,"column":1,"text":"fox","line_text":"fox and fox","line_column":1},'\
'{"term":"fox","offset":20,"line":3,"column":9,"text":"fox","line_text":"fox and fox","line_column":1}]}' \
  '' --json --fields name fox a.txt
t 0 '{"path":"b.txt","name":"b.txt","hits":[{"term":"cat","offset":2,"line":1,"column":3,"text":"cat","line_text":"a cat","line_column":1},'\
'{"term":"cat","offset":22,"line":3,"column":5,"text":"cat","line_text":"the cat and a dog","line_column":1}]}' '' --json --fields name 'cat AND NOT (dog AND zebra)' b.txt
t 0 '{"path":"b.txt","name":"b.txt","hits":[]}' '' --json --fields name 'NOT zebra' b.txt
s 'x Fox\n' 0 '{"path":"(standard input)","name":"(standard input)","hits":[{"term":"fox","offset":2,"line":1,"column":3,"text":"Fox","line_text":"x Fox","line_column":1}]}' '' \
  --json --fields name fox -
named=$tmp/named
mkdir -p "$named"
printf 'a caf\351 Fox\n' >"$named/caf"$'\xe9'".txt"
cd "$named" || exit 2
t 0 '{"path":{"bytes":"Li9jYWbpLnR4dA=="},"name":{"bytes":"Y2Fm6S50eHQ="},'\
'"hits":[{"term":{"bytes":"Y2Fm6Q=="},"offset":2,"line":1,"column":3,"text":{"bytes":"Y2Fm6Q=="},'\
'"line_text":{"bytes":"YSBjYWbpIEZveA=="},"line_column":1}]}' '' \
  --json --fields name $'caf\xe9'
t 0 '{"path":{"bytes":"Li9jYWbpLnR4dA=="},"name":{"bytes":"Y2Fm6S50eHQ="},"hits":[]}' '' --json --fields name -g 'caf*' ''
cd "$lines" || exit 2
cd "$tree" || exit 2

t 2 '' 'option -e needs an argument' -e

# Globs: braces and classes become masks; what cannot match says so.
t 0 $'./a.txt\n./b.md\n./c.TXT' '' -l --no-recurse -g '[abc].{txt,md}' ''
t 0 $'./a.txt\n./b.md' '' -l --no-recurse -g 'a*' --glob 'b*' ''
t 1 '' "warning: glob '*.txt,*.md' holds ','" --no-recurse -g '*.txt,*.md' ''
t 1 '' "warning: glob '[ab.txt' has a '[' that is never closed" --no-recurse -g '[ab.txt' ''
t 2 '' "glob '*.[!m]*': a class of characters not to match ([!...]) is not supported" -g '*.[!m]*' fox

# The walk's filters, rg's defaults: ignore files honoured and .git left
# out, binary files passed over, hidden files searched (as grep does). A
# file named as a PATH is searched whatever they say.
flt=$tmp/filters
mkdir -p "$flt/.git" "$flt/build" "$flt/src/deep" "$flt/.cfg"
printf 'fox\n' >"$flt/.git/HEAD"
printf 'fox\n' >"$flt/a.txt"
printf 'fox\n' >"$flt/x.o"
printf 'fox\n' >"$flt/build/b.txt"
printf 'fox\000\n' >"$flt/bin.dat"
printf 'fox\n' >"$flt/.cfg/c.txt"
printf 'fox\n' >"$flt/src/s.txt"
printf 'fox\n' >"$flt/src/deep/d.txt"
printf '*.o\nbuild/\n' >"$flt/.gitignore"
cd "$flt" || exit 2
t 0 $'./a.txt\n./.cfg/c.txt\n./src/s.txt\n./src/deep/d.txt' '' -l fox
t 0 $'./a.txt\n./.cfg/c.txt\n./src/s.txt\n./src/deep/d.txt' '' -l --no-ignore --ignore -I fox
t 0 $'./a.txt\n./src/s.txt\n./src/deep/d.txt' '' -l --no-hidden fox
every=$'./a.txt\n./x.o\n./.cfg/c.txt\n./.git/HEAD\n./build/b.txt\n./src/s.txt\n./src/deep/d.txt'
t 0 "$every" '' -l --no-ignore fox
t 0 "$every" '' -l --no-ignore -I fox
t 0 $'./a.txt\n./bin.dat\n./x.o' '' -l --no-ignore --binary --no-recurse fox
t 0 $'./a.txt\n./x.o' '' -l --no-ignore --binary --no-binary --no-recurse fox
t 0 $'./a.txt\n./x.o\n./build/b.txt\n./src/s.txt\n./src/deep/d.txt' '' -l --no-ignore --no-hidden fox
t 0 "$every" '' -l --no-ignore --no-hidden --hidden fox
t 0 $'./a.txt\n./.cfg/c.txt\n./.git/HEAD\n./src/s.txt\n./src/deep/d.txt' '' -l --no-ignore -g '!*.o;!build/' fox
t 0 $'./a.txt\n./x.o\n./.cfg/c.txt\n./.git/HEAD\n./build/b.txt' '' -l --no-ignore --exclude-dir src fox
t 0 $'./a.txt\n./.cfg/c.txt\n./.git/HEAD' '' -l --no-ignore --exclude-dir src --exclude-dir='b*' -g '!x*' fox
t 2 '' 'option --exclude-dir needs a glob' -l --exclude-dir= fox
t 0 $'./a.txt\n./x.o' '' -l --no-ignore --max-depth 1 fox
t 0 $'./a.txt\n./x.o\n./.cfg/c.txt\n./.git/HEAD\n./build/b.txt\n./src/s.txt' '' -l --no-ignore --max-depth 2 fox
t 1 '' '' -l --max-depth 0 fox
t 1 '' '' -l --max-depth 0 fox .
t 2 '' "invalid --max-depth value '-1': expected a number of levels" -l --max-depth -1 fox
t 0 $'bin.dat\nx.o\na.txt' '' -l --max-depth 0 fox bin.dat x.o . a.txt
t 0 $'build/b.txt\n.git/HEAD' '' -l fox build/b.txt .git/HEAD
t 0 './build/b.txt' '' -l fox ./build
# An ignore file with a line that is no rule: said once, its other rules
# still apply, and the status is the search's. One linked is read through
# its link; a rule never makes the walk follow a link to a directory.
mkdir -p "$tmp/ign/in" "$tmp/ign/out"
printf '[x\nb.txt\n!lnk/\n' >"$tmp/ign/.ignore"
printf 'a.txt\n' >"$tmp/ign/rules"
ln -s ../rules "$tmp/ign/in/.ignore"
printf 'fox\n' >"$tmp/ign/a.txt"
printf 'fox\n' >"$tmp/ign/b.txt"
printf 'fox\n' >"$tmp/ign/in/a.txt"
printf 'fox\n' >"$tmp/ign/in/c.txt"
printf 'fox\n' >"$tmp/ign/out/o.txt"
ln -s ../out "$tmp/ign/in/lnk"
cd "$tmp/ign" || exit 2
t 0 $'./a.txt\n./in/c.txt\n./out/o.txt' 'qvxgrep: warning: ignore file ./.ignore: line 1: ' -l fox
t 1 '' 'qvxgrep: warning: ignore file ./.ignore: line 1: ' -l zebra
t 0 $'./a.txt\n./b.txt\n./in/a.txt\n./in/c.txt\n./out/o.txt' '' -l --no-ignore -g '*.txt' ''
cd "$tree" || exit 2

# Code: punctuation is the language's, so the parser points at it and says
# how to search it as written; -F searches the expression as literal text.
code=$tmp/code
mkdir -p "$code"
printf 'dev->ops = 0; /* AND */\n' >"$code/a.c"
printf 'kfree(ptr);\nreturn -ENOMEM;\n' >"$code/b.c"
printf '#include <x.h>\nif (x!=y && "q" != '"'"'c'"'"') {}\n' >"$code/c.h"
t 2 '' $'syntax error at line 1, column 5: expected a term after \'-\'\n  dev->ops\n      ^\nqvxgrep: hint: \'>\' in dev->ops' 'dev->ops' "$code"
t 2 '' $'  kfree(ptr)\n       ^\n' 'kfree(ptr)' "$code"
t 2 '' $'  a AND\n       ^' 'a AND' "$code"
t 2 '' 'quote it ("-ENOMEM") or use -F -e' -e -ENOMEM "$code"
while IFS='|' read -r want expr; do
  t 0 "$code/$want" '' -l -F -e "$expr" "$code"
done <<'EOF2'
a.c|dev->ops
b.c|kfree(ptr)
b.c|-ENOMEM
c.h|#include
c.h|x!=y
c.h|"q" != 
a.c|AND
EOF2
t 0 "$code/a.c" '' -l '"dev->ops"' "$code"
t 0 "$code/c.h" '' -l -F "\"q\" != 'c'" "$code"
t 1 '' '' -l -F 'kfree(p?r)' "$code"
t 2 '' 'a.txt/: Not a directory' fox a.txt/
# Errors before anything is searched: the message, status 2, no output.
t 2 '' ': No such file or directory' fox ''
t 2 '' "cannot search 'a;b'" fox 'a;b'
t 2 '' 'syntax error at line 1, column 8: expected a term after AND' 'fox AND' .
t 2 '' 'syntax error at line 1, column 5: expected an operator' 'fox dog'
t 2 '' "invalid --masks mask '../*'" --masks '../*' fox
t 2 '' 'too many masks' -g "$(printf 'm%d;' $(seq 1 100))x" fox
t 2 '' "invalid --fields list: field 'name' given twice" --fields name,size,name fox
t 2 '' "invalid --modified-before value '1899-12-30': the search takes a date this early for no bound at all" \
  --modified-before 1899-12-30 fox
t 2 '' "invalid --max-size value '1e3'" --max-size 1e3 fox
t 2 '' "invalid --attr item 'executable'" --attr executable fox
t 0 './a.txt' '' -l --no-recurse --min-size 3000000000 --max-size 0 -g 'a.txt' '' . --max-size 20 --min-size 20

# Files that cannot be read: reported as grep does, the search goes on, and
# the status is 2 although something was found. Devices, FIFOs and sockets
# are never read, and not errors.
bad=$tmp/bad
mkdir -p "$bad"
printf 'fox\n' >"$bad/ok.txt"
ln -s missing "$bad/dangling.txt"
mkfifo "$bad/fifo"
# A dangling link is a file that cannot be opened where links are followed.
t 0 "$bad/ok.txt" '' -l fox "$bad"
t 2 "$bad/ok.txt" "$bad/dangling.txt: No such file or directory" -l --follow fox "$bad"
t 2 "$bad/ok.txt" "$bad/dangling.txt: No such file or directory" -l --follow --threaded fox "$bad"
t 0 "$bad/ok.txt" '' -l -g 'f*;o*' fox "$bad"
t 0 $"$bad/fifo"$'\n'"$bad/ok.txt" '' -l '' "$bad"
t 0 $"$bad/dangling.txt"$'\n'"$bad/fifo"$'\n'"$bad/ok.txt" '' -l --follow '' "$bad"
# Unreadable files and directories: as another user when running as root,
# who reads everything.
runner=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 755 "$tmp"
  else
    runner=(skip)
  fi
fi
if [ "${runner[0]:-}" != skip ]; then
  locked=$tmp/locked
  mkdir -p "$locked/closed"
  printf 'fox\n' >"$locked/a.txt"
  printf 'fox\n' >"$locked/secret.txt"
  printf 'fox\n' >"$locked/closed/b.txt"
  chmod 000 "$locked/secret.txt" "$locked/closed"
  t 2 "$locked/a.txt" "$locked/secret.txt: Permission denied" -l --no-recurse fox "$locked"
  t 2 "$locked/a.txt" "$locked/closed: Permission denied" -l -g '*.txt;closed' fox "$locked"
  chmod 755 "$locked/closed"
fi
runner=()

# --progress: on standard error only; without a terminal, plain lines (the
# link inside the tree is passed over, so it is no entry).
run /dev/null 0 "$all_fox" 'qvxgrep: 3 directories, 11 entries, 6 found' -l --progress fox
run /dev/null 0 "$all_fox" ' found' -l --progress --threaded fox

# --builder: a message and status 2 where no window can open.
saved_display=${DISPLAY-} saved_platform=${QT_QPA_PLATFORM-}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
if [ "${QVXGREP_BUILDER:-ON}" = OFF ]; then
  t 2 '' '--builder is not available in this build' --builder fox
  t 2 '' '--builder is not available in this build' --builder --text x x
else
  t 2 '' 'the visual builder needs a display' --builder fox
  t 2 '' 'the visual builder needs a display' --builder --check fox
  export QT_QPA_PLATFORM=xcb
  t 2 '' 'the visual builder needs a display' --builder fox .
  export QT_QPA_PLATFORM=no-such-platform
  t 2 '' 'the visual builder cannot open a window' --builder fox .
fi
unset QT_QPA_PLATFORM

# --builder loads its module at run time: one that cannot be loaded is
# refused, with the reason, before anything is searched.
printf 'not a library' >"$tmp/junk.so"
runner=(env QVXGREP_BUILDER_MODULE=$tmp/missing.so)
t 2 '' "the visual builder module is not installed (looked for $tmp/missing.so)" --builder fox
runner=(env QVXGREP_BUILDER_MODULE=$tmp/junk.so)
t 2 '' "cannot load the visual builder module $tmp/junk.so" --builder --text x x
runner=(env QVXGREP_BUILDER_MODULE=/dev/null)
t 2 '' 'cannot load the visual builder module' --builder fox
runner=()
if [ "${QVXGREP_BUILDER:-ON}" = ON ]; then
  # The module qvxgrep finds itself, answering its dialog on its own
  # (QVXGREP_BUILDER_TEST_ANSWER), with Qt's warnings kept quiet.
  quiet_qt=(QT_QPA_PLATFORM=offscreen "QT_LOGGING_RULES=*.debug=false;*.info=false;*.warning=false")
  answer() { runner=(env "${quiet_qt[@]}" "QVXGREP_BUILDER_TEST_ANSWER=$1"); }
  answer cancel
  t 1 '' '' --builder fox "$QVX_SAMPLES"
  t 1 '' '' --builder --text 'the fox' fox
  quick_files="$QVX_SAMPLES/fox.txt"$'\n'"$QVX_SAMPLES/notes/ideas.md"
  answer ok
  t 0 '' '' --builder --check fox
  t 0 "$quick_files" '' -l --builder -w 'quick NEAR brown' "$QVX_SAMPLES"
  # A malformed expression is opened to be mended; confirmed as it is, it
  # is still an error.
  # OK on an expression that does not compile shows where it fails and
  # stays in the dialog (which the test answer then cancels).
  t 1 '' 'syntax error at line 1, column 8: expected a term after AND' --builder --check 'fox AND'
  answer 'ok:fox AND dog'
  t 0 '' '' --builder --check 'fox AND'
  t 1 '' '' --builder --text 'the fox' 'fox AND'
  # What is searched and what is kept are what the dialog confirmed (fox
  # alone would find a third file).
  answer 'ok:quick'
  t 0 "$quick_files" '' -l --builder --save "$tmp/kept" -w fox "$QVX_SAMPLES"
  cases=$((cases + 1))
  grep -q "SearchString = 'quick'" "$tmp/kept" || { failures=$((failures + 1)); echo "FAIL: --save after --builder kept: $(cat "$tmp/kept")"; }
fi
runner=()
[ -z "$saved_display" ] || export DISPLAY=$saved_display
[ -z "$saved_platform" ] || export QT_QPA_PLATFORM=$saved_platform

# Ctrl-C: the search is cancelled, every line printed stays whole, status
# 130. Standard output is a FIFO read slowly, so that the search is still
# running when the signal comes: it is waiting for the reader.
big=$tmp/big
mkdir -p "$big"
for i in $(seq 1 40); do mkdir "$big/d$i"; done
touch "$big"/d{1..40}/file-with-a-rather-long-name-{1..150}.txt  # 6040 entries, about 350 kB of paths
interrupt() {
  cases=$((cases + 1))
  rm -f "$tmp/pipe"
  mkfifo "$tmp/pipe"
  # Job control gives the background program SIGINT as a terminal would;
  # a script's background jobs otherwise start with it ignored.
  set -m
  "$QVXGREP" "$@" >"$tmp/pipe" 2>"$tmp/err" &
  local pid=$!
  set +m
  local first status problems=()
  exec 3<"$tmp/pipe"
  IFS= read -r first <&3
  kill -INT "$pid"
  cat <&3 >"$tmp/rest"
  exec 3<&-
  wait "$pid"
  status=$?
  local lines=$(($(wc -l <"$tmp/rest") + 1))
  [ "$status" = 130 ] || problems+=("exit status $status, wanted 130")
  [ "$lines" -lt 6040 ] || problems+=("all $lines entries printed: not cancelled")
  [ ! -s "$tmp/rest" ] || [ -z "$(tail -c1 "$tmp/rest")" ] || problems+=("the last line is cut")
  if grep -vqE "^$big/d[0-9]+(/file-with-a-rather-long-name-[0-9]+\.txt)?\$" <(printf '%s\n' "$first"; cat "$tmp/rest"); then
    problems+=("a line that is no whole path")
  fi
  ! grep -v '^qvxgrep: [0-9]* directories, ' "$tmp/err" >/dev/null || problems+=("standard error: $(cat "$tmp/err")")
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAIL: Ctrl-C during qvxgrep $*"
    printf '  %s\n' "${problems[@]}"
  fi
}
interrupt '' "$big"
interrupt --threaded '' "$big"
interrupt --progress '' "$big"

# A pipe is searched as it comes: each line is out (--line-buffered) before
# the next is written, and -q ends an endless one at its first hit. The
# reads' timeouts only keep a broken build from hanging the suite.
cases=$((cases + 1))
coproc streamed { "$QVXGREP" --line-buffered -n ERR 2>&1; }
printf 'ERR one\nno\n' >&"${streamed[1]}"
IFS= read -t 20 -r first <&"${streamed[0]}" || first='(nothing)'
printf 'an ERR two\n' >&"${streamed[1]}"
IFS= read -t 20 -r second <&"${streamed[0]}" || second='(nothing)'
exec {streamed[1]}>&-
wait "$streamed_PID"
if [ "$first" != '1:ERR one' ] || [ "$second" != '3:an ERR two' ]; then
  failures=$((failures + 1))
  echo "FAIL: a pipe's lines as they come: '$first', '$second'"
fi
cases=$((cases + 1))
yes 'an ERR' | "$QVXGREP" -q ERR
status=$?
[ "$status" = 0 ] || { failures=$((failures + 1)); echo "FAIL: -q of an endless pipe: status $status"; }
# Ctrl-C ends the search of an endless pipe at once: 130.
cases=$((cases + 1))
set -m
yes 'hello world' | "$QVXGREP" -c hello >"$tmp/out" 2>"$tmp/err" &
pid=$!
set +m
while [ ! -e "/proc/$pid" ]; do sleep 0.1; done
sleep 0.3
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || { failures=$((failures + 1)); echo "FAIL: Ctrl-C during a streamed pipe: status $status, $(cat "$tmp/err")"; }

# Writing the found paths can fail too.
if [ -w /dev/full ]; then
  cases=$((cases + 1))
  "$QVXGREP" '' . >/dev/full 2>"$tmp/err"
  status=$?
  if [ "$status" != 2 ] || ! grep -q 'cannot write' "$tmp/err"; then
    failures=$((failures + 1))
    echo "FAIL: a file search writing to /dev/full gave status $status: $(cat "$tmp/err")"
  fi
fi

# Help and version.
t 0 '~Usage: qvxgrep [OPTIONS] EXPRESSION [PATH...]' '' --help
t 0 '~Usage: qvxgrep' '' -h
t 0 '~Usage: qvxgrep' '' --help --bogus
t 0 '~qvxgrep ' '' --version
"$QVXGREP" --help >"$tmp/help"
for option in -g --glob --masks --no-recurse -r --recurse -s --case-sensitive --match-case -i --ignore-case -w \
  --whole-words --no-whole-words -F --fixed-strings -e --expression -q --quiet -0 --null -l --files-with-matches \
  --near --min-size --max-size \
  --attr --created-after --created-before --accessed-after --accessed-before --modified-after \
  --modified-before --fields --json --progress --threaded --text --stdin --detail --code --check \
  --save --load --builder -h --help --version '\u00XX' UTF-8 '{"bytes":"BASE64"}'; do
  cases=$((cases + 1))
  grep -qF -- "$option" "$tmp/help" || { failures=$((failures + 1)); echo "FAIL: --help does not mention $option"; }
done
# What the help says of JSON is what --json writes: a name that is not
# UTF-8 in base64, its hit's text as a string.
mkdir -p "$tmp/jsonbytes"
printf 'a fox\n' >"$tmp/jsonbytes/n"$'\xff'".txt"
t 0 '~"name":{"bytes":"bv8udHh0"},' '' --json fox "$tmp/jsonbytes"

# -j: a number of threads; the output of any -j is the output of -j1.
t 2 '' "invalid -j value '0'" -j 0 fox "$QVX_SAMPLES"
t 2 '' "invalid -j value '-2'" -j -2 fox "$QVX_SAMPLES"
t 2 '' "invalid --threads value 'many'" --threads many fox "$QVX_SAMPLES"
mkdir -p "$tmp/jtree"
for d in 1 2 3 4 5 6; do
  mkdir -p "$tmp/jtree/d$d/e"
  for f in 1 2 3 4 5 6 7 8; do
    printf 'line %s %s\n%s\n' "$d" "$f" "$([ $(((d * f) % 3)) = 0 ] && echo fox || echo dog)" >"$tmp/jtree/d$d/f$f.txt"
    printf 'fox near dog %s\n' "$f" >"$tmp/jtree/d$d/e/g$f.md"
  done
done
chmod 000 "$tmp/jtree/d2/f1.txt" "$tmp/jtree/d4/e"
# Found files are read again on the threads too.
for expr in 'fox' 'fox AND NOT dog' 'fox NEAR dog' 'NOT fox'; do
  for form in '--fields dir,name,size' '-n -C1' '--per-line -n' '--json --fields name'; do
    cases=$((cases + 1))
    "$QVXGREP" -j1 $form "$expr" "$tmp/jtree" >"$tmp/j1.out" 2>"$tmp/j1.err"
    s1=$?
    for j in 2 64; do
      "$QVXGREP" -j"$j" $form "$expr" "$tmp/jtree" >"$tmp/jn.out" 2>"$tmp/jn.err"
      sn=$?
      if [ "$sn" != "$s1" ] || ! cmp -s "$tmp/j1.out" "$tmp/jn.out" || ! cmp -s "$tmp/j1.err" "$tmp/jn.err"; then
        failures=$((failures + 1))
        echo "FAIL: qvxgrep -j$j $form '$expr' differs from -j1 (status $sn, wanted $s1)"
      fi
    done
  done
done
chmod -R u+rwx "$tmp/jtree"
# A file whose lines are more than a thread holds in memory is written from
# the main thread, in its place among the others.
mkdir -p "$tmp/jbig/a" "$tmp/jbig/c"
printf 'fox\n' >"$tmp/jbig/a/first.txt"
yes 'fox and a dog' | head -n 100000 >"$tmp/jbig/b.txt"
printf 'a fox\n' >"$tmp/jbig/c/last.txt"
cases=$((cases + 1))
"$QVXGREP" -j1 -n fox "$tmp/jbig" >"$tmp/j1.out" 2>&1
"$QVXGREP" -j4 -n fox "$tmp/jbig" >"$tmp/jn.out" 2>&1
cmp -s "$tmp/j1.out" "$tmp/jn.out" || { failures=$((failures + 1)); echo "FAIL: qvxgrep -j4 -n of a long output differs from -j1"; }
cases=$((cases + 1))
"$QVXGREP" -j3 --save "$tmp/j.qvx" fox "$tmp/jtree" >/dev/null 2>&1
if ! grep -q 'FileMasks' "$tmp/j.qvx" || grep -q 'ContentThreads' "$tmp/j.qvx"; then
  failures=$((failures + 1))
  echo "FAIL: --save with -j3 should keep the search without its thread count"
fi
"$QVXGREP" --help >"$tmp/help"
cases=$((cases + 1))
grep -qF -- "--threads" "$tmp/help" || { failures=$((failures + 1)); echo "FAIL: --help does not mention --threads"; }

# Output that cannot be written is an error, not an answer.
if [ -w /dev/full ]; then
  cases=$((cases + 1))
  "$QVXGREP" -s --code 'a AND NOT b' >/dev/full 2>"$tmp/err"
  status=$?
  if [ "$status" != 2 ] || ! grep -q 'cannot write' "$tmp/err"; then
    failures=$((failures + 1))
    echo "FAIL: writing to /dev/full gave status $status: $(cat "$tmp/err")"
  fi
fi

# Files in other encodings: a byte-order mark decodes a file, --encoding
# decides for the rest, the lines shown are UTF-8 and offsets are the file's.
enc="$tmp/enc"
mkdir -p "$enc/labels"
printf 'the fox\nÄrger über мир\n' >"$enc/orig.txt"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$enc/orig.txt"; } >"$enc/le.txt"
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$enc/orig.txt"; } >"$enc/be.txt"
{ printf '\xef\xbb\xbf'; cat "$enc/orig.txt"; } >"$enc/bom.txt"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$enc/orig.txt"; printf 'x'; } >"$enc/odd.txt"
{ printf '\xff\xfe\x00\xd8'; printf 'fox\n' | iconv -f UTF-8 -t UTF-16LE; } >"$enc/lone.txt"
t 2 '' "unknown --encoding label 'nosuch'" --encoding nosuch fox "$enc"
t 0 '2:Ärger über мир' '' -n -s -F 'Ärger' "$enc/le.txt"
t 0 '2:Ärger über мир' '' -n -s -F 'мир' "$enc/be.txt"
t 0 '1:the fox' '' -n -s -F 'the' "$enc/bom.txt"
t 0 '2:Ärger über мир' '' -n -s -F 'мир' "$enc/odd.txt"
t 0 '1:�fox' '' -n -s fox "$enc/lone.txt"
t 1 '' '' --encoding none -s fox "$enc/le.txt"
# Standard input too.
run "$enc/be.txt" 0 '2:Ärger über мир' '' -n -s -F 'мир' -
run "$enc/le.txt" 0 '~"encoding":"UTF-16LE","hits":[{"term":"fox","offset":10,' '' --json -s fox -
run "$enc/le.txt" 1 '' '' --encoding none -s fox -
# "the fox\n" is 8 characters: "fox" of line 1 at byte 2 + 2*4, "über" at 2 + 2*14.
t 0 '~"encoding":"UTF-16LE","hits":[{"term":"fox","offset":10,"line":1,"column":5,"text":"fox","line_text":"the fox","line_column":1}' '' \
  --json -s -F fox "$enc/le.txt"
t 0 '~"hits":[{"term":"über","offset":30,"line":2,"column":8,"text":"über","line_text":"Ärger über мир","line_column":1}' '' --json -s -F 'über' "$enc/be.txt"
t 0 '~"term":"fox","offset":7,' '' --json -s fox "$enc/bom.txt"
t 0 "be.txt	UTF-16BE" '' --fields name,encoding -s fox "$enc/be.txt"
for label in latin1 koi8-r shift_jis gb18030; do
  case $label in
    latin1) word='über' ;;
    koi8-r) word='мир' ;;
    shift_jis) word='日本語' ;;
    gb18030) word='汉字' ;;
  esac
  printf 'first line\nthe %s here\nlast\n' "$word" >"$enc/labels/$label.utf8"
  iconv -f UTF-8 -t "$label" "$enc/labels/$label.utf8" >"$enc/labels/$label.txt"
  t 0 "2:the $word here" '' -n --encoding "$label" -s -F "$word" "$enc/labels/$label.txt"
done
t 0 "koi8-r.txt	KOI8-R" '' --fields name,encoding --encoding auto -s here "$enc/labels/koi8-r.txt"
t 0 "le.txt	UTF-16LE" '' --fields name,encoding --encoding auto -s fox "$enc/le.txt"
t 0 "orig.txt	UTF-8" '' --fields name,encoding --encoding auto -s fox "$enc/orig.txt"

# A search saved when a hyphen always ended a word loads with a warning
# where the stored expression now reads otherwise; -e replacing it, none.
hy=$tmp/hyphen
mkdir -p "$hy/d"
printf 'the disk is read-only\n' >"$hy/d/ro.txt"
printf 'read this, not that\n' >"$hy/d/r.txt"
printf "object Search: TQVXSearchFileGrep\n  Dirs = '%s'\n  FileMasks = '*.txt'\n  SearchString = 'read-only'\nend\n" "$hy/d" >"$hy/old.qvx"
t 0 "$hy/d/ro.txt" "qvxgrep: warning: $hy/old.qvx: the stored SearchString reads read-only as one term, since a hyphen between letters is part of a word; before, read-only meant read AND NOT only" -l --load "$hy/old.qvx"
t 0 "$hy/d/r.txt" '' -l --load "$hy/old.qvx" -e 'read AND NOT only'
# Saved now, such a word is kept as a phrase: the same term to any reader,
# and no warning when it is loaded.
t 0 "$hy/d/ro.txt" '' -l --save "$hy/new.qvx" 'read-only OR x-y' "$hy/d"
grep -qF "SearchString = '\"read-only\" OR \"x-y\"'" "$hy/new.qvx" || { failures=$((failures + 1)); echo "FAIL: --save kept $(grep SearchString "$hy/new.qvx")"; }
t 0 "$hy/d/ro.txt" '' -l --load "$hy/new.qvx"

echo "$cases cases, $failures failed"
[ "$failures" = 0 ]
