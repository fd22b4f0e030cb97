# Cross-builds the third-party static libraries from Debian's source packages
# (sourced by tools/setup.sh, which defines step()).
#
# The result lives in $VELLOMO_CACHE/deps/<target>-<key>, where the key hashes
# the source package versions, the compiler version and the recipes below, so
# a change to any of them builds a fresh prefix. A prefix is complete only when
# its stamp exists; a failed or interrupted build leaves no stamp behind.

deps_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deps_cache=${VELLOMO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellomo}
deps_sources=(openssl curl libjsoncpp libcrypto++ duktape tidy-html5)

deps_triple() { echo "$1-w64-mingw32"; }

# deps_orig_line PACKAGE: apt's address and file name of the package's orig
# tarball, the version apt would fetch now.
deps_orig_line() {
  apt-get source --print-uris -qq "$1" 2>/dev/null | grep -E "\.orig\.tar\." | head -n 1
}

deps_source_names() {
  local p
  for p in "${deps_sources[@]}"; do
    deps_orig_line "$p" | awk '{print $2}'
  done
}

deps_prefix() {
  local target=$1 triple key
  triple=$(deps_triple "$target")
  key=$(
    {
      echo "$target"
      deps_source_names
      dpkg-query -W -f='${Version}\n' googletest 2>/dev/null
      "$triple-g++-posix" -dumpfullversion 2>/dev/null
      cat "${BASH_SOURCE[0]}" "$deps_repo/cmake/toolchain-mingw-common.cmake" "$deps_repo"/tools/lib/curl-checks-*.cmake
    } | sha256sum | cut -c1-16
  )
  echo "$deps_cache/deps/$target-$key"
}

# deps_fetch PACKAGE DIR: unpacks the package's orig tarball into DIR and
# prints the top folder it made.
deps_fetch() {
  local pkg=$1 dir=$2 tarball
  mkdir -p "$deps_cache/src"
  local line uri
  line=$(deps_orig_line "$pkg")
  uri=$(echo "$line" | awk '{print $1}' | tr -d "'")
  tarball=$(echo "$line" | awk '{print $2}')
  if [ -z "$tarball" ]; then
    echo "no source package $pkg (is deb-src enabled?)" >&2
    return 1
  fi
  if [ ! -s "$deps_cache/src/$tarball" ]; then
    # Only the upstream tarball is used; the mirror sometimes lacks the .dsc of
    # a security update, so fetch the tarball itself from the URI apt gives.
    python3 -c 'import sys, urllib.request; urllib.request.urlretrieve(sys.argv[1], sys.argv[2])' \
      "$uri" "$deps_cache/src/$tarball.part" && mv "$deps_cache/src/$tarball.part" "$deps_cache/src/$tarball" || {
      rm -f "$deps_cache/src/$tarball.part"
      echo "download of $uri failed" >&2
      return 1
    }
  fi
  mkdir -p "$dir/$pkg"
  tar -xf "$deps_cache/src/$tarball" -C "$dir/$pkg"
  # Most tarballs hold one top folder; use it when they do.
  local entries
  entries=$(ls "$dir/$pkg")
  if [ "$(echo "$entries" | wc -l)" = 1 ] && [ -d "$dir/$pkg/$entries" ]; then
    echo "$dir/$pkg/$entries"
  else
    echo "$dir/$pkg"
  fi
}

deps_cmake() {
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$deps_repo/cmake/toolchain-$deps_triple_name.cmake" \
    -DVELLOMO_DEPS="$deps_stage" -DCMAKE_INSTALL_PREFIX="$deps_stage" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >"$build.configure.log" 2>&1 || {
    tail -n 40 "$build.configure.log" >&2
    return 1
  }
}

# Only what libcurl's HTTPS client and the MD5 of the HTTP-DNS signature
# use: TLS 1.2 and 1.3 with their usual key exchanges, ciphers and
# certificate checks. Everything else (engines, DTLS, old and regional
# ciphers, CMS, OCSP, CT, SRP, the apps) stays out: it halves the library
# and its build time.
openssl_options=(no-shared no-tests no-module no-legacy no-dso no-makedepend
  no-engine no-async no-comp no-ui-console no-dtls no-srtp no-srp no-nextprotoneg no-ct no-ocsp no-cms
  no-ts no-cmp no-aria no-bf no-camellia no-cast no-des no-idea no-rc2 no-rc4 no-seed no-sm2 no-sm3
  no-sm4 no-whirlpool no-md4 no-mdc2 no-rmd160 no-blake2 no-siphash no-siv no-ocb no-gost no-ec2m
  no-scrypt)

build_openssl() {
  local src
  src=$(deps_fetch openssl "$deps_work")
  local os=mingw64
  [ "$deps_target" = i686 ] && os=mingw
  (
    cd "$src"
    ./Configure "$os" --cross-compile-prefix="$deps_triple_name-" --prefix="$deps_stage" --libdir=lib \
      "${openssl_options[@]}" >configure.log 2>&1 || {
      tail -n 40 configure.log >&2
      exit 1
    }
    make -j"$deps_jobs" build_libs >build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }
    make install_dev >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
  )
}

