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
trap 'rm -rf "$tmp"' EXIT
failures=0
cases=0

# run INPUT-FILE STATUS STDOUT STDERR ARGS...
run() {
  local input=$1 want_status=$2 want_out=$3 want_err=$4
  shift 4
  cases=$((cases + 1))
  "$QVXGREP" "$@" <"$input" >"$tmp/out" 2>"$tmp/err"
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
  --text 'THE CAT' -c --detail CAT
t 0 '{"result":true,"detail":[{"term":"CAT","positions":[{"position":4,"match_text":""}]}]}' '' \
  --text 'The Cat' --detail cat
t 1 '{"result":false,"detail":[{"term":"cat","positions":[]}]}' '' --text 'THE CAT' -c --detail cat
t 0 '{"result":true,"detail":[{"term":"THE","positions":[{"position":0,"match_text":""},{"position":12,"match_text":""}]},{"term":"BIRD","positions":[]}]}' '' \
  --detail --text 'THE CAT AND THE DOG' 'the AND NOT bird'
t 0 '{"result":true,"detail":[{"term":"D?G","positions":[{"position":4,"match_text":"DOG"}]}]}' '' \
  --text 'The dog' --detail 'd?g'
t 1 '{"result":false,"detail":[]}' '' --text 'abc' --detail ''
t 0 '' '' --text 'THE CAT' CAT
t 1 '' '' --text 'THE CAT' DOG
t 1 '' '' --text 'THE CAT' ''
t 0 '' '' --text 'the cat and the dog' he
t 1 '' '' --text 'the cat and the dog' -w he
t 1 '' '' --text 'the cat and the dog' --whole-words he
t 0 '' '' --text 'the cat and the dog' -cw the
t 1 '' '' --text 'THE CAT AND THE DOG' --near 12 'cat NEAR dog'
t 0 '' '' --text 'THE CAT AND THE DOG' --near=13 'cat NEAR dog'
t 0 '' '' --text 'THE CAT AND THE DOG' 'cat - bird'
t 1 '' '' --text 'THE CAT AND THE DOG' 'NOT (cat | bird)'
# JSON strings: escapes, UTF-8 passed through, other bytes as \u00XX.
t 0 '{"result":true,"detail":[{"term":"\"hi\"","positions":[{"position":4,"match_text":""}]}]}' '' \
  --text 'say "hi"' -c --detail "'\"hi\"'"
t 0 '{"result":true,"detail":[{"term":"caf\u00e9","positions":[{"position":0,"match_text":""}]}]}' '' \
  --text $'caf\xe9' -c --detail $'caf\xe9'
t 0 '{"result":true,"detail":[{"term":"café au","positions":[{"position":3,"match_text":""}]}]}' '' \
  --text 'un café au lait' -c --detail "'café au'"

# --stdin: standard input searched as a stream.
run "$QVX_SAMPLES/fox.txt" 0 '' '' --stdin -w 'quick NEAR brown'
run "$QVX_SAMPLES/fox.txt" 1 '' '' --stdin -w 'quick NEAR fence'
run "$QVX_SAMPLES/fox.txt" 0 '~"term":"FENCE"' '' --stdin --detail 'cat AND fence'
s 'a cat' 0 '{"result":true,"detail":[{"term":"CAT","positions":[{"position":2,"match_text":""}]}]}' '' \
  --stdin --detail cat
s 'a cat' 1 '' '' --stdin -c CAT
s 'a CAT' 0 '' '' --stdin -c CAT
s '' 1 '' '' --stdin cat
s 'dog\000cat' 0 '~"position":4' '' --stdin --detail cat
s 'line one\nline two\n' 0 '~"position":14' '' --stdin --detail 'two'

# --code: integers in decimal, strings as JSON strings; upper-cased without -c.
t 0 '0 "a" 0 "b" 4 1' '' -c --code 'a AND NOT b'
t 0 '0 "A" 0 "B" 4 1' '' --code 'a AND NOT b'
t 0 '0 "a" 0 "b" 4 1' '' --code --match-case 'a - b'
t 0 '0 "a" 0 "b" 2 0 "c" 1' '' -c --code '(a OR b) AND c'
t 0 '0 "a" 0 "b" 3' '' -c --code 'a near b'
t 0 '0 "a AND b"' '' -c --code '"a AND b"'
t 0 '0 "A" 4 4' '' --code 'NOT NOT a'
t 0 '<blank line>' '' --code ''

# --check: compile only.
t 0 '' '' --check 'a AND (b OR "c d")'
t 0 '' '' --check ''
t 0 '' '' --check '   '

# Malformed expressions: the parser's message line, status 2.
t 2 '' 'syntax error at line 2' --check 'a AND'
t 2 '' 'syntax error at line 1' --check 'a b'
t 2 '' 'syntax error at line 1' --check 'AND a'
t 2 '' 'syntax error at line 1' --check 'a NEAR b NEAR c'
t 2 '' 'syntax error at line 2' --check '(a'
t 2 '' 'syntax error at line 1' --check 'a)'
t 2 '' 'syntax error at line 1' --check 'a, b'
t 2 '' 'syntax error at line 1' --check -- '-x'
t 2 '' 'syntax error at line 2' --code 'a AND'
t 2 '' 'syntax error at line 1' --text 'AND AND' 'AND AND'
t 2 '' 'syntax error at line 1' --text 'x' --detail 'a b'
s 'a' 2 '' 'syntax error at line 2' --stdin '(a'

# Bad command lines.
t 2 '' "invalid --near value 'abc'" --near abc --text x x
t 2 '' "invalid --near value '-1'" --near -1 --text x x
t 2 '' 'invalid --near value' --near 99999999999 --text x x
t 2 '' "unknown option '--bogus'" --bogus x
t 2 '' "unknown option '-q'" -q x
t 2 '' 'option --text needs an argument' --text
t 2 '' 'option --near needs an argument' x --near
t 2 '' 'missing EXPRESSION' --text abc
t 2 '' 'missing EXPRESSION'
t 2 '' '--detail needs --text or --stdin' --detail x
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

# Not in this version: the directory search and what rests on it.
t 2 '' 'searching files is not available in this version' fox
t 2 '' 'searching files is not available in this version' fox "$QVX_SAMPLES"
t 2 '' 'searching files is not available in this version' \
  -m '*.txt' -n --min-size 1 --max-size 1000 --attr archive --modified-after 2020-01-01T00:00:00.000 \
  --fields dir,name,size --json --progress --threaded fox "$QVX_SAMPLES"
t 2 '' '--builder is not available' --builder --text x x
t 2 '' '--save is not available' --save "$tmp/settings" --text x x
t 2 '' '--load is not available' --load "$tmp/settings" --text x x

# Help and version.
t 0 '~Usage: qvxgrep [OPTIONS] EXPRESSION [DIR...]' '' --help
t 0 '~Usage: qvxgrep' '' -h
t 0 '~Usage: qvxgrep' '' --help --bogus
t 0 '~qvxgrep ' '' --version
"$QVXGREP" --help >"$tmp/help"
for option in -m --masks -n --no-recurse -c --match-case -w --whole-words --near --min-size --max-size \
  --attr --created-after --created-before --accessed-after --accessed-before --modified-after \
  --modified-before --fields --json --progress --threaded --text --stdin --detail --code --check \
  --save --load --builder -h --help --version '\u00XX' UTF-8; do
  cases=$((cases + 1))
  grep -qF -- "$option" "$tmp/help" || { failures=$((failures + 1)); echo "FAIL: --help does not mention $option"; }
done

# Output that cannot be written is an error, not an answer.
if [ -w /dev/full ]; then
  cases=$((cases + 1))
  "$QVXGREP" -c --code 'a AND NOT b' >/dev/full 2>"$tmp/err"
  status=$?
  if [ "$status" != 2 ] || ! grep -q 'cannot write' "$tmp/err"; then
    failures=$((failures + 1))
    echo "FAIL: writing to /dev/full gave status $status: $(cat "$tmp/err")"
  fi
fi

echo "$cases cases, $failures failed"
[ "$failures" = 0 ]
