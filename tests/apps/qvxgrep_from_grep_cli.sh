#!/usr/bin/env bash
# What a grep user types first, answered as GNU grep answers it (rg for what
# grep has no word on), on a small tree that holds the traps: hyphenated
# words, code full of '*' and '?', both quote characters, a symbolic link to
# a file inside the tree. Where qvxgrep differs on purpose it says so on
# standard error: those rows check the message.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
checks=$(cd "$(dirname "$0")" && pwd)/cli_checks.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
mkdir -p d/kernel d/doc
printf 'The file is read-only.\nA well-known e-mail address.\n' >d/doc/a.txt
printf 'read the manual, only then\nwell, known\nemail me\n' >d/doc/b.txt
printf 'builds for x86-64 and x86\n' >d/doc/c.txt
printf '/* a comment */\nstatic int probe(struct device *dev)\n{\n\treturn 0;\n}\n' >d/kernel/probe.c
printf 'struct device *devices[4];\nint a?b:c;\n' >d/kernel/table.c
printf 'int axb;\nstruct device  *dev;\n' >d/kernel/near.c
printf 'he said "it'"'"'s here"\nkmalloc(n, GFP_ATOMIC);\n' >d/kernel/quote.c
ln -s ../doc/a.txt d/kernel/link.txt
. "$checks"

# agree QVXGREP-ARGS -- GREP-ARGS: both print the same lines, in any order,
# with the same exit status.
agree() {
  local mine=() theirs=()
  while [ "$1" != -- ]; do mine+=("$1"); shift; done
  shift
  theirs=("$@")
  cases=$((cases + 1))
  "$QVXGREP" "${mine[@]}" </dev/null 2>err | sort >mine
  local my_status=${PIPESTATUS[0]}
  grep "${theirs[@]}" </dev/null | sort >theirs
  local their_status=${PIPESTATUS[0]}
  if [ "$my_status" != "$their_status" ] || ! cmp -s mine theirs; then
    fail "qvxgrep ${mine[*]} against grep ${theirs[*]}" \
      "exit status $my_status, grep's $their_status" "qvxgrep:" "$(cat mine)" "grep:" "$(cat theirs)" \
      "stderr: $(cat err)"
  fi
}

# Words with a hyphen inside are searched as written.
for word in read-only well-known e-mail x86-64; do
  agree -l "$word" d -- -rliF "$word" d
done
# (-c prints nothing for a file without a matching line, as rg: grep prints 0.)
agree -c read-only d/doc/a.txt -- -ciF read-only d/doc/a.txt
agree -n well-known d/doc -- -rniF well-known d/doc

# -F is the text as written: '*' and '?' and both quote characters too.
for text in '*/' 'struct device *dev' 'a?b' 'he said "it'"'"'s' '*dev'; do
  agree -l -F "$text" d -- -rliF "$text" d
  agree -n -F "$text" d/kernel/table.c -- -niF "$text" d/kernel/table.c
done

# Several -e with -F: any of the texts, each as written.
agree -l -F -e '*/' -e 'a?b' d -- -rliF -e '*/' -e 'a?b' d
agree -c -F -e '*dev' -e '"' d/kernel/quote.c -- -ciF -e '*dev' -e '"' d/kernel/quote.c

# A link to a file inside a walked tree is not followed, as grep -r does not;
# named on the command line it is.
agree -l read-only d -- -rliF read-only d
agree -l read-only d/kernel/link.txt -- -liF read-only d/kernel/link.txt

# A long option's unique prefix is the option.
agree --files-with-match read-only d -- --files-with-match -riF read-only d

# Where the answer differs on purpose, it is never silent.
t 1 '' 'no regular expression' -l 'kmalloc.*GFP_ATOMIC' d
t 2 '' "quote them to search the phrase, '\"foo bar\"', or join them with AND" 'foo bar' d
t 2 '' "not is read as the operator NOT; to search for the word, quote it" not f d
t 2 '' 'line 1, column 8: expected a term after AND' 'foo AND' d
t 2 '' 'did you mean --hidden?' --hiden x d

echo "$cases cases, $failures failed"
[ "$failures" = 0 ]
