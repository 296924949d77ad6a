"""The conversion of a digest, checked byte for byte: the header pass, the
MIME frame, the splitting into messages and the made-up header blocks."""

import base64
import os
import unittest

from harness import SOURCE, ScratchTestCase, banner, crlf

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")

INPUT = "32424232.tmp"
OUTPUT = os.path.join("mail", "!2424232.cnm")
# The arguments are joined with blanks, so "/CHECK" leaves a blank at the
# end of the input name shown on the banner.
BANNER_REPORT = banner(b"32424232.TMP ", b"MAIL\\!2424232.cnm")
BANNER_QUIET = banner(b"32424232.TMP", b"MAIL\\!2424232.cnm")

BOUNDARY = "--Message-Boundary-5383"
SEP30 = "-" * 30
NULS = "\0" * 100000
SEP70 = "-" * 70
EQUALS76 = "=" * 76
ENCODED76 = "=3D" * 25 + "="
ENCODED_SIGN = "=3D"
UNDERSCORE72 = "_" * 72
STAR_DATE = "Date : 31 Dec 2099 00:00:00 +0000"

LIST = "Widget List <widget-list>"
HEADER_IN = ["From: Widget List Digest <widget-list-owner>", "To: " + LIST,
             "Subject: Widget Digest", ""]
HEADER_OUT = ["From: Widget List Digest <widget-list-owner>", "To: " + LIST,
              "Subject: Converted Widget Digest"]
DIGEST_FROM = "Widget List Digest <widget-list-owner>"
DIGEST_SUBJECT = "Widget Digest"


def frame(header=HEADER_OUT, subject=DIGEST_SUBJECT, sender=DIGEST_FROM, body=(), parts=(),
          decoded=False, charset=""):
    """The whole output file: the copied header, the MIME lines (saying 8bit
    for a decoded body), the first part with its note and `body`, one part
    per entry of `parts` (each the lines after the part's boundary and empty
    line), and the trailer. With a charset, the first part's header ends
    with its charset lines."""
    lines = list(header) + [
        "MIME-Version: 1.0", "Content-type: Multipart/Digest; boundary=Message-Boundary-5383"]
    if decoded:
        lines.append("Content-Transfer-Encoding: 8bit")
    lines += ["", BOUNDARY, ""]
    if subject != "":
        lines += ["From: " + sender, "Subject: " + subject, "Date: Mon, 01 Jan 1980 00:00 +0000"]
    lines += charset_lines(charset)
    lines += [
        "", "This digest file has been Multi-Part MIME'd",
        "using KIVELTON v 2.4 by the KIVELTON developers", "https://kivelton.example.org/", ""
    ]
    lines += list(body)
    for part in parts:
        lines += [BOUNDARY, ""] + list(part)
    return crlf(*lines) + TRAILER


TRAILER = crlf("", "--Message-Boundary-5383--", "", "-- End --", "")


def charset_lines(charset):
    """The last lines of a part's header when the digest names a charset."""
    if not charset:
        return []
    return ["MIME-Version: 1.0", "Content-Type: text/plain; charset=" + charset]


def unfinished(**kwargs):
    """The output of a run that stopped before the trailer."""
    return frame(**kwargs)[:-len(TRAILER)]


def block(date="", subject="(unknown)", sender="?", to_sender=None, to_list="widget-list",
          reply_to=None, before=(), fields=()):
    """The made-up header block of one contained message; `before` holds
    the lines a "*****" line wrote during the scan, `fields` the lines of
    the Message-ID, In-Reply-To and References fields (with "/ALL")."""
    lines = list(before)
    if date != "":
        lines.append("Date: " + date)
    if subject != "(unknown)":
        lines.append("Subject: " + subject)
    if sender != "?":
        lines += ["Reply-To: " + (to_list if reply_to is None else reply_to), "From: " + sender,
                  "CC: " + sender]
    lines += fields
    if sender != "?":
        lines += ["", "Reply to Sender: mailto:" + to_sender, "Reply to List: mailto:" + to_list]
    lines.append("")
    return lines


def star_lines(previous, line, list_address=LIST):
    """What a "*****" line writes while the scan runs."""
    return ["From: " + list_address, "Subject: " + previous, STAR_DATE, "", previous, line]


def message(n):
    """Input lines of a small contained message."""
    return ["From: P%d <p%d>" % (n, n), "Subject: M%d" % n, "", "Text %d" % n]


def converted(n):
    """Its part in the output and its report line."""
    return (block(subject="M%d" % n, sender="P%d <p%d>" % (n, n), to_sender="p%d" % n) +
            ["Text %d" % n], "M%d from P%d <p%d>" % (n, n, n))


def console(reports, banner_bytes=BANNER_REPORT):
    return (banner_bytes + b"".join(b"Message about " + r.encode("latin-1") + b"\r\n"
                                    for r in reports) +
            b"Found  %d  messages.\r\n" % len(reports))


class ConversionCase(ScratchTestCase):

    def convert(self, data, report=True, switches=()):
        """Converts `data` in a fresh directory; a successful run leaves the
        output file alone."""
        for name in self.files():
            os.remove(self.path(name))
        os.makedirs(self.path("mail"), exist_ok=True)
        self.write(INPUT, data)
        args = ["mail", INPUT] + (["/check"] if report else []) + list(switches)
        run = self.kivelton(*args)
        self.assertEqual(run.returncode, 0)
        return run

    def assertConverts(self, data, expected_output, reports, report=True, switches=()):
        run = self.convert(data, report, switches)
        self.assertEqual(self.read(OUTPUT), expected_output)
        self.assertEqual(run.console, console(reports) if report else BANNER_QUIET)
        self.assertEqual(self.files(), [OUTPUT], "the input is deleted")

    def assertFailsKeeping(self, data, message, written):
        """The run stops with `message` after the banner; the output holds
        `written` and the input stays as it was."""
        run = self.convert(data)
        self.assertFailure(run, message, before=BANNER_REPORT)
        self.assertEqual(self.read(OUTPUT), written)
        self.assertEqual(self.read(INPUT), data)


class GoldenTest(ConversionCase):
    """The two-message digest and its 50-line conversion."""

    def golden(self, name):
        with open(os.path.join(GOLDEN, name), "rb") as f:
            return f.read()

    def test_report_mode(self):
        run = self.convert(self.golden("widget-digest.txt"))
        self.assertEqual(self.read(OUTPUT), self.golden("widget-digest.cnm"))
        self.assertEqual(
            run.console,
            BANNER_REPORT + crlf("Message about Re: Meeting notes from Ann Lee <ann.lee>",
                                 "Message about Agenda from Bob Day <bob.day>",
                                 "Found  2  messages."))
        self.assertEqual(self.files(), [OUTPUT])

    def test_without_report_mode(self):
        run = self.convert(self.golden("widget-digest.txt"), report=False)
        self.assertEqual(self.read(OUTPUT), self.golden("widget-digest.cnm"))
        self.assertEqual(run.console, BANNER_QUIET)
        self.assertEqual(self.files(), [OUTPUT])

    def test_golden_pair_is_what_the_model_gives(self):
        # The golden output, line by line, is the frame with two parts.
        ann = block(date="Tue, 3 Oct 2000 10:15:00 +0100", subject="Re: Meeting notes",
                    sender="Ann Lee <ann.lee>", to_sender="ann.lee")
        bob = block(subject="Agenda", sender="Bob Day <bob.day>", to_sender="bob.day")
        expected = frame(header=[
            "Date: Mon, 2 Oct 2000 09:00:00 +0100", "From: Widget List Digest <widget-list-owner>",
            "To: Widget List <widget-list>", "Subject: Converted Widget List Digest, Vol 1 #12",
            "X-Comments: Content-Type: text/plain; charset=us-ascii"
        ], subject="Widget List Digest, Vol 1 #12", body=["Topics: Meeting notes; Agenda", ""],
                         parts=[ann + ["Thanks, I will be there.", ""], bob + ["Item one", ""]])
        self.assertEqual(expected, self.golden("widget-digest.cnm"))
        self.assertEqual(expected.count(b"\r\n"), 50)

    def test_bundled_sample(self):
        with open(os.path.join(SOURCE, "examples", "garden-digest.txt"), "rb") as f:
            data = f.read()
        frost = block(date="Sun, 5 Nov 2000 18:02:11 +0000", subject="Frost dates",
                      sender="Mara Quill <mara.quill>", to_sender="mara.quill",
                      to_list="garden-club")
        reply = block(date="Sun, 5 Nov 2000 19:40:00 +0000", subject="Re: Frost dates",
                      sender='"Tom Reed" <tom.reed>', to_sender="tom.reed", to_list="garden-club")
        seeds = block(date="Mon, 6 Nov 2000 06:15:00 +0000", subject="Seed swap",
                      sender="Ivy Stone <ivy.stone>", to_sender="ivy.stone", to_list="garden-club")
        compost = block(subject="Compost question", sender="pat.gale", to_sender="pat.gale",
                        to_list="garden-club")
        expected = frame(
            header=[
                "Date: Mon, 6 Nov 2000 07:30:00 +0000",
                "From: Garden Club Digest <garden-club-owner>", "To: Garden Club <garden-club>",
                "Subject: Converted Garden Club Digest, Vol 3 #45",
                "X-Comments: Content-Type: text/plain; charset=us-ascii"
            ], subject="Garden Club Digest, Vol 3 #45",
            sender="Garden Club Digest <garden-club-owner>",
            body=["Today's topics:", "  1. Frost dates", "  2. Re: Frost dates", "  3. Seed swap",
                  "  4. Compost question", ""],
            parts=[
                frost + ["When does everyone expect the first frost this year?", ""],
                reply + ["Usually mid-November here. My signature follows.", SEP30,
                         "Tom Reed, allotment 12", ""],
                seeds + ["Bring your spare seeds on Saturday.", ""],
                compost + ["Is it too late to start a heap?", ""],
            ])
        run = self.convert(data)
        self.assertEqual(self.read(OUTPUT), expected)
        self.assertEqual(
            run.console,
            console([
                "Frost dates from Mara Quill <mara.quill>",
                'Re: Frost dates from "Tom Reed" <tom.reed>',
                "Seed swap from Ivy Stone <ivy.stone>",
                "Compost question from pat.gale"
            ]))


