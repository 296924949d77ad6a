"""kivelton-filter, the program for Unix mail systems: one message from a
file or standard input, the converted message on standard output, its
lines on standard error and its exit status."""

import base64
import os
import re
import resource
import shutil
import subprocess
import threading
import unittest

from harness import FILTER, ON_WINDOWS, RUNNER, SOURCE, ScratchTestCase, crlf, sweep_memory_limit
import test_conversion as conversion
from test_safe_files import STOP_LIBRARY, sanitized

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
SAMPLE = os.path.join(SOURCE, "examples", "garden-digest.txt")
REPORT = re.compile(rb"([^\r\n]*) in module KIVELTON at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")
# What the filter says where kivelton reports a failure after a contained
# message: only a line too long, or a text too long, can fail there.
FILTER_LINES = {b"Illegal function call": rb"line [1-9][0-9]*( is 32,767 bytes or longer|: a "
                                          rb"header value passes 32,766 bytes)"}
BOUNDARY = b"--Message-Boundary-5383"
STAR_DATE = b"Date : 31 Dec 2099 00:00:00 +0000"


def holds_contained_message(converted):
    """Whether kivelton's output (whole, or as far as a failure let it come)
    holds a contained message: a part, after the digest's own, whose
    made-up header has a Date, Subject or From line, after the header of
    the list's own that "*****" lines wrote."""
    lines = converted.replace(b"\r\n", b"\n").split(b"\n")
    openings = [at for at, line in enumerate(lines) if line == BOUNDARY]
    for at in openings[1:]:
        block = at + 2  # the part's opening is its boundary and an empty line
        while lines[block + 2:block + 3] == [STAR_DATE]:
            block += 6
        if lines[block].startswith((b"Date: ", b"Subject: ", b"Reply-To: ")):
            return True
    return False
PASSED = b"kivelton-filter: already MIME, passed through unchanged\n"
OUTPUT_BLOCK = 16384  # the filter writes its output in blocks of this size


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lf(data):
    """Each CR LF as LF."""
    return data.replace(b"\r\n", b"\n")


def crlf_clean(data):
    """Every CR is followed by LF and every LF follows a CR."""
    return data.count(b"\r") == data.count(b"\n") == data.count(b"\r\n")


def golden_digests():
    return [("golden widget digest", read(os.path.join(GOLDEN, "widget-digest.txt"))),
            ("bundled garden digest", read(SAMPLE))]


def table_digests():
    """The inputs of the conversion tables, as their tests build them."""
    found = []
    for name, given, *_ in conversion.HEADER_CASES:
        found.append(("header: " + name, crlf(*(given + [""] + conversion.HEADER_PROBE_BODY))))
    for name, body, *_ in conversion.SPLIT_CASES:
        found.append(("split: " + name, crlf(*(conversion.HEADER_IN + body))))
    for name, given, *_ in conversion.SUB_HEADER_CASES:
        found.append(("sub-header: " + name,
                      crlf(*(conversion.HEADER_IN + conversion.LEAD + given + ["", "Body text"]))))
    found += [
        ("no body", crlf("Subject: b", "")),
        ("no empty line after the header", crlf("From: a", "Subject: b")),
        ("empty message", b""),
        ("Ctrl-Z inside the header", b"Subject: b\r\n\x1a\r\n\r\nText\r\n"),
        ("a body line of 32,766 bytes", crlf(*(conversion.HEADER_IN + ["x" * 32766, "after"]))),
        ("a body line of 32,767 bytes", crlf(*(conversion.HEADER_IN + ["x" * 32767, "after"]))),
        ("a header line of 32,767 bytes", crlf("Date: now", "X-Long: " + "y" * 32759, "", "I")),
        ("a subject too long to convert", crlf("Subject: " + "s" * 32749, "", "Intro")),
    ]
    return found


def format_digests():
    """The inputs of the table of digest formats, for kivelton's "/ALL"."""
    return [("format: " + name, crlf(*(conversion.HEADER_IN + ["Intro"] + body)))
            for name, body, *_ in conversion.FORMAT_CASES]


def declares_multipart(data):
    """Whether a header line of a CR LF message declares a multipart type."""
    lines = data.split(b"\r\n")
    for at, line in enumerate(lines):
        if line.strip(b" ") == b"":
            return False
        if line.lower().startswith(b"content-type:"):
            value = line[13:].lstrip(b" \t")
            if value == b"" and at + 1 < len(lines) and lines[at + 1][:1] in (b" ", b"\t"):
                value = lines[at + 1].lstrip(b" \t")
            if value.lower().startswith(b"multipart/"):
                return True
    return False


