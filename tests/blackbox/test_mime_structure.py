"""Converted digests read back by a MIME parser: a Multipart/Digest whose
parts are one message each, with the subject and sender of the message
the digest held."""

import email
import email.policy
import os
import random
import shutil
import subprocess
import unittest

from harness import SOURCE, ScratchTestCase, crlf

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
INPUT = "32424232.tmp"
OUTPUT = os.path.join("mail", "!2424232.cnm")

SEP30 = "-" * 30
SEP70 = "-" * 70
EQUALS76 = "=" * 76
ENCODED76 = "=3D" * 25 + "="
UNDERSCORE72 = "_" * 72
FORGED = "--Message-Boundary-5383"

# Lines that divide two messages of a digest, as lists lists send them.
DIVISIONS = [
    [SEP30, ""],
    [SEP70, ""],
    [EQUALS76, ""],
    ["=3D", ""],
    [ENCODED76, ""],
    [UNDERSCORE72, ""],
    [UNDERSCORE72, UNDERSCORE72, "Yahoo! Groups Sponsor", "Visit the sponsor", ""],
    [SEP30, ENCODED76, "quoted rule", ""],
]


# Digests whose messages carry the fields a reply threads by, each written
# in the layout of its list software. With "/ALL" every part's embedded
# message keeps them.
ANN_ID = "<CAHx3Lm1+Yq2bW9d0sVtFhJ8aNcR7uE-4f5e@mail.example.org>"
BOB_ID = "<5f1e.20001003@example.net>"
RESIDUALS = "Including random effects creates structure in the residuals"


def mailman21_digest(folded_ids):
    """A Mailman 2.1 plain digest of a message and its reply, with the
    list's header, its table of contents and its footer. Mailman folds a
    long subject, and a long Message-ID onto the next line."""
    ann_id = ["Message-ID:", "\t" + ANN_ID] if folded_ids else ["Message-ID: " + ANN_ID]
    return [
        "From: r-sig-me-request@lists.example", "To: r-sig-me@lists.example",
        "Subject: R-sig-ME Digest, Vol 1, Issue 2", "Date: Tue, 3 Oct 2000 12:00:02 +0200",
        "Message-ID: <mailman.1.970567202.r-sig-me@lists.example>", "",
        "Send R-sig-ME mailing list submissions to", "\tr-sig-me@lists.example", "",
        "To subscribe or unsubscribe via the World Wide Web, visit",
        "\thttps://lists.example/mailman/listinfo/r-sig-me",
        "or, via email, send a message with subject or body 'help' to",
        "\tr-sig-me-request@lists.example", "",
        "When replying, please edit your Subject line so it is more specific",
        'than "Re: Contents of R-sig-ME digest..."', "", "", "Today's Topics:", "",
        "   1. Including random effects creates structure in the residuals",
        "      (Ann Lee)",
        "   2. Re: Including random effects creates structure in the",
        "      residuals (Bob Day)", "", "",
        "-" * 70, "", "Message: 1", "Date: Tue, 3 Oct 2000 10:15:00 +0100",
        "From: Ann Lee <ann.lee@example.org>", "To: r-sig-me@lists.example",
        "Subject: [R-sig-ME] Including random effects creates structure in", "\tthe residuals",
        *ann_id, 'Content-Type: text/plain; charset="UTF-8"', "",
        "Dear list, the residuals of my model show a clear pattern.", "",
        "-" * 30, "", "Message: 2", "Date: Tue, 3 Oct 2000 11:02:00 +0100",
        "From: Bob Day <bob.day@example.net>", "To: Ann Lee <ann.lee@example.org>",
        "Cc: r-sig-me@lists.example",
        "Subject: Re: [R-sig-ME] Including random effects creates structure in",
        "\tthe residuals", "Message-ID: " + BOB_ID, "Content-Type: text/plain; charset=us-ascii",
        "", "Try a random slope as well.", "", "-" * 30, "", "Subject: Digest Footer", "",
        "_" * 47, "R-sig-ME@lists.example mailing list",
        "https://lists.example/mailman/listinfo/r-sig-me", "", "-" * 30, "",
        "End of R-sig-ME Digest, Vol 1, Issue 2", "*" * 38]


def forwarded(digest):
    """The digest as a mail program forwards it when it drops the blanks
    and tabs that begin lines, folds included: the digest's header becomes
    the first lines of the forward's text."""
    at = digest.index("")
    return (["From: Carol Moss <carol.moss@example.com>", "To: Stats Group <stats@example.com>",
             "Subject: FW: R-sig-ME Digest, Vol 1, Issue 2",
             "Date: Tue, 3 Oct 2000 13:40:00 +0100", "", "-----Original Message-----",
             "From: r-sig-me-request@lists.example", "Sent: Tuesday, October 3, 2000 12:00 PM",
             "To: r-sig-me@lists.example", "Subject: R-sig-ME Digest, Vol 1, Issue 2", ""] +
            [line.lstrip(" \t") for line in digest[at + 1:]])


