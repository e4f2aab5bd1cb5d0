#!/usr/bin/env bash
# How qvxgrep chooses the files it reads, checked from the outside against
# the tools users come from: --include and --exclude against grep -r, the
# link rule against grep -r (and --follow against grep -R), globs holding
# '/', -t/-T and --files against rg where rg is installed (its rows are
# skipped where it is not), then --sort, --type-list and the defaults file
# by their exact output.
#
# Rows of t give the exit status, the exact standard output, a fragment of
# standard error ("" means it must be empty) and the command line; rows of
# agree give qvxgrep's arguments and the other tool's command line, whose
# paths must be the same set.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
checks=$(cd "$(dirname "$0")" && pwd)/cli_checks.sh

tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
. "$checks"

mkdir -p t/src/util t/docs/deep t/vendor/sub
for f in a.c b.h c.py README.md notes.txt Makefile src/main.c src/util/x.c src/util/x_test.c \
  docs/guide.md docs/deep/more.md vendor/lib.c vendor/sub/z.c; do
  printf 'needle\n' >"t/$f"
done
ln -s a.c t/link.c       # a link to a file inside the tree
ln -s src t/linkdir      # a link to a directory
ln -s .. t/src/util/loop # leads back to t/src
ln -s t/a.c named.c      # a link named on the command line

have_rg=false
command -v rg >/dev/null && have_rg=true

# agree 'QVXGREP ARGS' 'OTHER COMMAND': the same paths, in any order (a
# leading "./" dropped), and at least one.
agree() {
  cases=$((cases + 1))
  local ours theirs
  ours=$(eval "\"\$QVXGREP\" $1" </dev/null 2>/dev/null | sed 's|^\./||' | LC_ALL=C sort)
  theirs=$(eval "$2" </dev/null 2>/dev/null | sed 's|^\./||' | LC_ALL=C sort)
  [ -n "$ours" ] || fail "qvxgrep $1 found nothing"
  [ "$ours" = "$theirs" ] || fail "qvxgrep $1 differs from: $2" "ours:" "$ours" "theirs:" "$theirs"
}

# grep's --include and --exclude: several add up, and an exclusion wins
# over an inclusion.
agree "-l --include '*.c' needle t" "grep -rl --include='*.c' needle t"
agree "-l --include '*.c' --include '*.h' needle t" "grep -rl --include='*.c' --include='*.h' needle t"
agree "-l --exclude '*_test.c' needle t" "grep -rl --exclude='*_test.c' needle t"
agree "-l --include '*.c' --exclude 'x*' needle t" "grep -rl --include='*.c' --exclude='x*' needle t"
agree "-l --exclude-dir vendor --include '*.c' needle t" "grep -rl --exclude-dir=vendor --include='*.c' needle t"
# Where grep differs on purpose: an exclusion always wins (grep lets the
# last matching option win), and a file named as a PATH is searched
# whatever its name (grep's --exclude skips it).
t 0 't/src/main.c' '' -l --exclude='x*' --include='*.c' needle t/src
t 0 't/a.c' '' -l --exclude='*.c' needle t/a.c
# Links inside the tree are passed over, as grep -r passes them over; a
# link named on the command line is followed. --follow follows them, as
# grep -R does, and a loop is reported and not entered.
agree "-l needle t" "grep -rl needle t"
agree "-l needle named.c t/src" "grep -rl needle named.c t/src"
agree "-l --follow needle t" "grep -Rl needle t"
t 2 '' "t/src/util/loop: file system loop found: it leads to its ancestor t/src" -q --follow nothing t/src
t 0 $'t/src/main.c\nt/src/util/x.c\nt/src/util/x_test.c' '' -l needle t/src

# Globs holding '/': matched against the path below the walked directory,
# as rg matches them below the directory it runs in (so these rows run in t).
if $have_rg; then
  cd t
  for g in 'src/**/*.c' '!vendor/**' 'docs/*.md' '**/util/*' '!src/' '*.md' 'src/**' '{docs,vendor}/**/*.c'; do
    agree "-l -g '$g' needle" "rg -l -g '$g' needle"
  done
  agree "-l --follow -g 'linkdir/**' needle" "rg -l -L -g 'linkdir/**' needle"
  # File types by rg's names; several -t add up, -T leaves one out.
  for args in '-t c' '-t py' '-t md' '-t make' '-T c' '-t c -T make' '-t c -t py' '-T md -T c'; do
    agree "-l $args needle" "rg -l $args needle"
  done
  agree "--files" "rg --files"
  agree "--files -t md docs src" "rg --files -t md docs src"
  agree "--files --follow" "rg --files -L"
  cd ..
  for type in c py rust go md; do
    cases=$((cases + 1))
    [ "$("$QVXGREP" --type-list | grep -c "^$type: ")" = 1 ] || fail "--type-list lacks rg's type $type"
  done
fi
# Letters of a path glob match in their case; a directory left out by a
# path glob is not walked at all (what it holds cannot be an error).
t 1 '' '' -l -g 'SRC/**' needle t
mkdir -p t/vendor/locked
chmod 000 t/vendor/locked
if [ "$(id -u)" != 0 ]; then
  t 0 't/a.c' '' -l -g '!vendor/**' -g '!src/' -g '*.c' needle t
  t 0 $'t/src/main.c\nt/src/util/x.c\nt/src/util/x_test.c' '' -l -g 'src/**/*.c' needle t