def asCrLf(data):
    """What the filter reads in LF mode: every LF without a CR before it as CR LF."""
    return re.sub(rb"(?<!\r)\n", b"\r\n", data)


class FilterCase(ScratchTestCase):

    def kivelton_conversion(self, data, *switches):
        """kivelton's output file for `data` and its failure report, if any."""
        for name in self.files():
            os.remove(self.path(name))
        os.makedirs(self.path("mail"), exist_ok=True)
        self.write("32424232.tmp", data)
        run = self.kivelton("mail", "32424232.tmp", *switches)
        output = self.read(os.path.join("mail", "!2424232.cnm"))
        report = REPORT.search(run.console)
        return output, report.group(1) if report else None

    def assertFilterGives(self, data, output, report, *args):
        """The filter writes `output` for `data`, and fails where kivelton
        reports a failure: status 65 and its one line. A message whose
        conversion comes to no contained message, it passes through as it
        came, with status 0; an empty one fails."""
        run = self.filter(*args, data=data)
        if data == b"":
            self.assertEqual((run.returncode, run.output), (65, b""))
            self.assertEqual(run.errors, b"kivelton-filter: the message is empty\n")
        elif not holds_contained_message(output):
            self.assertTrue(run.output == data, "passed through")
            self.assertEqual((run.returncode, run.errors), (0, b""))
        elif report is None:
            self.assertTrue(run.output == output, "the bytes of the conversion")
            self.assertEqual((run.returncode, run.errors), (0, b""))
        else:
            # Of kivelton's output, only the blocks written before the failure.
            self.assertTrue(output.startswith(run.output), "a start of the conversion's bytes")
            self.assertEqual(len(run.output) % OUTPUT_BLOCK, 0)
            self.assertRegex(run.errors, b"^kivelton-filter: " + FILTER_LINES[report] + b"\n$")
            self.assertEqual(run.returncode, 65)


class EveryHostTest(FilterCase):
    """Also run against kivelton-filter.exe under wine."""

    def test_golden_digest_from_standard_input_in_both_line_ends(self):
        digest = read(os.path.join(GOLDEN, "widget-digest.txt"))
        converted = read(os.path.join(GOLDEN, "widget-digest.cnm"))
        self.assertFilterGives(digest, converted, None)
        self.assertFilterGives(lf(digest), lf(converted), None)
        run = self.filter("--check", data=lf(digest))
        self.assertEqual(run.errors, b"Message about Re: Meeting notes from Ann Lee <ann.lee>\n"
                                     b"Message about Agenda from Bob Day <bob.day>\n"
                                     b"Found  2  messages.\n")
        for message, why in [(crlf("Subject: no body", ""), b"the message has no body"),
                             (crlf("Subject: Re: digest mode?", "", "Just text."),
                              b"no digest found")]:
            run = self.filter("-c", data=lf(message))
            self.assertEqual((run.returncode, run.output), (0, lf(message)))
            self.assertEqual(run.errors, b"kivelton-filter: " + why + b", passed through unchanged\n")
        run = self.filter(data=b"")
        self.assertEqual((run.returncode, run.output), (65, b""))
        self.assertEqual(run.errors, b"kivelton-filter: the message is empty\n")

    def test_slash_question_mark_asks_for_the_help_on_windows_alone(self):
        run = self.filter("/?", data=b"unread")
        if ON_WINDOWS:
            self.assertEqual((run.returncode, run.errors), (0, b""))
            self.assertTrue(run.output.startswith(HELP_HEAD), run.output)
        else:
            self.assertEqual((run.returncode, run.output), (66, b""))
            self.assertEqual(run.errors, b"kivelton-filter: /?: No such file or directory\n")


