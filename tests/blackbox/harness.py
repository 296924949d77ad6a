"""Runs the built kivelton as a mail filter would: in a scratch directory,
with relative names, without a controlling terminal."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

KIVELTON = os.environ.get("KIVELTON") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "kivelton")
# kivelton-filter, built beside kivelton.
FILTER = os.environ.get("KIVELTON_FILTER") or os.path.join(
    os.path.dirname(KIVELTON), "kivelton-filter" + (".exe" if KIVELTON.endswith(".exe") else ""))
# A command that runs the program, such as "wine" for the Windows build;
# test files skip what only a POSIX host does when it is set.
RUNNER = shlex.split(os.environ.get("KIVELTON_RUNNER", ""))
ON_WINDOWS = bool(os.environ.get("KIVELTON_RUNNER"))
SOURCE = os.environ.get("KIVELTON_SOURCE") or os.path.join(os.path.dirname(__file__), "..", "..")

BANNER_HEAD = b"KIVELTON Version 2.4, 3-01-2001\r\n\r\n"
BANNER_TAIL = (b"\r\nby the KIVELTON developers\r\nhttps://kivelton.example.org/\r\n\r\n"
               b"v2.4 adds support for Yahoo Groups messages using double underscore lines\r\n\r\n")


def banner(input_path, output_path):
    """The nine banner lines for these two names, as the console shows them."""
    return (BANNER_HEAD + b"Converting digest from " + input_path + b" to " + output_path +
            b"\r\n" + BANNER_TAIL)


def crlf(*lines):
    """Lines of text joined and ended with CR LF, as bytes."""
    return b"".join((line if isinstance(line, bytes) else line.encode("latin-1")) + b"\r\n"
                    for line in lines)


def garden_digest(messages):
    """A digest of `messages` short messages, "Topic 0" on, each divided by
    30 dashes; its text grows from message to message, so that it spans
    several blocks and a partial output would show."""
    return crlf(
        "Date: Mon, 6 Nov 2000 07:30:00 +0000",
        "From: Garden Club Digest <garden-club-owner>",
        "To: Garden Club <garden-club>",
        "Subject: Garden Club Digest, Vol 3 #45",
        "",
        "Today's topics:",
        *[line for n in range(messages) for line in (
            "-" * 30, "", "From: Member %d <member%d>" % (n, n), "Subject: Topic %d" % n, "",
            "Text of message %d, " % n + "z" * (n * 3))],
        "-- End --")


def loader_failed(done):
    """Under a memory limit, the dynamic loader gave up before the program
    began."""
    return done.returncode == 127 and done.stdout == b"" and done.stderr != b""


def sweep_memory_limit(test, run_with, judge):
    """Runs run_with(limit) under address-space limits from just below the
    first at which the program itself runs, upward in 4 KiB steps, until
    eight runs in a row are whole. judge(done) asserts what one run gave and
    is true for a whole run, false for a failure report. No run may end
    with a signal, and some limit must be too tight for the run."""
    limit = 256 * 1024
    while True:
        done = run_with(limit)
        if done.returncode >= 0 and not loader_failed(done):
            break
        limit += 64 * 1024
        test.assertLess(limit, 256 * 1024 * 1024, "the program never started")
    limit -= 64 * 1024
    whole_in_a_row, failures = 0, 0
    while whole_in_a_row < 8:
        done = run_with(limit)
        with test.subTest(limit_kb=limit // 1024):
            test.assertGreaterEqual(done.returncode, 0, "ended by a signal")
            if not loader_failed(done):
                if judge(done):
                    whole_in_a_row += 1
                else:
                    whole_in_a_row, failures = 0, failures + 1
        limit += 4096
        test.assertLess(limit, 512 * 1024 * 1024, "no limit gave a whole conversion")
    test.assertTrue(failures, "some limit was too tight for the run")


class Run:
    def __init__(self, console, returncode):
        self.console = console
        self.returncode = returncode


class FilterRun:
    def __init__(self, output, errors, returncode):
        self.output = output
        self.errors = errors
        self.returncode = returncode


class ScratchTestCase(unittest.TestCase):
    """A test case with its own scratch directory as the working directory
    of every run."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kivelton-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.path(name))

    def files(self):
        """Every file below the scratch directory, as relative names."""
        found = []
        for root, dirs, names in os.walk(self.dir):
            for name in names:
                found.append(os.path.relpath(os.path.join(root, name), self.dir))
        return sorted(found)

    def state(self):
        """Each entry below the scratch directory with its size and time."""
        found = {}
        for root, dirs, names in os.walk(self.dir):
            for name in dirs + names:
                info = os.lstat(os.path.join(root, name))
                found[os.path.join(root, name)] = (info.st_mode, info.st_size, info.st_mtime_ns)
        return found

    def run_program(self, argv, may_repeat, **options):
        """subprocess.run(argv, **options). Now and then wine ends with
        status 1 before the program has run: nothing is written and nothing
        changes. Neither program ever ends so, so when the run can be
        repeated (its input is no stream that it may have read from) it is,
        up to twice, with a line on standard error."""
        if not (RUNNER and may_repeat):
            return subprocess.run(argv, **options)
        for _ in range(2):
            before = self.state()
            done = subprocess.run(argv, **options)
            if done.returncode != 1 or done.stdout or done.stderr or self.state() != before:
                return done
            program = os.path.basename(argv[len(RUNNER)])
            print(f"\nharness: wine ended with status 1 before {program} ran; running it again",
                  file=sys.stderr)
        return subprocess.run(argv, **options)

    def kivelton(self, *args, stdin=subprocess.DEVNULL, preexec_fn=None, timeout=30):
        """Runs the binary with these arguments; the console is standard
        output, which a pipe makes the redirected destination."""
        done = self.run_program(
            [*RUNNER, KIVELTON, *args], stdin is subprocess.DEVNULL, cwd=self.dir, stdin=stdin,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
            preexec_fn=preexec_fn, timeout=timeout)
        self.assertEqual(done.stderr, b"", "nothing is written to standard error")
        return Run(done.stdout, done.returncode)

    def filter(self, *args, data=b"", stdin=None, stdout=subprocess.PIPE, timeout=30):
        """Runs kivelton-filter with these arguments on `data` (or on the
        file object `stdin`), as a mail program does: no terminal."""
        done = self.run_program([*RUNNER, FILTER, *args], stdin is None, cwd=self.dir,
                                input=None if stdin is not None else data, stdin=stdin,
                                stdout=stdout, stderr=subprocess.PIPE, start_new_session=True,
                                timeout=timeout)
        return FilterRun(done.stdout, done.stderr, done.returncode)

    def assertFailure(self, run, message, before=b""):
        """The console holds `before`, then the failure report of `message`."""
        prefix = before + b"\r\n" + message.encode() + b" in module KIVELTON at address "
        self.assertTrue(run.console.startswith(prefix), run.console)
        rest = run.console[len(prefix):]
        self.assertRegex(rest, rb"^[0-9A-F]{4}:[0-9A-F]{4}\r\n$")
        self.assertEqual(run.returncode, 0)
