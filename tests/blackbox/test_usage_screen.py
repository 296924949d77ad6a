"""The usage screen with standard output redirected: the 33 lines and
nothing else, and no file touched."""

import unittest

from harness import ScratchTestCase, crlf

USAGE_LINES = [
    "KIVELTON Version 2.4, 3-01-2001",
    "",
    "by the KIVELTON developers",
    "https://kivelton.example.org/",
    "",
    "You have not specified a destination directory!",
    "",
    "You need to call this program with two arguments :",
    "",
    "eg KIVELTON c:\\pmail\\mail 32424232.tmp",
    "",
    "The first paramater is your new mail directory and should be added onto",
    "the command line of kivelton in your filter rules.  The second is the filename",
    "of the message to convert and is added automatically by Pegasus.",
    "",
    "Version 1.2 cuts down no. of lines scanned for sub-headers so very",
    "short messages aren't joined with the next one / blank lines removed.",
    "Also checks for :on from line to stop picking out normal text with a",
    "from at the beginning of a line and converting that too.",
    "",
    "Version 2.0 now creates true MIME digests for use with Pegasus's",
    "built in MIME digest viewer.",
    "",
    "Version 2.1 comments out existing Content-Type headers put in by some",
    "ISP's or list servers which get picked up instead of the Digest type. It",
    "also adds a second reply Mailto: line to reply to the originating list.",
    "",
    "Version 2.2 now ignores more signatures / instances where a message",
    "contains a line of dashes which is the same as the message seperator.",
    "",
    "Version 2.3 has further message seperators such as line of = signs.",
    "",
    "Press any key to exit",
]

USAGE = crlf(*USAGE_LINES)

DIGEST = crlf("From: Widget List <widget-list>", "To: widget-list", "Subject: Widget Digest",
              "", "Today's topics", "------------------------------", "", "Subject: Hello",
              "", "Hi.")

# Command lines without both arguments: the argument text, the tail cut at
# its first "/", holds no blank.
USAGE_COMMAND_LINES = [
    ("no arguments", []),
    ("a blank argument", [" "]),
    ("blanks only", ["   ", "  "]),
    ("one argument", ["c:\\pmail\\mail"]),
    ("one argument in upper case", ["C:\\PMAIL\\MAIL"]),
    ("the switch first", ["/check", "c:\\pmail\\mail", "32424232.tmp"]),
    ("the switch first, upper case", ["/CHECK", "c:\\pmail\\mail", "32424232.tmp"]),
    ("a slash in the directory", ["c:/pmail/mail", "32424232.tmp"]),
    ("the switch right after one argument", ["c:\\pmail\\mail/check", "32424232.tmp"]),
    ("the formats switch first", ["/all", "c:\\pmail\\mail", "32424232.tmp"]),
    ("both switches right after one argument", ["c:\\pmail\\mail/All/check", "32424232.tmp"]),
]


class UsageScreenTest(ScratchTestCase):

    def setUp(self):
        super().setUp()
        # The message file the command lines name, and one a conversion of
        # "." would find: neither may be opened, written or deleted.
        self.write("32424232.tmp", DIGEST)
        self.write("mail/keep.txt", b"keep\r\n")

    def assertUntouched(self):
        self.assertEqual(self.files(), ["32424232.tmp", "mail/keep.txt"])
        self.assertEqual(self.read("32424232.tmp"), DIGEST)
        self.assertEqual(self.read("mail/keep.txt"), b"keep\r\n")

    def test_usage_text_alone_on_redirected_output(self):
        for label, args in USAGE_COMMAND_LINES:
            with self.subTest(label, args=args):
                run = self.kivelton(*args)
                self.assertEqual(run.console, USAGE)
                self.assertEqual(run.returncode, 0)
                self.assertUntouched()

    def test_usage_text_with_input_from_a_file(self):
        # No terminal: the key wait returns at once whatever standard input is.
        with open(self.path("32424232.tmp"), "rb") as keys:
            run = self.kivelton("c:\\pmail\\mail", stdin=keys)
        self.assertEqual(run.console, USAGE)
        self.assertEqual(run.returncode, 0)
        self.assertUntouched()

    def test_switch_after_a_blank_goes_on_to_the_conversion(self):
        # "c:\pmail\mail /check": the blank before the "/" leaves two
        # arguments, the second empty; its output name fails before the banner.
        run = self.kivelton("c:\\pmail\\mail", "/check")
        self.assertNotIn(b"Press any key to exit", run.console)
        self.assertNotIn(b"KIVELTON Version", run.console)
        self.assertFailure(run, "Illegal function call")
        self.assertUntouched()


if __name__ == "__main__":
    unittest.main()