@unittest.skipIf(ON_WINDOWS, "the same-bytes tables run on the POSIX build")
class SameBytesTest(FilterCase):
    """For a message whose every CR is followed by LF and every LF follows a
    CR, the filter writes exactly what kivelton /ALL writes into its .cnm
    file, and with --classic what kivelton writes; for its LF form the LF
    form of those bytes. Where kivelton fails, the filter fails with
    status 65."""

    # (kivelton's switches, the filter's options): the two pairs.
    PAIRS = [(("/all",), ()), ((), ("--classic",))]

    def test_every_golden_digest_and_table_input(self):
        cases = golden_digests() + table_digests()
        cases += [(name, data) for name, data in format_digests() if crlf_clean(data)]
        self.assertGreater(len(cases), 150)
        for name, data in cases:
            self.assertTrue(crlf_clean(data), name)
            for switches, options in self.PAIRS:
                with self.subTest(name, options=options):
                    if declares_multipart(data):
                        self.assertTrue(self.filter(*options, data=data).output == data,
                                        "passed through")
                        continue
                    output, report = self.kivelton_conversion(data, *switches)
                    self.assertFilterGives(data, output, report, *options)
                    self.assertFilterGives(lf(data), lf(output), report, *options)

    def test_the_format_options_and_the_last_one_given(self):
        # The six separator lines divide at the dashes, /ALL at the Mailman
        # 2.0 line too.
        data = crlf(*(conversion.HEADER_IN + ["Intro", "-" * 30, ""] + conversion.message(1) +
                      [conversion.MAILMAN, ""] + conversion.message(2)))
        divided = self.kivelton_conversion(data, "/all")[0]
        classic = self.kivelton_conversion(data)[0]
        self.assertNotEqual(divided, classic)
        for options, output in [((), divided), (("-a",), divided), (("--all-formats",), divided),
                                (("--all",), divided), (("-k",), classic),
                                (("--classic",), classic), (("--cl",), classic),
                                (("-a", "-k"), classic), (("-k", "-a"), divided),
                                (("-ka",), divided), (("--classic", "-c", "--all-formats"), divided),
                                (("-a", "--classic"), classic)]:
            with self.subTest(options=options):
                run = self.filter(*options, data=data)
                self.assertTrue(run.output == output)
                self.assertEqual(run.returncode, 0)

    def test_named_file_as_standard_input(self):
        digest = read(SAMPLE)
        output, _ = self.kivelton_conversion(digest, "/all")
        self.write(os.path.join("Mail Archive", "garden.digest.2004-11.txt"), lf(digest))
        for args in [(os.path.join("Mail Archive", "garden.digest.2004-11.txt"),),
                     (self.path(os.path.join("Mail Archive", "garden.digest.2004-11.txt")),),
                     ("--check", os.path.join("Mail Archive", "garden.digest.2004-11.txt")),
                     ("-",)]:
            with self.subTest(args=args):
                with open(self.path(os.path.join("Mail Archive", "garden.digest.2004-11.txt")),
                          "rb") as message:
                    run = self.filter(*args, stdin=message)
                self.assertTrue(run.output == lf(output))
                self.assertEqual(run.returncode, 0)
        self.assertEqual(self.files(), [os.path.join("Mail Archive", "garden.digest.2004-11.txt"),
                                        "mail/!2424232.cnm"], "the filter writes no file")


# Messages whose first line end is a lone LF, with other line ends later:
# the filter reads each LF without a CR before it as CR LF.
MIXED = [
    ("CR LF after LF", b"Subject: S\nTo: L <l>\r\n\nIntro\r\n" + b"-" * 30 +
     b"\n\r\nFrom: A <a>\nSubject: one\r\n\nText\n"),
    ("lone CRs after LF", b"Subject: S\n\rIntro\r" + b"-" * 30 + b"\r\rFrom: A <a>\rText\n"),
    ("NULs and a Ctrl-Z", b"Sub\0ject: S\n\0\nIn\0tro\n\x1a" + b"-" * 30 + b"\n\nFrom: x\n"),
    ("LF CR", b"Subject: S\n\n\r" + b"-" * 30 + b"\n\n\rFrom: x\n"),
    # More than the look at the header keeps, before the first line end.
    ("two megabytes of NULs first", b"\0" * (2 << 20) + b"Subject: S\n\nIntro\n"),
]

# Messages whose first line end is CR LF or a lone CR: kivelton's text
# rules, a lone LF staying inside its line.
DOS_FIRST = [
    ("lone LF inside a CR LF message", b"Subject: S\r\n\r\na\nb\r\n" + b"-" * 30 +
     b"\r\n\r\nSubject: x\ny\r\n\r\nText\n"),
    ("lone CR first", b"Subject: S\r\rIntro\nmore\r"),
]


