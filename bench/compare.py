#!/usr/bin/env python3
"""Times builds of kivelton-filter against each other, their runs interleaved.

    compare.py [--real] [--rounds N] [--cpu C] DIGEST PROGRAM [PROGRAM ...]

Each round runs every PROGRAM once, in turn, on DIGEST (standard input to
standard output), held to CPU C; a PROGRAM named block_copy runs as the
bench's 16 KiB stream copy. By default the reads are served from memory and
the writes dropped (memory_io.so), so that the figure is the programs' own
work and their start; with --real they read and write files on the
digest's file system, as the bench's goal times them. It prints each
program's median and the median of its per-round ratios to the first, the
figure to go by: on a shared machine whose speed drifts by a fifth over
minutes, only runs made side by side compare, and 30 rounds or more are
needed to see 2%.

DIGEST is a digest as bench/make_digest.py writes it (CR LF lines, made
LF here first, as the filter reads them) or its LF form. measure and
memory_io.so are taken from build/, which `make bench` fills."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(os.path.dirname(HERE), "build")


def lf_form(digest, work):
    with open(digest, "rb") as f:
        if b"\r\n" not in f.read(4096):
            return digest
    sys.path.insert(0, HERE)
    from run_bench import write_lf

    lf = os.path.join(work, "digest-lf.txt")
    write_lf(digest, lf)
    return lf


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--real", action="store_true")
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--cpu", type=int, default=min(os.sched_getaffinity(0)))
    parser.add_argument("digest")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    measure = os.path.join(BUILD, "measure")
    memory_io = os.path.join(BUILD, "memory_io.so")
    for tool in (measure, memory_io):
        if not os.path.exists(tool):
            sys.exit(f"compare: {tool} is missing (make bench builds it)")
    programs = [os.path.abspath(p) for p in args.programs]
    work = tempfile.mkdtemp(prefix="kivelton-compare-",
                            dir=os.path.dirname(os.path.abspath(args.digest)))
    try:
        digest = lf_form(args.digest, work)
        times = [[] for _ in programs]
        # block_copy writes as much as the first program writes, which a
        # real run of it tells.
        size = 0
        if any(os.path.basename(p) == "block_copy" for p in programs):
            with open(digest, "rb") as f, open(os.path.join(work, "size"), "wb") as out:
                subprocess.run([programs[0]], stdin=f, stdout=out, check=True)
            size = os.path.getsize(os.path.join(work, "size"))
        for _ in range(args.rounds):
            for i, program in enumerate(programs):
                argv = [measure, program]
                if os.path.basename(program) == "block_copy":
                    argv = [measure, program, "--stream", str(size)]
                output = os.path.join(work, f"out.{i}")
                if os.path.exists(output):
                    os.remove(output)
                env = None if args.real else dict(os.environ, LD_PRELOAD=memory_io)
                with open(digest, "rb") as f, open(output, "wb") as out:
                    done = subprocess.run(
                        argv, stdin=f, stdout=out, stderr=subprocess.PIPE, env=env,
                        preexec_fn=lambda: os.sched_setaffinity(0, {args.cpu}))
                if done.returncode != 0:
                    sys.exit(f"compare: {program} ended with {done.returncode}: "
                             f"{done.stderr!r}")
                times[i].append(float(done.stderr.split()[-4]))
    finally:
        shutil.rmtree(work)
    for program, runs in zip(programs, times):
        ratio = statistics.median(a / b for a, b in zip(runs, times[0]))
        print(f"{program}\n  median {statistics.median(runs) * 1000:7.2f} ms, "
              f"least {min(runs) * 1000:7.2f} ms, per-round ratio to the first {ratio:.3f}")


if __name__ == "__main__":
    main()
