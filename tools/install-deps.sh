#!/bin/sh
# Installs what building and testing need on Debian, when it is missing.
# As root it uses apt-get; otherwise it names the packages and stops.
missing=""
need() { # need PACKAGE TEST...
  pkg=$1; shift
  "$@" >/dev/null 2>&1 || missing="$missing $pkg"
}
need g++ command -v g++
need cmake command -v cmake
need make command -v make
need python3 command -v python3
need libgtest-dev test -f /usr/include/gtest/gtest.h
need tmux command -v tmux
need dpkg-dev command -v dpkg-shlibdeps   # make package
need groff-base command -v groff       # the manual page test
# The fuzz targets: clang and its fuzzer and sanitizer runtimes.
links_fuzzer() {
  out=$(mktemp) || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o "$out" - >/dev/null 2>&1
  status=$?
  rm -f "$out"
  return $status
}
need clang command -v clang++
need libclang-rt-dev links_fuzzer
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq $missing >/dev/null || exit 1
else
  echo "Please install these Debian packages first:$missing"
  echo "  sudo apt-get install$missing"
  exit 1
fi
