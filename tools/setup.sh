#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine and cross-builds the
# third-party libraries into a cache outside the work tree.
#
#   tools/setup.sh [--target x86_64|i686] [--print-prefix]
#
# Idempotent: a second run checks the installed packages and the cache stamp
# and returns in seconds. The dependency prefix is printed on the last line
# (or alone with --print-prefix).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/lib/steps.sh
source "$here/lib/steps.sh"

target=x86_64
print_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --target) target=$2; shift 2 ;;
    --print-prefix) print_only=1; shift ;;
    *) echo "setup.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$target" in
  x86_64|i686) ;;
  *) echo "setup.sh: target must be x86_64 or i686" >&2; exit 2 ;;
esac

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  mingw-w64-tools binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb xauth x11-utils fonts-wqy-microhei fonts-wine fonts-dejavu-core
  libz-mingw-w64-dev libstb-dev librapidxml-dev googletest python3 imagemagick librsvg2-bin
  cmake make perl xz-utils dpkg-dev ca-certificates
)

need_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "setup.sh: $1 needs root; run as root once" >&2
    exit 1
  fi
}

enable_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  need_root "enabling deb-src"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  fi
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/vellomo-src.list
  fi
  apt-get update -q
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "all ${#packages[@]} packages present"
    return 0
  fi
  need_root "installing ${missing[*]}"
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

if [ "$print_only" = 0 ]; then
  step "apt deb-src" enable_deb_src
  step "apt packages" install_packages
fi

# shellcheck source=tools/lib/deps.sh
source "$here/lib/deps.sh"
prefix=$(deps_prefix "$target")
if [ "$print_only" = 1 ]; then
  echo "$prefix"
  exit 0
fi
deps_build "$target" "$prefix"
echo "$prefix"
