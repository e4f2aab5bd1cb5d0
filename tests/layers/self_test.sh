#!/bin/sh
# The layer check against a fixture tree whose faults are known: it must
# fail, and name exactly these lines (and not the fixture's good ones: a
# lower layer's include, QVX names, a Qt name in a comment, Qt in builder).
set -u
here=$(cd "$(dirname "$0")" && pwd)
expected='qvx/filesearch/Window.h:4: Qt header outside qvx/builder: QString
qvx/filesearch/Window.h:6: Qt name outside qvx/builder: QWidget
qvx/filesearch/Window.h:7: Qt name outside qvx/builder: QWidget
qvx/index/Store.h:5: index includes builder: qvx/builder/Form.h
qvx/index/Store.h:6: installed header includes a part behind the interface: qvx/engine/internal/Scan.h
qvx/platform/Base.h:5: platform includes engine: qvx/engine/Search.h'

output=$(sh "$here/check_layers.sh" "$here/fixture")
status=$?
faults=$(printf '%s\n' "$output" | grep -v 'layer fault(s):')
if [ "$status" -ne 1 ]; then
  echo "FAIL: the layer check gave status $status on the fixture, not 1" >&2
  printf '%s\n' "$output" >&2
  exit 1
fi
if [ "$faults" != "$expected" ]; then
  echo "FAIL: the layer check named other faults than the fixture's" >&2
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$faults" >&2
  exit 1
fi
echo "layers self-test: the fixture's six faults found, nothing else"
