"""Digests as list software sends them: bodies in base64 or
quoted-printable, made by Python's email package, convert into the same
parts and the same text as their plain form, and every part says the
digest's character set; header lines that hold line breaks, and a
moderated digest whose header and paragraph breaks are lines of blanks,
lose nothing and forge nothing. Read back by Python's email and reformime,
through both programs."""

import email
import email.policy
import os
import quopri
import shutil
import subprocess
import unittest
from email.message import EmailMessage

from harness import ScratchTestCase, crlf

INPUT = "32424232.tmp"
OUTPUT = os.path.join("mail", "!2424232.cnm")
RULE = "-" * 30

MESSAGES = [
    ("Mara Quill <mara.quill>", "Frost dates", "Mon, 6 Nov 2000 08:00:00 +0000",
     ["The first frost is due next week.", "Cover the dahlias; fleece costs 3 \u20ac a metre.",
      "", "-- ", "Mara"]),
    ("Ivy Stone <ivy.stone>", "Caf\u00e9 meeting", "Mon, 6 Nov 2000 09:30:00 +0000",
     ["We meet at the Caf\u00e9 at ten.", "3=616 is no sum, and a line may end in =",
      "trailing blanks stay in the text   "]),
    ("Tom Reed <tom.reed>", "Seed swap", "Mon, 6 Nov 2000 10:45:00 +0000",
     ["Spare seeds: " + "beans, " * 20 + "and peas.", "A long line, longer than a base64 "
      "or quoted-printable line may be, so that it is folded in the encoded form."]),
]
FOOTER = ["_" * 47, "Garden-club mailing list", "garden-club@example.org"]


def digest_text(messages=MESSAGES):
    """The digest's body, as text with LF line ends."""
    lines = ["Today's topics:", ""]
    lines += ["  %d. %s (%s)" % (n + 1, subject, sender.split(" <")[0])
              for n, (sender, subject, _, _) in enumerate(messages)]
    lines.append("")
    for sender, subject, date, text in messages:
        lines += [RULE, "", "Date: " + date, "From: " + sender, "Subject: " + subject, ""]
        lines += text
        lines.append("")
    lines += [RULE, "", "End of Garden Club Digest", "*" * 25, ""]
    return "\n".join(lines) + "\n"


def make_digest(cte, charset="utf-8", footer=False):
    """The digest as Python's email package writes it, with CR LF line ends:
    a text/plain body in the charset and transfer encoding (None: 8bit, the
    plain form). With footer, a plain list footer follows the encoded body,
    as list software appends it."""
    message = EmailMessage()
    message["Date"] = "Mon, 6 Nov 2000 07:30:00 +0000"
    message["From"] = "Garden Club Digest <garden-club-owner>"
    message["To"] = "Garden Club <garden-club>"
    message["Subject"] = "Garden Club Digest, Vol 3 #46"
    message.set_content(digest_text(), charset=charset, cte=cte or "8bit")
    data = message.as_bytes(policy=email.policy.SMTP)
    if footer:
        if not data.endswith(b"\r\n"):
            data += b"\r\n"
        data += crlf(*FOOTER)
    return data


def parts_of(converted):
    """What a reader shows of each part: its embedded message's Subject,
    From and Date, its charset and its text as bytes."""
    message = email.message_from_bytes(converted, policy=email.policy.compat32)
    assert message.get_content_type() == "multipart/digest", message.get_content_type()
    shown = []
    for part in message.get_payload():
        inner = part.get_payload(0)
        shown.append((inner["Subject"], inner["From"], inner["Date"],
                      inner.get_content_charset(), inner.get_payload(decode=True)))
    return shown


class EncodedDigestCase(ScratchTestCase):

    def kivelton_converts(self, data):
        """kivelton's output for the CR LF message, and its console."""
        os.makedirs(self.path("mail"), exist_ok=True)
        self.write(INPUT, data)
        run = self.kivelton("mail", INPUT, "/check")
        self.assertFalse(self.exists(INPUT), run.console)
        output = self.read(OUTPUT)
        os.unlink(self.path(OUTPUT))
        return output, run.console

    def filter_converts(self, data):
        """kivelton-filter's output for the LF form of the message."""
        run = self.filter("--check", data=data.replace(b"\r\n", b"\n"))
        self.assertEqual(run.returncode, 0, run.errors)
        return run.output, run.errors


