"""Converted digests read back by a MIME parser: a Multipart/Digest whose
parts are one message each, with the subject and sender of the message
the digest held."""

import email
import email.policy
import os
import random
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


if __name__ == "__main__":
    unittest.main()