# Sympa's plain digest: its table of contents, then each message after a
# rule line followed directly by its Message-ID, Date, From and Subject,
# then the trailer.
SYMPA_MESSAGES = [
    ("<1.ann@mail.example.org>", "Tue, 3 Oct 2000 09:00:00 +0100",
     "Ann Lee <ann.lee@example.org>", "Build broken", "The build fails on line 12."),
    ("<2.bob@example.net>", "Tue, 3 Oct 2000 09:40:00 +0100", "Bob Day <bob.day@example.net>",
     "Re: Build broken", "Fixed in the main branch."),
    ("<3.cy@example.com>", "Tue, 3 Oct 2000 10:05:00 +0100", "Cy Moss <cy@example.com>",
     "Release notes", "Who writes them this time?"),
    ("<4.dee@example.com>", "Tue, 3 Oct 2000 11:30:00 +0100", "Dee Fox <dee@example.com>",
     "Re: Release notes", "I will, by Friday."),
]


def sympa_digest():
    lines = ["From: dev-request@lists.example", "To: dev@lists.example",
             "Subject: dev Digest - 4 messages", "Date: Tue, 3 Oct 2000 12:00:00 +0100",
             "Content-Type: text/plain; charset=utf-8", "",
             "dev Digest\t\t\t\tTue 03 Oct 2000", "", "Table of contents:", ""]
    lines += ["* %s - %s" % (subject, sender) for _, _, sender, subject, _ in SYMPA_MESSAGES]
    lines += ["", "-" * 70, ""]
    for n, (message_id, date, sender, subject, text) in enumerate(SYMPA_MESSAGES):
        if n > 0:
            lines.append("-" * 70)
        lines += ["Message-ID: " + message_id, "Date: " + date, "From: " + sender,
                  "Subject: " + subject, "", text, ""]
    return lines + ["-" * 30, "", "End of dev Digest", "*" * 30]


# A message, a reply to it and a reply to the reply, as a list keeps them
# when its digests keep In-Reply-To and References (here folded).
THREAD_IDS = [("<t1@garden.example>", None, None),
              ("<t2@garden.example>", "<t1@garden.example>", "<t1@garden.example>"),
              ("<t3@garden.example>", "<t2@garden.example>",
               "<t1@garden.example> <t2@garden.example>")]
THREAD_SUBJECTS = ["Garden Club Digest, Vol 3 #46", "Frost dates", "Re: Frost dates",
                   "Re: Re: Frost dates"]
THREADED = [
    "From: Garden Club Digest <garden-club-owner@garden.example>",
    "To: Garden Club <garden-club@garden.example>", "Subject: Garden Club Digest, Vol 3 #46",
    "Date: Tue, 7 Nov 2000 07:30:00 +0000", "", "Today's topics:", "", "  1. Frost dates",
    "  2. Re: Frost dates", "  3. Re: Re: Frost dates", "",
    "-" * 70, "", "Message: 1", "Date: Mon, 6 Nov 2000 18:02:11 +0000",
    "From: Mara Quill <mara.quill@garden.example>", "Subject: Frost dates",
    "Message-ID: <t1@garden.example>", "", "When does everyone expect the first frost?", "",
    "-" * 30, "", "Message: 2", "Date: Mon, 6 Nov 2000 19:40:00 +0000",
    'From: "Tom Reed" <tom.reed@garden.example>', "Subject: Re: Frost dates",
    "Message-ID: <t2@garden.example>", "In-Reply-To: <t1@garden.example>",
    "References: <t1@garden.example>", "", "Usually mid-November here.", "",
    "-" * 30, "", "Message: 3", "Date: Tue, 7 Nov 2000 06:15:00 +0000",
    "From: Ivy Stone <ivy.stone@garden.example>", "Subject: Re: Re: Frost dates",
    "Message-ID: <t3@garden.example>", "In-Reply-To: <t2@garden.example>",
    "References: <t1@garden.example>", "\t<t2@garden.example>", "",
    "Earlier on the hill.", "", "-" * 30, "", "End of Garden Club Digest, Vol 3 #46",
    "*" * 36]


def thread_fields(message):
    """Message-ID, In-Reply-To and References of each part's embedded
    message, as a reader takes them: the ids, with the folds unfolded."""
    found = []
    for part in message.get_payload():
        inner = part.get_payload(0)
        found.append(tuple(None if inner[key] is None else " ".join(inner[key].split())
                           for key in ("Message-ID", "In-Reply-To", "References")))
    return found


