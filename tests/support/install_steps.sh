# The steps that the install tests share; source it from bash (set -euo
# pipefail is the caller's). Each step prints "FAIL: ..." and exits 1 when
# it fails.
#
#   qvx_check_headers PREFIX WITH_BUILDER
#     The headers under PREFIX/include are exactly those of
#     tests/install/headers.txt, and with WITH_BUILDER=ON those of
#     tests/install/builder_headers.txt besides; qvx/qvx.h includes exactly
#     the other headers of the first list, qvx/builder.h (with the builder)
#     exactly those of the second but itself and the generated ui_*.h; and
#     the headers under qvx/ in the source tree, but those of the internal/
#     folders (the parts behind the interface, never installed), are
#     exactly those of the two lists, so that a new header cannot be left
#     out of the install, the lists and the umbrella headers all at once.
#   qvx_scratch SCRATCH
#     Makes SCRATCH an empty folder. A folder that holds anything but what
#     these steps make there (prefix, build, consumer, consumer-pc, moved)
#     is refused, not emptied: it is no scratch folder.
#   qvx_install BUILD SCRATCH WITH_BUILDER
#     Makes SCRATCH afresh, installs BUILD into SCRATCH/prefix and checks
#     its headers as above.
#   qvx_build_consumer CONSUMER SCRATCH PROGRAM PACKAGE [FLAGS...]
#     Builds the outside project CONSUMER against SCRATCH/prefix through the
#     CMake package and runs its PROGRAM, then builds CONSUMER/main.cpp
#     through the pkg-config file PACKAGE (with FLAGS) and runs that.

qvx_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The entries of a header list: blank lines and # comments left out.
qvx_list() { grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$1"; }

# Fails with WHAT when the lists FIRST and SECOND differ, naming what only
# the first has (as "LABEL1 only") and what only the second has.
qvx_compare() {
  local what=$1 label1=$2 first=$3 label2=$4 second=$5 only1 only2
  only1=$(LC_ALL=C comm -23 <(printf '%s\n' "$first" | LC_ALL=C sort) <(printf '%s\n' "$second" | LC_ALL=C sort) | sed '/^$/d')
  only2=$(LC_ALL=C comm -13 <(printf '%s\n' "$first" | LC_ALL=C sort) <(printf '%s\n' "$second" | LC_ALL=C sort) | sed '/^$/d')
  if [ -n "$only1$only2" ]; then
    echo "FAIL: $what" >&2
    [ -z "$only1" ] || printf "  $label1 only: %s\n" $only1 >&2
    [ -z "$only2" ] || printf "  $label2 only: %s\n" $only2 >&2
    exit 1
  fi
}

# The <qvx/...> headers that HEADER includes.
qvx_included() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\(qvx\/[^>]*\)>.*/\1/p' "$1"; }

qvx_check_headers() {
  local prefix=$1 with_builder=$2 lists=tests/install/headers.txt builder_lists=tests/install/builder_headers.txt
  local search builder expected
  search=$(qvx_list "$qvx_source/$lists")
  builder=$(qvx_list "$qvx_source/$builder_lists")
  case $with_builder in
    ON) expected=$(printf '%s\n%s\n' "$search" "$builder") ;;
    OFF) expected=$search ;;
    *) echo "FAIL: qvx_check_headers: WITH_BUILDER is ON or OFF, not '$with_builder'" >&2; exit 1 ;;
  esac
  if [ ! -d "$prefix/include" ]; then
    echo "FAIL: nothing installed under $prefix/include" >&2
    exit 1
  fi
  qvx_compare "the installed headers are not those listed in tests/install (builder $with_builder)" \
    installed "$(cd "$prefix/include" && find . -type f | sed 's|^\./||')" listed "$expected"

  qvx_compare "qvx/qvx.h does not include every header of $lists but itself" \
    included "$(qvx_included "$prefix/include/qvx/qvx.h")" listed "$(printf '%s\n' "$search" | grep -vx 'qvx/qvx.h')"
  if [ "$with_builder" = ON ]; then
    qvx_compare "qvx/builder.h does not include every header of $builder_lists but itself and the generated ui_*.h" \
      included "$(qvx_included "$prefix/include/qvx/builder.h")" \
      listed "$(printf '%s\n' "$builder" | grep -vx -e 'qvx/builder.h' -e 'qvx/builder/ui_.*\.h')"
  fi

  qvx_compare "the headers under qvx/ are not those listed in tests/install: a public header goes into its folder's list in CMakeLists.txt (qvx/builder/CMakeLists.txt for the builder), into qvx/qvx.h (qvx/builder.h) and into $lists ($builder_lists); one that no caller of the library needs goes into its folder's internal/; one that only the tests use belongs in tests/support" \
    "source tree" "$(cd "$qvx_source" && find qvx -name '*.h' -not -path '*/internal/*')" \
    listed "$(printf '%s\n%s\n' "$search" "$builder" | grep -v '/ui_')"
}

qvx_scratch() {
  local scratch=$1
  local entry
  if [ -d "$scratch" ]; then
    for entry in "$scratch"/* "$scratch"/.[!.]*; do
      [ -e "$entry" ] || continue
      case ${entry##*/} in
        prefix | build | consumer | consumer-pc | moved) ;;
        *) echo "FAIL: $scratch holds ${entry##*/}, which no install step made; not emptying it" >&2; exit 1 ;;
      esac
    done
  fi
  rm -rf "$scratch"
  mkdir -p "$scratch"
}

qvx_install() {
  local build=$1 scratch=$2 with_builder=$3
  qvx_scratch "$scratch"
  cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
  qvx_check_headers "$scratch/prefix" "$with_builder"
}

qvx_build_consumer() {
  local consumer=$1 scratch=$2 program=$3 package=$4 pc
  shift 4
  cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
  cmake --build "$scratch/consumer" >/dev/null
  "$scratch/consumer/$program"
  pc=$(dirname "$(find "$scratch/prefix" -name "$package.pc" | head -n 1)")
  # shellcheck disable=SC2046 # pkg-config's flags are words
  c++ "$@" -o "$scratch/consumer-pc" "$consumer/main.cpp" $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs "$package")
  "$scratch/consumer-pc"
}
