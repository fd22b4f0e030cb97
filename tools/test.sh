#!/usr/bin/env bash
# Sets up everything (packages, cached dependencies), builds the project for
# 64-bit Windows and runs every test under Wine.
#
#   tools/test.sh [-L label] [other ctest arguments]
#
# VELLOMO_BUILD_DIR overrides the build folder (default build/x86_64). The
# benchmarks are left out: no test runs them (tools/build.sh builds them).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/tools/lib/steps.sh"

deps=$(bash "$repo/tools/setup.sh" --target x86_64 | tail -n 1)
build=${VELLOMO_BUILD_DIR:-$repo/build/x86_64}
jobs=$(jobs_for_machine)

configure() {
  cmake -S "$repo" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-x86_64-w64-mingw32.cmake" \
    -DVELLOMO_DEPS="$deps" -DVELLOMO_BENCH=OFF >/dev/null
}
step "configure" configure
step "build" cmake --build "$build" -j"$jobs"

# Not wrapped in step(): the run ends with CTest's own summary.
echo "==> tests" >&2
cd "$build"
# As many Wine sessions as jobs (each its own prefix, display and
# wineserver): each test runs alone in one of them.
VELLOMO_WINE_SLOTS=$jobs exec bash "$repo/tools/wine/session.sh" ctest --output-on-failure -j"$jobs" "$@"
