#!/bin/sh
# install-deps.sh TARGET...: installs the Debian packages that the named
# make targets need and the machine lacks. As root it uses apt-get;
# otherwise it names the packages and stops. The Makefile passes its goals.
#
# Each group below lists what one kind of work needs, one `need` line per
# package: the package, then a command that succeeds when it is there.
# A new tool goes into the group of the work that uses it.

group_build() { # make, make demo, make install
  need g++ command -v g++
  need cmake command -v cmake
  need make command -v make
  need binutils command -v strip # make install strips the program
}

group_package() { # make package: CPack's Debian generator
  need dpkg-dev command -v dpkg-shlibdeps
  need file command -v file # CPack reads the binary's type with it
}

group_test() { # what the tests run, besides the package
  need python3 command -v python3
  need libgtest-dev test -f /usr/include/gtest/gtest.h
  need tmux command -v tmux
  need groff-base command -v groff # the manual page test
  need procmail command -v procmail
  need maildrop command -v maildrop # and reformime
  need mutt command -v mutt
  need strace command -v strace # the system call test
  need lintian command -v lintian # the Debian package test
}

# The fuzz targets: clang and its fuzzer and sanitizer runtimes.
links_fuzzer() {
  out=$(mktemp) || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o "$out" - >/dev/null 2>&1
  status=$?
  rm -f "$out"
  return $status
}
group_fuzz() {
  need clang command -v clang++
  need libclang-rt-dev links_fuzzer
}

group_bench() { # make bench: the preload library, formail, callgrind, the system calls
  need python3 command -v python3
  need gcc command -v cc
  need procmail command -v formail
  need valgrind command -v valgrind
  need strace command -v strace
}

# make check-format: one clang-format version, so that every machine
# formats the sources alike (format.sh runs it by this name).
CLANG_FORMAT_VERSION=14
has_clang_format() {
  clang-format-$CLANG_FORMAT_VERSION --version | grep -q "clang-format version $CLANG_FORMAT_VERSION\."
}
group_format() {
  need clang-format-$CLANG_FORMAT_VERSION has_clang_format
}

group_windows() { # make windows: the mingw-w64 cross compiler
  need g++-mingw-w64-x86-64-posix command -v x86_64-w64-mingw32-g++
  need cmake command -v cmake
  need make command -v make
  need groff-base command -v groff # the manual pages as text
  need bsdextrautils command -v col
}

group_windows_test() { # make check-windows: the tests under wine
  need python3 command -v python3
  # wine64 runs a 64-bit program; wine brings the wine and wineboot commands.
  need wine64 test -x /usr/lib/wine/wine64
  need wine command -v wine
}

group_fresh() { # make check-fresh: a bare Debian root to run the set-up in
  need git command -v git
  need debootstrap command -v debootstrap
  need debian-archive-keyring test -f /usr/share/keyrings/debian-archive-keyring.gpg
}

groups_of() { # the groups a make target needs
  case $1 in
    check) echo build package test fuzz ;;
    check-sanitize) echo build package test ;;
    package) echo build package ;;
    fuzz | fuzz-build) echo build fuzz ;;
    bench) echo build bench ;;
    windows | windows-zip) echo windows ;;
    check-windows) echo windows windows_test ;;
    check-fresh) echo fresh ;;
    check-format | format) echo format ;;
    clean) ;;
    *) echo build ;; # all, build, demo, install, deps
  esac
}

missing=""
need() { # need PACKAGE TEST...
  pkg=$1
  shift
  case " $missing " in *" $pkg "*) return ;; esac
  "$@" >/dev/null 2>&1 || missing="$missing $pkg"
}

[ $# -gt 0 ] || set -- all
targets="$*"
done_groups=" "
for target in "$@"; do
  for group in $(groups_of "$target"); do
    case $done_groups in *" $group "*) continue ;; esac
    done_groups="$done_groups$group "
    "group_$group"
  done
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing for make $targets:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # Recommended packages are left out, but for wine: the libraries it only
  # recommends are what a program under it may load.
  recommends=--no-install-recommends
  case $done_groups in *" windows_test "*) recommends= ;; esac
  apt-get update -qq &&
    apt-get install -y -qq $recommends $missing >/dev/null || exit 1
else
  echo "make $targets needs Debian packages that are not installed:$missing"
  echo "Install them, as root: apt-get install$missing"
  echo "(log in as root, or use su or sudo), then run make $targets again."
  exit 1
fi
