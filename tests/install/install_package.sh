#!/usr/bin/env bash
# Installs the project into a scratch prefix, checks the installed headers
# and builds a small outside project against the installed CMake package and
# the pkg-config file; then runs the installed qvxgrep, with and without its
# builder module.
# Usage: install_package.sh BUILD CONSUMER SCRATCH WITH_BUILDER(ON|OFF)
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: install_package.sh BUILD CONSUMER SCRATCH WITH_BUILDER" >&2
  exit 2
fi
build=$1 consumer=$2 scratch=$3 with_builder=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/install_steps.sh"
qvx_install "$build" "$scratch" "$with_builder"
qvx_build_consumer "$consumer" "$scratch" consumer qvxsearch

# The installed qvxgrep needs no Qt library: it runs where Qt is not
# installed, and reaches the builder through its module only for --builder.
prefix=$scratch/prefix
qvxgrep=$prefix/bin/qvxgrep
if readelf -d "$qvxgrep" | grep NEEDED | grep -i qt; then
  echo "FAIL: the installed qvxgrep needs a Qt library" >&2
  exit 1
fi
if ldd "$qvxgrep" | grep -i libqt; then
  echo "FAIL: the installed qvxgrep loads a Qt library" >&2
  exit 1
fi
"$qvxgrep" --text 'the fox' fox

# The module, where the build has one: the installed qvxgrep finds it from
# where it runs, after the whole tree has moved too, and opens its dialog
# (which answers itself, so that the confirmed expression, not the one
# given, decides the status).
module=$(find "$prefix" -path '*/qvxsearch/qvxgrep-builder.so' | head -n 1)
if [ -n "$module" ]; then
  builder() {
    env QT_QPA_PLATFORM=offscreen "QT_LOGGING_RULES=*.debug=false;*.info=false;*.warning=false" \
      QVXGREP_BUILDER_TEST_ANSWER=ok:fox "$1" --builder --text 'the fox' dog
  }
  builder "$qvxgrep"
  mv "$prefix" "$scratch/moved"
  builder "$scratch/moved/bin/qvxgrep"
  mv "$scratch/moved" "$prefix"

  # Qt broken or gone at run time, where a private mount namespace can make
  # it so: a message naming the reason, status 2; without --builder nothing
  # changes.
  qt=$(ldd "$module" | awk '/libQt6(Widgets|Gui|Core)\.so/ {print $3}')
  if [ -n "$qt" ] && unshare -rm true 2>/dev/null; then
    set +e
    message=$(QT_QPA_PLATFORM=offscreen unshare -rm sh -c '
      for lib in $1; do mount --bind /dev/null "$(readlink -f "$lib")" || exit 99; done
      "$2" --text "the fox" fox || exit 98
      "$2" --builder --text "the fox" fox' sh "$qt" "$qvxgrep" 2>&1)
    status=$?
    set -e
    if [ "$status" != 2 ] || [[ $message != *"cannot load the visual builder module"*"libQt6"* ]]; then
      echo "FAIL: --builder without Qt gave status $status: $message" >&2
      exit 1
    fi
  else
    echo "install_package: no private mount namespace here; --builder without Qt not checked"
  fi
fi
