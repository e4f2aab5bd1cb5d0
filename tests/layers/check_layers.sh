#!/bin/sh
# Checks the layers of the library under ROOT/qvx: a folder includes only
# itself and the folders before it in
#
#   platform, runtime, components, language, engine, filesearch, lines, index, builder
#
# no installed header (one outside the internal/ folders, which are not
# installed) includes a header of an internal/ folder, and no file outside
# qvx/builder includes a Qt header or names a Qt type
# or macro (QWidget, QString, Q_OBJECT: a word Q followed by a capital, or
# Q_; the library's own QVX... names do not count). Comments are left out of
# the Qt rule; string literals are not. qvx/qvx.h counts as the top of the
# core library (index), qvx/builder.h as builder.
#
# Usage: check_layers.sh ROOT. Prints one line per fault, "file:line: what",
# and exits 1 when there is any, 0 when there is none, 2 when ROOT holds no
# qvx/ folder. POSIX sh, find, sort and awk only.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: check_layers.sh ROOT" >&2
  exit 2
fi
root=$1
if [ ! -d "$root/qvx" ]; then
  echo "check_layers.sh: no qvx/ folder under $root" >&2
  exit 2
fi
cd "$root"

files=$(find qvx -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
if [ -z "$files" ]; then
  echo "check_layers.sh: no .h or .cpp file under $root/qvx" >&2
  exit 2
fi

# shellcheck disable=SC2086 # the paths hold no blanks; one argument each
LC_ALL=C awk '
BEGIN {
  n = split("platform runtime components language engine filesearch lines index builder", Order, " ")
  for (i = 1; i <= n; i++) Rank[Order[i]] = i
  Top["qvx/qvx.h"] = "index"
  Top["qvx/builder.h"] = "builder"
  Faults = 0
}

# The layer of a path under qvx/, or "" when it lies in none.
function layer_of(path,    parts, k) {
  k = split(path, parts, "/")
  if (k == 2) return (path in Top) ? Top[path] : ""
  return (parts[2] in Rank) ? parts[2] : ""
}

function fault(what) {
  printf "%s:%d: %s\n", FILENAME, FNR, what
  Faults++
}

# The line without its comments; InComment carries a /* */ comment over
# lines.
function code_of(line,    out, p, q) {
  out = ""
  while (line != "") {
    if (InComment) {
      p = index(line, "*/")
      if (p == 0) return out
      line = substr(line, p + 2)
      InComment = 0
      continue
    }
    p = index(line, "/*")
    q = index(line, "//")
    if (q > 0 && (p == 0 || q < p)) return out substr(line, 1, q - 1)
    if (p == 0) return out line
    out = out substr(line, 1, p - 1) " "
    line = substr(line, p + 2)
    InComment = 1
  }
  return out
}

FNR == 1 {
  InComment = 0
  Layer = layer_of(FILENAME)
  if (Layer == "") {
    printf "%s: not in any layer (the folders are: platform runtime components language engine filesearch lines index builder)\n", FILENAME
    Faults++
  }
}

Layer == "" { next }

{
  code = code_of($0)

  if (code ~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) {
    target = code
    sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", target)
    sub(/[>"].*$/, "", target)
    if (target ~ /^qvx\//) {
      to = layer_of(target)
      if (to == "")
        fault(Layer " includes " target ", which is in no layer")
      else if (Rank[to] > Rank[Layer])
        fault(Layer " includes " to ": " target)
      else if (target ~ /\/internal\// && FILENAME ~ /\.h$/ && FILENAME !~ /\/internal\//)
        fault("installed header includes a part behind the interface: " target)
    } else if (target ~ /(^|\/)\.\.\//) {
      fault("include through ..: " target " (write <qvx/folder/Name.h>)")
    }
    if (Layer != "builder" && (target ~ /^Qt[A-Za-z]*(\/|$)/ || target ~ /^Q[A-Z][A-Za-z]*$/ ||
                               target ~ /^q[a-z]+\.h$/) && target !~ /^QVX/)
      fault("Qt header outside qvx/builder: " target)
    next
  }

  if (Layer == "builder") next
  # Every word Q[A-Z]... or Q_..., whole words only, QVX... left out.
  rest = code
  while (match(rest, /Q[A-Z_][A-Za-z0-9_]*/)) {
    word = substr(rest, RSTART, RLENGTH)
    before = RSTART > 1 ? substr(rest, RSTART - 1, 1) : ""
    rest = substr(rest, RSTART + RLENGTH)
    if (before ~ /[A-Za-z0-9_]/ || word ~ /^QVX/) continue
    fault("Qt name outside qvx/builder: " word)
  }
}

END {
  if (Faults > 0) {
    printf "%d layer fault(s): a folder may include only itself and the folders before it (platform, runtime, components, language, engine, filesearch, lines, index, builder), and only qvx/builder may use Qt\n", Faults
    exit 1
  }
}
' $files