@unittest.skipIf(ON_WINDOWS, "run on the POSIX build")
class LineEndTest(FilterCase):

    def test_lf_mode_reads_lone_lfs_as_crlf(self):
        for name, data in MIXED:
            with self.subTest(name):
                output, report = self.kivelton_conversion(asCrLf(data), "/all")
                self.assertNotIn(b"\r", output.replace(b"\r\n", b""))
                self.assertFilterGives(data, lf(output), report)

    def test_crlf_first_keeps_kivelton_text_rules(self):
        for name, data in DOS_FIRST:
            with self.subTest(name):
                output, report = self.kivelton_conversion(data, "/all")
                self.assertFilterGives(data, output, report)


MIME_BODY = ["", "--b", "", "From: a", "", "text", "--b--"]

# (name, header lines, whether the message is MIME already)
MIME_CASES = [
    ("multipart/mixed", ["From: a", "Content-Type: multipart/mixed; boundary=b"], True),
    ("multipart/digest in lower case", ["content-type:multipart/digest; boundary=b"], True),
    ("upper case, tabs and blanks", ["CONTENT-TYPE: \t MULTIPART/ALTERNATIVE"], True),
    ("the value on the folded line", ["Content-Type:", "\tMultipart/Mixed;", " boundary=b"], True),
    ("the value on a line folded with blanks", ["Content-Type:  ", "   multipart/x"], True),
    ("the last header line", ["From: a", "Subject: s", "Content-Type: multipart/mixed"], True),
    ("text/plain", ["Content-Type: text/plain; charset=us-ascii"], False),
    ("multipart without a slash", ["Content-Type: multipart"], False),
    ("another field", ["X-Content-Type: multipart/mixed", "X: Content-Type: multipart/x"], False),
    ("a blank before the colon", ["Content-Type : multipart/mixed"], False),
    ("a folded line that is not the value", ["Content-Type: text/plain;",
                                             "\tboundary=multipart/x"], False),
    ("the next line is not folded", ["Content-Type:", "multipart/mixed: x"], False),
    ("a folded line after a blank one", ["Subject: s", "   ", "Content-Type: multipart/x"],
     False),
]


@unittest.skipIf(ON_WINDOWS, "run on the POSIX build")
class AlreadyMimeTest(FilterCase):

    def test_mime_messages_pass_through_and_others_are_converted(self):
        # The body would divide as a digest: a MIME message is not looked at.
        body = MIME_BODY + ["-" * 30, "", "From: Ann <ann>", "Subject: s", "", "t"]
        for name, header, mime in MIME_CASES:
            for ends in (b"\r\n", b"\n"):
                data = ends.join(line.encode() for line in header + body) + ends
                with self.subTest(name, ends=ends):
                    run = self.filter("-c", data=data)
                    self.assertEqual(run.returncode, 0)
                    if mime:
                        self.assertTrue(run.output == data)
                        self.assertEqual(run.errors, PASSED)
                    else:
                        self.assertIn(b"Content-type: Multipart/Digest; boundary=Message-Boundary"
                                      b"-5383" + ends, run.output)
                        self.assertTrue(run.errors.endswith(b"Found  1  messages.\n"))

    def test_passed_through_byte_for_byte(self):
        for name, data in [
            ("no body at all", b"Content-Type: multipart/mixed; boundary=b\n"),
            ("no empty line after the header", b"From: a\r\nContent-Type: multipart/mixed\r\n"),
            ("Ctrl-Z, NULs, a long line and a lone CR",
             b"Content-type: multipart/digest\n\n\x00\x1a\r" + b"z" * 40000 + b"\nend"),
            ("a digest already converted", read(os.path.join(GOLDEN, "widget-digest.cnm"))),
            ("a large MIME message", b"Content-Type: multipart/mixed; boundary=b\n\n" +
             b"--b\n\nline of text\n" * 100000 + b"--b--\n"),
        ]:
            with self.subTest(name):
                run = self.filter(data=data)
                self.assertEqual((run.returncode, run.errors), (0, b""))
                self.assertTrue(run.output == data)


HELP_HEAD = b"Usage: kivelton-filter [OPTION]... [FILE]\n"