# A body that shows every value the header pass captures: the first part
# shows digestFrom and digestSubject, the first message's Reply-To and
# "Reply to List:" lines the list address as extracted, and the "*****"
# message the list address unchanged.
HEADER_PROBE_BODY = ["Intro", SEP30, "", "From: Ann <ann>", "Subject: Hi", "", "Text", SEP30, "",
                     "*****", ""]


def header_probe(list_address, list_reply):
    return [
        block(subject="Hi", sender="Ann <ann>", to_sender="ann", to_list=list_reply) + ["Text"],
        star_lines("", "*****", list_address) + [""],
    ]


MAILBOX = "From widget-list-owner Mon Oct  2 09:00:00 2000"
FULL_FROM = "From: Widget List Digest <widget-list-owner>"

# (name, header lines up to the empty line, written lines, digestFrom,
#  digestSubject, listAddress, address of listAddress)
HEADER_CASES = [
    ("a typical digest header", [
        "Date: Mon, 2 Oct 2000 09:00:00 +0100", FULL_FROM, "To: Widget List <widget-list>",
        "Subject: Widget List Digest, Vol 1 #12", "Content-Type: text/plain; charset=us-ascii"
    ], [
        "Date: Mon, 2 Oct 2000 09:00:00 +0100", FULL_FROM, "To: Widget List <widget-list>",
        "Subject: Converted Widget List Digest, Vol 1 #12",
        "X-Comments: Content-Type: text/plain; charset=us-ascii"
    ], DIGEST_FROM, "Widget List Digest, Vol 1 #12", LIST, "widget-list"),
    ("empty subject keeps its blank", [FULL_FROM, "To: " + LIST, "Subject:"],
     [FULL_FROM, "To: " + LIST, "Subject: Converted "], DIGEST_FROM, "", LIST, "widget-list"),
    ("no subject line", [FULL_FROM, "To: " + LIST], [FULL_FROM, "To: " + LIST], DIGEST_FROM, "",
     LIST, "widget-list"),
    ("blanks before the subject", ["Subject:   Tea"], ["Subject: Converted Tea"], "", "Tea", "",
     ""),
    ("trailing blanks of the subject stay", ["Subject: Tea  "], ["Subject: Converted Tea  "], "",
     "Tea  ", "", ""),
    ("lower-case key", ["subject:x"], ["Subject: Converted x"], "", "x", "", ""),
    ("upper-case key", ["SUBJECT: X"], ["Subject: Converted X"], "", "X", "", ""),
    ("blank before the colon", ["Subject : Tea"], ["Subject: Converted : Tea"], "", ": Tea", "",
     ""),
    ("Subjects matches", ["Subjects: x"], ["Subject: Converted : x"], "", ": x", "", ""),
    ("the later subject wins", ["Subject: One", "Subject: Two"],
     ["Subject: Converted One", "Subject: Converted Two"], "", "Two", "", ""),
    ("leading blank hides a key", [" Subject: x", "\tTo: y"], [" Subject: x", "\tTo: y"], "", "",
     "", ""),
    ("a line of a tab is not blank", ["Subject: Tea", "\t", "To: w"],
     ["Subject: Converted Tea", "\t", "To: w"], "", "Tea", "w", "w"),
    ("mailbox line, then From:", [MAILBOX, FULL_FROM, "Subject: Tea"],
     [MAILBOX, FULL_FROM, "Subject: Converted Tea"], DIGEST_FROM, "Tea", "", ""),
    ("mailbox line alone", [MAILBOX, "Subject: Tea"], [MAILBOX, "Subject: Converted Tea"],
     "widget-list-owner Mon Oct  2 09:00:00 2000", "Tea", "", ""),
    ("From: before the mailbox line", [FULL_FROM, MAILBOX, "Subject: Tea"],
     [FULL_FROM, MAILBOX, "Subject: Converted Tea"],
     "widget-list-owner Mon Oct  2 09:00:00 2000", "Tea", "", ""),
    ("any four letters f r o m", ["Frometer: 3", "Subject: Tea"],
     ["Frometer: 3", "Subject: Converted Tea"], "ter: 3", "Tea", "", ""),
    ("upper-case From without a blank", ["FROM:x", "Subject: Tea"],
     ["FROM:x", "Subject: Converted Tea"], "x", "Tea", "", ""),
    ("empty From", ["From:", "Subject: Tea"], ["From:", "Subject: Converted Tea"], "", "Tea", "",
     ""),
    ("folded To", ["To:", "  Widget List <widget-list>"], ["To:", "  Widget List <widget-list>"],
     "", "", "", ""),
    ("upper-case To without a blank", ["TO:widget-list"], ["TO:widget-list"], "", "",
     "widget-list", "widget-list"),
    ("Reply-To and Cc are no To", ["To: " + LIST, "Reply-To: x", "Cc: y"],
     ["To: " + LIST, "Reply-To: x", "Cc: y"], "", "", LIST, "widget-list"),
    ("To without a colon", ["To " + LIST, "Toaster: z"], ["To " + LIST, "Toaster: z"], "", "", "",
     ""),
    ("the later To wins", ["To: a <first>", "To:   b <second>  "],
     ["To: a <first>", "To:   b <second>  "], "", "", "b <second>  ", "second"),
    ("folded content-type", ["content-type: multipart/mixed;", '\tboundary="xyz"'],
     ["X-Comments: content-type: multipart/mixed;", '\tboundary="xyz"'], "", "", "", ""),
    ("upper-case CONTENT-TYPE", ["CONTENT-TYPE:text/plain"],
     ["X-Comments: CONTENT-TYPE:text/plain"], "", "", "", ""),
    ("other MIME lines are copied", ["MIME-Version: 1.0", "Content-Transfer-Encoding: 7bit",
                                     "Content-Typo: x"],
     ["MIME-Version: 1.0", "Content-Transfer-Encoding: 7bit", "Content-Typo: x"], "", "", "", ""),
    ("trailing blanks of a copied line stay", ["X-Note: a   "], ["X-Note: a   "], "", "", "", ""),
    # A multipart may carry no transfer encoding but 7bit, 8bit or binary,
    # each the whole token. The body is read decoded where the last line
    # names base64 or quoted-printable (the last column: the body then is
    # in that form, and the multipart says 8bit).
    ("quoted-printable encoding is a comment", ["Content-Transfer-Encoding: quoted-printable"],
     ["X-Comments: Content-Transfer-Encoding: quoted-printable"], "", "", "", "",
     "quoted-printable"),
    ("lower-case base64 is a comment", ["content-transfer-encoding: base64"],
     ["X-Comments: content-transfer-encoding: base64"], "", "", "", "", "base64"),
    ("upper-case, no blank", ["CONTENT-TRANSFER-ENCODING:QUOTED-PRINTABLE"],
     ["X-Comments: CONTENT-TRANSFER-ENCODING:QUOTED-PRINTABLE"], "", "", "", "",
     "quoted-printable"),
    ("an empty encoding is a comment", ["Content-Transfer-Encoding:", "Content-transfer-encoding:  "],
     ["X-Comments: Content-Transfer-Encoding:", "X-Comments: Content-transfer-encoding:  "], "", "",
     "", ""),
    ("a folded encoding: the folded line is copied", ["Content-Transfer-Encoding:",
                                                      "\tquoted-printable"],
     ["X-Comments: Content-Transfer-Encoding:", "\tquoted-printable"], "", "", "", "",
     "quoted-printable"),
    ("7bit, 8bit and binary stay", ["Content-Transfer-Encoding: 7BIT",
                                    "content-transfer-encoding:8bit",
                                    "Content-Transfer-Encoding: \t Binary",
                                    "Content-Transfer-Encoding: 7bit; x",
                                    "Content-Transfer-Encoding: 8bit (a comment)"],
     ["Content-Transfer-Encoding: 7BIT", "content-transfer-encoding:8bit",
      "Content-Transfer-Encoding: \t Binary", "Content-Transfer-Encoding: 7bit; x",
      "Content-Transfer-Encoding: 8bit (a comment)"], "", "", "", ""),
    ("only the whole token", ["Content-Transfer-Encoding: 7bitx",
                              "Content-Transfer-Encoding: binary-ish", "Content-Transfer-Encoding: 8"],
     ["X-Comments: Content-Transfer-Encoding: 7bitx",
      "X-Comments: Content-Transfer-Encoding: binary-ish",
      "X-Comments: Content-Transfer-Encoding: 8"], "", "", "", ""),
    ("the last encoding line decides", ["Content-Transfer-Encoding: base64",
                                        "Content-Transfer-Encoding: 8bit"],
     ["X-Comments: Content-Transfer-Encoding: base64", "Content-Transfer-Encoding: 8bit"], "", "",
     "", ""),
    ("a non-text type is not decoded", ["Content-Type: application/octet-stream",
                                        "Content-Transfer-Encoding: base64"],
     ["X-Comments: Content-Type: application/octet-stream",
      "X-Comments: Content-Transfer-Encoding: base64"], "", "", "", ""),
    ("a text type is", ["Content-Type:", " Text/Plain", "Content-Transfer-Encoding: Base64"],
     ["X-Comments: Content-Type:", " Text/Plain", "X-Comments: Content-Transfer-Encoding: Base64"],
     "", "", "", "", "base64"),
    # The converted message is longer than the digest.
    ("length lines are comments", ["Content-Length: 4711", "LINES: 12", "content-length:0"],
     ["X-Comments: Content-Length: 4711", "X-Comments: LINES: 12", "X-Comments: content-length:0"],
     "", "", "", ""),
    ("no length key without its colon", ["Content-Lengths: 1", "Lines 12", " Lines: 3"],
     ["Content-Lengths: 1", "Lines 12", " Lines: 3"], "", "", "", ""),
    ("no key without its colon or after a blank", ["Content-Transfer-Encoding : base64",
                                                   " Content-Transfer-Encoding: base64",
                                                   "Content-Transfer-Encodings: base64"],
     ["Content-Transfer-Encoding : base64", " Content-Transfer-Encoding: base64",
      "Content-Transfer-Encodings: base64"], "", "", "", ""),
]


