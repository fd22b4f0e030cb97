#!/usr/bin/env bash
# Builds the project for one target without running anything:
#
#   tools/build.sh [--target x86_64|i686]
#
# The i686 build is the shipped 32-bit target; it cannot run on a 64-bit-only
# kernel, so it is built but not tested here. It builds the benchmarks too
# (tools/test.sh leaves them out). VELLOMO_JOBS sets the build width.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/tools/lib/steps.sh"

target=x86_64
if [ "${1:-}" = --target ]; then
  target=$2
fi
deps=$(bash "$repo/tools/setup.sh" --target "$target" | tail -n 1)
build=${VELLOMO_BUILD_DIR:-$repo/build/$target}

configure() {
  cmake -S "$repo" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$target-w64-mingw32.cmake" \
    -DVELLOMO_DEPS="$deps" -DVELLOMO_BENCH=ON >/dev/null
}
step "configure ($target)" configure
step "build ($target)" cmake --build "$build" -j"$(jobs_for_machine)"
