"""The command line and the run sequence: how the arguments become the input
and output names, the banner, which files exist after a run."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import (BANNER_HEAD, BANNER_TAIL, KIVELTON, ON_WINDOWS, RUNNER, ScratchTestCase,
                     banner, crlf)

DASHES = "-" * 30

# A digest of two messages and, below, exactly what a conversion writes for it.
WIDGET_INPUT = crlf(
    "Date: Mon, 2 Oct 2000 09:00:00 +0100",
    "From: Widget List Digest <widget-list-owner>",
    "To: Widget List <widget-list>",
    "Subject: Widget List Digest, Vol 1 #12",
    "Content-Type: text/plain; charset=us-ascii",
    "",
    "Topics: Meeting notes; Agenda",
    "",
    DASHES,
    "",
    "Date: Tue, 3 Oct 2000 10:15:00 +0100",
    "From: Ann Lee <ann.lee>",
    "Subject: Re: Meeting notes",
    "",
    "Thanks, I will be there.",
    "",
    DASHES,
    "",
    "From: Bob Day <bob.day>",
    "Subject: Agenda",
    "",
    "Item one",
    "",
    "-- End --")

WIDGET_OUTPUT = crlf(
    "Date: Mon, 2 Oct 2000 09:00:00 +0100",
    "From: Widget List Digest <widget-list-owner>",
    "To: Widget List <widget-list>",
    "Subject: Converted Widget List Digest, Vol 1 #12",
    "X-Comments: Content-Type: text/plain; charset=us-ascii",
    "MIME-Version: 1.0",
    "Content-type: Multipart/Digest; boundary=Message-Boundary-5383",
    "",
    "--Message-Boundary-5383",
    "",
    "From: Widget List Digest <widget-list-owner>",
    "Subject: Widget List Digest, Vol 1 #12",
    "Date: Mon, 01 Jan 1980 00:00 +0000",
    "",
    "This digest file has been Multi-Part MIME'd",
    "using KIVELTON v 2.4 by the KIVELTON developers",
    "https://kivelton.example.org/",
    "",
    "Topics: Meeting notes; Agenda",
    "",
    "--Message-Boundary-5383",
    "",
    "Date: Tue, 3 Oct 2000 10:15:00 +0100",
    "Subject: Re: Meeting notes",
    "Reply-To: widget-list",
    "From: Ann Lee <ann.lee>",
    "CC: Ann Lee <ann.lee>",
    "",
    "Reply to Sender: mailto:ann.lee",
    "Reply to List: mailto:widget-list",
    "",
    "Thanks, I will be there.",
    "",
    "--Message-Boundary-5383",
    "",
    "Subject: Agenda",
    "Reply-To: widget-list",
    "From: Bob Day <bob.day>",
    "CC: Bob Day <bob.day>",
    "",
    "Reply to Sender: mailto:bob.day",
    "Reply to List: mailto:widget-list",
    "",
    "Item one",
    "",
    "",
    "--Message-Boundary-5383--",
    "",
    "-- End --",
    "")

# What report mode adds to the console after the banner.
WIDGET_REPORT = crlf(
    "Message about Re: Meeting notes from Ann Lee <ann.lee>",
    "Message about Agenda from Bob Day <bob.day>",
    "Found  2  messages.")


def snapshot(root):
    """Everything below `root`: directories, links (with their targets) and
    files (with their bytes and permission bits)."""
    found = {}
    for top, dirs, names in os.walk(root):
        for name in dirs + names:
            full = os.path.join(top, name)
            rel = os.path.relpath(full, root)
            if os.path.islink(full):
                found[rel] = ("link", os.readlink(full))
            elif os.path.isdir(full):
                found[rel] = ("dir",)
            else:
                with open(full, "rb") as f:
                    found[rel] = ("file", f.read(), os.stat(full).st_mode & 0o7777)
    return found


class CommandLineCase(ScratchTestCase):
    def mkdir(self, *names):
        for name in names:
            os.makedirs(self.path(name), exist_ok=True)

    def snapshot(self):
        return snapshot(self.dir)

    def assertConverted(self, run, console, output_name, input_name, before):
        """A complete run: the console, the output holding the whole
        conversion, the input gone, nothing else changed."""
        self.assertEqual(run.console, console)
        self.assertEqual(run.returncode, 0)
        self.assertFalse(self.exists(input_name), "the input is deleted")
        self.assertTrue(self.exists(output_name), "the output is created")
        self.assertEqual(self.read(output_name), WIDGET_OUTPUT)
        after = self.snapshot()
        del after[output_name]
        expected = dict(before)
        del expected[input_name]
        self.assertEqual(after, expected, "nothing else changes")


class WorkedExamplesTest(CommandLineCase):
    """The command tails of the usage text and their neighbours, each
    converting the same digest."""

    # dirs to create, input file on disk, arguments, banner names, output
    # file on disk, report mode
    CASES = [
        ("plain", ["out"], "32424232.tmp", ["out", "32424232.tmp"],
         b"32424232.TMP", b"OUT\\!2424232.cnm", "out/!2424232.cnm", False),
        ("switch glued to the name", ["out"], "32424232.tmp", ["out", "32424232.tmp/check"],
         b"32424232.TMP", b"OUT\\!2424232.cnm", "out/!2424232.cnm", True),
        ("switch after a blank in one argument", ["out"], "32424232.tmp",
         ["out", "32424232.tmp /CHECK"],
         b"32424232.TMP ", b"OUT\\!2424232.cnm", "out/!2424232.cnm", True),
        ("switch as a third argument", ["out"], "32424232.tmp", ["out", "32424232.tmp", "/check"],
         b"32424232.TMP ", b"OUT\\!2424232.cnm", "out/!2424232.cnm", True),
        ("switch in mixed case", ["out"], "32424232.tmp", ["out", "32424232.tmp", "/ChecK"],
         b"32424232.TMP ", b"OUT\\!2424232.cnm", "out/!2424232.cnm", True),
        ("base from the last eight bytes of the stem", ["out", "pmail/mail"],
         "pmail/mail/1234.tmp", ["out", "pmail\\mail\\1234.tmp"],
         b"PMAIL\\MAIL\\1234.TMP", b"OUT\\!234.cnm", "out/!234.cnm", False),
        ("directory already ending in a backslash", ["out"], "32424232.tmp",
         ["out\\", "32424232.tmp"],
         b"32424232.TMP", b"OUT\\!2424232.cnm", "out/!2424232.cnm", False),
        ("drive with a relative directory", ["out"], "32424232.tmp", ["c:out", "32424232.tmp"],
         b"32424232.TMP", b"C:OUT\\!2424232.cnm", "out/!2424232.cnm", False),
        ("destination is the working directory", [], "32424232.tmp", [".", "32424232.tmp"],
         b"32424232.TMP", b".\\!2424232.cnm", "!2424232.cnm", False),
        ("one-byte stem", ["out"], "x.tmp", ["out", "x.tmp"],
         b"X.TMP", b"OUT\\!.cnm", "out/!.cnm", False),
        ("dot in a directory name cuts the stem", ["out", "my.dir"], "my.dir/32424232.tmp",
         ["out", "my.dir\\32424232.tmp"],
         b"MY.DIR\\32424232.TMP", b"OUT\\!Y.cnm", "out/!Y.cnm", False),
        ("two backslashes in the eight bytes", ["out/!emp", "x/temp"], "x/temp/ab.tmp",
         ["out", "x\\temp\\ab.tmp"],
         b"X\\TEMP\\AB.TMP", b"OUT\\!EMP\\AB.cnm", "out/!emp/AB.cnm", False),
        ("nine-byte directory part fitted to eight plus one", ["out", "abcdefgh.i"],
         "abcdefgh.i/x.tmp", ["out", "abcdefghi\\x.tmp"],
         b"ABCDEFGHI\\X.TMP", b"OUT\\!.cnm", "out/!.cnm", False),
        ("extension bytes after the third dropped", ["out"], "digest.tex",
         ["out", "digest.text"],
         b"DIGEST.TEXT", b"OUT\\!IGEST.cnm", "out/!IGEST.cnm", False),
        ("dot-dot inside the destination", ["out", "sub"], "32424232.tmp",
         ["sub\\..\\out", "32424232.tmp"],
         b"32424232.TMP", b"SUB\\..\\OUT\\!2424232.cnm", "out/!2424232.cnm", False),
        ("dot part in the destination", ["out"],
         "32424232.tmp", [".\\out", "32424232.tmp"],
         b"32424232.TMP", b".\\OUT\\!2424232.cnm", "out/!2424232.cnm", False),
    ]

    def test_conversions(self):
        for label, dirs, input_name, args, in_text, out_text, output_name, report in self.CASES:
            with self.subTest(label):
                if ON_WINDOWS and args[0].lower().startswith("c:") and args[0][2:3] != "\\":
                    self.skipTest("on Windows C: is the system's own drive, not the host root")
                self.setUp()
                self.mkdir(*dirs)
                self.write(input_name, WIDGET_INPUT)
                before = self.snapshot()
                run = self.kivelton(*args)
                console = banner(in_text, out_text) + (WIDGET_REPORT if report else b"")
                self.assertConverted(run, console, output_name, input_name, before)

    def test_leading_blank_finds_a_host_name_with_that_blank(self):
        # Two blanks between the arguments: inputPath is " 1234.TMP", which
        # the name rule keeps as it is and the lookup finds " 1234.tmp".
        self.mkdir("out")
        self.write(" 1234.tmp", WIDGET_INPUT)
        self.write("1234.tmp", b"not this one")
        before = self.snapshot()
        run = self.kivelton("out", "", "1234.tmp")
        self.assertConverted(run, banner(b" 1234.TMP", b"OUT\\!1234.cnm"), "out/!1234.cnm",
                             " 1234.tmp", before)

    @unittest.skipIf(ON_WINDOWS, "on Windows C: is the system's own drive, not the host root")
    def test_absolute_input_on_drive_c(self):
        # C:\TMP\... is /tmp/...; the scratch name is too long for a DOS
        # name, so the input goes into a short directory of its own.
        short = tempfile.mkdtemp(prefix="", dir="/tmp")
        self.addCleanup(shutil.rmtree, short, True)
        leaf = os.path.basename(short)
        if len(leaf) > 8 or not all(c.isalnum() or c == "_" for c in leaf):
            self.skipTest("no short scratch name")
        with open(os.path.join(short, "32424232.tmp"), "wb") as f:
            f.write(WIDGET_INPUT)
        self.mkdir("out")
        name = "c:\\tmp\\" + leaf + "\\32424232.tmp"
        run = self.kivelton("out", name)
        self.assertEqual(run.console, banner(name.upper().encode(), b"OUT\\!2424232.cnm"))
        self.assertEqual(self.read("out/!2424232.cnm"), WIDGET_OUTPUT)
        self.assertEqual(os.listdir(short), [])

    def test_destination_above_the_working_directory(self):
        # ".." climbs out of the working directory; run from a subdirectory.
        self.mkdir("work", "mail")
        self.write("work/32424232.tmp", WIDGET_INPUT)
        done = self.run_program([*RUNNER, KIVELTON, "..\\mail", "32424232.tmp"], True,
                                cwd=self.path("work"), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True, timeout=30)
        self.assertEqual(done.stderr, b"")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout, banner(b"32424232.TMP", b"..\\MAIL\\!2424232.cnm"))
        self.assertEqual(self.files(), ["mail/!2424232.cnm"])
        self.assertEqual(self.read("mail/!2424232.cnm"), WIDGET_OUTPUT)


class HostLookupTest(CommandLineCase):
    """Upper-cased DOS names find host files of any letter case."""

    def test_input_and_destination_in_other_cases(self):
        self.mkdir("Out")
        self.write("Digest.txt", WIDGET_INPUT)
        before = self.snapshot()
        run = self.kivelton("out", "digest.TXT")
        self.assertConverted(run, banner(b"DIGEST.TXT", b"OUT\\!IGEST.cnm"), "Out/!IGEST.cnm",
                             "Digest.txt", before)

    def test_exact_upper_case_name_wins(self):
        self.mkdir("out", "OUT")
        self.write("32424232.tmp", WIDGET_INPUT)
        run = self.kivelton("out", "32424232.tmp")
        self.assertEqual(run.console, banner(b"32424232.TMP", b"OUT\\!2424232.cnm"))
        self.assertEqual(self.files(), ["OUT/!2424232.cnm"])

    @unittest.skipIf(ON_WINDOWS, "Windows names ignore letter case: the system picks the entry")
    def test_first_match_in_sorted_order(self):
        self.mkdir("oUT", "Out")
        self.write("32424232.tmp", WIDGET_INPUT)
        self.kivelton("out", "32424232.tmp")
        self.assertEqual(self.files(), ["Out/!2424232.cnm"])


class ReplacedOutputTest(CommandLineCase):
    """An existing output file is replaced and ends up exactly as long as the
    new conversion."""

    def test_longer_file_is_cut(self):
        for on_disk in ["out/!2424232.cnm", "out/!2424232.CNM"]:
            with self.subTest(on_disk):
                self.setUp()
                self.mkdir("out")
                self.write("32424232.tmp", WIDGET_INPUT)
                self.write(on_disk, b"old contents\r\n" * 1000)
                run = self.kivelton("out", "32424232.tmp")
                self.assertEqual(run.console, banner(b"32424232.TMP", b"OUT\\!2424232.cnm"))
                self.assertEqual(self.files(), [on_disk])
                self.assertEqual(self.read(on_disk), WIDGET_OUTPUT)


class UsageScreenTest(CommandLineCase):
    """Without a blank in the argument text the run shows the usage screen
    and touches no file."""

    CASES = [
        ("no arguments", []),
        ("one empty argument", [""]),
        ("two empty arguments", ["", ""]),
        ("one argument of blanks", ["   "]),
        ("directory alone", ["out"]),
        ("switch first", ["/check", "out", "32424232.tmp"]),
        ("slash cuts the directory", ["out/mail", "32424232.tmp"]),
        ("blanks then one argument", ["  ", "out"]),
    ]

    def test_usage_path(self):
        for label, args in self.CASES:
            with self.subTest(label):
                self.setUp()
                self.mkdir("out", "OUT")
                self.write("32424232.tmp", WIDGET_INPUT)
                self.write("out/!2424232.cnm", b"old")
                before = self.snapshot()
                run = self.kivelton(*args)
                self.assertTrue(
                    run.console.startswith(BANNER_HEAD + b"by the KIVELTON developers\r\n"),
                    run.console)
                self.assertIn(b" a destination directory!\r\n", run.console)
                self.assertNotIn(b"Converting digest", run.console)
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.snapshot(), before)


class BannerFitTest(CommandLineCase):
    """With standard output redirected, an item of banner line 3 that does
    not fit in the rest of the 80-column line starts on a new line."""

    EIGHT = ["aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eeeeeeee"]

    # destination, input path, line 3 as shown (the pieces joined by the
    # line ends the fit rule puts in)
    CASES = [
        # A 57-byte input name ends exactly in column 80; " to " then starts
        # a new line.
        ("out", "\\".join(EIGHT) + "\\32424232.tmp",
         b"Converting digest from " + b"\\".join(e.upper().encode() for e in EIGHT) +
         b"\\32424232.TMP\r\n to OUT\\!2424232.cnm"),
        # A 59-byte input name goes to a line of its own.
        ("out", "\\".join(EIGHT) + "\\f\\32424232.tmp",
         b"Converting digest from \r\n" + b"\\".join(e.upper().encode() for e in EIGHT) +
         b"\\F\\32424232.TMP to OUT\\!2424232.cnm"),
        # A 41-byte output name ends exactly in column 80.
        ("aaaaaaaa\\bbbbbbbb\\cccccccc\\d", "32424232.tmp",
         b"Converting digest from 32424232.TMP to AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\D\\!2424232.cnm"),
        # A 42-byte output name starts a new line.
        ("aaaaaaaa\\bbbbbbbb\\cccccccc\\dd", "32424232.tmp",
         b"Converting digest from 32424232.TMP to \r\n"
         b"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DD\\!2424232.cnm"),
    ]

    def test_line_three(self):
        for dest, input_name, line in self.CASES:
            with self.subTest(line=line):
                self.setUp()
                self.mkdir(dest.replace("\\", "/"))
                self.write(input_name.replace("\\", "/"), WIDGET_INPUT)
                run = self.kivelton(dest, input_name)
                self.assertEqual(run.console, BANNER_HEAD + line + b"\r\n" + BANNER_TAIL)
                self.assertFalse(self.exists(input_name.replace("\\", "/")))


if __name__ == "__main__":
    unittest.main()
