#!/usr/bin/env bash
# qvxgrep_unicode_diff.sh QVXGREP
#
# Searches non-English text with qvxgrep and with rg and prints every
# place where they disagree. For a table of words in German, Russian,
# Greek, French and Polish (tests/data/unicode), and of Italian, Chinese,
# Japanese and Korean words in the Linux documentation's translations where
# that tree is at hand (QVX_TRANSLATIONS, by default the benchmark's copy),
# it compares
#   - the files found and each file's count of matching lines, qvxgrep
#     -F -l / -F -c against rg -F -l / -F -c, with letters in either case
#     (-i), case as written (-s) and whole words in either case (-i -w);
#   - the same texts converted with iconv to UTF-16 with a byte order mark,
#     and each language's to a single-byte set searched with --encoding:
#     qvxgrep must find in the converted copy the same files as in the
#     UTF-8 original.
# rg reads the text as UTF-8 and folds case by Unicode's simple folding,
# which is what qvxgrep's default text model promises. Their word
# characters differ only at the edges (rg's are the alphabetic characters,
# marks, decimal digits and connector punctuation; qvxgrep's letters, marks,
# all numbers and connector punctuation), which texts like these hardly
# reach: a -w disagreement next to a number like "²" is that difference.
#
# Exit status 0 when all agree, 1 on any disagreement, 2 on bad usage.
set -uo pipefail

