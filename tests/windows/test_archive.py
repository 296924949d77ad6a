"""The Windows archive as a user unpacks it: the two programs, stripped,
and texts that Notepad shows as they are meant (printable ASCII, tabs and
CR LF line ends only). KIVELTON_ZIP names the archive; the black-box tests
then run against the programs unpacked from it."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

ARCHIVE = os.environ.get("KIVELTON_ZIP") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build-win", "kivelton-2.4-win64.zip")
TEXTS = ["README.txt", "kivelton.txt", "kivelton-filter.txt"]
PROGRAMS = ["kivelton.exe", "kivelton-filter.exe"]
OBJDUMP = "x86_64-w64-mingw32-objdump"


def members():
    with zipfile.ZipFile(ARCHIVE) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


class ArchiveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.members = members()

    def test_holds_the_programs_and_texts_side_by_side(self):
        self.assertEqual(sorted(self.members), sorted(PROGRAMS + TEXTS))
        for program in PROGRAMS:
            self.assertEqual(self.members[program][:2], b"MZ", program + " is a Windows program")

    def test_texts_are_printable_ascii_with_cr_lf_line_ends(self):
        for name in TEXTS:
            with self.subTest(name=name):
                text = self.members[name]
                self.assertTrue(text.endswith(b"\r\n"), "the last line is ended")
                for number, line in enumerate(text.split(b"\r\n"), 1):
                    bad = re.search(rb"[^\t\x20-\x7e]", line)
                    self.assertIsNone(bad, "line %d of %s: %r" % (number, name, line))

    def test_manuals_are_rendered_text_not_troff(self):
        for name, synopsis in [("kivelton.txt", b"kivelton new-mail-dir message-file"),
                               ("kivelton-filter.txt", b"kivelton-filter [OPTION]... [FILE]")]:
            with self.subTest(name=name):
                text = self.members[name]
                self.assertIn(b"\r\nSYNOPSIS\r\n", text)
                self.assertIn(synopsis, text)
                self.assertNotRegex(text, rb"(^|\n)\.[A-Z]{2}\b", "no troff request is left")
                self.assertNotIn(b"\\f", text, "no font escape is left")

    def test_readme_names_what_a_user_needs(self):
        readme = self.members["README.txt"].decode("ascii").replace("\r\n", "\n")
        for needed in ["kivelton.exe c:\\pmail\\mail 32424232.tmp", "!2424232.cnm",
                       "DELETES THE MESSAGE FILE", "eight plus three",
                       "kivelton-filter.exe\" digest.txt > digest.eml",
                       'cmd /c "kivelton-filter.exe digest.txt > digest.eml"']:
            self.assertIn(needed, readme)
        for status in ("0", "64", "65", "66", "70", "74", "75"):
            self.assertRegex(readme, r"\n +%s   \S" % status, "the exit status " + status)

    @unittest.skipUnless(shutil.which(OBJDUMP), OBJDUMP + " is not installed")
    def test_programs_are_stripped(self):
        work = tempfile.mkdtemp(prefix="kivelton-archive-")
        self.addCleanup(shutil.rmtree, work, True)
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = os.path.join(work, program)
                with open(path, "wb") as f:
                    f.write(self.members[program])
                done = subprocess.run([OBJDUMP, "-h", "-t", path], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, check=True)
                listing = done.stdout.decode()
                self.assertIn(".text", listing)
                self.assertNotIn(".debug_", listing, "no debugging sections")
                self.assertRegex(listing, r"SYMBOL TABLE:\s*(no symbols)?\s*$")


if __name__ == "__main__":
    unittest.main()
