#!/usr/bin/env bash
set -euo pipefail
build=$1 consumer=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/consumer"
# The pkg-config file gives the same program.
pc=$(dirname "$(find "$scratch/prefix" -name qvxsearch.pc | head -n 1)")
c++ -o "$scratch/consumer-pc" "$consumer/main.cpp" $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs qvxsearch)
"$scratch/consumer-pc"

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
