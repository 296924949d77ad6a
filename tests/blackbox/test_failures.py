"""Runs that end with the failure report: the report on the console, the
input left as it was, and the output absent or holding exactly what was
written before the failure."""

import os
import re
import resource
import signal
import unittest

from harness import BANNER_HEAD, BANNER_TAIL, ON_WINDOWS, SOURCE, ScratchTestCase, banner, crlf
from test_command_line import WIDGET_INPUT, WIDGET_OUTPUT, WIDGET_REPORT, snapshot

FILE_NOT_FOUND = "File not found"
PATH_NOT_FOUND = "Path not found"
ACCESS = "Path/File access error"
ALREADY_OPEN = "File already open"
BAD_NAME = "Bad file name"
DEVICE = "Device unavailable"
PAST_END = "Input past end of file"
DISK_FULL = "Disk full"
ILLEGAL = "Illegal function call"

STANDARD_BANNER = banner(b"32424232.TMP", b"OUT\\!2424232.cnm")


def fitted_banner(line3):
    """The banner with line 3 as given, line ends of the fit rule included."""
    return BANNER_HEAD + line3 + b"\r\n" + BANNER_TAIL


class FailureCase(ScratchTestCase):
    def mkdir(self, *names):
        for name in names:
            os.makedirs(self.path(name), exist_ok=True)

    def snapshot(self):
        return snapshot(self.dir)

    def prepare(self, dirs, files):
        self.mkdir(*dirs)
        for name, data in files.items():
            self.write(name, data)
        return self.snapshot()


class BeforeBannerTest(FailureCase):
    """Names from which no output name can be built: error 5 is the only
    output, before any banner line and before any file is opened."""

    CASES = [
        ("input name without a dot", ["out"], {"32424232": WIDGET_INPUT}, ["out", "32424232"]),
        ("empty input name before the switch", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["out", "/check"]),
        ("empty input name after a trailing blank", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["out", ""]),
        ("dot as the first byte", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["out", ".\\32424232.tmp"]),
        ("eight bytes ending in their only backslash", ["out", "abcdefg"],
         {"abcdefg/.tmp": WIDGET_INPUT, "32424232.tmp": WIDGET_INPUT},
         ["out", "abcdefg\\.tmp"]),
        ("dot-dot before the file name", ["out", "in"],
         {"in/32424232.tmp": WIDGET_INPUT, "32424232.tmp": WIDGET_INPUT},
         ["out", "in\\..\\32424232.tmp"]),
        ("missing destination does not come first", [], {"32424232": WIDGET_INPUT},
         ["nodir", "32424232"]),
    ]

    def test_error_5(self):
        for label, dirs, files, args in self.CASES:
            with self.subTest(label):
                self.setUp()
                before = self.prepare(dirs, files)
                run = self.kivelton(*args)
                self.assertFailure(run, ILLEGAL)
                self.assertEqual(self.snapshot(), before)


