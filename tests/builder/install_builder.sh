#!/usr/bin/env bash
# Installs the project into a scratch prefix and builds an outside program
# against qvx::builder, once through the CMake package and once through the
# pkg-config file, then runs both.
set -euo pipefail
build=$1 consumer=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/builder_consumer"
pc=$(dirname "$(find "$scratch/prefix" -name qvxsearch-builder.pc | head -n 1)")
c++ -fPIC -o "$scratch/consumer-pc" "$consumer/main.cpp" \
  $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs qvxsearch-builder)
"$scratch/consumer-pc"
