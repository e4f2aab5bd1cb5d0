#!/usr/bin/env bash
# qvxgrep --save and --load, checked from the outside: what a saved search
# holds, running it again with options over it, and the files it refuses.
#
# Each case gives the exit status, the exact standard output (without its
# final line feed), a fragment of standard error ("" means it must be
# empty) and the command line, run in a scratch directory holding a small
# tree under d/, with nothing on standard input.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
checks=$(cd "$(dirname "$0")" && pwd)/cli_checks.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
here=$PWD
mkdir -p d/sub
printf 'the cat sat\n' >d/a.txt
printf 'a dog\n' >d/sub/b.txt
printf 'A CAT\n' >d/c.md
. "$checks"

# same FILE EXPECTED: FILE holds exactly EXPECTED (and a final line feed).
same() {
  cases=$((cases + 1))
  local got
  got=$(cat "$1" 2>/dev/null) || { fail "$1 was not written"; return; }
  [ "$got" = "$2" ] || fail "$1 differs" "got:" "$got" "wanted:" "$2"
}

# absent FILE: nothing was written.
absent() {
  cases=$((cases + 1))
  [ ! -e "$1" ] || fail "$1 should not have been written"
}

# --save writes what the command line set, its directories made absolute,
# and searches as usual, printing the paths as given.
t 0 'd/a.txt' '' -l --save s.qvx -g '*.txt' -s --near 9 --modified-after 2001-02-03T04:05:06 cat d
same s.qvx "object Search: TQVXSearchFileGrep
  CheckDates = [scdModifiedAfter]
  Dirs = '$here/d'
  FileMasks = '*.txt'
  ModifiedAfter.Day = 3
  ModifiedAfter.Month = 2
  ModifiedAfter.Year = 2001
  ModifiedAfter.Hour = 4
  ModifiedAfter.Minute = 5
  ModifiedAfter.Second = 6
  ThreadedSearch = False
  IgnoreFiles = True
  SkipBinaryFiles = True
  SearchOptions.NearestLength = 9
  SearchOptions.MatchCase = True
  SearchString = 'cat'
end"

# --load runs it again, from anywhere; options given win over the file,
# -e replaces the stored expression and PATHs the stored directories.
t 0 "$here/d/a.txt" '' -l --load s.qvx
t 0 "$here/d/a.txt:1:the cat sat" '' --load s.qvx -n  # the output flags are the command line's
(cd d/sub && "$QVXGREP" -l --load ../../s.qvx </dev/null >"$here/out" 2>&1)
same out "$here/d/a.txt"
t 1 '' '' --load s.qvx -e CAT        # -s is stored: CAT is not in a.txt
t 0 "$here/d/a.txt" '' -l --load s.qvx -i -e CAT
t 0 $"$here/d/a.txt"$'\n'"$here/d/c.md" '' -l --load s.qvx -g '*' -i
t 0 'd/sub/b.txt' '' -l --load s.qvx -e dog d/sub
t 1 '' '' --load s.qvx d/sub
t 1 '' '' --load s.qvx --modified-after 2999-01-01
# The first operand is a PATH: an empty one is an error, not a listing of names.
t 2 '' ': No such file or directory' --load s.qvx '' d
t 2 '' 'option -F needs EXPRESSION (with --load, give it with -e)' --load s.qvx -F

# --load with --save updates a saved search.
t 0 "$here/d/c.md" '' -l --load s.qvx --save s2.qvx -g '*.md' -e CAT
same s2.qvx "object Search: TQVXSearchFileGrep
  CheckDates = [scdModifiedAfter]
  Dirs = '$here/d'
  FileMasks = '*.md'
  ModifiedAfter.Day = 3
  ModifiedAfter.Month = 2
  ModifiedAfter.Year = 2001
  ModifiedAfter.Hour = 4
  ModifiedAfter.Minute = 5
  ModifiedAfter.Second = 6
  ThreadedSearch = False
  IgnoreFiles = True
  SkipBinaryFiles = True
  SearchOptions.NearestLength = 9
  SearchOptions.MatchCase = True
  SearchString = 'CAT'
end"

# A leap day, a name-only search, the attribute and size filters.
t 1 '' '' --save leap.qvx --created-before 2024-02-29T23:00:00 --attr readonly --min-size 3 --no-recurse '' d
same leap.qvx "object Search: TQVXSearchFileGrep
  Attributes = [fmReadOnly]
  CheckDates = [scdCreateBefore]
  CreatedBefore.Day = 29
  CreatedBefore.Month = 2
  CreatedBefore.Year = 2024
  CreatedBefore.Hour = 23
  Dirs = '$here/d'
  FileMasks = '*'
  MinSize = 3
  ThreadedSearch = False
  RecurseSubDirs = False
  IgnoreFiles = True
  SkipBinaryFiles = True