class RealReadersTest(EncodedDigestCase):
    """base64, quoted-printable and base64 with a plain footer, each against
    the plain form of the same digest."""

    FORMS = [("base64", "base64", False), ("quoted-printable", "quoted-printable", False),
             ("base64 and a plain footer", "base64", True)]

    def test_encoded_digests_convert_as_their_plain_form(self):
        for label, cte, footer in self.FORMS:
            with self.subTest(label):
                encoded = make_digest(cte, footer=footer)
                self.assertIn(b"Content-Transfer-Encoding: " + cte.encode(), encoded)
                plain = make_digest(None, footer=footer)
                for convert in (self.kivelton_converts, self.filter_converts):
                    got, report = convert(encoded)
                    want, want_report = convert(plain)
                    self.assertEqual(report, want_report)
                    # The three messages and the part of the closing "*****" line.
                    self.assertIn(b"Found  4  messages.", report)
                    self.assertEqual(parts_of(got), parts_of(want))
                    shown = parts_of(got)
                    self.assertEqual(len(shown), 5)
                    self.assertIn("Caf\u00e9 at ten".encode(), shown[2][4])
                    self.assertIn("3 \u20ac a metre".encode(), shown[1][4])
                    if footer:
                        self.assertIn(b"Garden-club mailing list", shown[-1][4])
                    # The converted message itself says that its text is 8bit.
                    head = got.split(b"\n\n" if b"\r\n" not in got else b"\r\n\r\n", 1)[0]
                    self.assertIn(b"Content-Transfer-Encoding: 8bit", head)
                    self.assertIn(b"X-Comments: Content-Transfer-Encoding: " + cte.encode(),
                                  head)

    def test_every_part_says_the_digests_charset(self):
        for charset in ["utf-8", "iso-8859-15"]:
            with self.subTest(charset):
                data = make_digest("quoted-printable", charset=charset)
                for convert in (self.kivelton_converts, self.filter_converts):
                    output = convert(data)[0]
                    shown = parts_of(output)
                    # The part that the closing "*****" line wrote has its
                    # charset lines after its "Date : " line, where a reader
                    # has ended the header already.
                    self.assertEqual([part[3] for part in shown[:-1]], [charset] * 4)
                    end = b"\n" if b"\r\n" not in output else b"\r\n"
                    self.assertIn(end.join([b"Date : 31 Dec 2099 00:00:00 +0000",
                                            b"MIME-Version: 1.0",
                                            b"Content-Type: text/plain; charset=" +
                                            charset.encode(), b""]), output)
                    text = shown[2][4].decode(charset)
                    self.assertIn("Caf\u00e9", text)

    def test_us_ascii_digest_parts_declare_nothing(self):
        message = EmailMessage()
        message["From"] = "Garden Club Digest <garden-club-owner>"
        message["To"] = "Garden Club <garden-club>"
        message["Subject"] = "Garden Club Digest, Vol 3 #47"
        message.set_content(digest_text([(s, "Topic", d, ["plain text"])
                                         for s, _, d, _ in MESSAGES]), charset="us-ascii")
        output, _ = self.kivelton_converts(message.as_bytes(policy=email.policy.SMTP))
        self.assertNotIn(b"charset", output.split(b"Message-Boundary-5383", 2)[2])


class QuotedRuleLinesTest(EncodedDigestCase):
    """Digests that divide today in their quoted-printable form, at the
    encoded rule lines, divide the same once their body is decoded."""

    HEADER = ["From: Yahoo Group <group-owner>", "To: Group <group>",
              "Subject: Digest Number 12"]
    LAYOUTS = [
        ("a rule of 76 equals signs", ["=" * 76, ""]),
        ("a lone equals sign", ["=", ""]),
        ("a separator, then a rule and a skipped line", ["-" * 30, "=" * 76, "Sponsor", ""]),
    ]

    def body(self, division):
        lines = ["There are 2 messages.", ""]
        for n in (1, 2):
            lines += division + ["Message: %d" % n, "From: Poster %d <p%d>" % (n, n),
                                 "Subject: Topic %d = %d" % (n, n), "", "Text of %d." % n, ""]
        return quopri.encodestring("\n".join(lines).encode() + b"\n").replace(b"\n", b"\r\n")

    def test_layouts(self):
        for label, division in self.LAYOUTS:
            with self.subTest(label):
                body = self.body(division)
                _, stored = self.kivelton_converts(crlf(*self.HEADER, "") + body)
                output, decoded = self.kivelton_converts(
                    crlf(*self.HEADER, "Content-Transfer-Encoding: quoted-printable", "") + body)
                self.assertIn(b"Found  2  messages.", stored)
                self.assertEqual(decoded.replace(b" = ", b" =3D "), stored)
                shown = parts_of(output)
                self.assertEqual([part[0] for part in shown[1:]], ["Topic 1 = 1", "Topic 2 = 2"])
                self.assertIn(b"Text of 2.", shown[2][4])


