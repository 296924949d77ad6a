"""The system calls of a conversion, as strace shows them: the input is
read in 512-byte blocks and the output written in 512-byte blocks, one call
a block; on a long output the host is asked along the way to start writing
the file out, and the file is synced once at the end. The filter asks no
such thing of its standard output."""

import os
import re
import shutil
import subprocess
import unittest

from harness import FILTER, KIVELTON, ON_WINDOWS, ScratchTestCase, garden_digest

INPUT = "32424232.tmp"
OUTPUT = "out/!2424232.cnm"
# About 9 MB: more than two of the 4 MiB stretches after which write-back is
# started.
DIGEST = garden_digest(2400)

CALL = re.compile(r"^(\w+)\((.*)\)\s+= (-?\d+)")


def calls_by_file(log):
    """The calls made on each file's descriptors, by the end of the path it
    was opened under: (name, arguments after the descriptor, result)."""
    opened, calls = {}, {}
    with open(log) as f:
        for line in f:
            found = CALL.match(line)
            if not found:
                continue
            name, arguments, result = found.group(1), found.group(2), int(found.group(3))
            if name in ("open", "openat") and result >= 0:
                opened[result] = re.search(r'"([^"]*)"', arguments).group(1)
                continue
            fd, _, rest = arguments.partition(", ")
            if not fd.isdigit() or int(fd) not in opened:
                continue
            calls.setdefault(opened[int(fd)], []).append((name, rest, result))
            if name == "close":
                del opened[int(fd)]
    return calls


def of_file(calls, end):
    files = [path for path in calls if path.endswith(end)]
    assert len(files) == 1, (end, sorted(calls))
    return calls[files[0]]


def sizes(calls, name):
    """The size asked for and the result of each call of that name, as
    runs: [((asked, result), how many in a row), ...]."""
    runs = []
    for call, rest, result in calls:
        if call != name:
            continue
        size = (int(rest.rsplit(", ", 1)[1]), result)
        if runs and runs[-1][0] == size:
            runs[-1][1] += 1
        else:
            runs.append([size, 1])
    return [tuple(run) for run in runs]


@unittest.skipIf(ON_WINDOWS, "strace watches a Linux program")
@unittest.skipIf(shutil.which("strace") is None, "strace is not installed")
class SystemCallsTest(ScratchTestCase):
    def strace(self, argv, **streams):
        """Runs the program under strace; gives back the log's path."""
        log = self.path("strace.log")
        # A sanitized build's leak check cannot work under ptrace.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        subprocess.run(["strace", "-qq", "-s", "0", "-o", log, *argv], cwd=self.dir, env=env,
                       check=True, timeout=120, start_new_session=True, **streams)
        return log

    def test_conversion_reads_and_writes_one_block_a_call(self):
        os.makedirs(self.path("out"))
        self.write(INPUT, DIGEST)
        calls = calls_by_file(self.strace([KIVELTON, "out", INPUT], stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL))
        written = len(self.read(OUTPUT))
        self.assertFalse(self.exists(INPUT))

        reads = sizes(of_file(calls, "/" + INPUT), "read")
        full, rest = divmod(len(DIGEST), 512)
        self.assertEqual(reads, [((512, 512), full), ((512, rest), 1), ((512, 0), 1)])

        output = of_file(calls, "/" + OUTPUT)
        full, rest = divmod(written, 512)
        self.assertEqual(sizes(output, "write"), [((512, 512), full), ((rest, rest), 1)])
        self.assertEqual([call for call, _, _ in output if call in ("sync_file_range", "fsync")],
                         ["sync_file_range"] * (written >> 22) + ["fsync"])
        self.assertEqual({rest for call, rest, _ in output if call == "sync_file_range"},
                         {"0, 0, SYNC_FILE_RANGE_WRITE"})

    def test_filter_starts_no_write_back_on_standard_output(self):
        self.write("in.txt", DIGEST.replace(b"\r\n", b"\n"))
        with open(self.path("in.txt"), "rb") as stdin, open(self.path("out.txt"), "wb") as out:
            log = self.strace([FILTER], stdin=stdin, stdout=out, stderr=subprocess.DEVNULL)
        with open(log) as f:
            log = f.read()
        self.assertGreater(len(self.read("out.txt")), len(DIGEST) * 0.9)
        self.assertIn("write(1,", log)
        self.assertNotIn("sync_file_range", log)


if __name__ == "__main__":
    unittest.main()
