#!/usr/bin/env bash
# qvxgrep's line flags checked from the outside: -v, -m, several -e, -f,
# -b, --column, -S and --stats. Where grep has the same flag and the same
# reading of the pattern (one word, an OR of words), the answer is GNU
# grep's own, run here on the same files: output and exit status alike,
# with one thread and with the default ones, from files and from a pipe.
#
# The fixture: a file whose last line has no line feed and holds an empty
# line, a file of matching lines only, an empty file, a file without the
# word, and one with capitals.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
checks=$(cd "$(dirname "$0")" && pwd)/cli_checks.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
printf 'alpha one\nbeta two\nalpha three\ngamma\n\ndelta alpha\nlast beta' >a.txt
printf 'alpha\nalpha\n' >all.txt
: >empty.txt
printf 'x\ny\n' >none.txt
printf 'Alpha Beta\nalpha beta\nALPHA\n' >caps.txt
printf 'gamma\ndelta\n' >words.txt
. "$checks"

# like_grep ARGS...: qvxgrep -s ARGS (grep matches case by default) gives
# grep's output and status, with -j1 and the default threads. qvxgrep -c
# prints the counts of the files found only, so grep's zero counts are
# left out of its answer.
like_grep() {
  local want status
  want=$(grep "$@" 2>&1)
  status=$?
  [[ " $* " == *" -c "* || " $* " == *" -"*c*" "* ]] && want=$(printf '%s\n' "$want" | grep -v ':0$')
  for threads in -j1 ''; do
    cases=$((cases + 1))
    local got got_status
    # shellcheck disable=SC2086
    got=$("$QVXGREP" -s $threads "$@" 2>&1 </dev/null)
    got_status=$?
    [ "$got" = "$want" ] && [ "$got_status" = "$status" ] ||
      fail "qvxgrep -s $threads $*" "status $got_status, grep's $status" "got:" "$got" "grep's:" "$want"
  done
}

# like_grep_piped FILE ARGS...: the same with FILE on standard input,
# searched as it streams in.
like_grep_piped() {
  local file=$1 want status got got_status
  shift
  want=$(grep "$@" <"$file" 2>&1)
  status=$?
  cases=$((cases + 1))
  got=$(cat "$file" | "$QVXGREP" -s "$@" 2>&1)
  got_status=$?
  [ "$got" = "$want" ] && [ "$got_status" = "$status" ] ||
    fail "cat $file | qvxgrep -s $*" "status $got_status, grep's $status" "got:" "$got" "grep's:" "$want"
}

files=(a.txt all.txt empty.txt none.txt)
# -v: the lines without the word, each file found by such a line; context
# lines are the matching ones; -o prints nothing.
like_grep -v alpha "${files[@]}"
like_grep -vn alpha "${files[@]}"
like_grep -vc alpha "${files[@]}"
like_grep -vl alpha "${files[@]}"
like_grep -v alpha all.txt
like_grep -v alpha empty.txt
like_grep -vn -C1 alpha a.txt
like_grep -vn -A1 beta a.txt
like_grep -vn -B1 beta a.txt
like_grep -vo alpha a.txt
like_grep -vq alpha all.txt
like_grep -vq alpha a.txt
# -m: the first N selected lines of each file, the context after the last
# still shown (a matching line in it as context); -c counts at most N;
# -l is the same; -m 0 searches nothing.
like_grep -m1 alpha "${files[@]}"
like_grep -m2 -n alpha a.txt
like_grep -m1 -A2 -n alpha a.txt
like_grep -c -m2 alpha "${files[@]}"
like_grep -l -m1 alpha "${files[@]}"
like_grep -m0 alpha a.txt
like_grep -vm2 -n alpha a.txt
like_grep -vc -m2 alpha a.txt
like_grep -v -m1 -A3 -n alpha a.txt
printf 'a b a\nb\na\n' >hits.txt
like_grep -o -m1 a hits.txt
# -b: the line's offset, with -o the hit's.
like_grep -b alpha a.txt
like_grep -bo alpha a.txt
like_grep -nb -C1 beta a.txt
like_grep -vb alpha a.txt
# Several -e, and -f (a file, standard input).
like_grep -e alpha -e beta a.txt
like_grep -n -e gamma -e delta a.txt
like_grep -c -f words.txt a.txt
like_grep_piped a.txt -v alpha
like_grep_piped a.txt -vn -C1 alpha
like_grep_piped a.txt -vc alpha
like_grep_piped all.txt -v alpha
like_grep_piped a.txt -m2 -n -A1 alpha
like_grep_piped a.txt -c -m1 beta
cases=$((cases + 1))
got=$(printf 'gamma\n' | "$QVXGREP" -s -n -f - a.txt 2>&1)
[ "$got" = "4:gamma" ] || fail "-f - reads the expressions from standard input" "got: $got"
# A pipe that never ends is left after the N-th line.
cases=$((cases + 1))
got=$(yes | timeout 10 "$QVXGREP" -m2 y 2>&1)
[ "$got" = "$(printf 'y\ny')" ] || fail "yes | qvxgrep -m2 y" "got: $got"

