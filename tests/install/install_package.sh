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
