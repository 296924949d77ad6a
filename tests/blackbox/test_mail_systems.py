"""kivelton-filter under the real mail programs: procmail and maildrop
deliver into a Maildir with the README's recipes, Python's mailbox and
email read what was delivered, and mutt shows it in a terminal (tmux).

As root, procmail and maildrop take the home directory from the password
file, not the environment, and maildrop refuses a filter file with any
group or world bit: so the scratch directory is named in the rcfile and
the mailfilter, the files are given by absolute path, with mode 0600."""

import email
import email.policy
import mailbox
import os
import re
import shlex
import shutil
import subprocess
import unittest

from harness import FILTER, SOURCE, ScratchTestCase
from test_mime_structure import THREADED
from test_terminal import TMUX, TerminalSession

PROCMAIL = shutil.which("procmail")
MAILDROP = shutil.which("maildrop")
MUTT = shutil.which("mutt")
INSTALLED = "/usr/local/bin/kivelton-filter"
SUBJECTS = ["Garden Club Digest, Vol 3 #45", "Frost dates", "Re: Frost dates", "Seed swap",
            "Compost question"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def readme_block(first_line):
    """The README's indented code block from the line `first_line` on, to
    its end, without the indent."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index("    " + first_line)
    block = []
    for at in range(start, len(lines)):
        line = lines[at]
        if line.startswith("    "):
            block.append(line[4:])
        elif line == "" and at + 1 < len(lines) and lines[at + 1].startswith("    "):
            block.append("")
        else:
            break
    return "".join(line + "\n" for line in block)


def lf_digest():
    """The bundled digest with LF line ends, ended by an empty line as a
    stored message is (procmail adds one where it is missing)."""
    data = read(os.path.join(SOURCE, "examples", "garden-digest.txt")).replace(b"\r\n", b"\n")
    return data + b"\n"


NO_BODY = b"From: Garden Club Digest <garden-club-owner>\nSubject: Garden Club Digest, Vol 3 #46\n\n"
OTHER = b"From: Ann Lee <ann.lee>\nSubject: Tea on Saturday\n\nWho brings the cake?\n"


class DeliveryChecks:
    """The three checks of a mail program that delivers with the README's
    recipe; deliver(message) answers the one file it put into the Maildir."""

    def maildir(self):
        return self.path("Maildir")

    def delivered(self):
        new = os.path.join(self.maildir(), "new")
        names = os.listdir(new) if os.path.isdir(new) else []
        self.assertEqual(len(names), 1, "one message delivered")
        return read(os.path.join(new, names[0]))

    def test_digest_is_delivered_converted(self):
        data = self.deliver(lf_digest())
        self.assertTrue(data == self.filter(data=lf_digest()).output,
                        "what the filter writes, byte for byte")
        self.assertNotIn(b"\r", data)
        box = mailbox.Maildir(self.maildir(), factory=None, create=False)
        messages = list(box)
        self.assertEqual(len(messages), 1)
        message = email.message_from_bytes(messages[0].as_bytes(), policy=email.policy.default)
        self.assertEqual(message["Subject"], "Converted Garden Club Digest, Vol 3 #45")
        self.assertEqual(message.get_content_type(), "multipart/digest")
        parts = message.get_payload()
        self.assertEqual([part.get_content_type() for part in parts], ["message/rfc822"] * 5)
        inner = [part.get_payload()[0] for part in parts]
        self.assertEqual([m["Subject"] for m in inner], SUBJECTS)
        self.assertEqual(inner[3]["From"], "Ivy Stone <ivy.stone>")
        self.assertIn("Bring your spare seeds on Saturday.", inner[3].get_content())

    def test_message_that_cannot_be_converted_is_delivered_as_it_came(self):
        self.assertTrue(self.deliver(NO_BODY) == NO_BODY)

    def test_other_subject_is_untouched(self):
        self.assertTrue(self.deliver(OTHER) == OTHER)

    def test_mime_digest_is_delivered_unchanged(self):
        mime = self.filter(data=lf_digest()).output
        self.assertTrue(self.deliver(mime) == mime)


def private(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, 0o600)


class ProcmailDelivery:
    """procmail with the README's recipe, delivering into the Maildir."""

    def setUpProcmail(self):
        recipe = readme_block(":0 fw")
        self.assertIn(INSTALLED, recipe)
        self.rcfile = self.path("procmailrc")
        private(self.rcfile, "MAILDIR=%s\nDEFAULT=%s/\nLOGFILE=%s\n\n%s" % (
            self.dir, self.maildir(), self.path("procmail.log"),
            recipe.replace(INSTALLED, os.path.abspath(FILTER))))

    def maildir(self):
        return self.path("Maildir")

    def runProcmail(self, message):
        done = subprocess.run([PROCMAIL, self.rcfile], input=message, cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)


@unittest.skipUnless(PROCMAIL, "procmail is not installed")
class ProcmailTest(ProcmailDelivery, DeliveryChecks, ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.setUpProcmail()

    def deliver(self, message):
        self.runProcmail(message)
        return self.delivered()

    def test_readme_recipe(self):
        self.assertEqual(readme_block("DEFAULT=$HOME/Maildir/"),
                         "DEFAULT=$HOME/Maildir/\n\n:0 fw\n* ^Subject:.*[Dd]igest\n| " +
                         INSTALLED + "\n")


@unittest.skipUnless(MAILDROP, "maildrop is not installed")
class MaildropTest(DeliveryChecks, ScratchTestCase):

    def setUp(self):
        super().setUp()
        recipe = readme_block('DEFAULT="$HOME/Maildir"')
        self.assertIn("exception {", recipe)
        recipe = recipe.replace(INSTALLED, os.path.abspath(FILTER))
        recipe = recipe.replace('"$HOME/Maildir"', '"%s"' % self.maildir())
        self.mailfilter = self.path("mailfilter")
        private(self.mailfilter, recipe)
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(self.maildir(), sub))

    def deliver(self, message):
        done = subprocess.run([MAILDROP, self.mailfilter], input=message, cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.delivered()


MUTTRC = """set mbox_type=Maildir
set folder={dir}
set spoolfile={dir}/Maildir
set read_only=yes
set help=no
set check_new=no
set pager_index_lines=0
"""


@unittest.skipUnless(PROCMAIL and MUTT and TMUX, "procmail, mutt or tmux is not installed")
class MuttTest(ProcmailDelivery, ScratchTestCase):
    """mutt opens the Maildir procmail delivered into, in a terminal."""

    def test_mutt_shows_the_converted_digest(self):
        self.setUpProcmail()
        self.runProcmail(lf_digest())
        private(self.path("muttrc"), MUTTRC.format(dir=self.dir))
        term = TerminalSession(self, self.dir, 100, 40)
        term.type("HOME=%s mutt -n -F %s -f %s" % (
            shlex.quote(self.dir), shlex.quote(self.path("muttrc")), shlex.quote(self.maildir())),
            enter=True)
        index = term.waitFor(lambda lines: any("Converted Garden Club Digest" in line
                                               for line in lines), "the index entry")
        self.assertEqual(len([line for line in index if "Converted Garden" in line]), 1)
        term.tmux("send-keys", "-t", "k", "Enter")
        pager = term.waitFor(lambda lines: any("This digest file has been Multi-Part MIME'd" in line
                                               for line in lines), "the digest in the pager")
        self.assertFalse(any("^M" in line for line in pager), "\n".join(pager))
        self.assertIn("Today's topics:", pager)
        term.type("v")
        attachments = term.waitFor(lambda lines: any("Compost question" in line for line in lines),
                                   "the attachment view")
        listed = [line for line in attachments if "[message/rfc822" in line]
        self.assertEqual(len(listed), 5, "\n".join(attachments))
        for subject, line in zip(SUBJECTS, listed):
            self.assertIn(subject, line)
        term.type("q")
        term.type("q")
        term.type("q")


THREADING_MUTTRC = MUTTRC + """set sort=threads
set strict_threads=yes
set ascii_chars=yes
set confirmcreate=no
set confirmappend=no
"""


@unittest.skipUnless(MUTT and TMUX, "mutt or tmux is not installed")
class MuttThreadingTest(ScratchTestCase):
    """A digest of a message, a reply to it and a reply to that: mutt
    saves its three parts into a folder of their own, as a reader keeps
    them, and threads them there by their Message-ID, In-Reply-To and
    References fields alone (strict_threads: not by subject)."""

    def test_mutt_threads_the_parts(self):
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(self.path("Maildir"), sub))
        converted = self.filter("--all-formats", data="".join(
            line + "\n" for line in THREADED).encode())
        self.assertEqual(converted.returncode, 0, converted.errors)
        with open(os.path.join(self.path("Maildir"), "new", "1.kivelton:2,"), "wb") as f:
            f.write(converted.output)
        private(self.path("muttrc"), THREADING_MUTTRC.format(dir=self.dir))
        term = TerminalSession(self, self.dir, 120, 40)
        term.type("HOME=%s mutt -n -F %s -f %s" % (
            shlex.quote(self.dir), shlex.quote(self.path("muttrc")),
            shlex.quote(self.path("Maildir"))), enter=True)
        term.waitFor(lambda lines: any("Converted Garden Club Digest" in line for line in lines),
                     "the index entry")
        term.tmux("send-keys", "-t", "k", "Enter")
        term.waitFor(lambda lines: any("Today's topics:" in line for line in lines), "the pager")
        term.type("v")
        listed = term.waitFor(lambda lines: any("End of Garden Club" in line for line in lines),
                              "the attachment view")
        parts = [line for line in listed if "[message/rfc822" in line]
        self.assertEqual(len(parts), 5, "\n".join(listed))
        # Down to the first message (each part shows its text below it),
        # then the three messages tagged.
        for key in "jjtjtjt":
            term.type(key)
        tagged = term.waitFor(lambda lines: len([line for line in lines if "*" in line[:6]]) == 3,
                              "three tagged parts")
        self.assertEqual([re.sub(r"^.*\*\s+\d+ (.*?)\s+\[.*$", r"\1", line)
                          for line in tagged if "*" in line[:6]],
                         ["Frost dates", "Re: Frost dates", "Re: Re: Frost dates"])
        term.type(";s")
        folder = os.path.join(self.dir, "threads")
        for n in range(3):
            term.waitFor(lambda lines: lines and lines[-1].startswith("Save to file:"),
                         "the file prompt")
            term.tmux("send-keys", "-t", "k", "C-u")
            term.type(folder, enter=True)
            term.waitFor(lambda lines, n=n: len(os.listdir(os.path.join(folder, "cur"))) > n
                         if os.path.isdir(os.path.join(folder, "cur")) else False,
                         "part %d saved" % (n + 1))
        term.type("q")
        term.type("q")
        term.type("c")
        term.waitFor(lambda lines: lines and lines[-1].startswith("Open mailbox"), "the prompt")
        term.tmux("send-keys", "-t", "k", "C-u")
        term.type(folder, enter=True)
        index = term.waitFor(lambda lines: any("Ivy Stone" in line for line in lines) and
                             any("(threads/" in line for line in lines), "the threaded folder")
        rows = [line for line in index if "Nov 0" in line]
        self.assertEqual(len(rows), 3, "\n".join(index))
        self.assertIn("Mara Quill", rows[0])
        self.assertNotIn("->", rows[0])
        self.assertIn("Tom Reed", rows[1])
        self.assertIn("Ivy Stone", rows[2])
        # The reply hangs below the message, the reply to it below the reply.
        self.assertIn("`->", rows[1])
        self.assertIn("`->Re: Re: Frost dates", rows[2])
        self.assertGreater(rows[2].index("`->"), rows[1].index("`->"))
        term.type("q")


if __name__ == "__main__":
    unittest.main()
