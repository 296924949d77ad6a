#!/bin/sh
# install.sh install|uninstall BUILD PREFIX [DESTDIR]: `make install` and
# `make uninstall`.
#
# An install keeps a manifest per target directory (DESTDIR and PREFIX) in
# BUILD/install-manifests/: the files it installed, and the directories it
# created, which end in "/". A second install into the same place adds to
# it. Uninstall removes those files, then those of the directories that
# are empty, and then the manifest; it touches nothing else, and without a
# manifest it removes nothing.
set -u
action=$1
build=$2
prefix=$3
destdir=${4:-}
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
# One spelling of each place: no doubled or trailing slashes.
target=$(printf '%s\n' "$destdir$prefix" | sed -e 's|//*|/|g' -e 's|\(.\)/$|\1|')
manifests=$build/install-manifests
manifest=$manifests/$(printf '%s' "$target" | sed -e 's/%/%25/g' -e 's|/|%2F|g')

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

refused() { # whether the errors in $1 are writes the system refused
  grep -Eq 'Permission denied|administrative privileges|Operation not permitted' "$1"
}

under_target() { # each ./PATH of standard input as a path in the target
  while IFS= read -r path; do
    printf '%s\n' "$target${path#.}"
  done
}

do_install() {
  # What the install puts where: the same install into a scratch directory.
  if ! DESTDIR=$scratch/tree cmake --install "$build" --prefix "$prefix" --strip \
    >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    exit 1
  fi
  (cd "$scratch/tree$prefix" && find . ! -type d) | under_target >"$scratch/files"
  # The directories that do not exist yet: the target's own and those above
  # it, and those inside it that the install makes.
  : >"$scratch/new"
  directory=$target
  while [ -n "$directory" ] && [ ! -d "$directory" ]; do
    echo "$directory/" >>"$scratch/new"
    directory=${directory%/*}
  done
  (cd "$scratch/tree$prefix" && find . -mindepth 1 -type d) | under_target |
    while IFS= read -r directory; do
      [ -d "$directory" ] || echo "$directory/" >>"$scratch/new"
    done

  echo "cmake --install $build --prefix '$prefix' --strip"
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip 2>"$scratch/errors"
  status=$?
  cat "$scratch/errors" >&2
  if [ $status != 0 ] && refused "$scratch/errors"; then
    echo "make install: $(id -un) may not write into $target." >&2
    echo "Install as root (make install), or for yourself: make install PREFIX=\$HOME/.local" >&2
  fi

  # What is there now of what it installed or made, a partial install too.
  : >"$scratch/done"
  while IFS= read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "$path" >>"$scratch/done"; fi
  done <"$scratch/files"
  while IFS= read -r directory; do
    [ ! -d "$directory" ] || echo "$directory" >>"$scratch/done"
  done <"$scratch/new"
  if [ -s "$scratch/done" ]; then
    mkdir -p "$manifests" || exit 1
    [ ! -f "$manifest" ] || cat "$manifest" >>"$scratch/done"
    LC_ALL=C sort -u "$scratch/done" >"$manifest.new" && mv "$manifest.new" "$manifest" || exit 1
  fi
  exit $status
}

do_uninstall() {
  if [ ! -f "$manifest" ]; then
    echo "make uninstall: this build installed nothing into $target" \
      "(no manifest $manifest); nothing removed." >&2
    exit 1
  fi
  status=0
  grep -v '/$' "$manifest" >"$scratch/files"
  while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      echo "make uninstall: $path is a directory now; left alone" >&2
    elif [ -e "$path" ] || [ -L "$path" ]; then
      echo "Removing $path"
      rm -f "$path" 2>>"$scratch/errors" || status=1
    fi
  done <"$scratch/files"
  # The deepest first, so that a directory is empty when its last one goes.
  grep '/$' "$manifest" | LC_ALL=C sort -r >"$scratch/directories"
  while IFS= read -r directory; do
    directory=${directory%/}
    [ -d "$directory" ] && [ ! -L "$directory" ] || continue
    if [ -z "$(ls -A "$directory")" ]; then
      echo "Removing $directory/"
      rmdir "$directory" 2>>"$scratch/errors" || status=1
    fi
  done <"$scratch/directories"
  if [ $status != 0 ]; then
    cat "$scratch/errors" >&2
    if refused "$scratch/errors"; then
      echo "make uninstall: $(id -un) may not remove files from $target:" \
        "run it as the user who installed them." >&2
    fi
    echo "make uninstall: the manifest $manifest is kept for another try." >&2
    exit 1
  fi
  rm -f "$manifest"
}

case $action in
  install) do_install ;;
  uninstall) do_uninstall ;;
  *) echo "usage: install.sh install|uninstall BUILD PREFIX [DESTDIR]" >&2; exit 2 ;;
esac