class HeaderLineBreaksTest(EncodedDigestCase):
    """An LF kept inside a header line of a CR LF file ends that line for
    every mail reader: it is written as a blank, so no poster's line forges
    a header field, and the digest's own type stays hidden."""

    def digest(self, subject_line, digest_subject="Subject: Garden Club Digest"):
        return (crlf("From: Garden Club Digest <garden-club-owner>", "To: Garden Club <garden-club>",
                     digest_subject, "", "Topics", RULE, "", "From: Ann Lee <ann.lee>")
                + subject_line + b"\r\n" + crlf("", "Hello.", RULE, "", "From: Bob Day <bob.day>",
                                                "Subject: Second", "", "Hi.", RULE))

    def assertReadersSeeTwoMessages(self, output):
        message = email.message_from_bytes(output, policy=email.policy.compat32)
        self.assertEqual(message.get_content_type(), "multipart/digest")
        parts = message.get_payload()
        self.assertEqual(len(parts), 3)
        for part in parts:
            inner = part.get_payload(0)
            self.assertFalse(inner.is_multipart())
            self.assertEqual(inner.get_content_type(), "text/plain")
        if shutil.which("reformime"):
            with open(self.path("out.eml"), "wb") as f:
                f.write(output)
            with open(self.path("out.eml"), "rb") as f:
                done = subprocess.run(["reformime", "-i"], stdin=f, capture_output=True,
                                      check=True)
            types = [line.split(": ", 1)[1] for line in done.stdout.decode().splitlines()
                     if line.startswith("content-type: ")]
            self.assertEqual(types, ["multipart/digest"] + ["message/rfc822", "text/plain"] * 3)

    def test_a_posters_nested_attachment(self):
        line = (b"Subject: one\nMIME-Version: 1.0\nContent-Type: multipart/mixed; "
                b"boundary=evil")
        output, report = self.kivelton_converts(self.digest(line))
        self.assertIn(b"Subject: one MIME-Version: 1.0 Content-Type: multipart/mixed; "
                      b"boundary=evil\r\n", output)
        self.assertReadersSeeTwoMessages(output)

    def test_the_digests_own_type_hidden_by_a_line_break(self):
        data = self.digest(b"Subject: first", b"Subject: Digest\nContent-Type: text/html")
        output, _ = self.kivelton_converts(data)
        self.assertIn(b"Subject: Converted Digest Content-Type: text/html\r\n", output)
        self.assertReadersSeeTwoMessages(output)


class BlankLinesTest(EncodedDigestCase):
    """A moderated digest whose messages end their header with a line of one
    blank, and divide their paragraphs so: every line of text is kept."""

    def test_moderated_digest(self):
        text = ["Paragraph %d, line %d of the text." % (p, n) for p in range(3) for n in range(4)]
        body = []
        for p in range(3):
            body += text[4 * p:4 * p + 4] + [" "]
        data = crlf("From: Moderated Digest <mod-owner>", "To: Moderated <mod>",
                    "Subject: Moderated Digest V1 #7", "", "Contents", RULE, "",
                    "From: Ann Lee <ann.lee>", "Subject: Long thoughts", " ", *body, RULE, "",
                    "Subject: Padded fold", "    (continued)", "   ", "From: Bob Day <bob.day>",
                    "", "Short.")
        for convert in (self.kivelton_converts, self.filter_converts):
            output, report = convert(data)
            shown = parts_of(output)
            self.assertEqual(len(shown), 3)
            for line in text:
                self.assertIn(line.encode(), shown[1][4])
            self.assertEqual(shown[1][0], "Long thoughts")
            self.assertEqual(shown[2][0], "Padded fold    (continued)")
            self.assertEqual(shown[2][1], "Bob Day <bob.day>")


if __name__ == "__main__":
    unittest.main()