class OpeningTest(FailureCase):
    """Failures of opening the input or the output: the report follows the
    banner, no output file is made and every file stays as it was."""

    LONG_DIRS = "\\".join(["aaaaaaaa"] * 13)

    # label, dirs, files, arguments, banner, message
    CASES = [
        ("missing input", ["out"], {}, ["out", "32424232.tmp"],
         banner(b"32424232.TMP", b"OUT\\!2424232.cnm"), FILE_NOT_FOUND),
        ("missing input is found before the missing destination", [], {},
         ["out", "32424232.tmp"], banner(b"32424232.TMP", b"OUT\\!2424232.cnm"), FILE_NOT_FOUND),
        ("missing input directory", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["out", "nodir\\32424232.tmp"],
         banner(b"NODIR\\32424232.TMP", b"OUT\\!2424232.cnm"), PATH_NOT_FOUND),
        ("input path through a file", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["out", "32424232.tmp\\x.tmp"],
         banner(b"32424232.TMP\\X.TMP", b"OUT\\!2424232.cnm"), PATH_NOT_FOUND),
        ("missing destination", [], {"32424232.tmp": WIDGET_INPUT}, ["out", "32424232.tmp"],
         banner(b"32424232.TMP", b"OUT\\!2424232.cnm"), PATH_NOT_FOUND),
        ("output in a missing subdirectory", ["out", "x/temp"], {"x/temp/ab.tmp": WIDGET_INPUT},
         ["out", "x\\temp\\ab.tmp"],
         banner(b"X\\TEMP\\AB.TMP", b"OUT\\!EMP\\AB.cnm"), PATH_NOT_FOUND),
        ("a directory as input", ["out", "box.tmp"], {}, ["out", "box.tmp"],
         banner(b"BOX.TMP", b"OUT\\!OX.cnm"), ACCESS),
        ("a directory as output", ["out/!2424232.cnm"], {"32424232.tmp": WIDGET_INPUT},
         ["out", "32424232.tmp"], banner(b"32424232.TMP", b"OUT\\!2424232.cnm"), ACCESS),
        ("output names the input", ["out"], {"out/!2424232.cnm": WIDGET_INPUT},
         ["out", "out\\!2424232.cnm"],
         banner(b"OUT\\!2424232.CNM", b"OUT\\!2424232.cnm"), ALREADY_OPEN),
        ("output names the input in another spelling", ["out", "sub"],
         {"out/!2424232.cnm": WIDGET_INPUT}, ["c:sub\\..\\out", "out\\!2424232.cnm"],
         banner(b"OUT\\!2424232.CNM", b"C:SUB\\..\\OUT\\!2424232.cnm"), ALREADY_OPEN),
        ("device as input", ["out"], {"cons:x.tmp": WIDGET_INPUT}, ["out", "cons:x.tmp"],
         banner(b"CONS:X.TMP", b"OUT\\!ONS:X.cnm"), DEVICE),
        ("device as destination", ["cons:"], {"32424232.tmp": WIDGET_INPUT},
         ["cons:", "32424232.tmp"], banner(b"32424232.TMP", b"CONS:\\!2424232.cnm"), DEVICE),
        ("other drive for the input", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["out", "d:32424232.tmp"], banner(b"D:32424232.TMP", b"OUT\\!2424232.cnm"), DEVICE),
        ("other drive for the destination", ["mail"], {"32424232.tmp": WIDGET_INPUT},
         ["d:\\mail", "32424232.tmp"], banner(b"32424232.TMP", b"D:\\MAIL\\!2424232.cnm"), DEVICE),
        ("bad byte in the destination", ["o+t"], {"32424232.tmp": WIDGET_INPUT},
         ["o+t", "32424232.tmp"], banner(b"32424232.TMP", b"O+T\\!2424232.cnm"), BAD_NAME),
        ("destination above the root", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["c:\\..\\out", "32424232.tmp"],
         banner(b"32424232.TMP", b"C:\\..\\OUT\\!2424232.cnm"), BAD_NAME),
        ("output part beginning with a dot", ["out", "a"], {"a/32424232.tmp": WIDGET_INPUT},
         ["out", "a\\b\\..\\32424232.tmp"],
         banner(b"A\\B\\..\\32424232.TMP", b"OUT\\!\\.cnm"), BAD_NAME),
        # " 32424232.TMP": nine bytes before the dot, so a dot goes in before
        # the ninth and the real dot is a second one.
        ("leading blank and eight-byte name", ["out"], {"32424232.tmp": WIDGET_INPUT},
         ["out", "", "32424232.tmp"],
         banner(b" 32424232.TMP", b"OUT\\!2424232.cnm"), BAD_NAME),
        ("leading blank and no host name with it", ["out"], {"1234.tmp": WIDGET_INPUT},
         ["out", " 1234.tmp"], banner(b" 1234.TMP", b"OUT\\!1234.cnm"), FILE_NOT_FOUND),
        ("wildcard input", ["out"], {"32424232.tmp": WIDGET_INPUT}, ["out", "*.tmp"],
         banner(b"*.TMP", b"OUT\\!.cnm"), BAD_NAME),
        ("resolved name of 129 bytes", ["out"], {}, ["out", LONG_DIRS + "\\abcde.tmp"],
         fitted_banner(b"Converting digest from \r\n" + LONG_DIRS.upper().encode() +
                       b"\\ABCDE.TMP\r\n to OUT\\!BCDE.cnm"), PATH_NOT_FOUND),
        ("resolved name of 130 bytes", ["out"], {}, ["out", LONG_DIRS + "\\abcdef.tmp"],
         fitted_banner(b"Converting digest from \r\n" + LONG_DIRS.upper().encode() +
                       b"\\ABCDEF.TMP\r\n to OUT\\!BCDEF.cnm"), BAD_NAME),
    ]

    # Bytes the name rule refuses in an input name; a host file of that
    # name exists, so only the rule can refuse it.
    BAD_BYTES = ['+', ',', ';', '<', '=', '>', '[', ']', '|', '"', '\t', ':']

    def check(self, dirs, files, args, console, message):
        before = self.prepare(dirs, files)
        run = self.kivelton(*args)
        self.assertFailure(run, message, console)
        self.assertEqual(self.snapshot(), before)

    def test_opening_failures(self):
        for label, dirs, files, args, console, message in self.CASES:
            with self.subTest(label):
                if ON_WINDOWS and args[0].lower().startswith("c:") and args[0][2:3] != "\\":
                    self.skipTest("on Windows C: is the system's own drive, not the host root")
                self.setUp()
                self.check(dirs, files, args, console, message)

    def test_refused_bytes_in_the_input_name(self):
        for byte in self.BAD_BYTES:
            with self.subTest(byte=byte):
                self.setUp()
                name = "ab" + byte + "c.tmp"
                stem = ("AB" + byte + "C").encode()
                self.check(["out"], {name: WIDGET_INPUT}, ["out", name],
                           banner(stem + b".TMP", b"OUT\\!" + stem[1:] + b".cnm"), BAD_NAME)