fi
chmod 755 t/vendor/locked
rmdir t/vendor/locked
t 2 '' "invalid -g mask '../*.c': a glob holding '/' is matched against the paths below each walked directory" \
  -l -g '../*.c' needle t

# --files: paths only, regular files only, in the walk's order; -0 ends
# each with a NUL; status 1 when there is none.
t 0 $'t/docs/guide.md\nt/docs/deep/more.md' '' --files t/docs
cases=$((cases + 1))
[ "$("$QVXGREP" --files --null t/docs | tr '\0' '|')" = 't/docs/guide.md|t/docs/deep/more.md|' ] ||
  fail "--files --null: a NUL after each path"
t 1 '' '' --files -t rust t
cases=$((cases + 1))
[ "$(printf 'x\n' | (cd t/docs && "$QVXGREP" --files))" = $'./guide.md\n./deep/more.md' ] ||
  fail "--files lists the current directory, whatever standard input is"
t 2 '' 'option --files lists the files without searching them' --files -e needle t

# -t TYPE that is none: the nearest named, status 2; --type-list acts where
# it is met and prints rg's form, "name: glob, glob".
t 2 '' "unknown file type 'pyy' for -t (did you mean py?); --type-list lists the types" -t pyy needle t
t 2 '' "unknown file type 'nosuchtype' for -T" -T nosuchtype needle t
cases=$((cases + 1))
"$QVXGREP" --type-list --never-read >out 2>err || fail "--type-list: status $?"
grep -qx 'rust: \*\.rs' out || fail "--type-list lacks 'rust: *.rs'"
grep -qx 'c: \*\.c, \*\.h, \*\.c\.in, \*\.h\.in' out || fail "--type-list: not 'name: glob, glob'"

# --sort: within each directory, by size or by last write; --sortr the
# other way round; the subdirectories still after the files.
mkdir -p s/sub
printf 'needle needle needle\n' >s/big
printf 'needle\n' >s/small
printf 'needle needle\n' >s/mid
printf 'needle\n' >s/sub/z
touch -d '2001-01-01' s/mid
touch -d '2002-01-01' s/big
touch -d '2003-01-01' s/small
t 0 $'s/small\ns/mid\ns/big\ns/sub/z' '' -l --sort size needle s
t 0 $'s/big\ns/mid\ns/small\ns/sub/z' '' -l --sortr size needle s
t 0 $'s/mid\ns/big\ns/small\ns/sub/z' '' -l --sort modified needle s
t 0 $'s/mid\ns/big\ns/small\ns/sub/z' '' -l --sort modified -j1 needle s
t 0 $'s/small\ns/mid\ns/big\ns/sub/z' '' -l --sortr path needle s
t 0 $'s/big\ns/mid\ns/small\ns/sub/z' '' -l --sort path needle s
t 2 '' "invalid --sort value 'bogus': expected path, modified or size" --sort bogus needle s
# A saved search keeps the order and --follow; the command line's wins.
t 0 $'s/big\ns/mid\ns/small\ns/sub/z' '' -l --save sorted.qvx --sortr size --follow needle s
cases=$((cases + 1))
grep -q 'FollowLinks = True' sorted.qvx && grep -q 'Order = loSize' sorted.qvx || fail "--save: order and --follow"
t 0 "$PWD/s/big"$'\n'"$PWD/s/mid"$'\n'"$PWD/s/small"$'\n'"$PWD/s/sub/z" '' -l --load sorted.qvx
t 0 "$PWD/s/small"$'\n'"$PWD/s/mid"$'\n'"$PWD/s/big"$'\n'"$PWD/s/sub/z" '' -l --load sorted.qvx --sort size

# The defaults file: read before the command line (which wins), comments
# and blank lines skipped, blanks around a line dropped; an unknown option
# is named with its file and line; a file that is not there is an error,
# unless --no-config keeps it unread.
printf '# only Markdown\n\n  --include=*.md  \n--max-depth\n1\n' >defaults
runner=(env QVXGREP_CONFIG_PATH=defaults)
t 0 't/README.md' '' -l needle t
t 0 $'t/README.md\nt/docs/guide.md' '' -l --max-depth 2 needle t
t 0 $'t/README.md\nt/a.c' '' -l -g '*.c' needle t
printf -- '--hidden\n\n--bogus\n' >bad-defaults
runner=(env QVXGREP_CONFIG_PATH=bad-defaults)
t 2 '' "defaults file bad-defaults, line 3: unknown option '--bogus'" -l needle t
printf -- '--include=*.md\nneedle\n' >bad-defaults
t 2 '' "defaults file bad-defaults, line 2: 'needle' is not an option" -l needle t
runner=(env QVXGREP_CONFIG_PATH=no-such-file)
t 2 '' "cannot read the defaults file no-such-file (named by QVXGREP_CONFIG_PATH): No such file or directory" \
  -l needle t
t 0 't/docs/deep/more.md' '' -l --no-config needle t/docs/deep
runner=()

echo "$cases cases, $failures failed"
[ "$failures" = 0 ]
