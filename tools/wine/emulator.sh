#!/usr/bin/env bash
# CTest's cross-compiling emulator: runs one Windows test program under wine64
# inside the session made by tools/wine/session.sh.
if [ -z "${VELLOMO_WINE_SESSION:-}" ]; then
  echo "emulator.sh: run the tests through tools/wine/session.sh (or tools/test.sh)" >&2
  exit 2
fi
# CTest's own time-out stops the test first; this one is a last resort.
exec timeout -k 10 "${VELLOMO_TEST_TIMEOUT:-900}" "${WINE64:-/usr/lib/wine/wine64}" "$@"
