#!/usr/bin/env bash
# Configures the source tree without the builder (-DQVX_BUILD_BUILDER=OFF)
# in a scratch folder, installs its headers only (they form an install
# component of their own, so nothing is built) and checks them: the core
# library's list and no qvx/builder.h.
# Usage: headers_without_builder.sh SOURCE SCRATCH CXX_COMPILER
set -euo pipefail
source_dir=$1 scratch=$2 cxx=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/install_steps.sh"
qvx_scratch "$scratch"
cmake -S "$source_dir" -B "$scratch/build" -DCMAKE_CXX_COMPILER="$cxx" -DQVX_BUILD_BUILDER=OFF \
  -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCH=OFF >/dev/null
cmake --install "$scratch/build" --prefix "$scratch/prefix" --component headers >/dev/null
qvx_check_headers "$scratch/prefix" OFF
