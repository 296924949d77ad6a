#!/bin/sh
# format.sh [--check]: formats the tree's C and C++ sources with the
# clang-format version that tools/install-deps.sh pins and the repo's
# .clang-format; with --check it changes nothing and fails on any source
# that is not formatted so, naming each place.
set -e
cd "$(dirname "$0")/.."
version=$(sed -n 's/^CLANG_FORMAT_VERSION=//p' tools/install-deps.sh)
format=clang-format-$version
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  sources=$(git ls-files '*.c' '*.cc' '*.cpp' '*.h')
else
  sources=$(find bench fuzz src tests \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \) | sort)
fi
if [ "$1" = --check ]; then
  # shellcheck disable=SC2086 # one word a source
  $format --dry-run -Werror $sources
  echo "$(echo "$sources" | wc -l) sources formatted as $format formats them"
else
  # shellcheck disable=SC2086
  $format -i $sources
fi
