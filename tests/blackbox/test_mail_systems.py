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
import pwd
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from harness import FILTER, KIVELTON, SOURCE, ScratchTestCase
from test_mime_structure import THREADED
from test_terminal import TMUX, TerminalSession

PROCMAIL = shutil.which("procmail")
MAILDROP = shutil.which("maildrop")
MUTT = shutil.which("mutt")
INSTALLED = "/usr/local/bin/kivelton-filter"
INSTALLED_IN_HOME = "$HOME/.local/bin/kivelton-filter"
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


def readme_blocks(marker):
    """Each of the README's indented code blocks that holds `marker`, without
    the indent, in the README's order."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, block = [], None
    for at, line in enumerate(lines + [""]):
        if line.startswith("    ") and (block is not None or at == 0 or lines[at - 1] == ""):
            block = (block or []) + [line[4:]]
        elif line == "" and block is not None and at + 1 < len(lines) and \
                lines[at + 1].startswith("    "):
            block.append("")
        else:
            if block is not None:
                text = "".join(line + "\n" for line in block)
                if marker in text:
                    blocks.append(text)
            block = None
    return blocks


def lf_digest():
    """The bundled digest with LF line ends, ended by an empty line as a
    stored message is (procmail adds one where it is missing)."""
    data = read(os.path.join(SOURCE, "examples", "garden-digest.txt")).replace(b"\r\n", b"\n")
    return data + b"\n"


NO_BODY = b"From: Garden Club Digest <garden-club-owner>\nSubject: Garden Club Digest, Vol 3 #46\n\n"
OTHER = b"From: Ann Lee <ann.lee>\nSubject: Tea on Saturday\n\nWho brings the cake?\n"
# Mail that the recipes' Subject rule takes, but that holds no digest; each
# ends with an empty line, as a stored message does.
ORDINARY = (b"From: Ann Lee <ann.lee>\nTo: Garden Club <garden-club>\n"
            b"Subject: Re: how do I switch to digest mode?\n\nSend \"set digest\" to the list."
            b"\n\nAnn\n" + b"-" * 30 + b"\n\nAnn Lee, the garden club\n\n")
NEWSLETTER = (b"From: Seed Shop <news@seeds.example>\nSubject: Your Daily Digest\n"
              b"Content-Type: text/plain; charset=utf-8\n\nToday's offers\n" + b"=" * 76 +
              b"\n\nTulip bulbs, 20% off.\n\x1aand a Ctrl-Z\n\n")


def format_digest(separator, messages, intro=b"Today's topics: frost and seeds\n"):
    """A digest with LF line ends in which each of `messages` (its lines)
    follows `separator` (a list of lines)."""
    lines = [b"From: Garden Club <garden-club-owner>", b"To: Garden Club <garden-club>",
             b"Subject: Garden Club Digest, Vol 4 #1", b"", intro.rstrip(b"\n")]
    for message in messages:
        lines += separator + message + [b""]
    return b"".join(line + b"\n" for line in lines)


# The digest formats that every format divides: each a digest, and the
# subjects of its messages.
FORMAT_DIGESTS = [
    ("Mailman 2.0", format_digest([b"--__--__--", b""], [
        [b"Message: 1", b"Date: Mon, 6 Nov 2000 07:30:00 +0000", b"From: Ann Lee <ann@example.org>",
         b"Subject: Frost dates", b"", b"When is the first frost?"],
        [b"Message: 2", b"Date: Mon, 6 Nov 2000 08:00:00 +0000", b"From: Bob Day <bob@example.org>",
         b"Subject: Seeds", b"", b"Bring seeds."]]), ["Frost dates", "Seeds"]),
    ("a header line after the rule", format_digest([b"_" * 72], [
        [b"Subject: 1a. Frost dates", b'From: "Ann Lee" ann@example.org',
         b"Date: Fri Jan 30, 2015 6:35 am ((PST))", b"", b"When is the first frost?"],
        [b"Subject: 1b. Seeds", b'From: "Bob Day" bob@example.org',
         b"Date: Fri Jan 30, 2015 7:00 am ((PST))", b"", b"Bring seeds."]]),
     ["1a. Frost dates", "1b. Seeds"]),
    ("Posted by", format_digest([b"_" * 72], [
        [b"1a. Frost dates", b'    Posted by: "Ann Lee" ann@example.org annlee',
         b"    Date: Sat Jan 31, 2015 9:44 am ((PST))", b"", b"When is the first frost?"],
        [b"1b. Re: Frost dates", b'    Posted by: "Bob Day" bob@example.org bobday',
         b"    Date: Sat Jan 31, 2015 10:02 am ((PST))", b"", b"Mid-November."]]),
     ["Frost dates", "Re: Frost dates"]),
    ("padded separators", format_digest([b"-" * 30 + b" \t", b""], [
        [b"From: Ann Lee <ann@example.org>", b"Subject: Frost dates", b"", b"When?"],
        [b"From: Bob Day <bob@example.org>", b"Subject: Seeds", b"", b"Bring seeds."]]),
     ["Frost dates", "Seeds"]),
]


def digest_subjects(data, case):
    """The subjects of the messages of a delivered digest, read back as
    multipart/digest with one message/rfc822 part per message after the
    digest's own."""
    message = email.message_from_bytes(data, policy=email.policy.default)
    case.assertEqual(message.get_content_type(), "multipart/digest")
    parts = message.get_payload()
    case.assertEqual([part.get_content_type() for part in parts],
                     ["message/rfc822"] * len(parts))
    return [part.get_payload()[0]["Subject"] for part in parts[1:]]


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