end"
t 1 '' '' --load leap.qvx
t 0 $"$here/d/a.txt"$'\n'"$here/d/c.md" '' -l --load leap.qvx --attr archive --created-before 2999-12-31 --threaded
# Every stored flag can be switched off again.
t 0 $"$here/d/a.txt"$'\n'"$here/d/c.md"$'\n'"$here/d/sub/b.txt" '' -l \
  --load leap.qvx --attr archive --created-before 2999-12-31 --recurse
t 0 "$here/d/a.txt" '' -l --load s.qvx --save flags.qvx -w --threaded -e cat
t 0 '' '' --load flags.qvx --save flags.qvx --no-whole-words --no-threaded --case-sensitive --recurse -q
grep -q 'WholeWordsOnly' flags.qvx && fail "--no-whole-words should have switched whole words off: $(cat flags.qvx)"
grep -q 'ThreadedSearch = False' flags.qvx || fail "--no-threaded should have switched the thread off: $(cat flags.qvx)"

# The walk's filters are kept; those at the component's defaults (ignore
# files off, binary files searched) are not written. A search saved before
# they existed loads with those defaults, and so searches as it did then.
mkdir -p e/.hid e/sub e/skip
printf 'cat\n' >e/a.txt
printf 'cat\000\n' >e/bin.dat
printf 'cat\n' >e/.hid/h.txt
printf 'cat\n' >e/sub/s.txt
printf 'cat\n' >e/skip/k.txt
printf 'cat\n' >e/x.md
t 0 $'e/a.txt\ne/bin.dat' '' -l --save f.qvx --no-hidden -g '!*.md' --exclude-dir 'sk*' --max-depth 1 --binary --no-ignore cat e
same f.qvx "object Search: TQVXSearchFileGrep
  Dirs = '$here/e'
  FileMasks = '*'
  ThreadedSearch = False
  ExcludeMasks = '*.md'
  ExcludeDirMasks = 'sk*'
  SkipHidden = True
  MaxDepth = 1
  SearchString = 'cat'
end"
t 0 $"$here/e/a.txt"$'\n'"$here/e/bin.dat" '' -l --load f.qvx
t 0 $"$here/e/a.txt"$'\n'"$here/e/sub/s.txt" '' -l --load f.qvx -I --max-depth 2
# An including -g replaces the stored masks, an excluding one the stored
# exclusions.
t 0 "$here/e/a.txt" '' -l --load f.qvx -g '*.md;*.txt;*.dat' -I
t 0 $"$here/e/x.md"$'\n'"$here/e/a.txt" '' -l --load f.qvx -g '*.md;*.txt;*.dat' -g '!*.dat'
t 0 $"$here/e/a.txt"$'\n'"$here/e/.hid/h.txt"$'\n'"$here/e/sub/s.txt" '' -l --load f.qvx -I --max-depth 2 --hidden
printf "object Search: TQVXSearchFileGrep\n  Dirs = 'e'\n  FileMasks = '*'\n  SearchString = 'cat'\nend\n" >old.qvx
t 0 $'e/a.txt\ne/bin.dat\ne/x.md\ne/.hid/h.txt\ne/skip/k.txt\ne/sub/s.txt' '' -l --load old.qvx
t 0 $'e/a.txt\ne/x.md\ne/.hid/h.txt\ne/skip/k.txt\ne/sub/s.txt' '' -l --load old.qvx -I

# A hand-written file, with a continued string and any letter case. What
# it leaves out keeps the component's own default (FileMasks: none).
printf "OBJECT TQVXSearchFileGrep\n  dirs = 'd' +\n    '/sub'\n  FILEMASKS = '*'\n  SearchString = 'dog'\nEND\n" >hand.qvx
t 0 'd/sub/b.txt' '' -l --load hand.qvx

# What is refused, with nothing searched and nothing saved.
printf "object Search: TQVXSearchFileGrep\n  Dirs = 'd'\n  SearchString = 'AND AND'\nend\n" >bad-expr.qvx
t 2 '' 'bad-expr.qvx: the stored SearchString is not a valid search expression (syntax error at line 1)' \
  --load bad-expr.qvx
t 2 '' 'bad-expr.qvx: the stored SearchString is not a valid search expression' --load bad-expr.qvx cat
printf "object Search: TQVXSearchFileGrep\n  Dirs = 'd'\n  Recurse = False\nend\n" >bad-prop.qvx
t 2 '' "bad-prop.qvx: not a saved search: Error reading Search.Recurse: a TQVXSearchFileGrep has no property 'Recurse' on line 3" \
  --load bad-prop.qvx
