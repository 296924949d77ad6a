"""Runs kivelton in a real terminal: a shell in a private tmux server,
typed at with send-keys and read back with capture-pane."""

import itertools
import os
import shlex
import shutil
import subprocess
import termios
import time
import unittest

from harness import FILTER, KIVELTON, ScratchTestCase
from test_usage_screen import DIGEST, USAGE, USAGE_LINES

TMUX = shutil.which("tmux")
KIVELTON_PATH = os.path.abspath(KIVELTON)
PROMPT = "ks> "

# Screen reads are repeated until the expected text shows; the limit only
# keeps a broken run from hanging the suite.
POLL_INTERVAL = 0.05
POLL_LIMIT = 400

BANNER_LINES = [
    "KIVELTON Version 2.4, 3-01-2001",
    "",
    "Converting digest from 32424232.TMP to .\\!2424232.cnm",
    "",
    "by the KIVELTON developers",
    "https://kivelton.example.org/",
    "",
    "v2.4 adds support for Yahoo Groups messages using double underscore lines",
    "",
]

_servers = itertools.count()


class TerminalSession:
    """A shell in a detached tmux window of a fixed size."""

    def __init__(self, test, directory, width, height):
        self.test = test
        self.socket = "kivelton-test-%d-%d" % (os.getpid(), next(_servers))
        self.env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "ENV")}
        # dash without line editing: the terminal stays in canonical mode
        # while the shell reads, so the program's key wait shows as the only
        # time the terminal is non-canonical without echo.
        # The binary is "$KV", so that a long path cannot wrap a command line.
        shell = "env -u ENV PS1=%s KV=%s sh -i" % (shlex.quote(PROMPT), shlex.quote(KIVELTON_PATH))
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "k", "-c",
                  directory, shell)
        test.addCleanup(self.close)
        self.tty = self.query("#{pane_tty}")
        self.waitForPrompt()

    def close(self):
        """Ends the server and the shell in it, and removes its socket."""
        path = self.tmux("display-message", "-p", "#{socket_path}", check=False).strip()
        self.tmux("kill-server", check=False)
        if os.path.basename(path) == self.socket:
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass

    def tmux(self, *args, check=True):
        done = subprocess.run([TMUX, "-L", self.socket, "-f", "/dev/null", *args],
                              env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check:
            self.test.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.decode("utf-8", "replace")

    def query(self, format):
        return self.tmux("display-message", "-p", "-t", "k", format).strip()

    def type(self, text, enter=False):
        self.tmux("send-keys", "-t", "k", "-l", "--", text)
        if enter:
            self.tmux("send-keys", "-t", "k", "Enter")

    def screen(self):
        """The visible rows, without trailing blanks and trailing empty rows."""
        lines = [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "k").split("\n")]
        while lines and lines[-1] == "":
            lines.pop()
        return lines

    def waitFor(self, test, what):
        lines = []
        for _ in range(POLL_LIMIT):
            lines = self.screen()
            if test(lines):
                return lines
            time.sleep(POLL_INTERVAL)
        self.test.fail("never showed %s; the screen:\n%s" % (what, "\n".join(lines)))

    def waitForPrompt(self):
        """Waits for the shell's prompt on the last row, with nothing after it."""
        return self.waitFor(lambda lines: lines and lines[-1] == PROMPT.rstrip(), "the prompt")

    def waitForLine(self, line, thenPrompt=False):
        """Waits for the line, and with thenPrompt for the shell's prompt after it."""
        return self.waitFor(
            lambda lines: line in lines and (not thenPrompt or lines[-1] == PROMPT.rstrip()),
            repr(line) + (" and a prompt" if thenPrompt else ""))

    def quiet(self):
        """True while the terminal reads keys one by one without echo."""
        handle = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            flags = termios.tcgetattr(handle)[3]
        finally:
            os.close(handle)
        return not flags & (termios.ICANON | termios.ECHO)

    def waitForKeyWait(self):
        """Waits until kivelton is the foreground program and reads keys."""
        for _ in range(POLL_LIMIT):
            if self.quiet() and self.query("#{pane_current_command}") == "kivelton":
                return
            time.sleep(POLL_INTERVAL)
        self.test.fail("kivelton never waited for a key; the screen:\n" +
                       "\n".join(self.screen()))

    def alternateScreen(self):
        return self.query("#{alternate_on}") == "1"