class LinkedOutputTest(FailureCase):
    """An output name that reaches the open input through a link is refused
    before anything is written."""

    def test_links(self):
        cases = [
            ("symbolic link", lambda: os.symlink("../32424232.tmp", self.path("out/!2424232.cnm"))),
            ("hard link", lambda: os.link(self.path("32424232.tmp"),
                                          self.path("out/!2424232.cnm"))),
        ]
        for label, link in cases:
            with self.subTest(label):
                self.setUp()
                before_link = self.prepare(["out"], {"32424232.tmp": WIDGET_INPUT})
                link()
                before = self.snapshot()
                self.assertNotEqual(before, before_link)
                run = self.kivelton("out", "32424232.tmp")
                self.assertFailure(run, ALREADY_OPEN, STANDARD_BANNER)
                self.assertEqual(self.snapshot(), before)

    def test_linked_directory(self):
        self.write("!2424232.cnm", WIDGET_INPUT)
        os.symlink(".", self.path("out"))
        before = self.snapshot()
        run = self.kivelton("out", "!2424232.cnm")
        self.assertFailure(run, ALREADY_OPEN, banner(b"!2424232.CNM", b"OUT\\!2424232.cnm"))
        self.assertEqual(self.snapshot(), before)


class ReadOnlyTest(FailureCase):
    """A file without owner write permission can be neither replaced nor
    deleted."""

    def test_read_only_input_is_converted_but_stays(self):
        for args, console in [(["out", "32424232.tmp"], STANDARD_BANNER),
                              (["out", "32424232.tmp/check"], STANDARD_BANNER + WIDGET_REPORT)]:
            with self.subTest(args=args):
                self.setUp()
                self.prepare(["out"], {"32424232.tmp": WIDGET_INPUT})
                os.chmod(self.path("32424232.tmp"), 0o444)
                run = self.kivelton(*args)
                self.assertFailure(run, ACCESS, console)
                self.assertEqual(self.files(), ["32424232.tmp", "out/!2424232.cnm"])
                self.assertEqual(self.read("32424232.tmp"), WIDGET_INPUT)
                self.assertEqual(self.read("out/!2424232.cnm"), WIDGET_OUTPUT)

    def test_read_only_output_keeps_its_bytes(self):
        self.prepare(["out"], {"32424232.tmp": WIDGET_INPUT, "out/!2424232.cnm": b"old mail\r\n"})
        os.chmod(self.path("out/!2424232.cnm"), 0o444)
        before = self.snapshot()
        run = self.kivelton("out", "32424232.tmp")
        self.assertFailure(run, ACCESS, STANDARD_BANNER)
        self.assertEqual(self.snapshot(), before)


