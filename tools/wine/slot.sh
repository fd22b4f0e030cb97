#!/usr/bin/env bash
# The Wine session (slot) that CTest gave the running test. The session
# script offers its slots to CTest as the resource "sessions"; a test that
# holds one sees CTEST_RESOURCE_GROUP_0_SESSIONS=id:N,slots:1, and its Wine
# programs and its X display are then slot N's. Outside CTest (or with one
# slot) nothing changes.
#
# Sourced (by tools/wine/emulator.sh), or run to start a test's own driver:
#   tools/wine/slot.sh COMMAND [ARGS...]
use_wine_slot() {
  local group=${CTEST_RESOURCE_GROUP_0_SESSIONS:-} id
  [ -n "$group" ] && [ -n "${VELLOMO_WINE_SLOTS_DIR:-}" ] || return 0
  id=${group#id:}
  id=${id%%,*}
  if [ ! -f "$VELLOMO_WINE_SLOTS_DIR/$id.env" ]; then
    echo "slot.sh: CTest gave session '$id', which this Wine session does not have" >&2
    return 1
  fi
  source "$VELLOMO_WINE_SLOTS_DIR/$id.env"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  use_wine_slot || exit 2
  exec "$@"
fi