# curl's configuration runs some 80 compile-and-link checks, one at a time:
# close to two minutes of a small machine's time, with answers fixed by the
# toolchain. tools/lib/curl-checks-<target>.cmake holds the answers of one
# full run, headed by the toolchain and curl it was made with; it is used
# only where that heading matches. Elsewhere the checks run in full and
# their answers are written to the cache, to be committed in its place.
curl_checks_heading() {
  local tarball=$1
  echo "# for: $("$deps_triple_name-g++-posix" -dumpfullversion 2>/dev/null)" \
    "mingw-w64 $(dpkg-query -W -f='${Version}' "mingw-w64-$(echo "$deps_target" | tr _ -)-dev" 2>/dev/null)" \
    "$tarball"
}

curl_checks_record() {
  local build=$1 heading=$2 out=$deps_cache/curl-checks-$deps_target.cmake
  {
    echo "$heading"
    grep -E '^(HAVE_|SIZEOF_|CMAKE_HAVE_|USE_WINCRYPT)[A-Za-z0-9_]*:INTERNAL=' "$build/CMakeCache.txt" |
      sed -E 's/^([A-Za-z0-9_]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
  } >"$out"
  echo "curl's checks ran in full; their answers are in $out (tools/lib/ takes it)"
}

build_curl() {
  local src
  src=$(deps_fetch curl "$deps_work")
  local seed=$deps_repo/tools/lib/curl-checks-$deps_target.cmake heading seeded=()
  heading=$(curl_checks_heading "$(deps_orig_line curl | awk '{print $2}')")
  if [ -f "$seed" ] && [ "$(head -n 1 "$seed")" = "$heading" ]; then
    seeded=(-C "$seed")
  fi
  # HTTP and HTTPS with cookies and proxies; no other protocol, no NTLM
  # (OpenSSL is built without MD4 and DES), alt-svc, HSTS, DoH, MIME or netrc.
  # No picky warnings: their checks cost configure time and nobody reads them.
  deps_cmake "$src" "$deps_work/curl-build" "${seeded[@]}" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$deps_stage" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_DISABLE_NTLM=ON -DCURL_WINDOWS_SSPI=OFF -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON \
    -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_GETOPTIONS=ON \
    -DENABLE_UNIX_SOCKETS=OFF -DPICKY_COMPILER=OFF
  cmake --build "$deps_work/curl-build" -j"$deps_jobs" --target libcurl >"$deps_work/curl.build.log" 2>&1 || {
    tail -n 40 "$deps_work/curl.build.log" >&2
    return 1
  }
  cmake --install "$deps_work/curl-build" >/dev/null
  if [ ${#seeded[@]} = 0 ]; then
    curl_checks_record "$deps_work/curl-build" "$heading"
  fi
}

build_jsoncpp() {
  local src
  src=$(deps_fetch libjsoncpp "$deps_work")
  deps_cmake "$src" "$deps_work/jsoncpp-build" \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DBUILD_STATIC_LIBS=ON \
    -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_EXAMPLE=OFF
  cmake --build "$deps_work/jsoncpp-build" -j"$deps_jobs" >"$deps_work/jsoncpp.build.log" 2>&1 || {
    tail -n 40 "$deps_work/jsoncpp.build.log" >&2
    return 1
  }
  cmake --install "$deps_work/jsoncpp-build" >/dev/null
}

# Only SHA-256 with the hexadecimal encoder into a string sink is used, so only
# the translation units a program using those links in are built (the full
# library takes many minutes on a small machine). The list is the linker's
# closure for that use; the check at the end fails the build if it is short.
cryptopp_units=(algparam allocate asn basecode cpu cryptlib dll ec2n ecp filters fips140 gf2n
  gf2n_simd gfpcrypt hex hmac hrtimer integer iterhash misc modes mqueue nbtheory oaep osrng pubkey
  queue randpool rdtables rijndael rijndael_simd rng sha sha_simd sse_simd)

cryptopp_unit_flags() {
  case "$1" in
    sha_simd) echo "-msse4.2 -msha" ;;
    rijndael_simd) echo "-msse4.1 -maes" ;;
    gf2n_simd) echo "-mpclmul" ;;
    sse_simd) echo "-msse2" ;;
  esac
}

