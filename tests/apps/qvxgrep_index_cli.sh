#!/usr/bin/env bash
# qvxgrep --index, checked from the outside: the output through the index
# is the output without it, before and after the tree changes; the options
# that go with it; and the index files and disks it refuses.
#
# Each case gives the exit status, the exact standard output (without its
# final line feed), a fragment of standard error ("" means it must be
# empty) and the command line, run in a scratch directory holding a small
# tree under d/, with nothing on standard input.
set -u
: "${QVXGREP:?set QVXGREP to the qvxgrep program}"
checks=$(cd "$(dirname "$0")" && pwd)/cli_checks.sh

tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
mkdir -p d/sub
printf 'the cat sat\n' >d/a.txt
printf 'a dog\n' >d/sub/b.txt
printf 'A CAT\nand a bird\n' >d/c.md
touch -d '2 days ago' d/a.txt d/sub/b.txt d/c.md
. "$checks"
# runner (cli_checks.sh): what runs qvxgrep, nothing or another user's identity.

# same ARGS...: through the index (refreshed, then as it stands) as without.
same() {
  cases=$((cases + 1))
  "$QVXGREP" "$@" </dev/null >plain.out 2>plain.err
  local want=$?
  for how in "" --no-index-refresh; do
    "$QVXGREP" --index i.db $how "$@" </dev/null >index.out 2>index.err
    local status=$?
    if [ "$status" != "$want" ] || ! cmp -s plain.out index.out || ! cmp -s plain.err index.err; then
      fail "qvxgrep --index i.db $how $* differs from the search without it (status $status, wanted $want)"
    fi
  done
}

t 0 $'d/a.txt:the cat sat\nd/c.md:A CAT' '' --index i.db cat d
[ -f i.db ] || fail "--index made no index file"
expressions=(cat 'cat AND dog' 'cat OR dog' 'NOT dog' 'c*t' '"the cat"' 'bird NEAR cat' 'ca' 'x' 'dog -cat')
check_all() {
  for e in "${expressions[@]}"; do
    same "$e" d
    same -l -s "$e" d
    same -c "$e" d
    same -j1 -n "$e" d
  done
}
check_all
# A hyphenated word is one term, and the prefilter answers for it exactly.
mkdir -p hy
printf 'a READ-ONLY box\nread the only x86-64\n' >hy/a.txt
printf 'read, only\n' >hy/b.txt
for e in read-only 'x86-64 OR e-mail' 'read -only' 'ad-on' 'read-o*' '"d-o"'; do
  cases=$((cases + 1))
  "$QVXGREP" -n "$e" hy </dev/null >plain.out 2>plain.err
  want=$?
  "$QVXGREP" --index hy.db -n "$e" hy </dev/null >index.out 2>index.err
  status=$?
  if [ "$status" != "$want" ] || ! cmp -s plain.out index.out || ! cmp -s plain.err index.err; then
    fail "qvxgrep --index hy.db -n $e hy differs from the search without it (status $status, wanted $want)"
  fi
done
# Changed, added, removed, renamed, and rewritten with the same size and time.
sleep 0.05
printf 'a cat, changed\n' >d/sub/b.txt
printf 'a new cat\n' >d/new.txt
rm d/a.txt
mv d/c.md d/moved.md
touch -r d/new.txt d/stamp
printf 'a new dog\n' >d/new.txt
touch -r d/stamp d/new.txt
check_all
t 0 $'d/moved.md\nd/new.txt\nd/sub/b.txt' '' --index i.db --no-index-refresh -l 'cat OR dog' d

# Only refreshing: every operand a PATH, nothing printed.
t 0 '' '' --index j.db --index-refresh-only d
t 0 'd/sub/b.txt:a cat, changed' '' --index j.db --no-index-refresh cat d/sub
t 0 '' 'index: 4 files' --index j.db --index-refresh-only --progress d
# Terms too short to bound anything: every file a candidate, nothing said.
t 0 $'d/moved.md\nd/new.txt\nd/sub/b.txt' '' --index j.db -l a d

# A search with the refresh brings the index up to date from what its own
# walk saw: a refresh after it has nothing left to read or drop.
mkdir e
printf 'a cat\n' >e/x.txt
printf 'a dog\n' >e/y.txt
touch -d '2 days ago' e/x.txt e/y.txt
t 0 'e/x.txt:a cat' '' --index e.db cat e
t 0 '' 'index: 2 files, 0 of 0 new or changed read (0 MiB)' --index e.db --index-refresh-only --progress e
printf 'a bird\n' >e/z.txt
touch -d '2 days ago' e/z.txt
rm e/y.txt
t 0 'e/z.txt:a bird' '' --index e.db bird e
t 0 '' 'index: 2 files, 0 of 0 new or changed read (0 MiB)' --index e.db --index-refresh-only --progress e