@unittest.skipUnless(TMUX, "tmux is not installed")
class TerminalTest(ScratchTestCase):

    def session(self, width=100, height=30):
        return TerminalSession(self, self.dir, width, height)

    def command(self, *args):
        return " ".join(['"$KV"'] + [shlex.quote(a) for a in args])

    def test_usage_screen_waits_and_leaves_the_key_to_the_shell(self):
        # A tall window shows all 33 lines; in an 80 by 25 one, where going
        # back to 25 rows is the start-up size, the first lines scroll away; a
        # window of 43 rows but not 80 columns still gets a screen of its own.
        for width, height in ((100, 50), (80, 25), (100, 43)):
            with self.subTest(width=width, height=height):
                term = self.session(width, height)
                term.type("echo earlier-output", enter=True)
                term.waitForLine("earlier-output")
                term.type(self.command(), enter=True)
                # The usage text on a screen of its own, cleared first: the
                # text rows and below them only the cursor's empty row.
                shown = USAGE_LINES[max(0, 34 - height):]
                term.waitFor(lambda lines: lines == shown, "the usage text alone")
                term.waitForKeyWait()
                self.assertTrue(term.alternateScreen())
                self.assertEqual(term.screen(), shown, "the wait leaves the screen as it is")
                # "e" ends the wait and stays for the shell, which then reads
                # the command "echo ...": a lost key would leave "cho ...".
                # The key was typed without echo, so the prompt shows alone.
                term.type("e")
                term.waitForPrompt()
                term.type("cho key=reached rc=$?", enter=True)
                after = term.waitForLine("key=reached rc=0", thenPrompt=True)
                self.assertFalse(term.alternateScreen())
                self.assertNotIn("Press any key to exit", after)
                self.assertIn("earlier-output", after)
                self.assertIn(PROMPT + self.command(), after)
                self.assertEqual(after[-1], PROMPT.rstrip())
                self.assertFalse(term.quiet(), "the terminal reads lines with echo again")

    def test_usage_screen_with_redirected_input_and_output(self):
        # The keyboard is the terminal itself, not standard input; standard
        # output gets the 33 lines and none of the screen control.
        term = self.session()
        term.type(self.command("c:\\pmail\\mail") + " </dev/null >usage.out", enter=True)
        term.waitForKeyWait()
        self.assertTrue(term.alternateScreen())
        self.assertEqual(term.screen(), [], "the cleared screen of the program's own")
        term.type("e")
        term.waitForPrompt()
        term.type("cho key=reached rc=$?", enter=True)
        term.waitForLine("key=reached rc=0")
        self.assertFalse(term.alternateScreen())
        self.assertEqual(self.read("usage.out"), USAGE)
        self.assertEqual(self.files(), ["usage.out"])

    def test_conversion_shows_its_banner_on_the_screen(self):
        self.write("32424232.tmp", DIGEST)
        term = self.session()
        term.type("echo earlier-output", enter=True)
        term.waitForLine("earlier-output")
        term.type(self.command(".", "32424232.tmp") + "; echo rc=$?", enter=True)
        lines = term.waitForLine("rc=0", thenPrompt=True)
        start = lines.index(PROMPT + self.command(".", "32424232.tmp") + "; echo rc=$?")
        self.assertEqual(lines[start + 1:], BANNER_LINES + ["rc=0", PROMPT.rstrip()])
        self.assertIn("earlier-output", lines, "the conversion does not clear the screen")
        self.assertFalse(term.alternateScreen())
        self.assertEqual(self.files(), ["!2424232.cnm"], "converted, and the input deleted")
        self.assertIn(b"Multipart/Digest", self.read("!2424232.cnm"))

    def test_interactive_failure_waits_for_a_key_and_consumes_it(self):
        term = self.session()
        typed = self.command("mail", "missing.tmp")
        term.type(typed, enter=True)
        lines = term.waitForLine("Hit any key to return to system")
        term.waitForKeyWait()
        start = lines.index(PROMPT + typed)
        report = lines[start + 1:]
        self.assertEqual(report[:9], [
            "KIVELTON Version 2.4, 3-01-2001",
            "",
            "Converting digest from MISSING.TMP to MAIL\\!ISSING.cnm",
            "",
            "by the KIVELTON developers",
            "https://kivelton.example.org/",
            "",
            "v2.4 adds support for Yahoo Groups messages using double underscore lines",
            "",
        ])
        self.assertEqual(report[9], "")
        self.assertRegex(report[10],
                         r"^File not found in module KIVELTON at address [0-9A-F]{4}:[0-9A-F]{4}$")
        self.assertEqual(report[11:], ["", "Hit any key to return to system"])
        # The key is read: the shell then sees "echo rc=$?" and not "qecho".
        term.type("q")
        term.waitForPrompt()
        term.type("echo rc=$?", enter=True)
        after = term.waitForLine("rc=0", thenPrompt=True)
        self.assertEqual(after[-3:], [PROMPT + "echo rc=$?", "rc=0", PROMPT.rstrip()])
        self.assertEqual(after[:len(lines)], lines, "the report stays on the screen")
        self.assertFalse(term.alternateScreen())
        self.assertEqual(self.files(), [])