class DigestHeaderTest(ConversionCase):

    def test_header_lines(self):
        for name, given, written, dfrom, dsubject, list_address, list_reply, *encoding in HEADER_CASES:
            with self.subTest(name):
                body = crlf(*HEADER_PROBE_BODY)
                if encoding == ["base64"]:
                    body = base64.encodebytes(body).replace(b"\n", b"\r\n")
                data = crlf(*(given + [""])) + body
                expected = frame(header=written, subject=dsubject, sender=dfrom, body=["Intro"],
                                 parts=header_probe(list_address, list_reply),
                                 decoded=bool(encoding))
                self.assertConverts(data, expected, ["Hi from Ann <ann>", "(unknown) from ?"])

    def test_blank_line_ends_the_header_and_starts_the_first_scan(self):
        # The header ends at a line of blanks, which is not written; the
        # first header scan takes it as its previous line.
        data = crlf("Subject: Tea", "   ", SEP30, "", "*****", "", "Text")
        expected = frame(header=["Subject: Converted Tea"], subject="Tea", sender="",
                         parts=[star_lines("   ", "*****", "") + ["", "Text"]])
        self.assertConverts(data, expected, ["(unknown) from ?"])

    def test_empty_subject_with_from_writes_no_first_part_header(self):
        data = crlf("From: Someone <someone>", "Subject:", "", "Intro")
        expected = frame(header=["From: Someone <someone>", "Subject: Converted "], subject="",
                         sender="Someone <someone>", body=["Intro"])
        self.assertIn(b"\r\n--Message-Boundary-5383\r\n\r\n\r\nThis digest file", expected)
        self.assertConverts(data, expected, [])

    def test_input_ending_inside_the_header(self):
        for name, data, written in [
            ("empty file", b"", b""),
            ("no empty line", crlf("From: a", "Subject: b"),
             crlf("From: a", "Subject: Converted b")),
            ("no body", crlf("Subject: b", ""), None),
            ("Ctrl-Z before the empty line", b"Subject: b\r\n\x1a\r\n\r\nText\r\n",
             crlf("Subject: Converted b")),
            # The whole file is one header line, its LFs written as blanks.
            ("lines end with LF alone", b"Date: x\n\nText\n", b"Date: x  Text \r\n"),
            ("LF alone after a subject", b"Subject: b\n\nText\n",
             b"Subject: Converted b  Text \r\n"),
        ]:
            with self.subTest(name):
                if written is None:
                    written = unfinished(header=["Subject: Converted b"], subject="b", sender="")
                self.assertFailsKeeping(data, "Input past end of file", written)


def frame_with(body, parts):
    return frame(body=body, parts=[p for p, _ in parts])


# (name, body lines, first part's lines, [(part, report)])
SPLIT_CASES = [
    ("30 dashes", ["Intro", SEP30, ""] + message(1), ["Intro"], [converted(1)]),
    ("70 dashes", ["Intro", SEP70, ""] + message(1), ["Intro"], [converted(1)]),
    ("76 equals signs", ["Intro", EQUALS76, ""] + message(1), ["Intro"], [converted(1)]),
    ("encoded equals line", ["Intro", ENCODED76, ""] + message(1), ["Intro"], [converted(1)]),
    ("=3D alone", ["Intro", ENCODED_SIGN, ""] + message(1), ["Intro"], [converted(1)]),
    ("72 underscores", ["Intro", UNDERSCORE72, ""] + message(1), ["Intro"], [converted(1)]),
    ("division right after the header", [SEP30, ""] + message(1), [], [converted(1)]),
    ("three messages", message(0)[3:] + [SEP30, ""] + message(1) + [SEP70, ""] + message(2) +
     [EQUALS76, ""] + message(3), ["Text 0"], [converted(1), converted(2), converted(3)]),
    ("29 dashes", ["Intro", "-" * 29, ""] + message(1), ["Intro", "-" * 29, ""] + message(1), []),
    ("31 dashes", ["Intro", "-" * 31, ""] + message(1), ["Intro", "-" * 31, ""] + message(1), []),
    ("trailing blank", ["Intro", SEP30 + " ", ""] + message(1),
     ["Intro", SEP30 + " ", ""] + message(1), []),
    ("leading blank before 72 underscores", ["Intro", " " + UNDERSCORE72, ""] + message(1),
     ["Intro", " " + UNDERSCORE72, ""] + message(1), []),
    ("75 equals signs", ["Intro", "=" * 75, ""], ["Intro", "=" * 75, ""], []),
    ("=3d in lower case", ["Intro", "=3d", ""], ["Intro", "=3d", ""], []),
    ("separator followed by text", ["Intro", SEP30, "not a division", "", "more"],
     ["Intro", SEP30, "not a division", "", "more"], []),
    # The NULs are dropped; reading past them must not spoil the separator.
    ("separator followed by text after 100,000 NULs", ["Intro", SEP70, NULS + "text", "more"],
     ["Intro", SEP70, "text", "more"], []),
    ("two separators in a row", ["Intro", SEP30, SEP70, ""] + message(1),
     ["Intro", SEP30, SEP70, ""] + message(1), []),
    ("separator followed by a line of blanks", ["Intro", SEP30, "   ", ""] + message(1),
     ["Intro", SEP30, "   ", ""] + message(1), []),
    ("separator followed by -- End --", ["Intro", SEP30, "-- End --", "after"],
     ["Intro", SEP30, "-- End --", "after"], []),
    ("-- End -- is dropped anywhere", ["Intro", "-- End --", "middle", "-- End --"],
     ["Intro", "middle"], []),
    ("-- End -- look-alikes are copied", [" -- End --", "-- End -- ", "-- end --", "--End--"],
     [" -- End --", "-- End -- ", "-- end --", "--End--"], []),
    ("-- End -- inside a message", ["Intro", SEP30, ""] + message(1) + ["-- End --", "tail"],
     ["Intro"], [(converted(1)[0] + ["tail"], converted(1)[1])]),
    ("double underscore rule", ["Intro", "", UNDERSCORE72, UNDERSCORE72, "Yahoo! Groups Sponsor",
                                ""] + message(1), ["Intro", ""], [converted(1)]),
    ("separator, underscores, skipped lines", ["Intro", SEP30, UNDERSCORE72, "ad", "ad", ""] +
     message(1), ["Intro"], [converted(1)]),
    ("separator, encoded equals line, skipped lines", ["Intro", SEP70, ENCODED76, "x", ""] +
     message(1), ["Intro"], [converted(1)]),
    ("the skip passes over a separator", ["Intro", UNDERSCORE72, UNDERSCORE72, SEP30, ""] +
     message(1), ["Intro"], [converted(1)]),
    ("encoded equals line skips to the end", ["Intro", SEP30, ENCODED76, "x", "y"], ["Intro"],
     [([""], "(unknown) from ?")]),
    ("underscore skip reaches the end", ["Intro", SEP30, UNDERSCORE72], ["Intro"],
     [([""], "(unknown) from ?")]),
    ("separator and empty line at the end", ["Intro", SEP30, ""], ["Intro"],
     [([""], "(unknown) from ?")]),
    ("separator on the last line", ["Intro", SEP30], ["Intro", SEP30], []),
    ("separator on the last line after a false alarm", ["Intro", SEP30, "sig", "x", SEP70],
     ["Intro", SEP30, "sig", "x", SEP70], []),
    ("separator on the last line after a division", ["Intro", SEP30, ""] + message(1) + [SEP30],
     ["Intro"], [(converted(1)[0] + [SEP30], converted(1)[1])]),
    ("no separator at all", ["Intro", "", "From: x", "Subject: y", "", "-- End --"],
     ["Intro", "", "From: x", "Subject: y", ""], []),
]


class SplittingTest(ConversionCase):

    def test_separators(self):
        for name, body, first, parts in SPLIT_CASES:
            with self.subTest(name):
                data = crlf(*(HEADER_IN + body))
                self.assertConverts(data, frame_with(first, parts), [r for _, r in parts])

    def test_no_separator_without_report_mode(self):
        data = crlf(*(HEADER_IN + ["Intro", "", "text"]))
        self.assertConverts(data, frame(body=["Intro", "", "text"]), [], report=False)

    def test_no_separator_counts_nothing(self):
        run = self.convert(crlf(*(HEADER_IN + ["just text"])))
        self.assertTrue(run.console.endswith(b"\r\nFound  0  messages.\r\n"), run.console)

    def test_line_ends_and_control_bytes(self):
        head = crlf(*HEADER_IN)
        # (name, body bytes, first part's lines, parts)
        for name, body, first, parts in [
            ("lone LF stays in the line", b"a\nb\r\nc\r\n", ["a\nb", "c"], []),
            ("lone CR ends a line", b"a\rb\r", ["a", "b"], []),
            ("LF CR stays in the line", b"a\n\rb\r\n", ["a\n\rb"], []),
            ("CR LF LF", b"a\r\n\nb\r\n", ["a", "\nb"], []),
            ("NUL bytes are dropped", b"a\x00b\x00\r\n", ["ab"], []),
            ("no final line end", b"a\r\nlast", ["a", "last"], []),
            ("Ctrl-Z ends the input", b"Intro\r\n\x1a" + crlf(SEP30, "", *message(1)), ["Intro"],
             []),
            ("Ctrl-Z inside a line", b"Intro\x1arest\r\n", ["Intro"], []),
            ("separator ended by lone CRs", b"Intro\r" + SEP30.encode() + b"\r\r" +
             b"\r".join(m.encode() for m in message(1)) + b"\r", ["Intro"], [converted(1)]),
            ("separator with a LF is text", b"Intro\r\n" + SEP30.encode() + b"\nz\r\n\r\nx\r\n",
             ["Intro", SEP30 + "\nz", "", "x"], []),
            # A header line holds no line break: the LF is written as a
            # blank (the console shows the value as read).
            ("LF inside a sub-header line", b"Intro\r\n" + crlf(SEP30, "") +
             b"Subject: a\nb\r\n\r\nText\r\n", ["Intro"],
             [(block(subject="a b") + ["Text"], "a\nb from ?")]),
            ("LF and CR inside a sub-header line", b"Intro\r\n" + crlf(SEP30, "") +
             b"Subject: a\n\rb\r\nFrom: c\nd <e>\r\n\r\nText\r\n", ["Intro"],
             [(block(subject="a  b", sender="c d <e>", to_sender="e") + ["Text"],
               "a\n\rb from c\nd <e>")]),
            # An LF differs from a star only in the bit that lower case sets.
            ("stars around an LF are no star line", b"Intro\r\n" + crlf(SEP30, "") +
             b"Heading\r\n*\n****\r\n\r\nText\r\n", ["Intro"],
             [(block() + ["Heading", "*\n****", "", "Text"], "(unknown) from ?")]),
        ]:
            with self.subTest(name):
                run = self.convert(head + body)
                self.assertEqual(self.read(OUTPUT), frame_with(first, parts))
                if "\n" not in "".join(r for _, r in parts):
                    self.assertEqual(run.console, console([r for _, r in parts]))