build_cryptopp() {
  local src
  src=$(deps_fetch libcrypto++ "$deps_work")
  local objs=() u
  mkdir -p "$deps_work/cryptopp-obj" "$deps_stage/include/cryptopp" "$deps_stage/lib"
  for u in "${cryptopp_units[@]}"; do
    # shellcheck disable=SC2046
    "$deps_triple_name-g++-posix" -O2 -DNDEBUG $(cryptopp_unit_flags "$u") -c "$src/$u.cpp" \
      -o "$deps_work/cryptopp-obj/$u.o" &
    objs+=("$deps_work/cryptopp-obj/$u.o")
    while [ "$(jobs -rp | wc -l)" -ge "$deps_jobs" ]; do wait -n || return 1; done
  done
  while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || return 1; done
  "$deps_triple_name-ar" rcs "$deps_stage/lib/libcryptopp.a" "${objs[@]}"
  cp "$src"/*.h "$deps_stage/include/cryptopp/"
  cat >"$deps_work/cryptopp-check.cpp" <<'CPP'
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
int main() {
  std::string out;
  CryptoPP::SHA256 sha;
  CryptoPP::StringSource source(std::string("abc"), true,
      new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false)));
  return out.size() == 64 ? 0 : 1;
}
CPP
  "$deps_triple_name-g++-posix" -I"$deps_stage/include" "$deps_work/cryptopp-check.cpp" \
    -o "$deps_work/cryptopp-check.exe" -static -L"$deps_stage/lib" -lcryptopp
}

build_duktape() {
  local src
  src=$(deps_fetch duktape "$deps_work")
  mkdir -p "$deps_stage/include" "$deps_stage/lib"
  # Scripts run against a clock: the executor asks the engine's check every
  # few thousand instructions whether the heap's time is up (an endless page
  # loop would otherwise hold the renderer forever). The same header is
  # compiled in and installed, so both sides agree on the option.
  cat >"$deps_work/duk_exec_timeout.h" <<'H'
#define DUK_USE_INTERRUPT_COUNTER
#if defined(__cplusplus)
extern "C" {
#endif
int engine_script_timed_out(void *udata);
#if defined(__cplusplus)
}
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) engine_script_timed_out((udata))
H
  sed -i "/__OVERRIDE_DEFINES__/r $deps_work/duk_exec_timeout.h" "$src/src/duk_config.h"
  grep -q '^#define DUK_USE_EXEC_TIMEOUT_CHECK' "$src/src/duk_config.h" || {
    echo "duk_config.h has no override point for the execution time-out" >&2
    return 1
  }
  "$deps_triple_name-gcc-posix" -O2 -std=c99 -c "$src/src/duktape.c" -o "$deps_work/duktape.o"
  "$deps_triple_name-ar" rcs "$deps_stage/lib/libduktape.a" "$deps_work/duktape.o"
  cp "$src/src/duktape.h" "$src/src/duk_config.h" "$deps_stage/include/"
}

# The stand-in browser engine's HTML parser (HTML5 tree building).
build_tidy() {
  local src
  src=$(deps_fetch tidy-html5 "$deps_work")
  deps_cmake "$src" "$deps_work/tidy-build" -DBUILD_SHARED_LIB=OFF -DSUPPORT_CONSOLE_APP=OFF \
    -DSUPPORT_LOCALIZATIONS=OFF -DBUILD_TAB2SPACE=OFF -DTIDY_CONSOLE_SHARED=OFF
  cmake --build "$deps_work/tidy-build" -j"$deps_jobs" >"$deps_work/tidy.build.log" 2>&1 || {
    tail -n 40 "$deps_work/tidy.build.log" >&2
    return 1
  }
  cmake --install "$deps_work/tidy-build" >/dev/null
}

build_googletest() {
  deps_cmake /usr/src/googletest "$deps_work/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$deps_work/googletest-build" -j"$deps_jobs" >"$deps_work/googletest.build.log" 2>&1 || {
    tail -n 40 "$deps_work/googletest.build.log" >&2
    return 1
  }
  cmake --install "$deps_work/googletest-build" >/dev/null
}

deps_build() {
  deps_target=$1
  local prefix=$2
  if [ -f "$prefix/.stamp" ]; then
    echo "dependencies cached: $prefix" >&2
    return 0
  fi
  deps_triple_name=$(deps_triple "$deps_target")
  deps_jobs=$(jobs_for_machine)
  deps_stage="$prefix.partial.$$"
  deps_work="$deps_cache/work.$$"
  rm -rf "$deps_stage" "$deps_work"
  mkdir -p "$deps_stage" "$deps_work"
  # Whatever happens, leave neither the half-built prefix nor the build tree.
  trap 'rm -rf "$deps_stage" "$deps_work"' EXIT
  trap 'exit 130' INT TERM
  step "openssl" build_openssl
  step "curl" build_curl
  step "jsoncpp" build_jsoncpp
  step "crypto++" build_cryptopp
  step "duktape" build_duktape
  step "tidy" build_tidy
  step "googletest" build_googletest
  rm -rf "$prefix"
  mv "$deps_stage" "$prefix"
  # Installed CMake and pkg-config files still name the stage. Only those text
  # files are rewritten: the archives embed the path too, and an edit there
  # would corrupt them (the embedded path is never used on Windows).
  find "$prefix" \( -name '*.cmake' -o -name '*.pc' \) -print0 |
    xargs -0 -r grep -lF "$deps_stage" | xargs -r sed -i "s|$deps_stage|$prefix|g"
  date -u +%FT%TZ >"$prefix/.stamp"
  rm -rf "$deps_work"
  trap - EXIT INT TERM
  echo "dependencies built: $prefix" >&2
}