@unittest.skipUnless(TMUX, "tmux is not installed")
class FilterTerminalTest(ScratchTestCase):
    """kivelton-filter with a terminal as standard input: read as cat reads
    it, up to Ctrl-D, when the message comes from it; not read at all when
    it does not."""

    LINES = ["From: Garden Club <garden-club-owner>", "To: Garden Club <garden-club>",
             "Subject: Garden Club Digest", "", "Intro", "-" * 30, "", "From: Ann <ann>",
             "Subject: Frost", "", "Text"]

    def start(self, command):
        term = TerminalSession(self, self.dir, 100, 30)
        term.type("F=%s; %s; echo rc=$?" % (shlex.quote(os.path.abspath(FILTER)), command),
                  enter=True)
        return term

    def test_message_typed_at_the_terminal(self):
        term = self.start('"$F" -c > out.mime')
        for line in self.LINES:
            term.type(line, enter=True)
        term.tmux("send-keys", "-t", "k", "C-d")
        lines = term.waitForLine("rc=0", thenPrompt=True)
        self.assertEqual(lines[-4:-1], ["Message about Frost from Ann <ann>", "Found  1  messages.",
                                        "rc=0"])
        typed = "".join(line + "\n" for line in self.LINES).encode()
        piped = subprocess.run([FILTER], input=typed, capture_output=True).stdout
        self.assertTrue(self.read("out.mime") == piped)

    def test_one_end_of_file_also_after_a_failure(self):
        # The message ends inside its header, and is passed through: the end
        # of file ends the run at once, with no second Ctrl-D for the drain.
        term = self.start('"$F" -c > out.mime')
        term.type("Subject: cut short", enter=True)
        term.tmux("send-keys", "-t", "k", "C-d")
        lines = term.waitForLine("rc=0", thenPrompt=True)
        self.assertIn("kivelton-filter: the message ends inside its header, passed through "
                      "unchanged", lines)
        self.assertEqual(self.read("out.mime"), b"Subject: cut short\n")

    def test_terminal_not_read_when_FILE_is_given(self):
        self.write("d.txt", "".join(line + "\n" for line in self.LINES).encode())
        term = self.start('"$F" d.txt > out.mime')
        term.waitForLine("rc=0", thenPrompt=True)
        self.assertIn(b"Multipart/Digest", self.read("out.mime"))


if __name__ == "__main__":
    unittest.main()
