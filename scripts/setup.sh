#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, when it is missing
# (clang and its runtime libraries for the fuzz targets).
set -euo pipefail

packages=(build-essential cmake pkg-config libsqlite3-dev libroaring-dev nlohmann-json3-dev unicode-data libuchardet-dev libre2-dev libpcre2-dev ripgrep libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev clang libclang-rt-dev clang-format git watchman)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