LEAD = ["Intro", SEP30, ""]

# (name, header lines of the contained message, header block, report line)
SUB_HEADER_CASES = [
    ("first line empty", [], block(), "(unknown) from ?"),
    ("date, sender and subject", [
        "Date: Tue, 3 Oct 2000 10:15:00 +0100", "From: Ann Lee <ann.lee>",
        "To: Widget List <widget-list>", "Subject: Re: Meeting notes"
    ], block(date="Tue, 3 Oct 2000 10:15:00 +0100", subject="Re: Meeting notes",
             sender="Ann Lee <ann.lee>", to_sender="ann.lee"),
     "Re: Meeting notes from Ann Lee <ann.lee>"),
    ("no From line", ["Subject: Agenda", "Date:   Wed, 4 Oct 2000"],
     block(date="Wed, 4 Oct 2000", subject="Agenda"), "Agenda from ?"),
    ("a star line", ["Weekly summary", "*****", "Some text"],
     star_lines("Weekly summary", "*****") + [""], "(unknown) from ?"),
    ("a star line after 100,000 NULs", ["Weekly summary", NULS + "*****", "Some text"],
     star_lines("Weekly summary", "*****") + [""], "(unknown) from ?"),
    ("empty subject", ["Subject:"], block(subject=""), " from ?"),
    ("subject (unknown)", ["Subject: (unknown)", "From: ?", "Date:"], block(), "(unknown) from ?"),
    ("keys after blanks in any case", ["  FROM: x", "   sUbJeCt:   Tea", " DATE:d"],
     block(date="d", subject="Tea", sender="x", to_sender="x"), "Tea from x"),
    ("from:x", ["from:x"], block(sender="x", to_sender="x"), "(unknown) from x"),
    # A scan whose lines match no key found text, not a header: the lines
    # are written back after the header block.
    ("keys that are not", ["From x", "Subj: x", "Date", "Dates: y", "Froms: z"],
     block() + ["From x", "Subj: x", "Date", "Dates: y", "Froms: z", ""], "(unknown) from ?"),
    ("Subjects", ["Subjects: x"], block(subject=": x"), ": x from ?"),
    ("the later line wins", ["Subject: a", "From: b", "Date: c", "Subject: d", "From: e",
                             "Date: f"], block(date="f", subject="d", sender="e", to_sender="e"),
     "d from e"),
    ("lines without a key are dropped", ["To: t", "Message-ID: <m>", "Reply-To: r",
                                         "Subject: s"], block(subject="s"), "s from ?"),
    ("text without a header is written back", ["Just a line of text", "and another"],
     block() + ["Just a line of text", "and another", ""], "(unknown) from ?"),
    # A line of blanks ends the scan as an empty line does, unless the line
    # before it begins with a blank or a tab (a padded fold); a line with a
    # tab is not blank.
    ("a line of blanks ends the scan", ["Subject: s", "   ", "From: f <f>"],
     block(subject="s") + ["From: f <f>", ""], "s from ?"),
    ("a line of one blank ends it", ["From: f <f>", " ", "Subject: s"],
     block(sender="f <f>", to_sender="f") + ["Subject: s", ""], "(unknown) from f <f>"),
    ("a padded fold does not", ["Subject: s", "  (more)", "   ", "From: f <f>"],
     block(subject="s  (more)", sender="f <f>", to_sender="f"), "s  (more) from f <f>"),
    ("after a tab-indented fold neither", ["Subject: s", "\tmore", " ", "From: f <f>"],
     block(subject="s\tmore", sender="f <f>", to_sender="f"), "s\tmore from f <f>"),
    ("a line of a tab does not end it", ["Subject: s", "\t", "From: f <f>"],
     block(subject="s", sender="f <f>", to_sender="f"), "s from f <f>"),
    ("a first line of blanks ends it at once", ["  "], block() + [""], "(unknown) from ?"),
    # Keyless text ended by a line of blanks: written back, that line too.
    ("keyless text ended by blanks", ["Some words", "more words", "  ", "Subject: x"],
     block() + ["Some words", "more words", "  ", "Subject: x", ""], "(unknown) from ?"),
    ("star line first", ["*****"], star_lines("", "*****") + [""], "(unknown) from ?"),
    ("more stars and text", ["Heading", "  ******** x"], star_lines("Heading", "  ******** x") +
     [""], "(unknown) from ?"),
    ("four stars are no star line", ["Heading", "****"], block() + ["Heading", "****", ""],
     "(unknown) from ?"),
    ("star line resets what was found", ["Subject: s", "From: f", "Date: d", "*****"],
     star_lines("Date: d", "*****") + [""], "(unknown) from ?"),
    ("values after the star line", ["Top", "*****", "Subject: s", "From: f <f>"],
     block(subject="s", sender="f <f>", to_sender="f", before=star_lines("Top", "*****")),
     "s from f <f>"),
    ("two star lines", ["a", "*****", "*****x"],
     star_lines("a", "*****") + star_lines("*****", "*****x") + [""], "(unknown) from ?"),
    # Folded lines continue the value of the field above them.
    ("folded Subject", ["Subject: [dev] [BUG]: Bitcoin blockspace price discrimination",
                        "\tput simple transactions at disadvantage"],
     block(subject="[dev] [BUG]: Bitcoin blockspace price discrimination"
           "\tput simple transactions at disadvantage"),
     # Too long to fit after "Message about ": it starts on a new line.
     "\r\n[dev] [BUG]: Bitcoin blockspace price discrimination\tput simple transactions at "
     "disadvantage from ?"),
    ("folded with blanks, twice", ["Subject: a", " b", "   c "], block(subject="a b   c "),
     "a b   c  from ?"),
    ("folded From", ["From: Ann Lee", " <ann.lee>", "Subject: s"],
     block(subject="s", sender="Ann Lee <ann.lee>", to_sender="ann.lee"),
     "s from Ann Lee <ann.lee>"),
    ("folded Date", ["Date: Tue, 3 Oct 2000", "\t10:15:00 +0100"],
     block(date="Tue, 3 Oct 2000\t10:15:00 +0100"), "(unknown) from ?"),
    ("folded empty Subject", ["Subject:", "\tx"], block(subject="\tx"), "\tx from ?"),
    ("each field its own folds", ["Subject: a", " b", "From: f", " g", "Date: d", "\te"],
     block(date="d\te", subject="a b", sender="f g", to_sender="f g"), "a b from f g"),
    ("an indented key sets its own value", ["Subject: s", "    Date: d", "  from: f"],
     block(date="d", subject="s", sender="f", to_sender="f"), "s from f"),
    ("a key after a tab continues", ["Subject: s", "\tDate: d"], block(subject="s\tDate: d"),
     "s\tDate: d from ?"),
    ("blanks and tabs alone continue nothing", ["Subject: s", " \t ", "\tx"],
     block(subject="s"), "s from ?"),
    ("no fold after a line without a key", ["Subject: s", "To: t", " u"], block(subject="s"),
     "s from ?"),
    ("no fold after a star line", ["Top", "*****", "\tx"], star_lines("Top", "*****") + [""],
     "(unknown) from ?"),
    ("a fold taken back by a star line", ["Subject: s", " t", "*****"],
     star_lines(" t", "*****") + [""], "(unknown) from ?"),
    # Lines without a key are written back; once a key is found, they are
    # a header's and are dropped.
    ("a footer paragraph", ["_" * 47, "Widget-List mailing list", "Widget-List@lists.example",
                            "To unsubscribe: https://lists.example/widget-list"],
     block() + ["_" * 47, "Widget-List mailing list", "Widget-List@lists.example",
                "To unsubscribe: https://lists.example/widget-list", ""], "(unknown) from ?"),
    ("a paragraph with a line of blanks", ["text", "   ", "\t", "more"],
     block() + ["text", "   ", "\t", "more", ""], "(unknown) from ?"),
    ("text, then a key", ["text", "Subject: s"], block(subject="s"), "s from ?"),
    ("a key, then text", ["Subject: s", "text"], block(subject="s"), "s from ?"),
    ("text, then a star line", ["one", "two", "*****", "three"], star_lines("two", "*****") + [""],
     "(unknown) from ?"),
    ("a star trailer", ["End of Widget Digest", "*" * 36], star_lines("End of Widget Digest",
                                                                      "*" * 36) + [""],
     "(unknown) from ?"),
]


class SubMessageTest(ConversionCase):

    def test_header_blocks(self):
        for name, given, expected_block, report in SUB_HEADER_CASES:
            with self.subTest(name):
                data = crlf(*(HEADER_IN + LEAD + given + ["", "Body text"]))
                expected = frame(body=["Intro"], parts=[expected_block + ["Body text"]])
                self.assertConverts(data, expected, [report])

    def test_address_without_brackets(self):
        # The list address too has no angle brackets.
        data = crlf("To: widget-list", "", SEP30, "", "From: ann.lee", "")
        expected = frame(header=["To: widget-list"], subject="",
                         parts=[block(sender="ann.lee", to_sender="ann.lee")])
        self.assertConverts(data, expected, ["(unknown) from ann.lee"])

    def test_no_list_address(self):
        data = crlf("Subject: S", "", SEP30, "", "From: a <a>", "", "t", SEP30, "", "Top", "*****",
                    "")
        expected = frame(header=["Subject: Converted S"], subject="S", sender="", parts=[
            block(sender="a <a>", to_sender="a", to_list="") + ["t"],
            star_lines("Top", "*****", "") + [""],
        ])
        self.assertConverts(data, expected, ["(unknown) from a <a>", "(unknown) from ?"])

    def test_long_report_line_starts_on_a_new_line(self):
        # After "Message about " the rest of the line has 66 columns.
        for subject, console_line in [
            ("s" * 54, b"Message about " + b"s" * 54 + b" from abcdef\r\n"),
            ("s" * 55, b"Message about \r\n" + b"s" * 55 + b" from abcdef\r\n"),
        ]:
            with self.subTest(subject_bytes=len(subject)):
                data = crlf(*(HEADER_IN + LEAD + ["Subject: " + subject, "From: abcdef"]))
                run = self.convert(data)
                self.assertEqual(run.console,
                                 BANNER_REPORT + console_line + b"Found  1  messages.\r\n")
                self.assertEqual(
                    self.read(OUTPUT),
                    frame(body=["Intro"], parts=[
                        block(subject=subject, sender="abcdef", to_sender="abcdef")
                    ]))

    def test_second_scan_starts_from_the_empty_line(self):
        # Each scan begins with the line that ended the one before.
        data = crlf(*(HEADER_IN + LEAD + ["Subject: one", "", "t", SEP30, "", "*****", "", "u"]))
        expected = frame(body=["Intro"], parts=[
            block(subject="one") + ["t"],
            star_lines("", "*****") + ["", "u"],
        ])
        self.assertConverts(data, expected, ["one from ?", "(unknown) from ?"])

    def test_address_extraction(self):
        for given, address in [
            ("Ann Lee <ann.lee>", "ann.lee"),
            ("ann.lee", "ann.lee"),
            ("Ann Lee <ann.lee", "ann.lee"),
            ("Ann <>", ""),
            ("a > b <c> d", "c"),
            ("<<x>>", "<x"),
            ("x <", ""),
            ("", ""),
            ("Ann < ann.lee >", " ann.lee "),
            ("<a> <b>", "a"),
        ]:
            with self.subTest(sender=given):
                data = crlf(*(HEADER_IN + LEAD + ["From: " + given, "", "t"]))
                expected = frame(body=["Intro"],
                                 parts=[block(sender=given, to_sender=address) + ["t"]])
                self.assertConverts(data, expected, ["(unknown) from " + given])
            with self.subTest(list_address=given):
                header = ["To: " + given, "Subject: S"]
                data = crlf(*(header + ["", SEP30, "", "From: f", "", SEP30, "", "*****", "", "t"]))
                expected = frame(header=["To: " + given, "Subject: Converted S"], subject="S",
                                 sender="", parts=[
                                     block(sender="f", to_sender="f", to_list=address),
                                     star_lines("", "*****", given) + ["", "t"],
                                 ])
                self.assertConverts(data, expected, ["(unknown) from f", "(unknown) from ?"])