@unittest.skipIf(ON_WINDOWS, "run on the POSIX build")
class OptionTest(FilterCase):

    def test_help_and_version(self):
        for args in [("--help",), ("-h",), ("--he",), ("-c", "--help", "x", "y")]:
            with self.subTest(args=args):
                run = self.filter(*args, data=b"unread")
                self.assertEqual((run.returncode, run.errors), (0, b""))
                self.assertTrue(run.output.startswith(HELP_HEAD), run.output)
                self.assertIn(b"  -c, --check ", run.output)
        for args in [("--version",), ("-V",)]:
            run = self.filter(*args)
            self.assertEqual((run.output, run.errors, run.returncode),
                             (b"kivelton-filter 2.4\n", b"", 0))

    def test_bad_command_lines(self):
        try_help = b"Try 'kivelton-filter --help' for more information.\n"
        for args, message in [
            (("-x",), b"invalid option -- 'x'"),
            (("-cz",), b"invalid option -- 'z'"),
            (("--checks",), b"unrecognized option '--checks'"),
            (("--check=yes",), b"option '--check' doesn't allow an argument"),
            (("one.txt", "two.txt"), b"extra operand 'two.txt'"),
        ]:
            with self.subTest(args=args):
                run = self.filter(*args, data=read(SAMPLE))
                self.assertEqual(run.returncode, 64)
                self.assertEqual(run.output, b"")
                self.assertEqual(run.errors, b"kivelton-filter: " + message + b"\n" + try_help)

    def test_check_lines_are_never_broken(self):
        subject = "s" * 100
        data = lf(crlf(*(conversion.HEADER_IN + ["Intro", "-" * 30, "", "Subject: " + subject,
                                                 "From: abcdef", ""])))
        run = self.filter("--check", data=data)
        self.assertEqual(run.errors, b"Message about " + subject.encode() + b" from abcdef\n"
                                     b"Found  1  messages.\n")
        self.assertEqual(self.filter(data=data).errors, b"", "no banner, no lines without -c")

    def test_options_after_the_file(self):
        self.write("d.txt", lf(read(SAMPLE)))
        run = self.filter("d.txt", "-c")
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.errors.endswith(b"Found  4  messages.\n"))


def close_standard_output():
    os.close(1)


def close_standard_input():
    os.close(0)


@unittest.skipIf(ON_WINDOWS, "the POSIX streams and file system")
class FailureLineTest(FilterCase):
    """Each failure is one line on standard error in the Unix way, with the
    host's own reason where the host refused, its status, and nothing on
    standard output."""

    def test_failure_lines(self):
        os.mkdir(self.path("mail"))
        digest = lf(read(SAMPLE)) * 50
        # After a contained message: a line too long to read, a folded
        # subject that passes a string's length, and a subject and a sender
        # too long for --check's report line together, which is cut short.
        too_long = lf(read(SAMPLE)).replace(b"Bring your spare seeds", b"x" * 40000)
        folded = lf(crlf(*(conversion.HEADER_IN + conversion.LEAD + conversion.message(1) + [
            "-" * 30, "", "Subject: " + "s" * 20000, "\t" + "t" * 20000, "", "x"])))
        long_report = lf(crlf(*(conversion.HEADER_IN + conversion.LEAD + conversion.message(1) + [
            "-" * 30, "", "Subject: " + "s" * 20000, "From: " + "f" * 20000, "", "x"])))

        def line_of(data, start):
            return b"%d" % (data.split(b"\n").index(next(
                line for line in data.split(b"\n") if line.startswith(start))) + 1)
        reader, writer = os.pipe()
        os.close(reader)  # a reader that went away
        self.addCleanup(os.close, writer)
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        read_only = open(os.devnull, "rb")
        self.addCleanup(read_only.close)
        # (name, arguments, what the run gets, status, line)
        for name, args, given, status, line in [
            ("an empty message", (), {"data": b""}, 65, b"the message is empty"),
            ("standard input closed", (), {"preexec_fn": close_standard_input, "data": None}, 65,
             b"the message is empty"),
            ("a line too long", (), {"data": too_long}, 65,
             b"line " + line_of(too_long, b"xxx") + b" is 32,767 bytes or longer"),
            ("a folded subject too long", (), {"data": folded}, 65,
             b"line " + line_of(folded, b"\tttt") + b": a header value passes 32,766 bytes"),
            # The report line is made once the scan has read the empty line.
            # Its header block fills blocks of the output, which went out.
            ("a report line too long", ("-c",), {"data": long_report, "blocks": True}, 65,
             b"line %d" % (int(line_of(long_report, b"From: fff")) + 1) +
             b": a header value passes 32,766 bytes"),
            ("FILE does not exist", ("nonexist.txt",), {}, 66,
             b"nonexist.txt: No such file or directory"),
            ("FILE in a directory that does not exist", ("none/x.txt",), {}, 66,
             b"none/x.txt: No such file or directory"),
            ("FILE is a directory", ("mail",), {}, 66, b"mail: Is a directory"),
            ("a reader that went away", (), {"stdout": writer}, 74,
             b"standard output: Broken pipe"),
            ("no room for the output", (), {"stdout": full}, 75,
             b"standard output: No space left on device"),
            ("standard output open for reading", (), {"stdout": read_only}, 74,
             b"standard output: Bad file descriptor"),
            ("standard output closed", (), {"preexec_fn": close_standard_output}, 74,
             b"standard output: Bad file descriptor"),
            ("standard input fails", (), {"env": self.failing("read", 5)}, 74,
             b"standard input: Input/output error"),
        ]:
            with self.subTest(name):
                stdout = given.get("stdout", subprocess.PIPE)
                done = subprocess.run([FILTER, *args], cwd=self.dir, stdout=stdout,
                                      stderr=subprocess.PIPE, start_new_session=True, timeout=30,
                                      env=given.get("env"), preexec_fn=given.get("preexec_fn"),
                                      input=given.get("data", digest))
                if "-c" in args:  # the report lines, the last of them cut short
                    self.assertTrue(done.stderr.startswith(b"Message about M1 from P1 <p1>\n"
                                                           b"Message about \n"), done.stderr)
                    done.stderr = done.stderr.split(b"\n", 2)[2]
                self.assertEqual(done.stderr, b"kivelton-filter: " + line + b"\n")
                self.assertEqual(done.returncode, status)
                if given.get("blocks"):
                    self.assertEqual(len(done.stdout) % OUTPUT_BLOCK, 0)
                elif stdout == subprocess.PIPE:
                    self.assertEqual(done.stdout, b"")

    def failing(self, call, errno_number):
        """An environment in which the run's first `call` fails with that errno."""
        if not STOP_LIBRARY:
            self.skipTest("the stop-at-call library is built only with the POSIX host's tests")
        env = dict(os.environ, LD_PRELOAD=STOP_LIBRARY, STOP_AT_CALL=call, STOP_AT_PATH="",
                   STOP_AT_FAIL=str(errno_number))
        if "ASAN_OPTIONS" in env:  # the library comes before the sanitizer's runtime
            env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
        return env


