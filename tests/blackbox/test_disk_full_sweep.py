"""A full disk at every block boundary of a conversion: a file size limit
stands in for the disk. Every run that cannot write all of the output
reports "Disk full", leaves the input as it was and leaves an output that
holds exactly the bytes the disk took, the start of the full conversion;
with room for the whole output the run succeeds."""

import os
import resource
import signal
import unittest

from harness import ON_WINDOWS, ScratchTestCase, banner, crlf

INPUT = "32424232.tmp"
OUTPUT = "out/!2424232.cnm"
CONSOLE = banner(b"32424232.TMP", b"OUT\\!2424232.cnm")
BLOCK = 512


def sweep_digest(messages):
    """A digest with every kind of division, a false alarm now and then and
    lines of many lengths, some longer than a block."""
    divisions = [
        ["-" * 30, ""],
        ["-" * 70, ""],
        ["=" * 76, ""],
        ["=3D", ""],
        ["_" * 72, "_" * 72, "Yahoo! Groups Sponsor", ""],
        ["-" * 30, "=3D" * 25 + "=", "sponsor text", ""],
    ]
    lines = ["Date: Mon, 6 Nov 2000 07:30:00 +0000",
             "From: Garden Club Digest <garden-club-owner>",
             "To: Garden Club <garden-club>",
             "Subject: Garden Club Digest, Vol 3 #45",
             "",
             "Today's topics: many"]
    for n in range(messages):
        lines += divisions[n % len(divisions)]
        lines += ["Date: Sun, %d Nov 2000 18:%02d:11 +0000" % (1 + n % 28, n % 60),
                  "From: Member %d <member%d@example.invalid>" % (n, n),
                  "Subject: Topic number %d" % n,
                  ""]
        lines += ["line %d of message %d " % (k, n) + "x" * (n * 7 % 90) for k in range(n % 9)]
        if n % 4 == 1:
            lines += ["-" * 30, "Member %d, signing off" % n]  # no division
        if n % 13 == 5:
            lines.append("y" * (700 + n))  # longer than a block
        lines.append("")
    lines.append("-- End --")
    return crlf(*lines)


@unittest.skipIf(ON_WINDOWS, "wine reports a Unix file size limit as a device error, "
                 "not as a full disk")
class DiskFullSweepTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.digest = sweep_digest(650)
        self.write(INPUT, self.digest)
        self.write("out/.keep", b"")
        run = self.kivelton("out", INPUT)
        self.assertEqual(run.console, CONSOLE)
        self.assertFalse(self.exists(INPUT))
        self.full = self.read(OUTPUT)

    def convert_with_room(self, limit):
        """A fresh input and no output; returns the console of a run that
        may write no more than `limit` bytes to any file."""
        self.write(INPUT, self.digest)
        if self.exists(OUTPUT):
            self.assertTrue(self.full.startswith(self.read(OUTPUT)))
            os.unlink(self.path(OUTPUT))

        def full_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        return self.kivelton("out", INPUT, preexec_fn=full_disk)

    def test_every_block_boundary_and_odd_sizes(self):
        size = len(self.full)
        self.assertGreater(size, 200 * 1024, "the digest spans a few hundred blocks")
        odd = [1, 2, BLOCK - 1, BLOCK + 1, 3 * BLOCK + 100, size // 2 + 7, size - BLOCK - 1,
               size - 2, size - 1]
        limits = sorted(set(range(0, size, BLOCK)) | {n for n in odd if 0 < n < size})
        for limit in limits:
            with self.subTest(limit=limit):
                run = self.convert_with_room(limit)
                self.assertFailure(run, "Disk full", CONSOLE)
                self.assertEqual(self.read(INPUT), self.digest, "the input stays as it was")
                self.assertEqual(self.files(), ["32424232.tmp", "out/!2424232.cnm", "out/.keep"])
                left = self.read(OUTPUT)
                self.assertEqual(len(left), limit, "every byte the disk took is kept")
                self.assertTrue(self.full.startswith(left), "the output is the conversion's start")

    def test_room_for_the_whole_output(self):
        size = len(self.full)
        for limit in [size, size + 1, size + BLOCK, size + 10 * BLOCK]:
            with self.subTest(limit=limit):
                run = self.convert_with_room(limit)
                self.assertEqual(run.console, CONSOLE)
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.files(), ["out/!2424232.cnm", "out/.keep"])
                self.assertEqual(self.read(OUTPUT), self.full)


if __name__ == "__main__":
    unittest.main()