class WrittenBackTest(ConversionCase):
    """A header scan that matches no key read text, not a header: the lines
    stay where they stood, after an empty header block."""

    def test_mailing_list_footer_after_the_last_separator(self):
        footer = ["_" * 47, "Widget-List mailing list", "Widget-List@lists.example",
                  "To unsubscribe: https://lists.example/widget-list"]
        data = crlf(*(HEADER_IN + LEAD + message(1) + ["", SEP30, ""] + footer +
                      ["", "End of Widget-List Digest, Vol 1, Issue 12", "*" * 42]))
        expected = frame(body=["Intro"], parts=[
            converted(1)[0] + [""],
            block() + footer + ["", "End of Widget-List Digest, Vol 1, Issue 12", "*" * 42],
        ])
        self.assertConverts(data, expected, [converted(1)[1], "(unknown) from ?"])

    def test_paragraph_at_the_end_of_the_input(self):
        # No empty line ends the scan, so none is written after the lines.
        data = crlf(*(HEADER_IN + LEAD + ["last words", "  and more"]))
        expected = frame(body=["Intro"], parts=[block() + ["last words", "  and more"]])
        self.assertConverts(data, expected, ["(unknown) from ?"])

    def test_empty_first_line_writes_nothing_back(self):
        # The scan ends at once; the text after it is the body pass's.
        data = crlf(*(HEADER_IN + LEAD + ["", "text", "", "more"]))
        expected = frame(body=["Intro"], parts=[block() + ["text", "", "more"]])
        self.assertConverts(data, expected, ["(unknown) from ?"])

    def test_held_lines_stay_within_a_strings_length(self):
        # 32,766 + 1 bytes fill what the scan may hold; the next line ends
        # the scan, and the body pass copies what follows.
        long = "x" * 32766
        for name, given, part in [
            ("held up to the limit", [long, "y", "", "Subject: s"],
             block() + [long, "y", "", "Subject: s"]),
            ("one byte past the limit", [long, "y", "z", "Subject: s", "", "t"],
             block() + [long, "y", "z", "Subject: s", "", "t"]),
            ("a long line past the limit", ["a", long, "b"], block() + ["a", long, "b"]),
        ]:
            with self.subTest(name):
                data = crlf(*(HEADER_IN + LEAD + given))
                self.assertConverts(data, frame(body=["Intro"], parts=[part]),
                                    ["(unknown) from ?"], report=False)

    def test_scan_ended_by_the_limit_leaves_its_last_line(self):
        # The next scan takes the line the full one ended on as its
        # previous line, which a star line then shows.
        long = "x" * 32766
        data = crlf(*(HEADER_IN + LEAD + [long, "y", "z", "t", SEP30, "", "*****", "", "u"]))
        expected = frame(body=["Intro"], parts=[
            block() + [long, "y", "z", "t"],
            star_lines("z", "*****") + ["", "u"],
        ])
        self.assertConverts(data, expected, ["(unknown) from ?", "(unknown) from ?"])

    def test_folded_value_too_long_fails(self):
        # The unfolded value is a string: 32,767 bytes at most.
        part = "s" * 32000
        data = crlf(*(HEADER_IN + LEAD + ["Subject: " + part, "\t" + "t" * 766, "", "ok"]))
        expected = frame(body=["Intro"], parts=[
            block(subject=part + "\t" + "t" * 766) + ["ok"]])
        self.assertConverts(data, expected, ["\r\n" + part + "\t" + "t" * 766 + " from ?"],
                            report=False)
        data = crlf(*(HEADER_IN + LEAD + ["Subject: " + part, "\t" + "t" * 767, "", "ok"]))
        self.assertFailsKeeping(data, "Illegal function call",
                                unfinished(body=["Intro", BOUNDARY, ""]))


FORGED = "--Message-Boundary-5383"

# (name, body lines after "Intro" and the list's header, first part's lines,
#  [(part, report)]): every line copied from the input gets a blank before
# each place where the boundary begins a line or follows a kept LF or CR.
BOUNDARY_CASES = [
    ("a body line", [FORGED, "Content-Type: text/plain", "", "x"],
     [" " + FORGED, "Content-Type: text/plain", "", "x"], []),
    ("a closing boundary", [FORGED + "--", "hidden"], [" " + FORGED + "--", "hidden"], []),
    ("with text after it", [FORGED + "x y"], [" " + FORGED + "x y"], []),
    ("after a kept LF", ["a\n" + FORGED + "\nb\n" + FORGED + "--"],
     ["a\n " + FORGED + "\nb\n " + FORGED + "--"], []),
    ("after a kept LF and CR", ["a\n\r" + FORGED], ["a\n\r " + FORGED], []),
    ("a boundary line with a kept LF after it", [FORGED + "\nx"], [" " + FORGED + "\nx"], []),
    ("look-alikes stay", ["x" + FORGED, " " + FORGED, "-Message-Boundary-5383",
                          "--message-boundary-5383", "--Message-Boundary-538", "a\n-" + FORGED],
     ["x" + FORGED, " " + FORGED, "-Message-Boundary-5383", "--message-boundary-5383",
      "--Message-Boundary-538", "a\n-" + FORGED], []),
    ("a false alarm", [SEP30, FORGED], [SEP30, " " + FORGED], []),
    ("dashes, then the boundary after a kept LF", ["-" * 40, "-" * 40 + "\n" + FORGED],
     ["-" * 40, "-" * 40 + "\n " + FORGED], []),
    ("message text", [SEP30, ""] + message(1) + [FORGED + "--"], [],
     [(converted(1)[0] + [" " + FORGED + "--"], converted(1)[1])]),
    ("a star line's lines", [SEP30, "", FORGED, "*****\n" + FORGED, ""], [],
     [(["From: " + LIST, "Subject: " + FORGED, STAR_DATE, "", " " + FORGED,
        "*****\n " + FORGED, ""], "(unknown) from ?")]),
    ("lines written back", [SEP30, "", FORGED, "Content-Type: text/plain", "", "x"], [],
     [(block() + [" " + FORGED, "Content-Type: text/plain", "", "x"], "(unknown) from ?")]),
    # In a header line an LF is a blank: the line holds no line break
    # before which a boundary could stand. The reply lines are text.
    ("made-up lines", [SEP30, "", "Subject: s\n" + FORGED, "From: f\n" + FORGED + " <a\n" +
                       FORGED + ">", "Date: d\n" + FORGED, ""], [],
     [(["Date: d " + FORGED, "Subject: s " + FORGED, "Reply-To: widget-list",
        "From: f " + FORGED + " <a " + FORGED + ">",
        "CC: f " + FORGED + " <a " + FORGED + ">", "",
        "Reply to Sender: mailto:a\n " + FORGED, "Reply to List: mailto:widget-list", ""],
       "s\n" + FORGED + " from f\n" + FORGED + " <a\n" + FORGED + ">")]),
    ("a folded subject", [SEP30, "", "Subject: s", "\tt\n" + FORGED, ""], [],
     [(block(subject="s\tt " + FORGED), "s\tt\n" + FORGED + " from ?")]),
]


