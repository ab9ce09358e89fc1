#!/usr/bin/env bash
# Installs the framework from the build folder into a private prefix, then
# builds the tiny host against that copy twice, through find_package and
# through pkg-config, and runs both.
#   installed_host_test.sh BUILD_DIR SOURCE_DIR
# ZEL_HOST_FLAGS: compiler flags for the host (a sanitized framework's sanitizer).
set -euo pipefail
build=$1 source=$2
flags=${ZEL_HOST_FLAGS:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
# Only the public headers go out.
test -f "$prefix/include/ZELCapture/RecorderBuilder.h"
if find "$prefix/include" -name '*.h' | grep -v '/include/ZELCapture/' | grep -q .; then
  echo "headers outside include/ZELCapture were installed" >&2; exit 1
fi
config=$(find "$prefix" -name ZELCaptureConfig.cmake)
pc=$(find "$prefix" -name zelcapture.pc)
lib=$(find "$prefix" -name 'libZELCapture.so*' -type f)
test -n "$config" && test -n "$pc" && test -n "$lib"
libdir=$(dirname "$lib")

expected="refused: RecorderBuilder: unknown screen capture method"
check() { # how, program
  local out
  out=$(LD_LIBRARY_PATH="$libdir" "$2")
  echo "$1: $out"
  grep -q "^ZELCapture [0-9.]*: 0 inputs$" <<<"$out"
  grep -qxF "$expected" <<<"$out"
  grep -qx "Screen Capture Method:2" <<<"$out"
}

# find_package(ZELCapture) -> ZELCapture::ZELCapture, with nothing of the source tree in reach.
cp -r "$source/tests/install/host" "$work/host"
cmake -S "$work/host" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log"
check "find_package" "$work/cmake-build/tinyhost"

# pkg-config zelcapture.
export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046
# shellcheck disable=SC2086
c++ -std=c++20 $flags -o "$work/pc-host" "$work/host/tinyhost.cpp" $(pkg-config --cflags --libs zelcapture)
check "pkg-config" "$work/pc-host"
