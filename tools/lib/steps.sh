# Shared helpers for the project's shell scripts (sourced, not run).

# step NAME COMMAND...: runs a command, printing its name and how long it took.
# Progress goes to stderr so that scripts can print results on stdout.
step() {
  local name=$1
  shift
  local start rc
  start=$(date +%s)
  echo "==> $name" >&2
  # A subshell outside any condition, so that set -e holds inside the step.
  set +e
  (
    set -e
    "$@"
  ) >&2
  rc=$?
  set -e
  if [ $rc = 0 ]; then
    echo "<== $name: $(($(date +%s) - start)) s" >&2
  else
    echo "<== $name FAILED after $(($(date +%s) - start)) s (exit $rc)" >&2
  fi
  return $rc
}

# jobs_for_machine: the parallel build width: VELLOMO_JOBS when set (on a
# machine shared with other work), otherwise one job per core.
jobs_for_machine() {
  local n=${VELLOMO_JOBS:-}
  case "$n" in '' | *[!0-9]* | 0) n=$(nproc 2>/dev/null || echo 2) ;; esac
  echo "$n"
}