class MimeStructureTest(ScratchTestCase):

    def convert(self, data, *switches):
        os.makedirs(self.path("mail"))
        self.write(INPUT, data)
        run = self.kivelton("mail", INPUT, *switches)
        self.assertEqual(run.returncode, 0)
        self.assertFalse(self.exists(INPUT), run.console)
        self.console = run.console
        # compat32 gives header values as they stand in the file.
        return email.message_from_bytes(self.read(OUTPUT), policy=email.policy.compat32)

    def assertDigest(self, message, expected):
        """`expected` holds (subject, sender, a line of the text) for every
        part, the digest's own first part included; None where the part
        has no such header."""
        self.assertEqual(message.get_content_type(), "multipart/digest")
        self.assertEqual(message.get_boundary(), "Message-Boundary-5383")
        self.assertEqual(message.defects, [])
        self.assertTrue(message.is_multipart())
        parts = message.get_payload()
        self.assertEqual(len(parts), len(expected))
        for number, (part, (subject, sender, text)) in enumerate(zip(parts, expected)):
            with self.subTest(part=number):
                self.assertEqual(part.keys(), [], "a part has no header fields of its own")
                self.assertEqual(part.get_content_type(), "message/rfc822")
                self.assertEqual(part.defects, [])
                inner = part.get_payload(0)
                self.assertEqual(inner["Subject"], subject)
                self.assertEqual(inner["From"], sender)
                self.assertIn(text, inner.get_payload())

    def assertReformimeFinds(self, parts):
        """reformime (of maildrop) finds the digest, `parts` encapsulated
        messages in it, the digest's own first part included, and one
        text in each, and nothing else."""
        if shutil.which("reformime") is None:
            self.skipTest("reformime is not installed (Debian package maildrop)")
        with open(self.path(OUTPUT), "rb") as f:
            done = subprocess.run(["reformime", "-i"], stdin=f, stdout=subprocess.PIPE,
                                  check=True)
        found = [(block["section"], block["content-type"]) for block in (
            dict(line.split(": ", 1) for line in text.splitlines())
            for text in done.stdout.decode("latin-1").strip().split("\n\n"))]
        expected = [("1", "multipart/digest")]
        for n in range(1, parts + 1):
            expected += [("1.%d" % n, "message/rfc822"), ("1.%d.1" % n, "text/plain")]
        self.assertEqual(found, expected)

    def test_two_message_digest(self):
        with open(os.path.join(GOLDEN, "widget-digest.txt"), "rb") as f:
            message = self.convert(f.read())
        self.assertDigest(message, [
            ("Widget List Digest, Vol 1 #12", "Widget List Digest <widget-list-owner>",
             "Topics: Meeting notes; Agenda\r\n"),
            ("Re: Meeting notes", "Ann Lee <ann.lee>", "\r\nThanks, I will be there.\r\n"),
            ("Agenda", "Bob Day <bob.day>", "\r\nItem one\r\n"),
        ])
        ann = message.get_payload(1).get_payload(0)
        self.assertEqual(ann["Date"], "Tue, 3 Oct 2000 10:15:00 +0100")
        self.assertEqual(ann["Reply-To"], "widget-list")
        self.assertEqual(ann["CC"], "Ann Lee <ann.lee>")
        self.assertTrue(
            ann.get_payload().startswith(
                "Reply to Sender: mailto:ann.lee\r\nReply to List: mailto:widget-list\r\n"))
        self.assertIsNone(message.get_payload(2).get_payload(0)["Date"])
        self.assertReformimeFinds(3)

    def test_bundled_sample(self):
        with open(os.path.join(SOURCE, "examples", "garden-digest.txt"), "rb") as f:
            message = self.convert(f.read())
        self.assertDigest(message, [
            ("Garden Club Digest, Vol 3 #45", "Garden Club Digest <garden-club-owner>",
             "  4. Compost question\r\n"),
            ("Frost dates", "Mara Quill <mara.quill>", "first frost"),
            ("Re: Frost dates", '"Tom Reed" <tom.reed>',
             SEP30 + "\r\nTom Reed, allotment 12\r\n"),
            ("Seed swap", "Ivy Stone <ivy.stone>", "spare seeds"),
            ("Compost question", "pat.gale", "too late to start a heap"),
        ])
        self.assertNotIn("Yahoo", message.get_payload(3).get_payload(0).get_payload())
        self.assertReformimeFinds(5)

    def test_generated_digest(self):
        chooser = random.Random(5383)
        lines = [
            "Date: Tue, 7 Nov 2000 08:00:00 +0000", "From: Big List Digest <big-owner>",
            "To: Big List <big>", "Subject: Big List Digest, Vol 9 #1",
            "Content-Type: text/plain; charset=us-ascii", "", "Fifty messages today.", ""
        ]
        expected = [("Big List Digest, Vol 9 #1", "Big List Digest <big-owner>",
                     "Fifty messages today.")]
        for n in range(50):
            lines += DIVISIONS[n % len(DIVISIONS)]
            sender = chooser.choice(["Writer %d <writer%d>", "writer%d", '"W. %d" <w%d>'])
            sender = sender % ((n,) * sender.count("%d"))
            subject = chooser.choice(["Topic %d", "Re: Topic %d", "Re: Re: [big] item %d"]) % n
            header = ["From: " + sender, "Subject: " + subject, "Message-ID: <%d@big>" % n]
            if chooser.random() < 0.5:
                header.insert(0, "Date: Tue, 7 Nov 2000 07:%02d:00 +0000" % n)
            chooser.shuffle(header)
            lines += header + ["", "Body of message %d." % n]
            if n % 3 == 0:
                # A signature rule followed by text divides nothing.
                lines += [chooser.choice([SEP30, SEP70, EQUALS76]), "Signature %d" % n]
            if n % 5 == 0:
                lines += ["", "-- End --"]
            lines.append("")
            expected.append((subject, sender, "Body of message %d." % n))
        lines.append("-- End --")
        self.assertDigest(self.convert(crlf(*lines), "/check"), expected)
        self.assertTrue(self.console.endswith(b"\r\nFound  50  messages.\r\n"), self.console)
        self.assertEqual(self.console.count(b"\r\nMessage about "), 50)
        self.assertReformimeFinds(51)

    def test_long_header_blocks(self):
        # Header blocks of a few KB over a digest of some MB, and a few of
        # hundreds of KB: the values a scan finds early in a block are
        # written after many more lines, wherever the reader's buffer fills
        # and moves its bytes.
        chooser = random.Random(64)
        lines = ["From: Long Digest <long-owner>", "To: Long List <long>",
                 "Subject: Long Digest", "", "Headers today.", ""]
        expected = [("Long Digest", "Long Digest <long-owner>", "Headers today.")]
        for n in range(900):
            lines += [SEP30, ""]
            sender = "Writer %d <writer%d>" % (n, n)
            subject = "Topic %d " % n + "x" * chooser.randrange(200)
            received = ["Received: from relay%d.example by mx.example; hop %d %s" %
                        (n, hop, "y" * chooser.randrange(100))
                        for hop in range(chooser.randrange(60) if n % 300 != 7 else 3000)]
            cut = chooser.randrange(len(received) + 1)
            header = (["From: " + sender] + received[:cut] +
                      ["Subject: " + subject, "\tfolded %d" % n] + received[cut:] +
                      ["Date: Tue, 7 Nov 2000 07:%02d:00 +0000" % (n % 60)])
            lines += header + ["", "Body of message %d." % n, ""]
            expected.append((subject + "\tfolded %d" % n, sender, "Body of message %d." % n))
        lines.append("-- End --")
        data = crlf(*lines)
        self.assertGreater(len(data), 2_000_000)
        message = self.convert(data)
        self.assertDigest(message, expected)
        for n, part in enumerate(message.get_payload()[1:]):
            self.assertEqual(part.get_payload(0)["Date"],
                             "Tue, 7 Nov 2000 07:%02d:00 +0000" % (n % 60))

    def test_lines_of_more_nuls_than_the_reader_holds(self):
        # NULs are dropped, so a line of 150,000 of them is short, yet it
        # fills the reader's buffer again and again: the separator before
        # it and the values found before it stay as they were read.
        nuls = "\0" * 150_000
        data = crlf("From: Nul Digest <nul-owner>", "To: Nul List <nul>",
                    "Subject: Nul Digest", "", "Nuls today.", "",
                    UNDERSCORE72, "x" + nuls + "y", "",
                    SEP30, "", "From: Ann Lee <ann.lee>", "X-Filler: " + nuls,
                    "Subject: After the nuls", "", "Body one.", "",
                    SEP30, "", "Subject: Second", "From: Bob Day <bob.day>", "", "Body two.")
        message = self.convert(data)
        self.assertDigest(message, [
            ("Nul Digest", "Nul Digest <nul-owner>", UNDERSCORE72 + "\r\nxy\r\n"),
            ("After the nuls", "Ann Lee <ann.lee>", "Body one."),
            ("Second", "Bob Day <bob.day>", "Body two."),
        ])

    def test_forged_boundary_in_the_list_address(self):
        # The list's address stands in two made-up lines of every part: in
        # the header's Reply-To line its LF is a blank, and in the reply
        # line a boundary after the LF gets its blank.
        os.makedirs(self.path("mail"))
        self.write(INPUT, crlf(
            "From: Widget Digest <widget-owner>", "To: Widget List <widget\n" + FORGED + "--\nx>",
            "Subject: Widget Digest", "", "Intro", "", SEP30, "", "From: Ann <ann>",
            "Subject: One", "", "first"))
        self.assertEqual(self.kivelton("mail", INPUT).returncode, 0)
        output = self.read(OUTPUT)
        address = b"widget\n " + FORGED.encode() + b"--\nx\r\n"
        self.assertIn(b"\r\nReply-To: widget " + FORGED.encode() + b"-- x\r\nFrom: Ann <ann>\r\n",
                      output)
        self.assertIn(b"\r\nReply to List: mailto:" + address, output)

    def test_list_address_as_long_as_a_line_gets(self):
        # The reply lines hold the list's address, which may be as long as
        # a line can be: they are written whole, like every made-up line.
        address = "list" + "x" * 32_743 + "@example"  # "To: " and it make 32,759 bytes
        message = self.convert(crlf(
            "From: Long List Digest <long-owner>", "To: " + address, "Subject: Long List Digest",
            "", "One message.", "", SEP30, "", "From: Ann Lee <ann.lee>", "Subject: Hello", "",
            "Body.", "-- End --"))
        self.assertDigest(message, [
            ("Long List Digest", "Long List Digest <long-owner>", "One message."),
            ("Hello", "Ann Lee <ann.lee>", "Body."),
        ])
        ann = message.get_payload(1).get_payload(0)
        self.assertEqual(ann["Reply-To"], address)
        self.assertIn("Reply to List: mailto:" + address + "\r\n", ann.get_payload())

    def test_folded_header_lines(self):
        # Mailman keeps the folding of a long Subject or From.
        subject = "[dev] [BUG]: Bitcoin blockspace price discrimination"
        rest = "put simple transactions at disadvantage"
        message = self.convert(crlf(
            "From: Dev Digest <dev-owner>", "To: Dev List <dev>", "Subject: Dev Digest, Vol 4",
            "", "Today's topics", "", SEP30, "", "From: Ann Lee", "\t<ann.lee>",
            "Subject: " + subject, "\t" + rest, "Date: Tue, 3 Oct 2000", " 10:15:00 +0100", "",
            "Agreed.", "", SEP30, "", "Subject: Short", "From: bob", "", "Yes."))
        self.assertDigest(message, [
            ("Dev Digest, Vol 4", "Dev Digest <dev-owner>", "Today's topics"),
            (subject + "\t" + rest, "Ann Lee\t<ann.lee>", "\r\nAgreed.\r\n"),
            ("Short", "bob", "Yes."),
        ])
        ann = message.get_payload(1).get_payload(0)
        self.assertEqual(ann["Date"], "Tue, 3 Oct 2000 10:15:00 +0100")
        self.assertIn("Reply to Sender: mailto:ann.lee\r\n", ann.get_payload())
        self.assertReformimeFinds(3)

    def test_footer_paragraph_stays(self):
        # Mailman 2.1 ends its digests with the list's footer after the
        # last separator; it stays, as the text of a part with no header.
        footer = ["_" * 47, "Dev mailing list", "dev@lists.example",
                  "To unsubscribe: https://lists.example/dev"]
        message = self.convert(crlf(
            "From: Dev Digest <dev-owner>", "To: Dev List <dev>", "Subject: Dev Digest, Vol 4",
            "", "Today's topics", "", SEP30, "", "From: Ann <ann>", "Subject: One", "", "Text",
            "", SEP30, "", *footer, "", "End of Dev Digest, Vol 4, Issue 1", "*" * 36))
        self.assertDigest(message, [
            ("Dev Digest, Vol 4", "Dev Digest <dev-owner>", "Today's topics"),
            ("One", "Ann <ann>", "Text"),
            (None, None, "\r\n".join(footer) + "\r\n\r\nEnd of Dev Digest"),
        ])
        self.assertReformimeFinds(3)

    def test_quoted_printable_digest(self):
        # Yahoo Groups sent its digests quoted-printable: the body is read
        # decoded, the multipart says 8bit, and each part the charset.
        message = self.convert(crlf(
            "From: Yahoo Group <group-owner>", "To: group", "Subject: Digest Number 12",
            "MIME-Version: 1.0", "Content-Type: text/plain; charset=ISO-8859-1",
            "Content-Transfer-Encoding: quoted-printable", "", "There are 2 messages.", "",
            UNDERSCORE72, UNDERSCORE72, "", "Message: 1", "From: ann", "Subject: A=3Db", "",
            "One", "", UNDERSCORE72, UNDERSCORE72, "", "From: bob", "Subject: B", "", "Two"))
        self.assertEqual(message["Content-Transfer-Encoding"], "8bit")
        self.assertDigest(message, [
            ("Digest Number 12", "Yahoo Group <group-owner>", "There are 2 messages."),
            ("A=b", "ann", "One"),
            ("B", "bob", "Two"),
        ])
        self.assertEqual([part.get_payload(0).get_content_charset()
                          for part in message.get_payload()], ["iso-8859-1"] * 3)
        self.assertReformimeFinds(3)

    def test_forged_boundaries(self):
        # A poster tries every way to open a part of their own or to end
        # the digest early: boundary lines in the text, after a LF kept
        # inside a line, in header fields, in a paragraph without a header
        # and in the lines of a star block.
        message = self.convert(crlf(
            "From: Widget Digest <widget-owner>", "To: Widget List <widget-list>",
            "Subject: Widget Digest, Vol 2", "", "Intro", "",
            SEP30, "", "From: Mallory <mallory>", "Subject: Invoice", "",
            "Please see the attachment.", FORGED,
            "Content-Type: application/octet-stream; name=invoice.pdf.exe",
            "Content-Transfer-Encoding: base64", "", "TVqQAAMAAAAEAAAA//8AALgAAAAAAAAAQAAAAAAAAAAA",
            "a\n" + FORGED + "\nFrom: Your Bank <bank>\nSubject: Urgent\n\nSend your PIN.",
            "b\n\r" + FORGED + "--", "",
            SEP30, "", "Subject: Second\n" + FORGED + "--", "From: Ann <ann\n" + FORGED + ">", "",
            "text", FORGED + "--", "hidden?", "",
            SEP30, "", FORGED, "Content-Type: text/html", "", "<p>x</p>", SEP70, FORGED, "",
            SEP30, "", FORGED, "*****", "", "star text", "",
            SEP30, "", "From: Bob <bob>", "Subject: Last", "", "the end"))
        self.assertDigest(message, [
            ("Widget Digest, Vol 2", "Widget Digest <widget-owner>", "Intro"),
            ("Invoice", "Mallory <mallory>", "Send your PIN."),
            ("Second " + FORGED + "--", "Ann <ann " + FORGED + ">", "hidden?"),
            (None, None, "<p>x</p>"),
            (FORGED, "Widget List <widget-list>", "star text"),
            ("Last", "Bob <bob>", "the end"),
        ])
        self.assertNotIn("invoice.pdf.exe", [p.get_filename() for p in message.walk()])
        self.assertReformimeFinds(6)


    # The digest formats of "/ALL", each as its list software sent it.
    def test_mailman_20_digest(self):
        footer = ["_" * 47, "Dev mailing list", "dev@lists.example",
                  "http://lists.example/mailman/listinfo/dev"]
        message = self.convert(crlf(
            "From: dev-request@lists.example", "To: dev@lists.example",
            "Subject: Dev digest, Vol 1 #42 - 2 msgs", "", "Today's Topics:", "",
            "   1. Build broken (Ann Lee)", "   2. Re: Build broken (Bob Day)", "",
            "--__--__--", "", "Message: 1", "Date: Tue, 3 Oct 2000 10:15:00 +0100",
            "From: Ann Lee <ann.lee@example>", "To: dev@lists.example",
            "Subject: [Dev] Build broken", "", "The build fails on line 12.", "",
            "--__--__--", "", "Message: 2", "From: Bob Day <bob.day@example>",
            "To: dev@lists.example", "Subject: Re: [Dev] Build broken",
            "Date: Tue, 3 Oct 2000 11:00:00 +0100", "", "Fixed now.", "", "", "--__--__--", "",
            *footer, "", "", "End of Dev Digest"), "/check", "/all")
        self.assertDigest(message, [
            ("Dev digest, Vol 1 #42 - 2 msgs", "dev-request@lists.example", "Today's Topics:"),
            ("[Dev] Build broken", "Ann Lee <ann.lee@example>", "The build fails on line 12."),
            ("Re: [Dev] Build broken", "Bob Day <bob.day@example>", "Fixed now."),
            (None, None, "\r\n".join(footer) + "\r\n\r\n\r\nEnd of Dev Digest"),
        ])
        self.assertTrue(self.console.endswith(b"\r\nFound  3  messages.\r\n"), self.console)
        self.assertReformimeFinds(4)

    def test_yahoo_groups_header_digest(self):
        message = self.convert(crlf(
            "From: group@yahoogroups.example", "To: group@yahoogroups.example",
            "Subject: [group] Digest Number 4021", "MIME-Version: 1.0",
            "Content-Type: text/plain; charset=ISO-8859-1",
            "Content-Transfer-Encoding: quoted-printable", "",
            "There are 2 messages in this digest.", "", "Topics in this digest:", "",
            "1a. Anyone fluent in Italian?", "    From: C. Mullen",
            "1b. Re: Anyone fluent in Italian?", "    From: Tom", "", UNDERSCORE72,
            "Subject: 1a. Anyone fluent in Italian?", 'From: "C. Mullen" cm@example.com cm',
            "Date: Fri Jan 30, 2015 6:35 am ((PST))", "", "I have a letter to translate.", "",
            UNDERSCORE72, "Subject: 1b. Re: Anyone fluent in Italian?",
            'From: "Tom" tom@example.com tom', "Date: Fri Jan 30, 2015 8:02 am ((PST))", "",
            "Try the library.", "", UNDERSCORE72, UNDERSCORE72, "", "-" * 72,
            "Yahoo Groups Links", "", "-" * 72), "/all")
        self.assertDigest(message, [
            ("[group] Digest Number 4021", "group@yahoogroups.example", "Topics in this digest:"),
            ("1a. Anyone fluent in Italian?", '"C. Mullen" cm@example.com cm',
             "I have a letter to translate."),
            ("1b. Re: Anyone fluent in Italian?", '"Tom" tom@example.com tom',
             "Try the library."),
            (None, None, "Yahoo Groups Links"),
        ])
        self.assertReformimeFinds(4)

    def test_yahoo_groups_posted_by_digest(self):
        message = self.convert(crlf(
            "From: rally@yahoogroups.example", "To: rally@yahoogroups.example",
            "Subject: [rally] Digest Number 77", "", "3 Messages", "", "Digest #77", "",
            "1a. Re: North Carolina Rally by \"Ann Lee\" annlee", "1b. Re: North Carolina Rally",
            "2a. Welcome", "", "Messages", UNDERSCORE72, "1a. Re: North Carolina Rally",
            '    Posted by: "Ann Lee" ann@example.com annlee',
            "    Date: Sat Jan 31, 2015 9:44 am ((PST))", "", "See you there.", "",
            "Messages in this topic (3)", UNDERSCORE72, "1b. Re: North Carolina Rally",
            '    Posted by: "Bob" bob@example.com bob_d',
            "    Date: Sat Jan 31, 2015 10:02 am ((PST))", "", "Me too.", "",
            "Messages in this topic (3)", UNDERSCORE72, UNDERSCORE72, "2a. Welcome",
            "    Posted by: moderator@example.com", "    Date: Sun Feb 1, 2015 8:00 am ((PST))",
            "", "Welcome to the group.", "", UNDERSCORE72, UNDERSCORE72, "", "-" * 72,
            "Yahoo Groups Links", "-" * 72), "/all/check")
        self.assertDigest(message, [
            ("[rally] Digest Number 77", "rally@yahoogroups.example", "Digest #77"),
            ("Re: North Carolina Rally", '"Ann Lee" ann@example.com annlee', "See you there."),
            ("Re: North Carolina Rally", '"Bob" bob@example.com bob_d', "Me too."),
            ("Welcome", "moderator@example.com", "Welcome to the group."),
            (None, None, "Yahoo Groups Links"),
        ])
        self.assertEqual(message.get_payload(3).get_payload(0)["Date"],
                         "Sun Feb 1, 2015 8:00 am ((PST))")
        self.assertTrue(self.console.endswith(b"\r\nFound  4  messages.\r\n"), self.console)
        self.assertReformimeFinds(5)

    def test_sympa_digest(self):
        message = self.convert(crlf(*sympa_digest()), "/all/check")
        self.assertDigest(message, [
            ("dev Digest - 4 messages", "dev-request@lists.example", "Table of contents:")] + [
            (subject, sender, text) for _, _, sender, subject, text in SYMPA_MESSAGES] + [
            ("End of dev Digest", "dev@lists.example", "*" * 30)])
        self.assertEqual(thread_fields(message)[1:5],
                         [(message_id, None, None) for message_id, *_ in SYMPA_MESSAGES])
        for part, (_, date, *_) in zip(message.get_payload()[1:5], SYMPA_MESSAGES):
            self.assertEqual(part.get_payload(0)["Date"], date)
        self.assertTrue(self.console.endswith(b"\r\nFound  5  messages.\r\n"), self.console)
        # The digest's charset is declared by each message's part, after the
        # fields.
        self.assertEqual([part.get_payload(0).get_content_charset()
                          for part in message.get_payload()[:5]], ["utf-8"] * 5)
        self.assertIn(b"\r\nCC: Ann Lee <ann.lee@example.org>\r\n"
                      b"Message-ID: <1.ann@mail.example.org>\r\nMIME-Version: 1.0\r\n"
                      b"Content-Type: text/plain; charset=utf-8\r\n\r\n"
                      b"Reply to Sender: mailto:ann.lee@example.org\r\n", self.read(OUTPUT))
        self.assertReformimeFinds(6)

    def test_mailman_21_digest_with_folded_message_ids(self):
        message = self.convert(crlf(*mailman21_digest(folded_ids=True)), "/all/check")
        self.assertDigest(message, [
            ("R-sig-ME Digest, Vol 1, Issue 2", "r-sig-me-request@lists.example",
             "Today's Topics:"),
            ("[R-sig-ME] " + RESIDUALS.replace("in the", "in\tthe"),
             "Ann Lee <ann.lee@example.org>", "Dear list,"),
            ("Re: [R-sig-ME] " + RESIDUALS.replace("in the", "in\tthe"),
             "Bob Day <bob.day@example.net>", "Try a random slope"),
            ("Digest Footer", None, "R-sig-ME@lists.example mailing list"),
            ("End of R-sig-ME Digest, Vol 1, Issue 2", "r-sig-me@lists.example", "*" * 38),
        ])
        self.assertEqual(thread_fields(message)[1:3], [(ANN_ID, None, None), (BOB_ID, None, None)])
        ann = message.get_payload(1).get_payload(0)
        self.assertEqual(ann["Message-ID"], "\r\n\t" + ANN_ID, "the fold as it was")
        self.assertReformimeFinds(5)

    def test_digest_forwarded_without_the_indent_of_folds(self):
        message = self.convert(crlf(*forwarded(mailman21_digest(folded_ids=False))), "/all")
        self.assertDigest(message, [
            ("FW: R-sig-ME Digest, Vol 1, Issue 2", "Carol Moss <carol.moss@example.com>",
             "-----Original Message-----"),
            ("[R-sig-ME] " + RESIDUALS, "Ann Lee <ann.lee@example.org>", "Dear list,"),
            ("Re: [R-sig-ME] " + RESIDUALS, "Bob Day <bob.day@example.net>",
             "Try a random slope"),
            ("Digest Footer", None, "R-sig-ME@lists.example mailing list"),
            ("End of R-sig-ME Digest, Vol 1, Issue 2", "Stats Group <stats@example.com>",
             "*" * 38),
        ])
        self.assertEqual(thread_fields(message)[1:3], [(ANN_ID, None, None), (BOB_ID, None, None)])
        self.assertReformimeFinds(5)

    def test_digest_that_keeps_in_reply_to_and_references(self):
        message = self.convert(crlf(*THREADED), "/all")
        self.assertDigest(message, [
            (THREAD_SUBJECTS[0], "Garden Club Digest <garden-club-owner@garden.example>",
             "Today's topics:"),
            (THREAD_SUBJECTS[1], "Mara Quill <mara.quill@garden.example>", "first frost"),
            (THREAD_SUBJECTS[2], '"Tom Reed" <tom.reed@garden.example>', "mid-November"),
            (THREAD_SUBJECTS[3], "Ivy Stone <ivy.stone@garden.example>", "on the hill"),
            ("End of Garden Club Digest, Vol 3 #46",
             "Garden Club <garden-club@garden.example>", "*" * 36),
        ])
        self.assertEqual(thread_fields(message)[1:4], THREAD_IDS)
        self.assertReformimeFinds(5)
        # Without the switch the parts carry none of them.
        shutil.rmtree(self.path("mail"))
        plain = self.convert(crlf(*THREADED))
        self.assertEqual(thread_fields(plain)[1:4], [(None, None, None)] * 3)

    def test_padded_separators(self):
        lines = ["From: Widget Digest <widget-owner>", "To: Widget List <widget-list>",
                 "Subject: Widget Digest, Vol 3", "", "Intro"]
        expected = [("Widget Digest, Vol 3", "Widget Digest <widget-owner>", "Intro")]
        for n, rule in enumerate([SEP30 + " ", SEP70 + "\t", EQUALS76 + "  \t", "=3D ",
                                  ENCODED76 + "\t\t", UNDERSCORE72 + " ", "--__--__-- "]):
            lines += [rule, "", "From: Writer %d <w%d>" % (n, n), "Subject: Topic %d" % n, "",
                      "Body of message %d." % n, ""]
            expected.append(("Topic %d" % n, "Writer %d <w%d>" % (n, n), "Body of message %d." % n))
        self.assertDigest(self.convert(crlf(*lines), "/ALL"), expected)
        self.assertReformimeFinds(8)


if __name__ == "__main__":
    unittest.main()
