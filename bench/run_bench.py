#!/usr/bin/env python3
"""The conversion benchmark (`make bench`).

    run_bench.py KIVELTON BLOCK_COPY MEASURE MEMORY_IO

Converts a generated digest of 100,000 messages and prints, from the same
run: KIVELTON's time; the floor that 512-byte blocks allow (BLOCK_COPY, a
plain copy of the same file in 512-byte reads and writes, synced and the
original deleted, as a conversion does it); the same copy made line by line
(BLOCK_COPY --lines), which shows what finding and copying the lines costs
before any conversion work; `formail -ds` on the LF form of the same digest
(the form it splits) when it is installed; and the peak resident memory
(MEASURE starts each program and reports its time and peak) for digests of
about 6, 60 and 600 MB. What counts are the ratios; at the end each goal is
listed with its figure.

kivelton-filter, found beside KIVELTON, converts the LF form of the same
digests from standard input to standard output, with every format on as it
does by default: its time is set against that of KIVELTON /ALL on the CR LF
form. Its floor is BLOCK_COPY --stream: standard input copied to standard
output in the filter's 16 KiB blocks, writing as many bytes as the filter
writes, both between files of the same file system; the two run in turns
and the median of the rounds' ratios counts; the means of their user and
system times are printed too. Where call_time.so (bench/call_time.c) was
built beside MEMORY_IO, more rounds time each read and write of the two one
by one; more rounds again run both under MEMORY_IO, which gives the
filter's own work; and the bench prints what the goal leaves for that
work once the filter's calls have cost what they cost over the copy's. What the filter holds before the first
contained message is measured on messages that make it hold the most.

The base64 and quoted-printable forms of the bench digest are converted by
both programs, each checked against the plain form's conversion, and set
beside the plain form in paired rounds.

The user-space work is measured apart from the system calls: under the
preload library MEMORY_IO, reads come from memory and writes are dropped,
and the user-mode CPU time of KIVELTON and of the line copy are compared,
on the bench digest and on a digest of 700,000 tiny messages. On the tiny
one TINY_BOUND (tiny_bound, found beside BLOCK_COPY) is timed too: a program
that knows only that digest and writes KIVELTON's bytes for it, checked
against them, which shows what writing that output costs at least. Where
valgrind is installed, callgrind counts the user-mode instructions per input
byte of KIVELTON on the CR LF digest and of the filter on the LF one; where
strace is, it counts KIVELTON's reads and writes.

Every timed run is held to one CPU: on a virtual machine whose CPUs run
at speeds that differ by half, the ratio of two runs on two of them would
compare the CPUs.

Environment: BENCH_DIR (a directory for the files, default /dev/shm when
present), BENCH_ROUNDS (runs per program for the best times, default 5),
BENCH_PAIRS (rounds of a paired comparison, default 10), BENCH_CPU (the
CPU the timed runs are held to, default the first one the bench may use),
BENCH_LARGE=0 (leave out the 600 MB digest)."""

import base64
import binascii
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MESSAGES = 100_000
TINY_MESSAGES = 700_000
INPUT = "32424232.tmp"
OUTPUT = os.path.join("out", "!2424232.cnm")


MEASURE = None  # the starter that times a run and reads its peak memory
MEMORY_IO = None  # the preload library that serves reads from memory
CALL_TIME = None  # the preload library that times the reads and writes, when built
CPU = None  # the one CPU every timed run is held to
# formail must split the LF digest into about as many messages as it holds,
# or its time compares nothing.
FORMAIL_LEAST = 90_000