class DocumentedFailureTest(FilterCase):
    """The README and the manual page show the line of a FILE that is a
    directory."""

    def test_directory_gives_the_documented_line(self):
        os.mkdir(self.path("mail"))
        for name in ("README.md", os.path.join("doc", "kivelton-filter.1")):
            with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
                self.assertIn("kivelton-filter: mail: Is a directory", f.read().replace("\\-", "-"))
        run = self.filter("mail")
        self.assertEqual((run.returncode, run.output), (66, b""))
        if not ON_WINDOWS:  # elsewhere the host has words of its own
            self.assertEqual(run.errors, b"kivelton-filter: mail: Is a directory\n")


@unittest.skipIf(ON_WINDOWS, "the POSIX memory limit")
class MemoryLimitTest(FilterCase):
    """RLIMIT_AS swept upward in small steps from where the program first
    starts: every run ends with the whole conversion and status 0, or with
    the report of memory that ran out and status 75, never with a signal,
    an abort or another status."""

    @unittest.skipIf(sanitized(), "the sanitizers' runtime cannot start under such a limit")
    def test_sweep(self):
        digest = lf(read(SAMPLE))
        whole = self.filter(data=digest).output

        def run_with(limit):
            return subprocess.run([FILTER], input=digest, cwd=self.dir, capture_output=True,
                                  start_new_session=True, timeout=30,
                                  preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                        (limit, limit)))

        def judge(done):
            if done.returncode == 0:
                self.assertTrue(done.stdout == whole)
                return True
            self.assertEqual(done.returncode, 75, done.stderr)
            self.assertEqual(done.stderr, b"kivelton-filter: out of memory\n")
            self.assertTrue(whole.startswith(done.stdout))
            return False

        sweep_memory_limit(self, run_with, judge)


MIB = 1 << 20