printf "object Search: TQVXSearchFileGrep\n  MinSize = 'big'\nend\n" >bad-kind.qvx
t 2 '' 'Search.MinSize: Invalid property value on line 2' --load bad-kind.qvx
printf "object Search: TQVXSearchFileGrep\n  CreatedAfter.Day = 31\n  CreatedAfter.Month = 4\nend\n" >bad-date.qvx
t 2 '' 'Error reading Search.CreatedAfter: Invalid argument to date encode on line 2' --load bad-date.qvx
printf "object R: TQVXRefine\nend\n" >refine.qvx
t 2 '' 'The form holds a TQVXRefine where a TQVXSearchFileGrep is read' --load refine.qvx
printf "object Search: TQVXSearchFileGrep\n  Dirs = 'd'\n" >truncated.qvx
t 2 '' "truncated.qvx: not a saved search: Form text, line 3: expected a property, 'object' or 'end'" --load truncated.qvx
head -c 3000 /dev/urandom >noise.qvx
t 2 '' 'noise.qvx: ' --load noise.qvx
head -c 2000000 /dev/zero >huge.qvx
t 2 '' 'huge.qvx: too large for a saved search' --load huge.qvx
t 2 '' 'missing.qvx: No such file or directory' --load missing.qvx
t 2 '' 'd: Is a directory' --load d
t 2 '' '--save and --load apply to searching files' --load s.qvx --text 'a cat' -e cat
t 2 '' '--save and --load apply to searching files' --save x.qvx --check cat
absent x.qvx

t 2 '' 'cannot save --modified-after with milliseconds' --save ms.qvx --modified-after 2001-02-03T04:05:06.250 cat d
absent ms.qvx
t 2 '' 'syntax error at line 1' --save syntax.qvx 'AND AND' d
absent syntax.qvx
t 2 '' 'cannot save a search of standard input (-)' --save stdin.qvx cat d -
absent stdin.qvx
# A directory that is not there does not stop the search, nor its saving:
# it may be there when the search is loaded.
t 2 '' 'nowhere: No such file or directory' --save nodir.qvx cat nowhere
grep -q "Dirs = '$here/nowhere'" nodir.qvx 2>/dev/null || fail "--save with a missing directory should keep the search"
t 2 '' 'no/such/dir/s.qvx: No such file or directory' --save no/such/dir/s.qvx cat d

# A save replaces only a regular file: a FIFO, a directory, a link to one
# or a link loop is refused with what is there named, nothing searched, and
# the node left as it was. (No real device here: should the refusal fail, a
# run as root would replace it.)
mkdir -p nodes/dir
mkfifo nodes/fifo
ln -s fifo nodes/to-fifo
ln -s dir nodes/to-dir
ln -s loop-b nodes/loop-a
ln -s loop-a nodes/loop-b
before=$(ls -lA nodes nodes/dir)
t 2 '' 'nodes/fifo: is a FIFO, not a regular file; nothing was written' --save nodes/fifo cat d
t 2 '' 'nodes/dir: is a directory, not a regular file; nothing was written' --save nodes/dir cat d
t 2 '' 'nodes/to-fifo: is a symbolic link to a FIFO, not a regular file; nothing was written' \
  --save nodes/to-fifo cat d
t 2 '' 'nodes/to-dir: is a symbolic link to a directory, not a regular file' --save nodes/to-dir cat d
t 2 '' 'nodes/loop-a: is a symbolic link loop, not a regular file; nothing was written' --save nodes/loop-a cat d
t 2 '' 'nodes/fifo: is a FIFO' --load s.qvx --save nodes/fifo
cases=$((cases + 1))
[ -p nodes/fifo ] && [ "$(ls -lA nodes nodes/dir)" = "$before" ] ||
  fail "a refused --save changed what was there" "before:" "$before" "after:" "$(ls -lA nodes nodes/dir)"
# Through a link to a regular file the file it names is replaced and the
# link stays.
cp s.qvx named.qvx
ln -s named.qvx link.qvx
t 0 'd/sub/b.txt' '' -l --save link.qvx dog d
cases=$((cases + 1))
[ -L link.qvx ] || fail "--save through a link should keep the link"
grep -q "SearchString = 'dog'" named.qvx || fail "--save through a link should replace the file it names"
t 2 '' 'missing EXPRESSION' --save s3.qvx
absent s3.qvx

# A save that cannot be written whole (a file size limit of 1 KiB stands
# for a full disk) fails and leaves the old saved search as it was, with no
# temporary file beside it.
cases=$((cases + 1))
cp s.qvx keep.qvx
long="cat$(printf ' OR cat%.0s' $(seq 300))"
(ulimit -f 1 && exec "$QVXGREP" --save s.qvx "$long" d) >out 2>err
status=$?
[ "$status" = 2 ] || fail "--save past the file size limit: exit status $status, wanted 2"
grep -q 's.qvx: File too large' err || fail "--save past the file size limit should say why" "stderr: $(cat err)"
cmp -s s.qvx keep.qvx || fail "a --save that failed changed the old saved search"
[ -z "$(ls -A | grep '^\.s\.qvx')" ] || fail "a --save that failed left a temporary file"

echo "$cases cases, $failures failed"
[ "$failures" = 0 ]