def run(argv, cwd, stdin_path=None, stdout_path=None, in_memory=False, timed_calls=False):
    """Runs one program; returns (seconds, user seconds, peak resident KiB,
    system seconds, and with timed_calls the seconds its reads of standard
    input and writes of standard output took, read and write, else None)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    preload = MEMORY_IO if in_memory else CALL_TIME if timed_calls else None
    env = dict(os.environ, LD_PRELOAD=preload) if preload else None
    pin = (lambda: os.sched_setaffinity(0, {CPU})) if CPU is not None else None
    try:
        done = subprocess.run([MEASURE, *argv], cwd=cwd, stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, env=env, preexec_fn=pin)
    finally:
        for f in (stdin, stdout):
            if f is not subprocess.DEVNULL:
                f.close()
    if done.returncode != 0:
        sys.exit(f"bench: {argv[0]} ended with {done.returncode}: {done.stderr!r}")
    seconds, user, system, peak = done.stderr.split()[-4:]
    calls = None
    if timed_calls:
        found = re.search(rb"call_time: \d+ reads ([\d.]+) ms, \d+ writes ([\d.]+) ms",
                          done.stderr)
        calls = (float(found.group(1)) / 1000, float(found.group(2)) / 1000)
    return float(seconds), float(user), int(peak), float(system), calls


class Bench:
    def __init__(self, kivelton, block_copy, work):
        self.kivelton = os.path.abspath(kivelton)
        self.kivelton_filter = os.path.join(os.path.dirname(self.kivelton), "kivelton-filter")
        self.block_copy = os.path.abspath(block_copy)
        self.tiny_bound = os.path.join(os.path.dirname(self.block_copy), "tiny_bound")
        self.work = work
        os.makedirs(os.path.join(work, "out"), exist_ok=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def digest(self, name, messages, rounds=1):
        subprocess.run([sys.executable, os.path.join(HERE, "make_digest.py"), str(messages),
                        self.path(name), str(rounds)], check=True)
        return self.path(name)

    def digest_tiny(self, name, messages):
        subprocess.run([sys.executable, os.path.join(HERE, "make_digest.py"), "--tiny",
                        str(messages), self.path(name)], check=True)
        return self.path(name)

    def fresh_input(self, digest, name):
        """The digest under the input's name; a link, since the run deletes it."""
        target = self.path(name)
        if os.path.lexists(target):
            os.unlink(target)
        os.link(digest, target)

    def remove(self, name):
        if os.path.lexists(self.path(name)):
            os.unlink(self.path(name))

    def convert(self, digest, *switches, in_memory=False):
        self.fresh_input(digest, INPUT)
        self.remove(OUTPUT)
        result = run([self.kivelton, "out", INPUT, *switches], self.work, in_memory=in_memory)
        if os.path.lexists(self.path(INPUT)) or not os.path.exists(self.path(OUTPUT)):
            sys.exit("bench: the conversion failed (its input is still there)")
        return result

    def floor(self, digest, *options, in_memory=False):
        self.fresh_input(digest, "copy.tmp")
        self.remove("out/copy.txt")
        return run([self.block_copy, *options, "copy.tmp", "out/copy.txt"], self.work,
                   in_memory=in_memory)

    def bound(self, tiny, head, in_memory=False):
        self.fresh_input(tiny, "bound.tmp")
        self.remove("out/bound.txt")
        return run([self.tiny_bound, head, "bound.tmp", "out/bound.txt"], self.work,
                   in_memory=in_memory)

    def check_bound(self, tiny):
        """Writes what KIVELTON writes before the first message's header
        block, for the bound to start with, and checks that the bound's
        output is KIVELTON's; returns that head's path."""
        self.convert(tiny)
        with open(self.path(OUTPUT), "rb") as f:
            start = f.read(4096)
        boundary = re.search(rb"boundary=(\S+)\r\n", start)
        line = b"--" + boundary.group(1) + b"\r\n\r\n" if boundary else b"\0"
        second = start.find(line, start.find(line) + 1)
        if second < 0:
            sys.exit("bench: no second boundary line in KIVELTON's output of the tiny digest")
        head = self.path("bound-head.txt")
        with open(head, "wb") as f:
            f.write(start[:second + len(line)])
        self.bound(tiny, head)
        same = filecmp.cmp(self.path(OUTPUT), self.path("out/bound.txt"), shallow=False)
        self.remove(OUTPUT)
        self.remove("out/bound.txt")
        if not same:
            sys.exit("bench: tiny_bound's output is not KIVELTON's; it must change with it")
        return head

    def filter(self, lf_digest, output="out/filter.txt", timed_calls=False, in_memory=False):
        self.remove(output)
        return run([self.kivelton_filter], self.work, stdin_path=lf_digest,
                   stdout_path=self.path(output), timed_calls=timed_calls, in_memory=in_memory)

    def stream_copy(self, lf_digest, output_size, timed_calls=False, in_memory=False):
        """The filter's floor: its input copied in its blocks, as much written."""
        self.remove("out/stream.txt")
        return run([self.block_copy, "--stream", str(output_size)], self.work,
                   stdin_path=lf_digest, stdout_path=self.path("out/stream.txt"),
                   timed_calls=timed_calls, in_memory=in_memory)

    def formail(self, lf_digest, formail):
        self.remove("out/formail.txt")
        return run([formail, "-ds"], self.work, stdin_path=lf_digest,
                   stdout_path=self.path("out/formail.txt"))

    def formail_messages(self):
        """The messages formail wrote: each begins with a "From " line."""
        count = 0
        with open(self.path("out/formail.txt"), "rb") as f:
            for line in f:
                count += line.startswith(b"From ")
        return count

    def instructions(self, valgrind, digest=None, lf_digest=None):
        """The user-mode instructions of one conversion (callgrind): KIVELTON's
        of digest, or the filter's of lf_digest."""
        if digest:
            self.fresh_input(digest, INPUT)
            self.remove(OUTPUT)
            argv, stdin, stdout = [self.kivelton, "out", INPUT], subprocess.DEVNULL, None
        else:
            self.remove("out/filter.txt")
            argv = [self.kivelton_filter]
            stdin, stdout = open(lf_digest, "rb"), open(self.path("out/filter.txt"), "wb")
        try:
            done = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                   *argv], cwd=self.work, stdin=stdin,
                                  stdout=stdout or subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True)
        finally:
            for f in (stdin, stdout):
                if f not in (None, subprocess.DEVNULL):
                    f.close()
        found = re.search(r"Collected : (\d+)", done.stderr)
        if done.returncode != 0 or not found:
            sys.exit("bench: callgrind failed: " + done.stderr[-400:])
        return int(found.group(1))

    def system_calls(self, digest, strace):
        """KIVELTON's reads of its input and writes of its output (strace):
        (reads, bytes read, writes, bytes written)."""
        self.fresh_input(digest, INPUT)
        self.remove(OUTPUT)
        log = self.path("strace.log")
        subprocess.run([strace, "-qq", "-s", "0", "-e", "trace=openat,open,read,write,close",
                        "-o", log, self.kivelton, "out", INPUT], cwd=self.work,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
        call = re.compile(r"^(\w+)\((\d+|[A-Z_]+)?,? ?(.*)\)\s+= (-?\d+)")
        opened, counts = {}, {"read": [0, 0], "write": [0, 0]}
        with open(log) as f:
            for line in f:
                found = call.match(line)
                if not found:
                    continue
                name, fd, rest, result = found.groups()
                if name in ("open", "openat") and int(result) >= 0:
                    opened[int(result)] = re.search(r'"([^"]*)"', rest).group(1)
                elif name in counts and fd and fd.isdigit() and int(fd) in opened:
                    path = opened[int(fd)]
                    if (name == "read" and path.endswith("/" + INPUT)) or \
                            (name == "write" and path.endswith("/" + OUTPUT)):
                        counts[name][0] += 1
                        counts[name][1] += int(result)
                elif name == "close" and fd and fd.isdigit():
                    opened.pop(int(fd), None)
        os.unlink(log)
        return (*counts["read"], *counts["write"])


def best(measure, rounds):
    """The best wall time, the best user time and the largest peak."""
    results = [measure() for _ in range(rounds)]
    return (min(r[0] for r in results), min(r[1] for r in results),
            max(r[2] for r in results))


def paired_runs(first, second, rounds):
    """first and second run in turns, the one and then the other first;
    gives each round's pair of results."""
    pairs = []
    for turn in range(rounds):
        if turn % 2 == 0:
            a = first()
            b = second()
        else:
            b = second()
            a = first()
        pairs.append((a, b))
    return pairs


def paired(first, second, rounds, figure=0):
    """Runs first and second in paired rounds; gives the median of the
    rounds' ratios of first's figure to second's (0: wall time, 1: user
    time) and the median figure of each."""
    pairs = [(a[figure], b[figure]) for a, b in paired_runs(first, second, rounds)]
    return (statistics.median(a / b for a, b in pairs), statistics.median(a for a, _ in pairs),
            statistics.median(b for _, b in pairs))


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def mib(kib):
    return f"{kib / 1024:.2f} MiB"


def write_lf(crlf_path, lf_path):
    """The digest with each CR LF as LF, a piece at a time."""
    with open(crlf_path, "rb") as f, open(lf_path, "wb") as out:
        held = b""
        while piece := f.read(1 << 22):
            piece = held + piece
            held = b"\r" if piece.endswith(b"\r") else b""
            out.write(piece[:len(piece) - len(held)].replace(b"\r\n", b"\n"))
        out.write(held)


def write_encoded(crlf_path, out_path, encoding):
    """The digest with its body in a transfer encoding, as list software
    sends it: base64 in lines of 76, or quoted-printable, of the body's text
    with LF line ends; the header says so, and CR LF ends the lines."""
    with open(crlf_path, "rb") as f:
        data = f.read()
    head, body = data.split(b"\r\n\r\n", 1)
    text = body.replace(b"\r\n", b"\n")
    if encoding == "base64":
        encoded = base64.encodebytes(text)
    else:
        encoded = binascii.b2a_qp(text, istext=True)
    with open(out_path, "wb") as out:
        out.write(head + b"\r\nContent-Transfer-Encoding: " + encoding.encode() + b"\r\n\r\n")
        out.write(encoded.replace(b"\n", b"\r\n"))


def after_first_part(output):
    """A conversion's bytes from its first part's note on: what a decoded
    digest must share with its plain form."""
    return output[output.index(b"This digest file has been"):]


class Goals:
    """The goals, each with its figure, listed again at the end."""

    def __init__(self):
        self.rows = []

    def at_most(self, label, figure, goal, shown="{:.2f}"):
        self.rows.append((label, shown.format(figure), f"at most {shown.format(goal)}",
                          figure <= goal))

    def at_least(self, label, figure, goal, shown="{:.2f}"):
        self.rows.append((label, shown.format(figure), f"at least {shown.format(goal)}",
                          figure >= goal))

    def holds(self, label, figure, goal, met):
        self.rows.append((label, figure, goal, met))

    def print(self):
        print("Goals:")
        for label, figure, goal, met in self.rows:
            verdict = "" if met is None else "met" if met else "NOT MET"
            print(f"  {label:42} {figure:>20}   {goal:20} {verdict}")


def held_peak(bench):
    """What kivelton-filter holds before the first contained message of a
    digest begins (the message kept as it came, the output held back): its
    peak on messages that make it hold the most, over its peak on a small
    one."""
    mib_bytes = 1 << 20

    def text(size):
        """size bytes of lines of text."""
        lines = b"".join(b"%-71d\n" % n for n in range(size // 72))
        return lines + b"x" * (size - len(lines) - 1) + b"\n"

    header = b"-" * 30 + b"\n\nFrom: Ann <ann>\nSubject: Hi\n"
    message = header + b"\nText\n"
    cases = [
        ("a small message", b"Subject: Re: digest mode?\n\nSend set digest.\n"),
        ("2 MiB of ordinary mail", b"Subject: Your Daily Digest\n\n" + text(2 * mib_bytes)),
        # The empty line after the first message's header begins at the
        # last byte of the first MiB.
        ("a digest whose first message ends its MiB",
         b"Subject: D\n\n" + text(mib_bytes - 1 - 12 - len(header)) + message),
        ("empty parts before any message", b"Subject: D\nTo: " + b"w" * 30000 + b"\n\n" +
         b"=3D\n\n*****\n\n" * 3000 + b"=3D\n\n\n" * 100000 + message),
    ]
    print("Held by kivelton-filter before the first message of a digest (peak over a small")
    print("message's):")
    peaks = []
    for label, data in cases:
        path = bench.path("held.txt")
        with open(path, "wb") as f:
            f.write(data)
        _, _, peak, _, _ = run([bench.kivelton_filter], bench.work, stdin_path=path,
                               stdout_path=bench.path("out/held.out"))
        peaks.append(peak)
        print(f"  {label:40} {len(data) / mib_bytes:5.2f} MiB  peak {mib(peak)}")
    held = max(peaks) - peaks[0]
    print(f"  held bytes peak         {mib(held)}   (goal: under 3 MiB)")
    bench.remove("held.txt")
    bench.remove("out/held.out")
    return held


def main():
    global MEASURE, MEMORY_IO, CALL_TIME, CPU
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    MEASURE = os.path.abspath(sys.argv[3])
    MEMORY_IO = os.path.abspath(sys.argv[4])
    call_time = os.path.join(os.path.dirname(MEMORY_IO), "call_time.so")
    CALL_TIME = call_time if os.path.exists(call_time) else None
    if hasattr(os, "sched_setaffinity"):
        CPU = int(os.environ.get("BENCH_CPU", min(os.sched_getaffinity(0))))
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    pairs = int(os.environ.get("BENCH_PAIRS", "10"))
    base = os.environ.get("BENCH_DIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    work = tempfile.mkdtemp(prefix="kivelton-bench-", dir=base)
    goals = Goals()
    try:
        fs = subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True,
                            text=True).stdout.strip()
        bench = Bench(sys.argv[1], sys.argv[2], work)
        digest = bench.digest("digest.txt", MESSAGES)
        size = os.path.getsize(digest)
        print(f"Digest: {MESSAGES:,} messages, {size / 1e6:.1f} MB, in {work} ({fs or 'unknown'})")
        print("Both KIVELTON and the floor sync their output and its directory; "
              + ("on tmpfs the syncs cost next to nothing." if fs == "tmpfs"
                 else "this is no tmpfs, so the syncs are part of both times."))
        print(f"Times are the best of {rounds} runs; a paired figure is the median of "
              f"{pairs} rounds' ratios."
              + (f" Every timed run is held to CPU {CPU}." if CPU is not None else "") + "\n")

        kiv, _, kiv_peak = best(lambda: bench.convert(digest), rounds)
        out_size = os.path.getsize(bench.path(OUTPUT))
        flo, _, _ = best(lambda: bench.floor(digest), rounds)
        lines, _, _ = best(lambda: bench.floor(digest, "--lines"), rounds)
        formail = shutil.which("formail")
        lf_digest = bench.path("digest-lf.txt")
        write_lf(digest, lf_digest)
        fil, _, fil_peak = best(lambda: bench.filter(lf_digest), rounds)
        # The filter converts with every format on, as KIVELTON /ALL does:
        # its time is set against that conversion's.
        kiv_all, _, _ = best(lambda: bench.convert(digest, "/all"), rounds)
        all_size = os.path.getsize(bench.path(OUTPUT))
        with open(bench.path(OUTPUT), "rb") as f, open(bench.path("out/filter.txt"), "rb") as g:
            if f.read().replace(b"\r\n", b"\n") != g.read():
                sys.exit("bench: kivelton-filter's output is not the LF form of KIVELTON /ALL's")
        filter_size = os.path.getsize(bench.path("out/filter.txt"))
        bench.convert(digest)  # the plain conversion's output again, for the checks below
        stream, _, _ = best(lambda: bench.stream_copy(lf_digest, filter_size), rounds)
        rows = [("KIVELTON conversion", kiv, f"{out_size / 1e6:.1f} MB written"),
                ("KIVELTON /ALL", kiv_all, f"{all_size / 1e6:.1f} MB written"),
                ("kivelton-filter (LF)", fil, "the LF digest, standard input to standard output, "
                 f"{filter_size / 1e6:.1f} MB written"),
                ("512-byte copy (floor)", flo, f"{size / 1e6:.1f} MB written"),
                ("512-byte line copy", lines, "each line found and copied, nothing more"),
                ("16 KiB stream copy", stream, "the filter's floor: its blocks, as much written")]
        if formail:
            frm, _, _ = best(lambda: bench.formail(lf_digest, formail), rounds)
            split = bench.formail_messages()
            if split < FORMAIL_LEAST:
                sys.exit(f"bench: formail -ds split the LF digest into {split:,} messages, "
                         f"fewer than {FORMAIL_LEAST:,}: its time would compare nothing")
            rows.append(("formail -ds (LF digest)", frm, f"procmail's splitter, {split:,} messages"))
        for label, seconds, note in rows:
            print(f"  {label:24} {seconds:8.3f} s   {note}")
        print()
        print(f"  KIVELTON / floor        {kiv / flo:6.2f}   (printed, no goal)")
        goals.holds("KIVELTON / 512-byte floor", f"{kiv / flo:.2f}", "printed", None)
        print(f"  KIVELTON /ALL / plain   {kiv_all / kiv:6.2f}")
        print(f"  filter LF / KIVELTON /ALL {fil / kiv_all:4.2f}   (goal: at most 1.00)")
        goals.at_most("filter LF / KIVELTON /ALL", fil / kiv_all, 1.0)
        print(f"  line copy / floor       {lines / flo:6.2f}   (what a bare line loop costs)")
        rounds_run = paired_runs(lambda: bench.filter(lf_digest),
                                 lambda: bench.stream_copy(lf_digest, filter_size), pairs)
        ratio = statistics.median(a[0] / b[0] for a, b in rounds_run)
        fil_median = statistics.median(a[0] for a, _ in rounds_run)
        stream_median = statistics.median(b[0] for _, b in rounds_run)
        print(f"  filter / stream copy    {ratio:6.2f}   (goal: at most 1.30; medians "
              f"{fil_median:.3f} s and {stream_median:.3f} s)")
        goals.at_most("kivelton-filter / 16 KiB stream copy", ratio, 1.30)
        # The kernel splits CPU time by its timer's ticks: a round's user
        # and system times are rough, their means over the rounds less so.
        print(f"  {'':24}user and system time, means of those rounds: filter "
              f"{ms(statistics.mean(a[1] for a, _ in rounds_run))} and "
              f"{ms(statistics.mean(a[3] for a, _ in rounds_run))}, stream copy "
              f"{ms(statistics.mean(b[1] for _, b in rounds_run))} and "
              f"{ms(statistics.mean(b[3] for _, b in rounds_run))}")
        # The filter's own work: the same runs with its reads from memory and
        # its writes dropped, less the copy's so run (their starts, ends and
        # copies out of memory alike).
        in_memory = paired_runs(lambda: bench.filter(lf_digest, in_memory=True),
                                lambda: bench.stream_copy(lf_digest, filter_size,
                                                          in_memory=True), pairs)
        own_work = statistics.median(a[0] - b[0] for a, b in in_memory)
        print(f"  {'':24}in memory ({pairs} more rounds, medians): filter "
              f"{ms(statistics.median(a[0] for a, _ in in_memory))}, stream copy "
              f"{ms(statistics.median(b[0] for _, b in in_memory))}: the filter's own work "
              f"{ms(own_work)}")
        if CALL_TIME:
            # The reads and writes timed one by one (call_time.so) in rounds
            # of their own: what the filter's calls cost over the copy's, and
            # what is left at 1.30 for its own work.
            timed = paired_runs(lambda: bench.filter(lf_digest, timed_calls=True),
                                lambda: bench.stream_copy(lf_digest, filter_size,
                                                          timed_calls=True), pairs)

            def median_of(figure):
                return statistics.median(figure(a, b) for a, b in timed)

            over = median_of(lambda a, b: sum(a[4]) - sum(b[4]))
            print(f"  {'':24}reads and writes, timed ({pairs} more rounds, medians): "
                  f"filter {ms(median_of(lambda a, _: a[4][0]))} and "
                  f"{ms(median_of(lambda a, _: a[4][1]))}, stream copy "
                  f"{ms(median_of(lambda _, b: b[4][0]))} and "
                  f"{ms(median_of(lambda _, b: b[4][1]))}: "
                  f"{median_of(lambda a, b: sum(a[4]) / sum(b[4])):.2f} of the copy's")
            print(f"  {'':24}at 1.30 the filter's own work may take 0.30 of the copy's "
                  f"{ms(stream_median)} less {ms(over)} that its calls take over the copy's: "
                  f"{ms(0.30 * stream_median - over)}, against {ms(own_work)}")
        if formail:
            print(f"  formail -ds / KIVELTON  {frm / kiv:6.2f}   (goal: at least 4.5)")
            print(f"  formail -ds / filter    {frm / fil:6.2f}   (goal: at least 10)")
            goals.at_least("formail -ds / KIVELTON", frm / kiv, 4.5)
            goals.at_least("formail -ds / filter", frm / fil, 10, "{:.1f}")
        else:
            print("  formail -ds             not installed (apt-get install procmail), left out")
            goals.holds("formail -ds / KIVELTON and / filter", "-", "at least 4.5 and 10",
                        False)
        print(f"  KIVELTON peak memory    {mib(kiv_peak)}   (goal: under 8 MiB)")
        print(f"  filter peak memory      {mib(fil_peak)}   (goal: under 8 MiB)")
        print()

        print("Encoded forms of the bench digest (its body in base64 or quoted-printable,")
        print("read decoded; the filter on the LF form of each), each set beside the plain")
        print(f"form in {pairs} paired rounds (goal: at most 1.30 for each program):")
        with open(bench.path(OUTPUT), "rb") as f:
            plain_output = after_first_part(f.read())
        with open(bench.path("out/filter.txt"), "rb") as f:
            plain_filter_output = after_first_part(f.read())
        for encoding in ("base64", "quoted-printable"):
            encoded = bench.path("encoded.txt")
            encoded_lf = bench.path("encoded-lf.txt")
            write_encoded(digest, encoded, encoding)
            write_lf(encoded, encoded_lf)
            enc_peak = bench.convert(encoded)[2]
            with open(bench.path(OUTPUT), "rb") as f:
                if after_first_part(f.read()) != plain_output:
                    sys.exit(f"bench: the {encoding} digest converts otherwise than its plain form")
            bench.filter(encoded_lf, "out/encoded.txt")
            with open(bench.path("out/encoded.txt"), "rb") as f:
                if after_first_part(f.read()) != plain_filter_output:
                    sys.exit(f"bench: the filter converts the {encoding} digest otherwise than "
                             "its plain form")
            kiv_ratio, enc, _ = paired(lambda: bench.convert(encoded), lambda: bench.convert(digest),
                                       pairs)
            fil_ratio, enc_fil, _ = paired(lambda: bench.filter(encoded_lf, "out/encoded.txt"),
                                           lambda: bench.filter(lf_digest), pairs)
            mb = os.path.getsize(encoded) / 1e6
            print(f"  {encoding:17} {mb:5.1f} MB  KIVELTON {enc:6.3f} s ({kiv_ratio:4.2f} of the "
                  f"plain form), filter {enc_fil:6.3f} s ({fil_ratio:4.2f}), "
                  f"peak {mib(enc_peak)}")
            goals.at_most(f"{encoding}, KIVELTON / plain form", kiv_ratio, 1.30)
            goals.at_most(f"{encoding}, filter / plain form", fil_ratio, 1.30)
            os.unlink(encoded)
            os.unlink(encoded_lf)
        bench.convert(digest)
        print()

        print("User-space work (reads served from memory, writes dropped; user CPU time):")
        tiny = bench.digest_tiny("tiny.txt", TINY_MESSAGES)
        head = bench.check_bound(tiny)
        for label, name in (("bench digest", digest), (f"{TINY_MESSAGES:,} tiny messages", tiny)):
            # The programs take turns, so that a change in the machine's
            # load falls on each; the best of each counts, and on the tiny
            # digest the median of the rounds' ratios to tiny_bound.
            kiv_times, line_times, bound_times = [], [], []
            for _ in range(max(2 * rounds, pairs)):
                kiv_times.append(bench.convert(name, in_memory=True)[1])
                line_times.append(bench.floor(name, "--lines", in_memory=True)[1])
                if name == tiny:
                    bound_times.append(bench.bound(tiny, head, in_memory=True)[1])
            kiv_user, line_user = min(kiv_times), min(line_times)
            print(f"  {label:24} KIVELTON {kiv_user * 1000:6.1f} ms, line copy "
                  f"{line_user * 1000:6.1f} ms, ratio {kiv_user / line_user:5.2f}   "
                  f"(printed, no goal)")
            if bound_times:
                bound_user = min(bound_times)
                print(f"  {'':24} tiny_bound {bound_user * 1000:6.1f} ms, ratio to the line "
                      f"copy {bound_user / line_user:5.2f}   (this digest's output, nothing more)")
                ratio = statistics.median(k / b for k, b in zip(kiv_times, bound_times))
                print(f"  {'':24} KIVELTON / tiny_bound {ratio:5.2f}   (median of the "
                      f"{len(bound_times)} rounds' ratios; goal: at most 1.25)")
                goals.at_most("tiny digest, KIVELTON / tiny_bound (user)", ratio, 1.25)
        os.unlink(tiny)
        valgrind = shutil.which("valgrind")
        if valgrind:
            count = bench.instructions(valgrind, digest=digest)
            print(f"  instructions per byte, KIVELTON  {count / size:5.2f}   "
                  f"({count:,} for the CR LF digest, callgrind; goal: at most 2.5)")
            goals.at_most("instructions per byte, KIVELTON (CR LF)", count / size, 2.5)
            lf_size = os.path.getsize(lf_digest)
            count = bench.instructions(valgrind, lf_digest=lf_digest)
            print(f"  instructions per byte, filter    {count / lf_size:5.2f}   "
                  f"({count:,} for the LF digest, callgrind; goal: at most 2.0)")
            goals.at_most("instructions per byte, filter (LF)", count / lf_size, 2.0)
        else:
            print("  instructions per byte   valgrind not installed, left out")
            goals.holds("instructions per byte", "-", "at most 2.5 and 2.0", False)
        print()

        strace = shutil.which("strace")
        if strace:
            reads, read_bytes, writes, written = bench.system_calls(digest, strace)
            # Every call a whole block but the last, and a read that finds the end.
            least_reads, least_writes = -(-read_bytes // 512) + 1, -(-written // 512)
            print(f"System calls of KIVELTON (strace): {reads:,} reads of its input, "
                  f"one per {read_bytes / (reads - 1):.1f} bytes; {writes:,} writes of its "
                  f"output, one per {written / writes:.1f} bytes (goal: one per 512-byte block, "
                  f"{least_reads:,} and {least_writes:,})")
            goals.holds("KIVELTON's reads and writes", f"{reads:,}/{writes:,}",
                        f"{least_reads:,}/{least_writes:,}",
                        (reads, writes) == (least_reads, least_writes))
        else:
            print("System calls: strace not installed, left out")
        print()

        sizes = [("6 MB", MESSAGES // 10, 1), ("60 MB", MESSAGES, 1)]
        if os.environ.get("BENCH_LARGE", "1") != "0":
            free = shutil.disk_usage(work).free
            if free > 3 * 10 * size:
                sizes.append(("600 MB", MESSAGES, 10))
            else:
                print(f"  (600 MB digest left out: {free / 1e9:.1f} GB free in {work})")
        print("Size scaling (one run each; time per MB stays level when nothing is quadratic;")
        print("the filter on the LF form of each digest):")
        peaks, filter_peaks = [], []
        for label, messages, repeat in sizes:
            if (messages, repeat) == (MESSAGES, 1):
                other, other_lf = digest, lf_digest
            else:
                other = bench.digest("other.txt", messages, repeat)
                other_lf = bench.path("other-lf.txt")
                write_lf(other, other_lf)
            seconds, _, peak, _, _ = bench.convert(other)
            mb = os.path.getsize(other) / 1e6
            peaks.append(peak)
            print(f"  {label:7} digest  {mb:7.1f} MB  {seconds:7.3f} s  "
                  f"{seconds / mb * 1000:6.2f} ms/MB  peak {mib(peak)}")
            bench.remove(OUTPUT)
            seconds, _, peak, _, _ = bench.filter(other_lf)
            filter_peaks.append(peak)
            print(f"  {label:7} LF, filter       {seconds:7.3f} s  "
                  f"{seconds / mb * 1000:6.2f} ms/MB  peak {mib(peak)}")
            bench.remove("out/filter.txt")
            if other != digest:
                os.unlink(other)
                os.unlink(other_lf)
        spread = max(peaks) - min(peaks)
        filter_spread = max(filter_peaks) - min(filter_peaks)
        print(f"  peak memory spread      {mib(spread)}   (goal: within 1 MiB)")
        print(f"  filter memory spread    {mib(filter_spread)}   (goal: within 1 MiB)")
        for label, top, spread_of in (("KIVELTON", max(peaks + [kiv_peak]), spread),
                                      ("filter", max(filter_peaks + [fil_peak]), filter_spread)):
            goals.holds(f"peak memory, {label}: largest, spread", f"{mib(top)}, {mib(spread_of)}",
                        "under 8 MiB, 1 MiB", top < 8 * 1024 and spread_of <= 1024)
        print()
        held = held_peak(bench)
        goals.holds("held by the filter before a first message", mib(held), "under 3 MiB",
                    held < 3 * 1024)
        print()
        goals.print()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
