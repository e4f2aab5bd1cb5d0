#!/usr/bin/env bash
# qvxbuilder's command-line contract, from the outside: help, errors, the
# screenshot, and the clear error where no display can be had.
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"

"$QVXBUILDER" --help | grep -q "usage: qvxbuilder" || fail "--help"
"$QVXBUILDER" --version | grep -q "^qvxbuilder " || fail "--version"

"$QVXBUILDER" --bogus 2>"$SCRATCH/err"; [ $? -eq 2 ] || fail "unknown option exits 2"
grep -q "unknown option --bogus" "$SCRATCH/err" || fail "unknown option message"
"$QVXBUILDER" -sl a 2>"$SCRATCH/err"; [ $? -eq 2 ] || fail "a bundle with an unknown flag exits 2"
grep -q "unknown option -l in -sl" "$SCRATCH/err" || fail "a bundle names the flag it cannot take"
"$QVXBUILDER" --options 0x400 a 2>/dev/null; [ $? -eq 2 ] || fail "bad option set exits 2"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$QVXBUILDER" a 2>"$SCRATCH/err"
[ $? -eq 2 ] || fail "no display exits 2"
grep -q "needs a display" "$SCRATCH/err" || fail "no display message"

for ui in simple extended; do
  flag=; [ $ui = extended ] && flag=--extended
  QT_QPA_PLATFORM=offscreen "$QVXBUILDER" $flag --screenshot "$SCRATCH/$ui.png" \
    'NOT (cat OR "white house") AND dog' >"$SCRATCH/out" || fail "screenshot of the $ui interface"
  [ ! -s "$SCRATCH/out" ] || fail "screenshot prints nothing"
  head -c 8 "$SCRATCH/$ui.png" | od -An -tx1 | grep -q "89 50 4e 47" || fail "$ui.png is a PNG"
done
echo "qvxbuilder_cli: all passed"