# -v of an expression judged line by line: the lines it does not hold for.
t 0 "$(printf 'beta two\nalpha three\ngamma\n\ndelta alpha\nlast beta')" '' -v 'alpha AND one' a.txt
t 0 "$(printf 'a.txt:1:alpha one\na.txt:3:alpha three\na.txt:6:delta alpha\nall.txt:1:alpha\nall.txt:2:alpha')" '' \
  -vn 'NOT alpha' a.txt all.txt none.txt
t 1 '' '' -v 'alpha OR NOT alpha' a.txt
t 0 '3:alpha three' '' --per-line -m1 -n 'alpha AND NOT one' a.txt
t 0 "$(printf '2:beta two\n3-alpha three')" '' -v -m1 -A1 -n 'alpha AND NOT three' a.txt
# --json with -v: each file with a selected line, and the hits in those lines (none for a word).
cases=$((cases + 1))
got=$("$QVXGREP" --json --fields name -v alpha a.txt all.txt)
[ "$got" = '{"path":"a.txt","name":"a.txt","hits":[]}' ] || fail "--json -v lists the files with a selected line" "got: $got"
# -m with --json: the hits of the first N lines.
cases=$((cases + 1))
got=$("$QVXGREP" --json --fields name -m1 alpha a.txt | grep -o '"line":[0-9]*' | sort -u | tr '\n' ' ')
[ "$got" = '"line":1 ' ] || fail "--json -m1 holds the first line's hits" "got: $got"

# --column: the first hit's column, after the line number it implies.
t 0 "$(printf '1:7:alpha one\n3:7:alpha three')" '' --column 'one OR three' a.txt
t 0 "$(printf 'a.txt:1:1:0:alpha one\na.txt:3:1:19:alpha three\na.txt:6:7:38:delta alpha')" '' -H --column -b alpha a.txt
t 0 "$(printf 'caps.txt:1:7:Beta\ncaps.txt:2:7:beta')" '' -H --column -o beta caps.txt

# -S: any case unless a letter of a term is a capital; the keywords do not
# count; a later -i or -s wins.
t 0 'Alpha Beta' '' -S Alpha caps.txt
t 0 "$(printf 'Alpha Beta\nalpha beta\nALPHA')" '' -S alpha caps.txt
t 0 "$(printf 'Alpha Beta\nalpha beta\nALPHA')" '' -S 'alpha AND NOT gamma' caps.txt
t 0 'alpha beta' '' -S 'alpha AND beta' -s caps.txt
t 0 "$(printf 'Alpha Beta\nalpha beta\nALPHA')" '' -S -i ALPHA caps.txt

# Bad input: a clear error and status 2 before anything is searched.
t 2 '' "invalid -m value '-1': expected a number of lines from 0" -m -1 alpha a.txt
t 2 '' "invalid --max-count value 'x'" --max-count=x alpha a.txt
t 2 '' "cannot read -f 'missing.txt': No such file or directory" -f missing.txt a.txt
t 2 '' "holds no expression" -f empty.txt a.txt
t 2 '' "options -v and -L cannot be used together yet" -v -L alpha a.txt
t 2 '' "-v needs an EXPRESSION" -v '' a.txt
printf 'alpha\n\n' >blank.txt
t 0 "$(printf 'alpha one\nalpha three\ndelta alpha')" "line 2 is blank and is passed over" -f blank.txt a.txt

# --stats: rg's block after the output, the times left out of the check.
cases=$((cases + 1))
got=$("$QVXGREP" --stats alpha a.txt all.txt | grep -v seconds)
want=$(printf 'a.txt:alpha one\na.txt:alpha three\na.txt:delta alpha\nall.txt:alpha\nall.txt:alpha\n\n5 matches\n5 matched lines\n2 files contained matches\n80 bytes printed')
[ "$got" = "$want" ] || fail "--stats" "got:" "$got" "wanted:" "$want"
cases=$((cases + 1))
got=$("$QVXGREP" --stats -c 'alpha OR one' a.txt | grep -v seconds)
want=$(printf '3\n\n4 matches\n3 matched lines\n1 files contained matches\n2 bytes printed')
[ "$got" = "$want" ] || fail "--stats -c counts every hit" "got:" "$got" "wanted:" "$want"
cases=$((cases + 1))
got=$("$QVXGREP" --stats alpha a.txt | grep -c 'seconds')
[ "$got" = 2 ] || fail "--stats gives both times" "got: $got"

echo "$cases cases, $failures failed"
[ "$failures" -eq 0 ]