QVXGREP=${1:?usage: qvxgrep_unicode_diff.sh QVXGREP}
command -v rg > /dev/null || {
  echo "qvxgrep_unicode_diff: rg is needed" >&2
  exit 2
}
command -v iconv > /dev/null || {
  echo "qvxgrep_unicode_diff: iconv is needed" >&2
  exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/../data/unicode" && pwd)
translations=${QVX_TRANSLATIONS:-$HOME/.cache/qvxsearch-bench/linux-source-6.1/Documentation/translations}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Words of each language, in the case the table wants them searched: most
# in small letters, a few in capitals (for -s), with what folding must
# join: the capital sharp s, the Kelvin sign, final sigma, ё, œ, ł.
words_de=(ärger straße STRAẞE grüße öffnung über mädchen tür weiß weiss "K" "ärger gibt’s")
words_ru=(мир МИР ёлка ёж город река жизнь огонь "мир за окном" ЁЖ)
words_el=(θάλασσα ΘΆΛΑΣΣΑΣ ήλιος λόγος λόγοσ νύχτα ψυχή σιωπή "ο λόγος")
words_fr=(été ÉTÉ élève cœur ŒUR garçon ça noël à "l’été")
words_pl=(łódź ŁÓDŹ źródło żółw gęś ściana dziadek "łódź rybacka")
words_tr=(perché più così è kernel Linux 内核 文档 驱动 カーネル ドキュメント 커널 문서)

# The single-byte set each language's text is converted to.
declare -A legacy=([de]=WINDOWS-1252 [fr]=WINDOWS-1252 [pl]=WINDOWS-1250 [ru]=KOI8-R [el]=ISO-8859-7)

modes=("-i" "-s" "-i -w")
disagreements=0

# Prints a disagreement: what was compared, then the lines of each side
# that the other lacks.
disagree() {
  local what=$1 left=$2 right=$3 left_name=$4 right_name=$5
  disagreements=$((disagreements + 1))
  echo "DIFFERS: $what"
  diff <(sort "$left") <(sort "$right") | sed -n "s/^< /  only $left_name: /p; s/^> /  only $right_name: /p"
}

# Runs a tool, its output sorted into $1, its standard error kept in $1.err;
# exit status 2 or more (an error, not "none found") is itself reported.
run() {
  local out=$1 status
  shift
  "$@" > "$out.raw" 2> "$out.err"
  status=$?
  sed 's#//*#/#g' "$out.raw" | sort > "$out"
  if [ "$status" -ge 2 ] || { [ -s "$out.err" ] && [ "$1" = "$QVXGREP" ]; }; then
    disagreements=$((disagreements + 1))
    echo "ERROR (status $status): $*"
    sed 's/^/  /' "$out.err" | head -n 5
  fi
}

# qvxgrep against rg on one tree, for each word and mode: the files found
# (-l) and the matching lines in each (-c).
compare_with_rg() {
  local tree=$1 word mode
  shift
  for word in "$@"; do
    for mode in "${modes[@]}"; do
      # shellcheck disable=SC2086 # a mode is one or two flags
      {
        run "$tmp/q.l" "$QVXGREP" $mode -F -l -e "$word" "$tree"
        run "$tmp/r.l" rg $mode -F -l -e "$word" "$tree"
        run "$tmp/q.c" "$QVXGREP" $mode -F -c -e "$word" "$tree"
        run "$tmp/r.c" rg $mode -F -c --with-filename -e "$word" "$tree"
      }
      cmp -s "$tmp/q.l" "$tmp/r.l" ||
        disagree "files found, qvxgrep $mode -F -l '$word' vs rg" "$tmp/q.l" "$tmp/r.l" qvxgrep rg
      cmp -s "$tmp/q.c" "$tmp/r.c" ||
        disagree "lines per file, qvxgrep $mode -F -c '$word' vs rg" "$tmp/q.c" "$tmp/r.c" qvxgrep rg
    done
  done
}

# Copies every file of the tree $1 into $2 converted by iconv to the
# encoding $3 (UTF-16 with a byte order mark, or a single-byte set with
# what it cannot hold transliterated); a file iconv cannot read as UTF-8 is
# left out of the copy.
convert_tree() {
  local from=$1 to=$2 encoding=$3 file rel
  while IFS= read -r -d '' file; do
    rel=${file#"$from"/}
    mkdir -p "$to/$(dirname "$rel")"
    if [ "$encoding" = UTF-16 ]; then
      { printf '\xff\xfe' && iconv -f UTF-8 -t UTF-16LE "$file"; } > "$to/$rel" 2> /dev/null
    else
      iconv -f UTF-8 -t "$encoding//TRANSLIT" "$file" > "$to/$rel" 2> /dev/null
    fi || rm -f "$to/$rel"
  done < <(find "$from" -type f -print0)
}

# The files qvxgrep finds in the converted copy $2 (read with the extra
# flags in $3) against those it finds in the UTF-8 original $1, for each
# word and mode; an original left out of the copy is not expected there.
compare_converted() {
  local original=$1 copy=$2 flags=$3 what=$4 word mode
  shift 4
  for word in "$@"; do
    for mode in "${modes[@]}"; do
      # shellcheck disable=SC2086
      {
        run "$tmp/o.l" "$QVXGREP" $mode -F -l -e "$word" "$original"
        run "$tmp/c.l" "$QVXGREP" $flags $mode -F -l -e "$word" "$copy"
      }
      sed "s#^$original/#$copy/#" "$tmp/o.l" | while IFS= read -r f; do [ -e "$f" ] && echo "$f"; done |
        sort > "$tmp/o.mapped"
      cmp -s "$tmp/o.mapped" "$tmp/c.l" ||
        disagree "files found in $what, qvxgrep $flags $mode -F -l '$word'" "$tmp/o.mapped" "$tmp/c.l" UTF-8 "$what"
    done
  done
}

all_words=("${words_de[@]}" "${words_ru[@]}" "${words_el[@]}" "${words_fr[@]}" "${words_pl[@]}")

echo "== qvxgrep and rg on $data"
compare_with_rg "$data" "${all_words[@]}"

echo "== UTF-16 with a byte order mark"
convert_tree "$data" "$tmp/utf16" UTF-16
compare_converted "$data" "$tmp/utf16" "" "UTF-16" "${all_words[@]}"

for language in "${!legacy[@]}"; do
  encoding=${legacy[$language]}
  echo "== $language.txt in $encoding"
  mkdir -p "$tmp/original-$language" "$tmp/legacy-$language"
  # The original is what the set can hold: the copy read back to UTF-8, so
  # that a transliterated character (ẞ in WINDOWS-1252) is not a difference.
  convert_tree "$data" "$tmp/legacy-$language" "$encoding"
  find "$tmp/legacy-$language" -type f ! -name "$language.txt" -delete
  iconv -f "$encoding" -t UTF-8 "$tmp/legacy-$language/$language.txt" > "$tmp/original-$language/$language.txt"
  words_var="words_${language}[@]"
  compare_converted "$tmp/original-$language" "$tmp/legacy-$language" "--encoding $encoding" "$encoding" \
    "${!words_var}"
done

if [ -d "$translations" ]; then
  echo "== qvxgrep and rg on $translations"
  compare_with_rg "$translations" "${words_tr[@]}"
  echo "== $translations in UTF-16 with a byte order mark"
  convert_tree "$translations" "$tmp/utf16-translations" UTF-16
  compare_converted "$translations" "$tmp/utf16-translations" "" "UTF-16" "${words_tr[@]}"
else
  echo "== no $translations: the translations are not compared"
fi

if [ "$disagreements" -gt 0 ]; then
  echo "$disagreements disagreements"
  exit 1
fi
echo "qvxgrep and rg agree"