class PartialOutputTest(FailureCase):
    """A failure inside the conversion leaves the lines written so far."""

    CASES = [
        ("header without the empty line",
         crlf("Subject: Tea", "From: Ann Lee <ann.lee>"),
         crlf("Subject: Converted Tea", "From: Ann Lee <ann.lee>")),
        ("last header line without a line end",
         b"Date: today\r\nTo: list",
         crlf("Date: today", "To: list")),
        ("empty input", b"", b""),
        ("Ctrl-Z inside the header",
         b"Date: today\r\n\x1aSubject: x\r\n\r\nbody\r\n",
         crlf("Date: today")),
        # A lone LF ends no line: the whole file is one header line, whose
        # LFs are written as blanks, so that it stays one line of the header.
        ("lines ended by LF alone",
         b"Date: today\nSubject: Tea\n\nbody\n",
         b"Date: today Subject: Tea  body \r\n"),
    ]

    def test_input_past_end(self):
        for label, data, written in self.CASES:
            for old in [None, b"x" * 5000]:
                with self.subTest(label, old_output=old is not None):
                    self.setUp()
                    files = {"32424232.tmp": data}
                    if old is not None:
                        files["out/!2424232.cnm"] = old
                    self.prepare(["out"], files)
                    run = self.kivelton("out", "32424232.tmp")
                    self.assertFailure(run, PAST_END, STANDARD_BANNER)
                    self.assertEqual(self.files(), ["32424232.tmp", "out/!2424232.cnm"])
                    self.assertEqual(self.read("32424232.tmp"), data)
                    self.assertEqual(self.read("out/!2424232.cnm"), written)

    @unittest.skipIf(ON_WINDOWS, "wine reports a Unix file size limit as a device error, "
                     "not as a full disk")
    def test_disk_full(self):
        # A file size limit stands in for a full disk: every write past it
        # is cut short. The last limit leaves out only the final byte, so
        # the failure comes with the last, partial block at closing.
        for limit in [0, 512, 700, len(WIDGET_OUTPUT) - 1]:
            with self.subTest(limit=limit):
                self.setUp()

                def full_disk():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

                self.prepare(["out"], {"32424232.tmp": WIDGET_INPUT})
                run = self.kivelton("out", "32424232.tmp", preexec_fn=full_disk)
                self.assertFailure(run, DISK_FULL, STANDARD_BANNER)
                self.assertEqual(self.files(), ["32424232.tmp", "out/!2424232.cnm"])
                self.assertEqual(self.read("32424232.tmp"), WIDGET_INPUT)
                self.assertEqual(self.read("out/!2424232.cnm"), WIDGET_OUTPUT[:limit])


if __name__ == "__main__":
    unittest.main()


class DocumentedAddressTest(FailureCase):
    """The README and the manual page show the report of a missing input
    with its address. The address names a place in the source, so moving
    that code moves it: this fails until the documents follow."""

    def documented(self, name):
        with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
            found = re.findall(r"File not found in module KIVELTON at address [0-9A-F]{4}:[0-9A-F]{4}",
                               f.read())
        self.assertEqual(len(set(found)), 1, name + " shows one example report")
        return found[0]

    def test_missing_input_gives_the_documented_report(self):
        self.mkdir("out")
        run = self.kivelton("out", "12345678.tmp")
        example = self.documented("README.md")
        self.assertEqual(self.documented(os.path.join("doc", "kivelton.1")), example)
        self.assertTrue(run.console.endswith(b"\r\n" + example.encode() + b"\r\n"), run.console)