class BoundaryRuleTest(ConversionCase):

    def test_forged_boundaries(self):
        for name, body, first, parts in BOUNDARY_CASES:
            with self.subTest(name):
                run = self.convert(crlf(*(HEADER_IN + ["Intro"] + body)))
                self.assertEqual(self.read(OUTPUT), frame_with(["Intro"] + first, parts))
                if "\n" not in "".join(r for _, r in parts):
                    self.assertEqual(run.console, console([r for _, r in parts]))

    def test_list_values_in_made_up_lines(self):
        # The digest's From and Subject in the first part, and the list
        # address in the reply lines and a star block's From line.
        sender = "Digest\n" + FORGED + " <owner>"
        subject = "Vol 1\n" + FORGED
        address = "List\n" + FORGED + " <list\n" + FORGED + ">"
        data = crlf("From: " + sender, "To: " + address, "Subject: " + subject, "", "Intro",
                    SEP30, "", "From: a <a>", "", "t", SEP30, "", "Top", "*****", "")
        # In the header lines each LF is a blank; the reply line is text,
        # with the boundary rule.
        broken = "list\n " + FORGED
        one_line = lambda text: text.replace("\n", " ")
        expected = frame(header=["From: " + one_line(sender), "To: " + one_line(address),
                                 "Subject: Converted " + one_line(subject)],
                         subject=one_line(subject), sender=one_line(sender),
                         body=["Intro"], parts=[
                             block(sender="a <a>", to_sender="a", to_list=broken,
                                   reply_to="list " + FORGED) + ["t"],
                             star_lines("Top", "*****", one_line(address)) + [""],
                         ])
        self.convert(data)
        self.assertEqual(self.read(OUTPUT), expected)

    def test_long_line_with_many_boundaries(self):
        # The blanks are written between the pieces, so the line may pass
        # a string's length.
        line = ("\n" + FORGED) * (32766 // (len(FORGED) + 1))
        data = crlf(*(HEADER_IN + ["Intro", line]))
        self.convert(data, report=False)
        self.assertEqual(self.read(OUTPUT), frame(body=["Intro", line.replace("\n", "\n ")]))


MAILMAN = "--__--__--"
TITLE = "Re: North Carolina Rally"
POSTER = '"Ann Lee" ann@example.com annlee'
YAHOO_DATE = "Sat Jan 31, 2015 9:44 am ((PST))"
POSTED = ["1b. " + TITLE, "    Posted by: " + POSTER, "    Date: " + YAHOO_DATE]
POSTED_BLOCK = block(date=YAHOO_DATE, subject=TITLE, sender=POSTER, to_sender=POSTER)
POSTED_REPORT = TITLE + " from " + POSTER
SAME = None

# (name, body lines after "Intro", then with "/ALL": the first part's lines
#  after "Intro" and [(part, report)], then without it the same, or SAME).
# Without the switch the rules of the six separator lines alone decide.
FORMAT_CASES = [
    # Mailman 2.0: one more separator line.
    ("Mailman 2.0 separator", [MAILMAN, "", "Message: 1", "Date: d", "From: P1 <p1>",
                               "Subject: M1", "", "Text 1"],
     [], [(block(date="d", subject="M1", sender="P1 <p1>", to_sender="p1") + ["Text 1"],
           "M1 from P1 <p1>")],
     [MAILMAN, "", "Message: 1", "Date: d", "From: P1 <p1>", "Subject: M1", "", "Text 1"], []),
    ("Mailman 2.0 separator followed by text", [MAILMAN, "text", ""] + message(1),
     [MAILMAN, "text", ""] + message(1), [], SAME, SAME),
    ("Mailman 2.0 separator, then a rule line and a skip", [MAILMAN, UNDERSCORE72, "ad", ""] +
     message(1), [], [converted(1)], [MAILMAN, UNDERSCORE72, "ad", ""] + message(1), []),
    ("Mailman 2.0 look-alikes", ["--__--__-", "", "--__--__--_", "", " " + MAILMAN, "",
                                 "--__--__--x", ""] + message(1),
     ["--__--__-", "", "--__--__--_", "", " " + MAILMAN, "", "--__--__--x", ""] + message(1), [],
     SAME, SAME),
    ("padded Mailman 2.0 separator before a header line", [MAILMAN + " \t"] + message(1), [],
     [converted(1)], [MAILMAN + " \t"] + message(1), []),
    # A header line right after a separator is the scan's first, and
    # divides when the scan finds two of a subject, a sender and a date.
    ("Yahoo Groups header after the rule", [UNDERSCORE72, "Subject: 1a. Anyone fluent?",
                                            'From: "C. Mullen" cm@example.com cm',
                                            "Date: Fri Jan 30, 2015 6:35 am ((PST))", "", "text"],
     [], [(block(date="Fri Jan 30, 2015 6:35 am ((PST))", subject="1a. Anyone fluent?",
                 sender='"C. Mullen" cm@example.com cm', to_sender='"C. Mullen" cm@example.com cm')
           + ["text"], '1a. Anyone fluent? from "C. Mullen" cm@example.com cm')],
     [UNDERSCORE72, "Subject: 1a. Anyone fluent?", 'From: "C. Mullen" cm@example.com cm',
      "Date: Fri Jan 30, 2015 6:35 am ((PST))", "", "text"], []),
    ("each header key after a separator", [SEP30] + message(1) + [SEP70, "  DATE: d", "from: f",
                                                                  "", "t", EQUALS76,
                                                                  "subjects: x", " Date: e"],
     [], [converted(1), (block(date="d", sender="f", to_sender="f") + ["t"], "(unknown) from f"),
          (block(date="e", subject=": x"), ": x from ?")],
     [SEP30] + message(1) + [SEP70, "  DATE: d", "from: f", "", "t", EQUALS76, "subjects: x",
                             " Date: e"], []),
    ("each two of the three divide", [SEP30, "Subject: a", "Date: d", "", "x", SEP30,
                                      "From: b <b>", "Date: e", "", "y", SEP30, "Subject: c",
                                      "From: f", "", "z"], [],
     [(block(date="d", subject="a") + ["x"], "a from ?"),
      (block(date="e", sender="b <b>", to_sender="b") + ["y"], "(unknown) from b <b>"),
      (block(subject="c", sender="f", to_sender="f") + ["z"], "c from f")],
     [SEP30, "Subject: a", "Date: d", "", "x", SEP30, "From: b <b>", "Date: e", "", "y", SEP30,
      "Subject: c", "From: f", "", "z"], []),
    # One of the three is no message: the lines stay text, nothing counts.
    ("a boxed notice inside a message", [SEP30, ""] + message(1)[:3] + [
        "Come along:", SEP30, "Date: Friday 10:00", "Place: the old barn", "Bring: seeds", SEP30,
        "", "See you there."], [],
     [(block(subject="M1", sender="P1 <p1>", to_sender="p1") + [
         "Come along:", SEP30, "Date: Friday 10:00", "Place: the old barn", "Bring: seeds", SEP30,
         "", "See you there."], "M1 from P1 <p1>")],
     [], [(block(subject="M1", sender="P1 <p1>", to_sender="p1") + [
         "Come along:", SEP30, "Date: Friday 10:00", "Place: the old barn", "Bring: seeds"],
           "M1 from P1 <p1>"), (block() + ["See you there."], "(unknown) from ?")]),
    ("a boxed notice between rules of underscores", [UNDERSCORE72, "Date: Friday 10:00",
                                                     "Place: the old barn", UNDERSCORE72, "",
                                                     "Bring seeds."],
     [UNDERSCORE72, "Date: Friday 10:00", "Place: the old barn", UNDERSCORE72, "", "Bring seeds."],
     [], [UNDERSCORE72, "Date: Friday 10:00", "Place: the old barn"],
     [(block() + ["Bring seeds."], "(unknown) from ?")]),
    ("one value after the double rule", [UNDERSCORE72, UNDERSCORE72, "Subject: only", "", "text"],
     [UNDERSCORE72, UNDERSCORE72, "Subject: only", "", "text"], [],
     [], [(block() + ["text"], "(unknown) from ?")]),
    ("one value after the Mailman 2.0 line", [MAILMAN, "Date: d", "", "t"],
     [MAILMAN, "Date: d", "", "t"], [], SAME, SAME),
    ("two values, but the lines pass a string's length", [
        SEP30, "Subject: " + "s" * 20000, "X-Long: " + "y" * 20000, "From: f", "", "t"],
     [SEP30, "Subject: " + "s" * 20000, "X-Long: " + "y" * 20000, "From: f", "", "t"], [],
     SAME, SAME),
    ("lines that are no header line", [SEP30, "To: t", SEP30, "Posted by: p", SEP30, "*****",
                                       SEP30, "\tSubject: s", SEP30, "Subj: s", ""],
     [SEP30, "To: t", SEP30, "Posted by: p", SEP30, "*****", SEP30, "\tSubject: s", SEP30,
      "Subj: s", ""], [], SAME, SAME),
    # Sympa's layout: a Message-ID line right after the rule line divides,
    # and is the scan's first line.
    ("a Message-ID line after the rule", [SEP70, "Message-ID: <1@x>", "Date: d",
                                          "From: P1 <p1>", "Subject: M1", "", "Text 1"], [],
     [(block(date="d", subject="M1", sender="P1 <p1>", to_sender="p1",
             fields=["Message-ID: <1@x>"]) + ["Text 1"], "M1 from P1 <p1>")],
     [SEP70, "Message-ID: <1@x>", "Date: d", "From: P1 <p1>", "Subject: M1", "", "Text 1"], []),
    ("an indented Message-ID line in any case", [SEP30, "   MESSAGE-id:<2@x>", "Subject: M2",
                                                 "From: P2 <p2>", "", "Text 2"], [],
     [(block(subject="M2", sender="P2 <p2>", to_sender="p2", fields=["MESSAGE-id:<2@x>"]) +
       ["Text 2"], "M2 from P2 <p2>")],
     [SEP30, "   MESSAGE-id:<2@x>", "Subject: M2", "From: P2 <p2>", "", "Text 2"], []),
    ("a folded Message-ID line after the rule", [SEP30, "Message-ID:", "\t<3@x>", "From: P3 <p3>",
                                                 "Subject: M3", "", "Text 3"], [],
     [(block(subject="M3", sender="P3 <p3>", to_sender="p3", fields=["Message-ID:", "\t<3@x>"]) +
       ["Text 3"], "M3 from P3 <p3>")],
     [SEP30, "Message-ID:", "\t<3@x>", "From: P3 <p3>", "Subject: M3", "", "Text 3"], []),
    ("a Message-ID line after the double rule", [UNDERSCORE72, UNDERSCORE72, "Message-ID: <4@x>",
                                                 "From: P4 <p4>", "Subject: M4", "", "Text 4"],
     [], [(block(subject="M4", sender="P4 <p4>", to_sender="p4", fields=["Message-ID: <4@x>"]) +
           ["Text 4"], "M4 from P4 <p4>")],
     [], [(block() + ["Text 4"], "(unknown) from ?")]),
    # It divides by the rule of every header line there: with two of a
    # subject, a sender and a date.
    ("a Message-ID line before one value", [SEP70, "Message-ID: <5@x>", "Subject: M5", "",
                                            "Text 5"],
     [SEP70, "Message-ID: <5@x>", "Subject: M5", "", "Text 5"], [], SAME, SAME),
    ("a Message-ID line before a star line", [SEP30, "Message-ID: <6@x>", "From: P6 <p6>",
                                              "Top", "*****", "Subject: M6", "Date: d", "",
                                              "Text 6"], [],
     [(star_lines("Top", "*****") + block(date="d", subject="M6") + ["Text 6"],
       "M6 from ?")],
     [SEP30, "Message-ID: <6@x>", "From: P6 <p6>", "Top", "*****", "Subject: M6", "Date: d",
      "", "Text 6"], []),
    ("lines that are no Message-ID line", [SEP30, "X-Message-ID: <x>", SEP30, "Message-ID <x>",
                                           SEP30, "\tMessage-ID: <x>", SEP30, "In-Reply-To: <x>",
                                           SEP30, "References: <x>", SEP30, "Message-Id", ""],
     [SEP30, "X-Message-ID: <x>", SEP30, "Message-ID <x>", SEP30, "\tMessage-ID: <x>", SEP30,
      "In-Reply-To: <x>", SEP30, "References: <x>", SEP30, "Message-Id", ""], [], SAME, SAME),
    # The scan goes on from the handed line: a star line shows it as the
    # previous line, and a folded line continues it.
    ("a star line after the handed line", [SEP30, "Subject: s", "From: f <f>", "*****",
                                           "Date: d", "Subject: t", "", "x"], [],
     [(block(date="d", subject="t", before=star_lines("From: f <f>", "*****")) + ["x"],
       "t from ?")],
     [SEP30, "Subject: s", "From: f <f>", "*****", "Date: d", "Subject: t", "", "x"], []),
    ("a star line forgets what the handed line found", [SEP30, "Subject: s", "From: f <f>",
                                                        "*****", "", "t"],
     [SEP30, "Subject: s", "From: f <f>", "*****", "", "t"], [], SAME, SAME),
    ("a fold of the handed line", [SEP30, "Subject: a", "\tb", "From: c <c>", "", "t"], [],
     [(block(subject="a\tb", sender="c <c>", to_sender="c") + ["t"], "a\tb from c <c>")],
     [SEP30, "Subject: a", "\tb", "From: c <c>", "", "t"], []),
    ("header lines as the last lines", [SEP30, "From: last <l>", "Date: d"], [],
     [(block(date="d", sender="last <l>", to_sender="l"), "(unknown) from last <l>")],
     [SEP30, "From: last <l>", "Date: d"], []),
    ("one header line as the last line", [SEP30, "From: last <l>"],
     [SEP30, "From: last <l>"], [], SAME, SAME),
    # Yahoo Groups' "Posted by" layout: the topic line alone divides.
    ("topic line after the rule", [UNDERSCORE72] + POSTED + ["", "text"], [],
     [(POSTED_BLOCK + ["text"], POSTED_REPORT)], [UNDERSCORE72] + POSTED + ["", "text"], []),
    ("topic line after the double rule", [UNDERSCORE72, UNDERSCORE72] + POSTED + ["", "text"],
     [], [(POSTED_BLOCK + ["text"], POSTED_REPORT)],
     [], [(block() + ["text"], "(unknown) from ?")]),
    ("header line after the double rule", [UNDERSCORE72, UNDERSCORE72] + message(1), [],
     [converted(1)], [], [(block() + ["Text 1"], "(unknown) from ?")]),
    ("other line after the double rule is skipped", [UNDERSCORE72, UNDERSCORE72,
                                                     "Yahoo! Groups Sponsor", "ad", ""] +
     message(1), [], [converted(1)], SAME, SAME),
    ("empty line after the double rule ends the skip", [UNDERSCORE72, UNDERSCORE72, ""] +
     message(1), [], [converted(1)], SAME, SAME),
    ("double rule at the end", [UNDERSCORE72, UNDERSCORE72], [], [([""], "(unknown) from ?")],
     SAME, SAME),
    ("topic line after a skip is skipped", [SEP30, UNDERSCORE72, "1a. Title", "", "text", ""],
     [], [(block() + ["text", ""], "(unknown) from ?")], SAME, SAME),
    ("an empty title", [SEP30, "1a. ", "Posted by: p", ""], [],
     [(block(subject="", sender="p", to_sender="p"), " from p")],
     [SEP30, "1a. ", "Posted by: p", ""], []),
    ("a title after blanks, many digits", [SEP30, "1234z.   Title  ", ""], [],
     [(block(subject="Title  "), "Title   from ?")], [SEP30, "1234z.   Title  ", ""], []),
    ("lines that are no topic line", [SEP30, "a1. x", SEP30, "1. x", SEP30, "1A. x", SEP30,
                                      "1ab. x", SEP30, "1a.x", SEP30, " 1a. x", SEP30, "1a: x",
                                      SEP30, "1a.", ""],
     [SEP30, "a1. x", SEP30, "1. x", SEP30, "1A. x", SEP30, "1ab. x", SEP30, "1a.x", SEP30,
      " 1a. x", SEP30, "1a: x", SEP30, "1a.", ""], [], SAME, SAME),
    ("a Subject line replaces the title", [SEP30, "1a. Title", "Subject: Other", "", "t"], [],
     [(block(subject="Other") + ["t"], "Other from ?")],
     [SEP30, "1a. Title", "Subject: Other", "", "t"], []),
    # The topic line is no previous line of the scan.
    ("a star line resets the title", [SEP30, "1a. Title", "*****", "", "t"], [],
     [(star_lines("", "*****") + ["", "t"], "(unknown) from ?")],
     [SEP30, "1a. Title", "*****", "", "t"], []),
    ("text after the topic line is written back", [SEP30, "1a. Title", "just text", "", "more"],
     [], [(block(subject="Title") + ["just text", "", "more"], "Title from ?")],
     [SEP30, "1a. Title", "just text", "", "more"], []),
    ("a topic line as the last line", [SEP30, "1a. Last"], [],
     [(block(subject="Last"), "Last from ?")], [SEP30, "1a. Last"], []),
    # "posted by:" is a key of the scan with the switch only.
    ("posted by: in any case, after blanks", [SEP30, "", "  POSTED BY:x", "", "t"], [],
     [(block(sender="x", to_sender="x") + ["t"], "(unknown) from x")], [],
     [(block() + ["  POSTED BY:x", "", "t"], "(unknown) from ?")]),
    ("posted by: is a key line", [SEP30, "", "Some text", "Posted by: p <p>", "", "t"], [],
     [(block(sender="p <p>", to_sender="p") + ["t"], "(unknown) from p <p>")], [],
     [(block() + ["Some text", "Posted by: p <p>", "", "t"], "(unknown) from ?")]),
    ("a folded posted by:", [SEP30, "", "Posted by: Ann", "\t<ann>", "", "t"], [],
     [(block(sender="Ann\t<ann>", to_sender="ann") + ["t"], "(unknown) from Ann\t<ann>")], [],
     [(block() + ["Posted by: Ann", "\t<ann>", "", "t"], "(unknown) from ?")]),
    ("no key without its colon", [SEP30, "", "Posted by x", "Posted  by: y", "", "t"], [],
     [(block() + ["Posted by x", "Posted  by: y", "", "t"], "(unknown) from ?")], SAME, SAME),
    # A fold of the subject that lost its leading blank: one line of no key,
    # with no ":" before its first blank, goes on the subject after a blank.
    ("a subject fold that lost its indent", [SEP30, "", "From: P <p>",
                                             "Subject: Random effects create structure in",
                                             "the residuals", "To: list", "", "t"], [],
     [(block(subject="Random effects create structure in the residuals", sender="P <p>",
             to_sender="p") + ["t"],
       "Random effects create structure in the residuals from P <p>")],
     [], [(block(subject="Random effects create structure in", sender="P <p>", to_sender="p") +
           ["t"], "Random effects create structure in from P <p>")]),
    ("indented folds before and after it", [SEP30, "", "Subject: a", " b", "c", "\td", "e", "",
                                            "t"], [],
     [(block(subject="a b c\td") + ["t"], "a b c\td from ?")],
     [], [(block(subject="a b") + ["t"], "a b from ?")]),
    ("a second unindented line", [SEP30, "", "Subject: a", "b", "c", "", "t"], [],
     [(block(subject="a b") + ["t"], "a b from ?")],
     [], [(block(subject="a") + ["t"], "a from ?")]),
    ("a colon after its first blank", [SEP30, "", "Subject: a", "b c: d", "", "t"], [],
     [(block(subject="a b c: d") + ["t"], "a b c: d from ?")],
     [], [(block(subject="a") + ["t"], "a from ?")]),
    ("a field's colon before its first blank", [SEP30, "", "Subject: a", "Re:b", "X-Mailer: m",
                                                "", "t"], [],
     [(block(subject="a") + ["t"], "a from ?")], SAME, SAME),
    ("a sender line followed by an unindented line", [SEP30, "", "From: Ann", "<ann>", "", "t"],
     [], [(block(sender="Ann", to_sender="Ann") + ["t"], "(unknown) from Ann")], SAME, SAME),
    ("an indented Message-ID line after the subject", [SEP30, "", "Subject: a",
                                                       "   Message-ID: <m@x>", "", "t"], [],
     [(block(subject="a", fields=["Message-ID: <m@x>"]) + ["t"], "a from ?")],
     [], [(block(subject="a   Message-ID: <m@x>") + ["t"], "a   Message-ID: <m@x> from ?")]),
    ("a handed subject line", [SEP30, "Subject: a", "b", "From: P <p>", "", "t"], [],
     [(block(subject="a b", sender="P <p>", to_sender="p") + ["t"], "a b from P <p>")],
     [SEP30, "Subject: a", "b", "From: P <p>", "", "t"], []),
    # The fields a reply threads by go into the block as they were read.
    ("threading fields after the CC line", [SEP30, "", "Message-ID: <m1@x>", "From: P <p>",
                                            "In-Reply-To: <m0@x>", "Subject: s",
                                            "References: <r@x>", "\t<m0@x>", "", "t"], [],
     [(block(subject="s", sender="P <p>", to_sender="p",
             fields=["Message-ID: <m1@x>", "In-Reply-To: <m0@x>", "References: <r@x>",
                     "\t<m0@x>"]) + ["t"], "s from P <p>")],
     [], [(block(subject="s", sender="P <p>", to_sender="p") + ["t"], "s from P <p>")]),
    ("with no sender, after the date and subject", [SEP30, "", "References: <r@x>", "Date: d",
                                                    "Message-ID: <m@x>", "Subject: s", "", "t"],
     [], [(block(date="d", subject="s", fields=["Message-ID: <m@x>", "References: <r@x>"]) +
           ["t"], "s from ?")],
     [], [(block(date="d", subject="s") + ["t"], "s from ?")]),
    # With no other line they come first; any case, after blanks, the last
    # counts; and they are keys, so the lines are no paragraph of text.
    ("threading fields alone", [SEP30, "", "  MESSAGE-ID:<a>", "message-id: <b>",
                                "   in-reply-to:  <c>", "REFERENCES:<d>", "  <e>", "", "t"], [],
     [(block(fields=["message-id: <b>", "in-reply-to:  <c>", "REFERENCES:<d>", "  <e>"]) +
       ["t"], "(unknown) from ?")],
     [], [(block() + ["  MESSAGE-ID:<a>", "message-id: <b>", "   in-reply-to:  <c>",
                      "REFERENCES:<d>", "  <e>", "", "t"], "(unknown) from ?")]),
    ("folds of a field kept as read", [SEP30, "", "From: P <p>", "Message-ID:", " \t<long@x>",
                                       "References: <a@x>", " <b@x>", "  <c@x>", "", "t"], [],
     [(block(sender="P <p>", to_sender="p", fields=["Message-ID:", " \t<long@x>",
                                                    "References: <a@x>", " <b@x>", "  <c@x>"]) +
       ["t"], "(unknown) from P <p>")],
     [], [(block(sender="P <p>", to_sender="p") + ["t"], "(unknown) from P <p>")]),
    ("a field's unindented line is no fold", [SEP30, "", "From: P <p>", "Message-ID:", "<m@x>",
                                              "", "t"], [],
     [(block(sender="P <p>", to_sender="p", fields=["Message-ID:"]) + ["t"],
       "(unknown) from P <p>")],
     [], [(block(sender="P <p>", to_sender="p") + ["t"], "(unknown) from P <p>")]),
    ("a star line forgets them", [SEP30, "", "Message-ID: <m@x>", "In-Reply-To: <i@x>", "Top",
                                  "*****", "", "t"], [],
     [(star_lines("Top", "*****") + ["", "t"], "(unknown) from ?")], SAME, SAME),
    ("lines that are no threading field", [SEP30, "", "From: P <p>", "X-Message-ID: <x>",
                                           "Message-ID <y>", "In-Reply-To <z>", "Reference: <r>",
                                           "Messageid: <q>", "\tMessage-ID: <t>", "", "t"], [],
     [(block(sender="P <p>", to_sender="p") + ["t"], "(unknown) from P <p>")], SAME, SAME),
    # An LF kept in a field's line is a blank there, as in every header line.
    ("a forged boundary in a field", [SEP30, "", "Message-ID: <m>\n" + FORGED, "", "t"], [],
     [(block(fields=["Message-ID: <m> " + FORGED]) + ["t"], "(unknown) from ?")],
     [], [(block() + ["Message-ID: <m>\n " + FORGED, "", "t"], "(unknown) from ?")]),
    # Separators padded with blanks or tabs.
    ("padded separators", [SEP30 + " ", ""] + message(1) + [SEP70 + "\t", ""] + message(2) +
     [EQUALS76 + " \t ", ""] + message(3) + [ENCODED76 + "  ", ""] + message(4) +
     [ENCODED_SIGN + "\t\t", ""] + message(5) + [UNDERSCORE72 + " ", ""] + message(6), [],
     [converted(n) for n in range(1, 7)],
     [SEP30 + " ", ""] + message(1) + [SEP70 + "\t", ""] + message(2) + [EQUALS76 + " \t ", ""]
     + message(3) + [ENCODED76 + "  ", ""] + message(4) + [ENCODED_SIGN + "\t\t", ""] +
     message(5) + [UNDERSCORE72 + " ", ""] + message(6), []),
    ("padding only after the line", [" " + SEP30, "", "\t" + SEP30, "", SEP30 + "\n", "",
                                     " \t", "", "-" * 29 + " ", ""],
     [" " + SEP30, "", "\t" + SEP30, "", SEP30 + "\n", "", " \t", "", "-" * 29 + " ", ""], [],
     SAME, SAME),
    ("a padded rule line starts no skip", [SEP30, UNDERSCORE72 + " ", "ad", ""] + message(1),
     [SEP30, UNDERSCORE72 + " ", "ad", ""] + message(1), [], SAME, SAME),
    ("a padded rule line forms no double rule", [UNDERSCORE72 + " ", UNDERSCORE72] + POSTED +
     ["", "text", ""], [], [(block() + ["text", ""], "(unknown) from ?")],
     [UNDERSCORE72 + " ", UNDERSCORE72] + POSTED + ["", "text", ""], []),
    ("a padded separator before a topic line", [UNDERSCORE72 + "\t"] + POSTED + ["", "text"],
     [], [(POSTED_BLOCK + ["text"], POSTED_REPORT)], [UNDERSCORE72 + "\t"] + POSTED +
     ["", "text"], []),
]


class FormatsTest(ConversionCase):
    """"/ALL" turns on the digest formats beyond the six separator lines;
    without it the conversion is the same as ever."""

    def test_formats_with_and_without_the_switch(self):
        for name, body, first, parts, plain_first, plain_parts in FORMAT_CASES:
            if plain_first is SAME:
                plain_first, plain_parts = first, parts
            for switches, first_lines, part_list in [(["/all"], first, parts),
                                                     ([], plain_first, plain_parts)]:
                with self.subTest(name, switches=switches):
                    data = crlf(*(HEADER_IN + ["Intro"] + body))
                    self.assertConverts(data, frame_with(["Intro"] + first_lines, part_list),
                                        [r for _, r in part_list], switches=switches)

    def test_switches_in_any_case_and_order(self):
        # The digest has one message after a Mailman 2.0 separator.
        data = crlf(*(HEADER_IN + ["Intro", MAILMAN, ""] + message(1)))
        divided = frame_with(["Intro"], [converted(1)])
        undivided = frame(body=["Intro", MAILMAN, ""] + message(1))
        found = console([converted(1)[1]])
        # (arguments after the two names, output, console)
        for switches, output, console_bytes in [
            (["/all"], divided, BANNER_REPORT),
            (["/ALL", "/CHECK"], divided, found),
            (["/check/All"], divided, found),
            (["/aLL/check"], divided, found),
            (["/checkall"], undivided, console([])),
            (["/allcheck"], divided, BANNER_REPORT),
            (["/al", "/l"], undivided, BANNER_REPORT),
            (["all"], undivided, banner(b"32424232.TMP ALL", b"MAIL\\!2424232.cnm")),
        ]:
            with self.subTest(switches=switches):
                run = self.convert(data, report=False, switches=switches)
                self.assertEqual(self.read(OUTPUT), output)
                self.assertEqual(run.console, console_bytes)
                self.assertEqual(self.files(), [OUTPUT])

    def test_input_name_after_the_switch(self):
        # As with "/CHECK", the switch glued to the name cuts it there.
        self.write(INPUT, crlf(*(HEADER_IN + ["Intro", MAILMAN, ""] + message(1))))
        os.makedirs(self.path("mail"), exist_ok=True)
        run = self.kivelton("mail", INPUT + "/all")
        self.assertEqual(run.console, BANNER_QUIET)
        self.assertEqual(self.read(OUTPUT), frame_with(["Intro"], [converted(1)]))


# "Subject: Converted " + the subject must stay within 32,767 bytes.
CONVERTED = len("Subject: Converted ")


class LongLineTest(ConversionCase):

    def test_body_line_of_32766_bytes_is_copied_whole(self):
        line = "".join(chr(ord("a") + i % 26) for i in range(32766))
        subject = line[:32766 - len("Subject: ")]
        data = crlf(*(HEADER_IN + ["Intro", line, SEP30, "", "Subject: " + subject, "", line]))
        expected = frame(body=["Intro", line], parts=[block(subject=subject) + [line]])
        run = self.convert(data, report=False)
        self.assertEqual(self.read(OUTPUT), expected)
        self.assertEqual(run.console, BANNER_QUIET)

    def test_body_line_of_32767_bytes_fails(self):
        data = crlf(*(HEADER_IN + ["Intro", "x" * 32767, "after"]))
        written = unfinished(body=["Intro"])
        self.assertFailsKeeping(data, "Illegal function call", written)

    def test_header_line_of_32767_bytes_fails(self):
        data = crlf("Date: now", "X-Long: " + "y" * (32767 - 8), "", "Intro")
        self.assertFailsKeeping(data, "Illegal function call", crlf("Date: now"))

    def test_longest_subject_that_can_be_converted(self):
        subject = "s" * (32767 - CONVERTED)
        data = crlf("Subject: " + subject, "", "Intro")
        expected = frame(header=["Subject: Converted " + subject], subject=subject, sender="",
                         body=["Intro"])
        self.assertConverts(data, expected, [])

    def test_subject_too_long_to_convert(self):
        for length in [32767 - CONVERTED + 1, 32760 - len("Subject: ")]:
            with self.subTest(subject_bytes=length):
                data = crlf("Date: now", "Subject: " + "s" * length, "", "Intro")
                self.assertFailsKeeping(data, "Illegal function call", crlf("Date: now"))

    def test_content_type_too_long_to_comment(self):
        line = "Content-Type: " + "t" * (32767 - len("X-Comments: ") - len("Content-Type: "))
        data = crlf("Date: now", line, "", "Intro")
        expected = frame(header=["Date: now", "X-Comments: " + line], subject="", body=["Intro"])
        self.assertConverts(data, expected, [])
        data = crlf("Date: now", line + "t", "", "Intro")
        self.assertFailsKeeping(data, "Illegal function call", crlf("Date: now"))

    def test_star_block_writes_a_long_list_address(self):
        # "From: " and the list address are written as one line without
        # being joined, so together they may pass 32,767 bytes.
        address = "w" * (32766 - len("To: "))
        data = crlf("To: " + address, "", SEP30, "", "Top", "*****", "", "t")
        expected = frame(header=["To: " + address], subject="",
                         parts=[star_lines("Top", "*****", address) + ["", "t"]])
        self.assertConverts(data, expected, ["(unknown) from ?"])

    def test_made_up_lines_are_written_in_pieces(self):
        # Each made-up header line is its key followed by the value, written
        # one after the other: together they may pass 32,767 bytes.
        sender = "a" * 32750
        data = crlf(*(HEADER_IN + ["Intro", SEP30, "", "From: " + sender, "", "t"]))
        expected = frame(body=["Intro"], parts=[
            block(sender=sender, to_sender=sender) + ["t"]])
        # The report line's second item does not fit after "Message about ".
        self.assertConverts(data, expected, ["\r\n(unknown) from " + sender])

    def test_star_block_subject_is_written_in_pieces(self):
        top = "p" * 32760
        data = crlf("To: L <l>", "", SEP30, "", top, "*****", "", "t")
        expected = frame(header=["To: L <l>"], subject="",
                         parts=[star_lines(top, "*****", "L <l>") + ["", "t"]])
        self.assertConverts(data, expected, ["(unknown) from ?"])

if __name__ == "__main__":
    unittest.main()
