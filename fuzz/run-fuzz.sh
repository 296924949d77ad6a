#!/bin/sh
# Runs one fuzz target over its seeds.
#
#   run-fuzz.sh [--fresh] FUZZER SEEDS WORKDIR [libFuzzer options...]
#
# New inputs the fuzzer finds go to WORKDIR/corpus (the seeds stay as they
# are), crash and leak inputs to WORKDIR/ as crash-* and leak-* files. With
# --fresh WORKDIR is emptied first, so that a run starts from the seeds
# alone. An input that takes more than 10 s is a finding too (a loop).
# Reproduce a finding by running FUZZER on the crash-* file.
set -e
fresh=
if [ "$1" = --fresh ]; then
  fresh=1
  shift
fi
if [ $# -lt 3 ]; then
  echo "usage: $0 [--fresh] FUZZER SEEDS WORKDIR [libFuzzer options...]" >&2
  exit 2
fi
fuzzer=$1
seeds=$2
work=$3
shift 3
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
fuzzer=$(absolute "$fuzzer")
seeds=$(absolute "$seeds")
work=$(absolute "$work")
[ -n "$fresh" ] && rm -rf "$work"
mkdir -p "$work/corpus"
exec "$fuzzer" -artifact_prefix="$work/" -print_final_stats=1 -timeout=10 "$@" "$work/corpus" "$seeds"
