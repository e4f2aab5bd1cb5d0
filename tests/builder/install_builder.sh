#!/usr/bin/env bash
# Installs the project into a scratch prefix, checks the installed headers
# (the builder's among them) and builds an outside program against
# qvx::builder, once through the CMake package and once through the
# pkg-config file, then runs both.
# Usage: install_builder.sh BUILD CONSUMER SCRATCH
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: install_builder.sh BUILD CONSUMER SCRATCH" >&2
  exit 2
fi
build=$1 consumer=$2 scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/install_steps.sh"
qvx_install "$build" "$scratch" ON
qvx_build_consumer "$consumer" "$scratch" builder_consumer qvxsearch-builder -fPIC
