"""Every failure of the file layer that this host can produce, each held to
the same three promises: the run reports the failure on the console, the
input file is left exactly as it was, and the output file is either as it
was before the run or holds the start of the full conversion."""

import os
import stat
import unittest

from harness import BANNER_HEAD, ScratchTestCase, banner, garden_digest

DIGEST = garden_digest(40)

OLD_OUTPUT = b"an older converted message\r\n" * 30


def snapshot(root):
    """Every entry below root: its kind, mode bits and bytes or link target."""
    found = {}
    for dirpath, dirs, names in os.walk(root):
        for name in dirs + names:
            full = os.path.join(dirpath, name)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                content = ("link", os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                content = ("dir",)
            else:
                with open(full, "rb") as f:
                    content = ("file", f.read())
            found[os.path.relpath(full, root)] = (stat.S_IMODE(st.st_mode), st.st_nlink) + content
    return found


class FailurePromisesTest(ScratchTestCase):
    def full_conversion(self):
        """The bytes a successful run makes of DIGEST."""
        self.write("full/32424232.tmp", DIGEST)
        os.makedirs(self.path("full/out"))
        done = self.kivelton_in("full", "out", "32424232.tmp")
        self.assertNotIn(b" in module KIVELTON at address ", done.console)
        with open(self.path("full/out/!2424232.cnm"), "rb") as f:
            return f.read()

    def kivelton_in(self, subdir, *args):
        keep = self.dir
        self.dir = self.path(subdir)
        try:
            return self.kivelton(*args)
        finally:
            self.dir = keep

    def assertReport(self, console, message, before, status=None):
        """The console holds `before` (or a banner when before is None),
        then the one-line report of `message`. `status`, the run's exit
        status, is only shown when the report is missing."""
        tail = b"\r\n" + message.encode() + b" in module KIVELTON at address "
        at = console.rfind(tail)
        self.assertGreaterEqual(at, 0, "console %r, exit status %s" % (console, status))
        if before is None:
            self.assertTrue(console.startswith(BANNER_HEAD + b"Converting digest from "), console)
        else:
            self.assertEqual(console[:at], before)
        self.assertRegex(console[at + len(tail):], rb"^[0-9A-F]{4}:[0-9A-F]{4}\r\n$")

    def check_promises(self, run, message, console, before, inputs, outputs, full):
        """`inputs`: files that must be untouched; `outputs`: output names,
        each either as it was before the run or holding the start of the
        full conversion."""
        self.assertReport(run.console, message, console, run.returncode)
        self.assertEqual(run.returncode, 0)
        after = snapshot(self.dir)
        for name in inputs:
            self.assertIn(name, before, "the case sets its input up")
            self.assertEqual(after.get(name), before[name], "input %s stays as it was" % name)
        for name in outputs:
            if after.get(name) == before.get(name):
                continue
            self.assertNotIn(name, before, "an output that was there keeps its bytes")
            kind, data = after[name][2], after[name][3]
            self.assertEqual(kind, "file")
            self.assertTrue(full.startswith(data), "output %s is the conversion's start" % name)
        for name in set(after) - set(before):
            self.assertIn(name, outputs, "no file but the output is made")
        for name in set(before) - set(after):
            self.fail("%s went away" % name)

    # label, arrangement, arguments, message, names that must stay as they
    # were, names the run may leave a partial output under. Each case starts
    # from out/ and the digest as 32424232.tmp, then arranges its failure.
    def arrange_plain(self):
        os.makedirs(self.path("out"))
        self.write("32424232.tmp", DIGEST)

    def test_table(self):
        full = self.full_conversion()
        mode_444 = lambda name: os.chmod(self.path(name), 0o444)
        cases = [
            ("missing input", lambda: os.unlink(self.path("32424232.tmp")),
             ["out", "32424232.tmp"], "File not found", None, ["out/!2424232.cnm"]),
            ("missing input directory", None, ["out", "nodir\\32424232.tmp"],
             "Path not found", ["32424232.tmp"], ["out/!2424232.cnm", "nodir/!2424232.cnm"]),
            ("missing destination", lambda: os.rmdir(self.path("out")),
             ["out", "32424232.tmp"], "Path not found", ["32424232.tmp"], ["out/!2424232.cnm"]),
            ("destination is a file", lambda: (os.rmdir(self.path("out")),
                                               self.write("out", b"a plain file\r\n")),
             ["out", "32424232.tmp"], "Path not found", ["32424232.tmp", "out"], []),
            ("read-only input", lambda: mode_444("32424232.tmp"),
             ["out", "32424232.tmp"], "Path/File access error", ["32424232.tmp"],
             ["out/!2424232.cnm"]),
            ("read-only output", lambda: (self.write("out/!2424232.cnm", OLD_OUTPUT),
                                          mode_444("out/!2424232.cnm")),
             ["out", "32424232.tmp"], "Path/File access error", ["32424232.tmp"],
             ["out/!2424232.cnm"]),
            ("read-only input and output", lambda: (self.write("out/!2424232.cnm", OLD_OUTPUT),
                                                    mode_444("out/!2424232.cnm"),
                                                    mode_444("32424232.tmp")),
             ["out", "32424232.tmp"], "Path/File access error", ["32424232.tmp"],
             ["out/!2424232.cnm"]),
            ("output names the input", lambda: os.rename(self.path("32424232.tmp"),
                                                         self.path("out/!2424232.cnm")),
             ["out", "out\\!2424232.cnm"], "File already open", ["out/!2424232.cnm"],
             ["out/!2424232.cnm"]),
            ("output is a symbolic link to the input",
             lambda: os.symlink("../32424232.tmp", self.path("out/!2424232.cnm")),
             ["out", "32424232.tmp"], "File already open",
             ["32424232.tmp", "out/!2424232.cnm"], []),
            ("output is a hard link of the input",
             lambda: os.link(self.path("32424232.tmp"), self.path("out/!2424232.cnm")),
             ["out", "32424232.tmp"], "File already open",
             ["32424232.tmp", "out/!2424232.cnm"], []),
            ("input is a symbolic link that the output names",
             lambda: (os.rename(self.path("32424232.tmp"), self.path("out/!2424232.cnm")),
                      os.symlink("out/!2424232.cnm", self.path("32424232.tmp"))),
             ["out", "32424232.tmp"], "File already open",
             ["32424232.tmp", "out/!2424232.cnm"], []),
            ("a directory as input", lambda: (os.unlink(self.path("32424232.tmp")),
                                              os.makedirs(self.path("32424232.tmp"))),
             ["out", "32424232.tmp"], "Path/File access error", ["32424232.tmp"],
             ["out/!2424232.cnm"]),
            ("a directory as output", lambda: os.makedirs(self.path("out/!2424232.cnm")),
             ["out", "32424232.tmp"], "Path/File access error",
             ["32424232.tmp", "out/!2424232.cnm"], []),
        ]
        for label, arrange, args, message, inputs, outputs in cases:
            with self.subTest(label):
                self.setUp()
                self.arrange_plain()
                if arrange:
                    arrange()
                before = snapshot(self.dir)
                run = self.kivelton(*args)
                self.check_promises(run, message, None, before, inputs or [], outputs, full)

    # Bytes the name rule refuses. NUL cannot stand in an argument and CR
    # ends the command tail, so neither can reach the rule.
    REFUSED = ([bytes([b]) for b in range(1, 32) if b != 13] +
               [c.encode() for c in '"+,;<=>[]|:'])

    def test_refused_bytes(self):
        full = self.full_conversion()
        for byte in self.REFUSED:
            for where in ["input", "destination"]:
                with self.subTest(byte=byte, name=where):
                    self.setUp()
                    # The host file or directory of that name exists, so
                    # only the name rule can refuse it.
                    os.makedirs(self.path("out"))
                    self.write("32424232.tmp", DIGEST)
                    if where == "input":
                        name = b"ab" + byte + b"c.tmp"
                        with open(os.path.join(self.dir.encode(), name), "wb") as f:
                            f.write(DIGEST)
                        args = [b"out", name]
                        inputs = [os.fsdecode(name)]
                        console = banner(b"AB" + byte + b"C.TMP", b"OUT\\!B" + byte + b"C.cnm")
                    else:
                        dest = b"ab" + byte + b"c"
                        os.makedirs(os.path.join(self.dir.encode(), dest))
                        args = [dest, b"32424232.tmp"]
                        inputs = ["32424232.tmp"]
                        console = banner(b"32424232.TMP", b"AB" + byte + b"C\\!2424232.cnm")
                    if byte[0] < 32:
                        console = None  # how the console shows a control byte is not at issue
                    before = snapshot(self.dir)
                    run = self.kivelton(*args)
                    self.check_promises(run, "Bad file name", console, before, inputs, [], full)

    def test_colon_after_the_drive(self):
        full = self.full_conversion()
        cases = [
            ("input", [b"out", b"c:a:b.tmp"], b"a:b.tmp",
             banner(b"C:A:B.TMP", b"OUT\\!:A:B.cnm")),
            ("destination", [b"c:o:t", b"32424232.tmp"], b"o:t",
             banner(b"32424232.TMP", b"C:O:T\\!2424232.cnm")),
        ]
        for label, args, host_name, console in cases:
            with self.subTest(label):
                self.setUp()
                os.makedirs(self.path("out"))
                self.write("32424232.tmp", DIGEST)
                if label == "input":
                    self.write(os.fsdecode(host_name), DIGEST)
                else:
                    os.makedirs(self.path(os.fsdecode(host_name)))
                before = snapshot(self.dir)
                run = self.kivelton(*args)
                inputs = [name for name, entry in before.items() if entry[2] == "file"]
                self.check_promises(run, "Bad file name", console, before, inputs, [], full)


if __name__ == "__main__":
    unittest.main()