def feed(args, data, piece):
    """A filter run on `data` written into its pipe `piece` bytes at a time:
    its output, standard error and status."""
    process = subprocess.Popen([*RUNNER, FILTER, *args], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)

    def write():
        for at in range(0, len(data), piece):
            process.stdin.write(data[at:at + piece])
            process.stdin.flush()
        process.stdin.close()

    writer = threading.Thread(target=write)
    writer.start()
    output = process.stdout.read()  # standard error holds a line or two
    errors = process.stderr.read()
    writer.join(60)
    return output, errors, process.wait(60)


def at_offset(offset, tail, before=b"Subject: Your Daily Digest\n\n"):
    """A message whose `tail` begins `offset` bytes after its first byte,
    filler lines of text between."""
    filler = offset - len(before)
    lines = b"".join(b"%-63d\n" % n for n in range(filler // 64))
    return before + lines + b"x" * (filler - len(lines) - 1) + b"\n" + tail


@unittest.skipIf(ON_WINDOWS, "run on the POSIX build")
class PassThroughTest(FilterCase):
    """Until the first contained message of a digest begins, the filter
    holds what it reads and writes nothing. A message that ends first, that
    fails first, or whose first MiB passes first, is written out as it came,
    with status 0."""

    def test_ordinary_mail_and_newsletters_as_they_came(self):
        for name, message in [
            ("a reply about digests", b"Subject: Re: how do I switch to digest mode?\n"
                                      b"From: Ann <ann>\n\nSend \"set digest\".\n"),
            ("a reply signed below 30 dashes", b"Subject: Re: Digest\n\nYes.\n" + b"-" * 30 +
             b"\n\nAnn Lee, the garden club\n"),
            ("a newsletter", b"From: news@example.org\r\nSubject: Your Daily Digest\r\n\r\n"
                             b"1. Headlines\r\n" + b"=" * 76 + b"\r\n\r\nToday it rains.\r\n"),
            ("NULs, a Ctrl-Z and what follows, mixed line ends",
             b"Subject: digest\nX: a\0b\r\n\nText\r\rmore\n\x1a" + b"-" * 30 + b"\n\nFrom: a\n"),
            ("no line end at all", b"Subject: digest"),
        ]:
            with self.subTest(name):
                for options in [(), ("--classic",)]:
                    run = self.filter(*options, data=message)
                    self.assertTrue(run.output == message)
                    self.assertEqual((run.returncode, run.errors), (0, b""))

    def test_check_says_why(self):
        intro_too_long = b"Subject: D\n\n" + b"x" * 40000 + b"\n" + b"-" * 30 + \
            b"\n\nFrom: Ann <ann>\n\nText\n"
        for name, message, line in [
            ("no contained message", b"Subject: D\n\nText\n", b"no digest found"),
            ("only a part with no header", b"Subject: D\n\nText\n" + b"-" * 30 + b"\n\nsig\n",
             b"no digest found"),
            ("no body", b"Subject: D\n\n", b"the message has no body"),
            ("no empty line after the header", b"Subject: D\nFrom: a\n",
             b"the message ends inside its header"),
            ("a Ctrl-Z in the header", b"Subject: D\n\x1a\n\nText\n",
             b"the message ends inside its header"),
            ("a line too long before any message", intro_too_long,
             b"line 3 is 32,767 bytes or longer"),
            ("a subject too long to rewrite", b"Subject: " + b"s" * 32750 + b"\n\nText\n",
             b"line 1: a header value passes 32,766 bytes"),
        ]:
            with self.subTest(name):
                run = self.filter("-c", data=message)
                self.assertTrue(run.output == message)
                self.assertEqual(run.returncode, 0)
                # The report line of a part with no header comes first.
                reports = b"Message about (unknown) from ?\n" if b"sig" in message else b""
                self.assertEqual(run.errors, reports + b"kivelton-filter: " + line +
                                 b", passed through unchanged\n")

    def test_the_first_mib_counted_in_bytes_whatever_the_writes(self):
        # The empty line that ends the first contained message's header,
        # and the Content-Type line of a MIME message: whether each begins
        # within the first 1,048,576 bytes of the message decides.
        message = b"-" * 30 + b"\n\nFrom: Ann <ann>\nSubject: Hi\n"
        digest_tail = message + b"\nText\n"
        for name, tail, before, converted, line in [
            ("a message's header ending at the last byte of the MiB", digest_tail,
             MIB - 1 - len(message), True,
             b"Message about Hi from Ann <ann>\nFound  1  messages.\n"),
            ("a message's header ending past it", digest_tail, MIB - len(message), False,
             b"kivelton-filter: no digest in the first 1 MiB, passed through unchanged\n"),
        ]:
            data = at_offset(before, tail)
            for piece in (1000, 4096, 65536):
                with self.subTest(name, piece=piece):
                    output, errors, status = feed(("-c",), data, piece)
                    self.assertEqual((status, errors), (0, line))
                    self.assertEqual(output == data, not converted)
        # In a decoded body the decoded bytes count, after the stored
        # header's.
        head = b"Subject: D\nContent-Transfer-Encoding: base64\n\n"
        for name, before, converted in [("a decoded message's header ending at the MiB's last byte",
                                         MIB - 1 - len(message), True),
                                        ("a decoded message's header ending past it",
                                         MIB - len(message), False)]:
            text = at_offset(before - len(head), digest_tail, before=b"")
            data = head + base64.encodebytes(text)
            for piece in (1000, 4096, 65536):
                with self.subTest(name, piece=piece):
                    output, errors, status = feed(("-c",), data, piece)
                    self.assertEqual(status, 0)
                    self.assertEqual(output == data, not converted, errors)
                    self.assertEqual(errors.endswith(b"Found  1  messages.\n"), converted)
        header = b"Content-Type: multipart/mixed; boundary=b\n\n--b\n\ntext\n--b--\n"
        for name, offset, line in [
            ("a Content-Type line that begins at the last byte of the MiB", MIB - 1,
             b"already MIME"),
            # Not MIME, and no digest before the message's first MiB passes.
            ("one that begins past it", MIB, b"no digest in the first 1 MiB"),
        ]:
            data = at_offset(offset, header, before=b"X-Filler: 1\n")
            for piece in (1000, 4096):
                with self.subTest(name, piece=piece):
                    output, errors, status = feed(("-c",), data, piece)
                    self.assertEqual((status, output == data), (0, True))
                    self.assertEqual(errors, b"kivelton-filter: " + line +
                                     b", passed through unchanged\n")

    def test_what_the_conversion_would_write_first_is_held_within_its_limit(self):
        # Parts with no header, each from a short separator: the conversion
        # writes more than the message holds, before a contained message.
        parts = b"=3D\n\n\n" * 50000
        data = b"Subject: D\nTo: " + b"w" * 30000 + b"\n\nIntro\n" + \
            b"=3D\n\n*****\n\n" * 2000 + parts + b"-" * 30 + b"\n\nFrom: a\n\nText\n"
        run = self.filter("-c", data=data)
        self.assertTrue(run.output == data)
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.errors.endswith(
            b"kivelton-filter: no digest in the first 1 MiB, passed through unchanged\n"))


@unittest.skipIf(ON_WINDOWS, "run on the POSIX build")
class ReadsToTheEndTest(FilterCase):
    """Whatever its status, the filter reads its standard input to the end:
    the program that writes it never meets a closed pipe."""

    def feed(self, args, data):
        process = subprocess.Popen([*RUNNER, FILTER, *args], cwd=self.dir,
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        broken = []

        def write():
            try:
                for at in range(0, len(data), 4096):
                    process.stdin.write(data[at:at + 4096])
                process.stdin.close()
            except BrokenPipeError:
                broken.append(True)

        writer = threading.Thread(target=write)
        writer.start()
        writer.join(60)
        status = process.wait(60)
        return status, bool(broken)

    def test_every_byte_is_read(self):
        self.write("d.txt", lf(read(SAMPLE)))
        tail = b"more text after it\n" * 200000  # about 4 MB
        for name, args, data, status in [
            ("a Ctrl-Z in the body", (),
             lf(read(SAMPLE)).replace(b"Seed swap", b"\x1aSeed swap") + tail, 0),
            ("a line too long in the header", (), b"X: " + b"x" * 40000 + b"\n" + tail, 0),
            ("a line too long in the body", (), b"S: x\n\n" + b"x" * 40000 + b"\n" + tail, 0),
            ("a line too long after a message", (),
             lf(read(SAMPLE)).replace(b"Bring your spare seeds", b"x" * 40000) + tail, 65),
            ("a bad option", ("--bad",), tail, 64),
            ("the version", ("--version",), tail, 0),
            ("a named file", ("d.txt",), tail, 0),
            ("a file that does not exist", ("absent",), tail, 66),
        ]:
            with self.subTest(name):
                self.assertEqual(self.feed(args, data), (status, False))


if __name__ == "__main__":
    unittest.main()