def namespaces_work():
    """As root, with unshare and setpriv: a private mount namespace can be
    made."""
    if os.geteuid() != 0 or not (shutil.which("unshare") and shutil.which("setpriv")):
        return False
    done = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                          stdin=subprocess.DEVNULL, capture_output=True)
    return done.returncode == 0


def free_id():
    """A user and group number that no user of this machine has."""
    taken = {entry.pw_uid for entry in pwd.getpwall()} | {entry.pw_gid for entry in pwd.getpwall()}
    return next(n for n in range(54321, 60000) if n not in taken)


@unittest.skipUnless(namespaces_work(), "needs root and a private mount namespace")
class InstalledRecipeCase(unittest.TestCase):
    """The README's recipes as written, for both installs, as a user of their
    own would run them. The user exists only for the programs started in a
    private mount namespace, which sees a copy of /etc/passwd that names the
    user and a scratch directory in place of /usr/local: `make install` (as
    root, into /usr/local) and `make install PREFIX=$HOME/.local` put the
    programs where the recipes look. The mail program then runs as that
    user with the bare environment of a mail system (no PATH to the
    program), reading ~/.procmailrc or ~/.mailfilter."""

    @classmethod
    def setUpClass(cls):
        cls.world = tempfile.mkdtemp(prefix="kivelton-user-")
        os.chmod(cls.world, 0o755)
        cls.home = os.path.join(cls.world, "home")
        cls.usr_local = os.path.join(cls.world, "usr-local")
        os.mkdir(cls.home)
        os.mkdir(cls.usr_local)
        cls.uid = free_id()
        cls.passwd = os.path.join(cls.world, "passwd")
        shutil.copyfile("/etc/passwd", cls.passwd)
        with open(cls.passwd, "a", encoding="utf-8") as f:
            f.write("kivtest:x:%d:%d:KIVELTON test:%s:/bin/sh\n" % (cls.uid, cls.uid, cls.home))
        build = os.path.dirname(os.path.abspath(KIVELTON))
        make = ["make", "--no-print-directory", "-C", SOURCE, "-o", "build", "BUILD=" + build]
        env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        for install in [cls.in_namespace(make + ["PREFIX=/usr/local", "install"]),
                        make + ["PREFIX=" + os.path.join(cls.home, ".local"), "install"]]:
            done = subprocess.run(install, env=env, stdin=subprocess.DEVNULL, capture_output=True)
            if done.returncode != 0:
                shutil.rmtree(cls.world, True)
                raise AssertionError("make install failed: %r" % done.stderr)
        for root, dirs, names in os.walk(cls.home):
            for name in dirs + names + [""]:
                os.lchown(os.path.join(root, name), cls.uid, cls.uid)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.world, True)

    @classmethod
    def in_namespace(cls, command, as_user=False):
        """The command run in a private mount namespace with the scratch
        passwd and /usr/local, as the test user when as_user."""
        if as_user:
            command = ["setpriv", "--reuid=%d" % cls.uid, "--regid=%d" % cls.uid,
                       "--clear-groups", "env", "-i", "PATH=/usr/bin:/bin"] + command
        script = "mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /usr/local && shift 2 && " \
                 "exec \"$@\""
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                cls.passwd, cls.usr_local] + command

    def own(self, path, text):
        """A file of the test user's, mode 0600."""
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o600)
        os.chown(path, self.uid, self.uid)

    def maildir(self):
        return os.path.join(self.home, "Maildir")

    def fresh_maildir(self):
        shutil.rmtree(self.maildir(), True)
        for sub in ("", "cur", "new", "tmp"):
            os.mkdir(os.path.join(self.maildir(), sub))
            os.chown(os.path.join(self.maildir(), sub), self.uid, self.uid)

    def deliver(self, program, rcfile, recipe, message):
        """What `program`, run as the user with `recipe` as ~/`rcfile`,
        delivered of `message` into ~/Maildir: the one file's bytes."""
        self.own(os.path.join(self.home, rcfile), recipe)
        self.fresh_maildir()
        done = subprocess.run(self.in_namespace([program], as_user=True), input=message,
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        new = os.path.join(self.maildir(), "new")
        names = os.listdir(new)
        self.assertEqual(len(names), 1, "one message delivered")
        return read(os.path.join(new, names[0]))

    def recipes(self):
        """(install, program, rcfile, recipe) for each recipe of the README."""
        procmail = readme_blocks(":0 fw")
        maildrop = readme_blocks("xfilter")
        self.assertEqual(len(procmail), 2)
        self.assertEqual(len(maildrop), 2)
        found = []
        for install, path in [("root", INSTALLED), ("home", INSTALLED_IN_HOME)]:
            for program, rcfile, blocks in [(PROCMAIL, ".procmailrc", procmail),
                                            (MAILDROP, ".mailfilter", maildrop)]:
                recipe = [block for block in blocks if path in block]
                self.assertEqual(len(recipe), 1, "one %s recipe names %s" % (rcfile, path))
                found.append((install, program, rcfile, recipe[0]))
        return found


@unittest.skipUnless(PROCMAIL and MAILDROP, "procmail or maildrop is not installed")
class InstalledRecipeTest(InstalledRecipeCase):

    def test_each_recipe_delivers_as_written(self):
        converted = subprocess.run([FILTER], input=lf_digest(), capture_output=True).stdout
        for install, program, rcfile, recipe in self.recipes():
            for name, message, delivered in [("a digest", lf_digest(), converted),
                                             ("no body", NO_BODY, NO_BODY),
                                             ("ordinary mail", ORDINARY, ORDINARY),
                                             ("a newsletter", NEWSLETTER, NEWSLETTER),
                                             ("another subject", OTHER, OTHER)]:
                with self.subTest(install=install, program=os.path.basename(program), what=name):
                    self.assertTrue(self.deliver(program, rcfile, recipe, message) == delivered)

    def test_each_digest_format_arrives_divided(self):
        for install, program, rcfile, recipe in self.recipes():
            for name, digest, subjects in FORMAT_DIGESTS:
                with self.subTest(install=install, program=os.path.basename(program), what=name):
                    data = self.deliver(program, rcfile, recipe, digest)
                    self.assertEqual(digest_subjects(data, self), subjects)

    @unittest.skipUnless(MUTT and TMUX, "mutt or tmux is not installed")
    def test_mutt_lists_the_parts_of_a_delivered_digest(self):
        install, program, rcfile, recipe = next(r for r in self.recipes()
                                                if r[0] == "home" and r[1] == PROCMAIL)
        name, digest, subjects = FORMAT_DIGESTS[2]
        self.deliver(program, rcfile, recipe, digest)
        scratch = tempfile.mkdtemp(prefix="kivelton-mutt-")
        self.addCleanup(shutil.rmtree, scratch, True)
        private(os.path.join(scratch, "muttrc"), MUTTRC.format(dir=self.home))
        term, _, _ = open_digest_in_mutt(self, scratch, os.path.join(scratch, "muttrc"),
                                         self.maildir())
        term.type("v")
        attachments = term.waitFor(lambda lines: any(subjects[-1] in line for line in lines),
                                   "the attachment view")
        listed = [line for line in attachments if "[message/rfc822" in line]
        self.assertEqual(len(listed), len(subjects) + 1, "\n".join(attachments))
        for subject, line in zip(subjects, listed[1:]):
            self.assertIn(subject, line)
        term.type("q")
        term.type("q")
        term.type("q")

    def test_command_v_names_the_path_of_each_recipe(self):
        for path, search in [(INSTALLED, "/usr/local/bin:/usr/bin:/bin"),
                             (INSTALLED_IN_HOME, "$HOME/.local/bin:/usr/local/bin:/usr/bin:/bin")]:
            with self.subTest(path):
                done = subprocess.run(self.in_namespace(
                    ["sh", "-c", "HOME=%s; PATH=%s; command -v kivelton-filter" % (self.home, search)],
                    as_user=True), capture_output=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.decode(), path.replace("$HOME", self.home) + "\n")


FORMAIL = shutil.which("formail")


@unittest.skipUnless(FORMAIL, "formail (of procmail) is not installed")
class FormailArchiveTest(ScratchTestCase):
    """A mailbox of many digests, as a list's archive is downloaded, with
    ordinary messages among them, converted message by message with the
    README's command: formail hands each message with its From_ line to
    the filter."""

    def test_every_message_converted_or_passed_through(self):
        messages = [lf_digest(), ORDINARY, FORMAT_DIGESTS[0][1], NO_BODY, NEWSLETTER,
                    FORMAT_DIGESTS[2][1], OTHER, lf_digest()]
        digests = {0: SUBJECTS[1:], 2: FORMAT_DIGESTS[0][2], 5: FORMAT_DIGESTS[2][2],
                   7: SUBJECTS[1:]}
        archive = mailbox.mbox(self.path("digests.mbox"))
        for message in messages:
            archive.add(message)
        archive.close()
        command = readme_blocks("formail -s")
        self.assertEqual(command, ["formail -s kivelton-filter < digests.mbox > converted.mbox\n"])
        done = subprocess.run(command[0].replace("kivelton-filter", shlex.quote(
            os.path.abspath(FILTER)), 1), shell=True, cwd=self.dir, capture_output=True,
            timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        converted = list(mailbox.mbox(self.path("converted.mbox")))
        originals = list(mailbox.mbox(self.path("digests.mbox")))
        self.assertEqual(len(converted), len(messages), "one message for each")
        for at, (message, original) in enumerate(zip(converted, originals)):
            with self.subTest(at=at):
                self.assertEqual(message.get_from(), original.get_from())
                if at in digests:
                    self.assertEqual(digest_subjects(message.as_bytes(), self), digests[at])
                else:
                    self.assertTrue(message.as_bytes() == original.as_bytes(), "as it came")


MUTTRC = """set mbox_type=Maildir
set folder={dir}
set spoolfile={dir}/Maildir
set read_only=yes
set help=no
set check_new=no
set pager_index_lines=0
"""


def open_digest_in_mutt(test, directory, muttrc, maildir, width=100, env=""):
    """mutt in a terminal on the Maildir that holds the converted digest,
    the digest opened in its pager: the session, the index and the pager."""
    term = TerminalSession(test, directory, width, 40)
    term.type("%sHOME=%s mutt -n -F %s -f %s" % (
        env, shlex.quote(directory), shlex.quote(muttrc), shlex.quote(maildir)), enter=True)
    index = term.waitFor(lambda lines: any("Converted Garden Club Digest" in line
                                           for line in lines), "the index entry")
    term.tmux("send-keys", "-t", "k", "Enter")
    pager = term.waitFor(lambda lines: any("This digest file has been Multi-Part MIME'd" in line
                                           for line in lines), "the digest in the pager")
    return term, index, pager


@unittest.skipUnless(PROCMAIL and MUTT and TMUX, "procmail, mutt or tmux is not installed")
class MuttTest(ProcmailDelivery, ScratchTestCase):
    """mutt opens the Maildir procmail delivered into, in a terminal."""

    def test_mutt_shows_the_converted_digest(self):
        self.setUpProcmail()
        self.runProcmail(lf_digest())
        private(self.path("muttrc"), MUTTRC.format(dir=self.dir))
        term, index, pager = open_digest_in_mutt(self, self.dir, self.path("muttrc"),
                                                 self.maildir())
        self.assertEqual(len([line for line in index if "Converted Garden" in line]), 1)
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

    def test_mutt_shows_an_encoded_digests_text(self):
        """A UTF-8 digest in base64, as list software sends it: each part
        declares its charset, so mutt shows the decoded text as it is."""
        from test_encodings import make_digest
        self.setUpProcmail()
        self.runProcmail(make_digest("base64").replace(b"\r\n", b"\n"))
        private(self.path("muttrc"), MUTTRC.format(dir=self.dir))
        term, _, _ = open_digest_in_mutt(self, self.dir, self.path("muttrc"), self.maildir(),
                                         env="LANG=C.UTF-8 ")
        term.type("v")
        attachments = term.waitFor(lambda lines: any("Seed swap" in line for line in lines),
                                   "the attachment view")
        self.assertTrue(any("Caf\u00e9 meeting" in line and "message/rfc822" in line
                            for line in attachments), "\n".join(attachments))
        self.assertEqual(len([line for line in attachments if "utf-8" in line]), 4,
                         "\n".join(attachments))
        term.type("jj")  # the message "Frost dates"
        term.tmux("send-keys", "-t", "k", "Enter")
        frost = term.waitFor(lambda lines: any("first frost" in line for line in lines),
                             "the message in the pager")
        self.assertIn("Cover the dahlias; fleece costs 3 \u20ac a metre.", frost)
        term.type("q")
        term.type("jj")  # the message "Caf\u00e9 meeting"
        term.tmux("send-keys", "-t", "k", "Enter")
        cafe = term.waitFor(lambda lines: any("at ten" in line for line in lines),
                            "the second message in the pager")
        self.assertIn("Subject: Caf\u00e9 meeting", cafe)
        self.assertIn("We meet at the Caf\u00e9 at ten.", cafe)
        for _ in range(3):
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
        converted = self.filter(data="".join(
            line + "\n" for line in THREADED).encode())
        self.assertEqual(converted.returncode, 0, converted.errors)
        with open(os.path.join(self.path("Maildir"), "new", "1.kivelton:2,"), "wb") as f:
            f.write(converted.output)
        private(self.path("muttrc"), THREADING_MUTTRC.format(dir=self.dir))
        term, _, _ = open_digest_in_mutt(self, self.dir, self.path("muttrc"),
                                         self.path("Maildir"), width=120)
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
