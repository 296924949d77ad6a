"""Runs started with standard input, output or error closed. The input and
the output file must not take over a closed standard handle: console text
would then land in the converted message, or the message on the console.
The converted file is the same as from a normal run and the input is
deleted."""

import os
import subprocess
import unittest

from harness import KIVELTON, ON_WINDOWS, RUNNER, ScratchTestCase, banner, garden_digest

INPUT = "32424232.tmp"
OUTPUT = "out/!2424232.cnm"
CONSOLE = banner(b"32424232.TMP", b"OUT\\!2424232.cnm")

DIGEST = garden_digest(30)


class ClosedHandlesTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        os.makedirs(self.path("out"))
        self.write(INPUT, DIGEST)
        run = self.kivelton("out", INPUT)
        self.assertEqual(run.console, CONSOLE)
        self.normal = self.read(OUTPUT)
        self.assertIn(b"Subject: Topic 29\r\n", self.normal)
        os.unlink(self.path(OUTPUT))
        self.write(INPUT, DIGEST)

    def run_closed(self, closed, *args):
        """Runs with the standard handles in `closed` closed; the others are
        pipes. Returns what reached standard output and standard error."""
        if ON_WINDOWS and 0 in closed and 1 in closed:
            self.skipTest("wine gives descriptors 0 and 1 to files of its own when both are "
                          "closed, and the program's standard output goes into them")
        def close_handles():
            for handle in closed:
                os.close(handle)

        child = subprocess.Popen([*RUNNER, KIVELTON, *args], cwd=self.dir, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=close_handles)
        out, err = child.communicate(timeout=30)
        self.assertEqual(child.returncode, 0)
        return out, err

    def test_each_closed_handle(self):
        cases = [(0,), (1,), (2,), (0, 1), (0, 2), (1, 2), (0, 1, 2)]
        for closed in cases:
            for report in [False, True]:
                with self.subTest(closed=closed, report=report):
                    self.setUp()
                    out, err = self.run_closed(closed, "out", INPUT + ("/check" if report else ""))
                    self.assertEqual(self.files(), [OUTPUT])
                    self.assertEqual(self.read(OUTPUT), self.normal)
                    if 1 not in closed:
                        self.assertTrue(out.startswith(CONSOLE), out)
                        self.assertEqual(out.endswith(b"Found  30  messages.\r\n"), report)
                    self.assertEqual(err, b"")

    def test_failure_with_closed_handles(self):
        # The failure report goes to standard output; with that closed it is
        # lost, and neither file receives it.
        for closed in [(0,), (0, 1), (1, 2), (0, 1, 2)]:
            with self.subTest(closed=closed):
                self.setUp()
                os.chmod(self.path(INPUT), 0o444)
                out, err = self.run_closed(closed, "out", INPUT)
                self.assertEqual(self.files(), [INPUT, OUTPUT])
                self.assertEqual(self.read(INPUT), DIGEST)
                self.assertEqual(self.read(OUTPUT), self.normal)
                if 1 not in closed:
                    self.assertIn(b"\r\nPath/File access error in module KIVELTON at address ",
                                  out)
                self.assertEqual(err, b"")


if __name__ == "__main__":
    unittest.main()
