#!/bin/sh
# Installs what the Windows build needs on Debian, when it is missing:
#   install-windows-deps.sh build   the mingw-w64 cross compiler
#   install-windows-deps.sh test    the compiler and wine, to run the tests
# As root it uses apt-get; otherwise it names the packages and stops.
what=${1:-build}
missing=""
need() { # need PACKAGE TEST...
  pkg=$1; shift
  "$@" >/dev/null 2>&1 || missing="$missing $pkg"
}
need g++-mingw-w64-x86-64-posix command -v x86_64-w64-mingw32-g++
need cmake command -v cmake
need make command -v make
if [ "$what" = test ]; then
  need python3 command -v python3
  # wine64 runs a 64-bit program; wine brings the wine and wineboot commands.
  need wine64 test -x /usr/lib/wine/wine64
  need wine command -v wine
fi
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq &&
    apt-get install -y -qq --no-install-recommends $missing >/dev/null || exit 1
else
  echo "Please install these Debian packages first:$missing"
  echo "  sudo apt-get install$missing"
  exit 1
fi
