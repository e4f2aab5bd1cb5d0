# What the qvxgrep CLI scripts share: counting cases and failures, and t,
# one run of qvxgrep checked against its exit status, standard output and
# standard error. Sourced; the script sets QVXGREP, and may set runner (an
# array of words put before the command, env NO_COLOR=1 say).
failures=0
cases=0
runner=()

# fail LINES...: one failure, its lines printed.
fail() {
  failures=$((failures + 1))
  printf 'FAIL: %s\n' "$@"
}

# t STATUS STDOUT STDERR ARGS...: STDERR empty means standard error must be
# empty, else it must hold STDERR.
t() {
  local want_status=$1 want_out=$2 want_err=$3
  shift 3
  cases=$((cases + 1))
  "${runner[@]}" "$QVXGREP" "$@" </dev/null >out 2>err
  local status=$? out err
  out=$(cat out)
  err=$(cat err)
  local problems=()
  [ "$status" = "$want_status" ] || problems+=("exit status $status, wanted $want_status")
  [ "$out" = "$want_out" ] || problems+=("standard output differs; wanted: $want_out")
  if [ -z "$want_err" ]; then
    [ -z "$err" ] || problems+=("standard error should be empty")
  else
    [[ $err == *"$want_err"* ]] || problems+=("standard error lacks '$want_err'")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    fail "qvxgrep $*" "${problems[@]}" "stdout: $out" "stderr: $err"
  fi
}