# Searches with narrower globs, or of a subfolder, leave the index whole:
# the refresh after them has nothing to read again.
mkdir -p s/sub
printf 'a cat\n' >s/x.c
printf 'a dog\n' >s/y.h
printf 'a cat\n' >s/sub/z.c
touch -d '2 days ago' s/x.c s/y.h s/sub/z.c
t 0 '' '' --index s.db --index-refresh-only s
t 0 's/y.h:a dog' '' --index s.db -g '*.h' dog s
t 0 $'s/x.c:a cat\ns/sub/z.c:a cat' '' --index s.db -g '*.c' cat s
t 0 's/sub/z.c:a cat' '' --index s.db cat s/sub
t 0 '' 'index: 3 files, 0 of 0 new or changed read (0 MiB)' --index s.db --index-refresh-only --progress s

# Options that go with --index, and what is refused.
t 2 '' 'option --index-refresh-only needs --index FILE (or --indexed)' --index-refresh-only d
t 2 '' 'option --no-index-refresh needs --index FILE (or --indexed)' --no-index-refresh cat d
t 2 '' 'options --index and --indexed cannot be used together' --index j.db --indexed cat d
# A name that looks like an option is one given where the name was forgotten.
t 2 '' "write --index=./-l if that is the file meant" --index -l cat d
[ ! -e ./-l ] || fail "--index -l made an index named -l"
t 0 'd/sub/b.txt:a cat, changed' '' --index=./-l cat d/sub
rm -f ./-l
t 2 '' 'cannot be used together' --index j.db --index-refresh-only --no-index-refresh d
t 2 '' 'option --index-watch needs --index FILE' --index-watch cat d
# --index-watch where Watchman cannot be had (no server at the socket, and
# no program to start one): the search is as without it, and --progress
# says why the index is not watched.
runner=(env PATH=/nonexistent WATCHMAN_SOCK="$tmp/no.sock")
t 0 $'d/moved.md:A CAT\nd/sub/b.txt:a cat, changed' '' --index w.db --index-watch cat d
t 0 $'d/moved.md:A CAT\nd/sub/b.txt:a cat, changed' 'searches will walk: Watchman: cannot run watchman' --index w.db --index-watch --progress cat d
runner=()
t 2 '' 'option --index applies to searching files' --index j.db --text 'a cat' cat
t 2 '' 'no such index file yet; --no-index-refresh searches only through an index that exists' --index missing.db --no-index-refresh cat d
[ ! -e missing.db ] || fail "--no-index-refresh made an index file"
# What is no index is never replaced, and nothing says to rebuild it.
printf 'not a database at all, just text that is long enough to be taken for a header\n' >foreign.db
cp foreign.db foreign.before
t 2 '' 'not an index file of qvxsearch (nor a SQLite database)' --index foreign.db cat d
t 2 '' 'it is left as it is' --index foreign.db --index-rebuild dog d
cmp -s foreign.db foreign.before || fail "--index-rebuild replaced a file that is no index"
if command -v sqlite3 >/dev/null; then
  sqlite3 other.db 'CREATE TABLE notes(x); INSERT INTO notes VALUES(1)'
  cp other.db other.before
  t 2 '' 'a foreign SQLite database); it is left as it is' --index other.db --index-rebuild dog d
  cmp -s other.db other.before || fail "--index-rebuild replaced another program's database"
fi
grep -q rebuild err && fail "the refusal of a foreign file suggests rebuilding it: $(cat err)"
# A damaged index (its header intact) is replaced.
t 0 '' '' --index damaged.db --index-refresh-only d
dd if=/dev/zero of=damaged.db bs=1 seek=100 count=4000 conv=notrunc 2>/dev/null
t 2 '' 'damaged' --index damaged.db cat d
t 0 'd/new.txt:a new dog' '' --index damaged.db --index-rebuild dog d

# The default place: under $XDG_CACHE_HOME/qvxsearch/, made private, one
# file per directory searched.
runner=(env XDG_CACHE_HOME="$tmp/cache")
t 0 'd/new.txt:a new dog' '' --indexed dog d
t 0 'd/new.txt:a new dog' '' --indexed --no-index-refresh dog d
t 2 '' '--indexed names the index after the one directory searched, and this search has 2' --indexed dog d e
runner=()
[ "$(stat -c %a "$tmp/cache/qvxsearch")" = 700 ] || fail "the default index folder is not private"
[ "$(ls "$tmp/cache/qvxsearch" | wc -l)" = 1 ] || fail "the default place holds $(ls "$tmp/cache/qvxsearch")"
"$QVXGREP" --help | grep -qF -- '--indexed' || fail "--help does not mention --indexed"
"$QVXGREP" --help >help
grep -qF -- '--index FILE' help || fail "--help does not mention --index"

