#!/bin/sh
# Checks that every C++ file of the tree under ROOT (qvx, apps, tests,
# bench) is laid out as ROOT/.clang-format says: prints the files that
# drift and exits 1 when there is any. `clang-format -i FILE` lays one out.
#
# Usage: check_format.sh ROOT [CLANG_FORMAT]
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: check_format.sh ROOT [CLANG_FORMAT]" >&2
  exit 2
fi
root=$1
tool=${2:-clang-format}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "check_format.sh: $tool not found (scripts/setup.sh installs it)" >&2
  exit 2
fi
cd "$root"
[ -f .clang-format ] || { echo "check_format.sh: no .clang-format in $root" >&2; exit 2; }

drift=0
for file in $(find qvx apps tests bench -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort); do
  if ! "$tool" --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "$file: not laid out as .clang-format says (clang-format -i $file)"
    drift=1
  fi
done
exit "$drift"