# An index of an older format (here one whose version field says so) is
# made anew, with one line on standard error, and the output is the
# search's; a second search says nothing. Through the index as it stands
# too, since the old one cannot be read.
if command -v sqlite3 >/dev/null; then
  for how in "" --no-index-refresh; do
    rm -f old.db
    t 0 '' '' --index old.db --index-refresh-only d
    sqlite3 old.db 'PRAGMA user_version = 2' || fail "sqlite3 could not rewrite the version field"
    t 0 'd/new.txt:a new dog' '": made by an older version of qvxsearch (format 2); rebuilding it' --index old.db $how dog d
    [ "$(wc -l <err)" = 1 ] || fail "the rebuild of an older index says more than one line: $(cat err)"
    t 0 'd/new.txt:a new dog' '' --index old.db $how dog d
  done
fi

# Two refreshes of one index at once: both succeed (one waits for the
# other) or one says the index is busy; the index stays whole. A few rounds,
# each making its index anew, since the moment the two meet varies (one
# checking the file while the other makes its layout, say).
mkdir -p big
for i in $(seq 1 300); do printf 'file %s holds a cat and a dog and more words\n' "$i" >"big/f$i.txt"; done
cases=$((cases + 1))
for round in 1 2 3 4 5 6 7 8 9 10; do
  rm -f k.db k.db-journal k.db-wal k.db-shm
  "$QVXGREP" --index k.db --index-refresh-only big 2>k1.err &
  first=$!
  "$QVXGREP" --index k.db --index-refresh-only big 2>k2.err
  second=$?
  wait "$first"
  first=$?
  for s in "$first:k1.err" "$second:k2.err"; do
    status=${s%%:*} err=${s#*:}
    if [ "$status" != 0 ] && ! grep -q 'index busy' "$err"; then
      fail "round $round: a refresh beside another gave status $status: $(cat "$err")"
    fi
  done
done
cases=$((cases + 1))
found=$("$QVXGREP" --index k.db --no-index-refresh -l cat big | wc -l)
[ "$found" = 300 ] || fail "after two refreshes at once the index finds $found files of 300"

# A file size limit reached while the index is written: an error, and the
# index as it was.
t 0 '' '' --index small.db --index-refresh-only d
cp small.db small.before
runner=(bash -c 'ulimit -f 16 && exec "$0" "$@"')
t 2 '' 'File too large); the index is unchanged' --index small.db --index-refresh-only big
runner=()
cmp -s small.db small.before || fail "a failed refresh changed the index file"
t 0 'd/new.txt:a new dog' '' --index small.db --no-index-refresh dog d
# Reached by the update after a search, the limit costs only the update.
t 0 '' '' --index lim.db --index-refresh-only d big
mkdir big/more
for i in $(seq 1 300); do printf 'more %s holds a cat and words\n' "$i" >"big/more/f$i.txt"; done
cp lim.db lim.before
runner=(bash -c 'ulimit -f 16 && exec "$0" "$@"')
t 0 'd/moved.md:and a bird' 'File too large); the index is unchanged; the search went through it as it stood' --index lim.db bird d big
runner=()
cmp -s lim.db lim.before || fail "a failed update after a search changed the index file"
rm -r big/more

# An index that cannot be created or written: as another user when running
# as root, who writes everything.
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 755 "$tmp"
    chmod -R a+rX "$tmp"
  else
    runner=(skip)
  fi
fi
# Regular expressions through the index: the files and lines of the search
# without it.
mkdir -p re
printf 'kmalloc(n, GFP_ATOMIC);\n' >re/a.c
printf 'kzalloc(n, GFP_KERNEL);\n' >re/b.c
printf 'nothing here\n' >re/c.c
for args in "-E k[mz]alloc" "-E kmalloc.*GFP_ATOMIC" "-n /k.alloc/ AND NOT /GFP_K[A-Z]+/" "-l -E x*" "-P (?<=k)zalloc"; do
  cases=$((cases + 1))
  # shellcheck disable=SC2086
  want=$("$QVXGREP" $args re 2>&1)
  # shellcheck disable=SC2086
  got=$("$QVXGREP" --index re.db $args re 2>&1)
  [ "$got" = "$want" ] || fail "--index $args" "got: $got" "wanted: $want"
done

if [ "${runner[0]:-}" != skip ]; then
  mkdir ro
  chmod 555 ro
  # A search goes on: without an index where none can be made, through
  # the index as it stands where it cannot be written.
  t 0 'd/new.txt:a new dog' 'cannot create or open the index file' --index ro/i.db dog d
  [ "$(grep -c . err)" = 1 ] || fail "more than one line said about an index that cannot be made: $(cat err)"
  [ ! -e ro/i.db ] || fail "an index was made in a read-only folder"
  t 2 '' 'cannot create or open the index file' --index ro/i.db --index-refresh-only d
  chmod 444 small.db
  t 0 'd/new.txt:a new dog' 'cannot write the index (Permission denied); searching through it as it stands' --index small.db dog d
  [ "$(grep -c . err)" = 1 ] || fail "more than one line said about an index that cannot be written: $(cat err)"
  t 2 '' 'cannot write the index' --index small.db --index-rebuild dog d
fi
runner=()

echo "$cases cases, $failures failed"
[ "$failures" = 0 ]
