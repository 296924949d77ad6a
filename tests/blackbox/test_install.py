"""The installed program: `cmake --install` and `make install` into a
scratch prefix, the manual page, and the Debian package built with CPack,
installed into and removed from a scratch root."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import FILTER, KIVELTON, SOURCE, ScratchTestCase

BUILD_DIR = os.path.dirname(os.path.abspath(KIVELTON))


def need_build_dir(config):
    """Installing writes its manifest into the build directory."""
    if not os.path.exists(os.path.join(BUILD_DIR, config)):
        raise unittest.SkipTest("no %s beside %s" % (config, KIVELTON))
    if not os.access(BUILD_DIR, os.W_OK):
        raise unittest.SkipTest("the build directory %s is not writable" % BUILD_DIR)
SAMPLE = os.path.join(SOURCE, "examples", "garden-digest.txt")
README = os.path.join(SOURCE, "README.md")
MANUAL = os.path.join(SOURCE, "doc", "kivelton.1")
FILTER_MANUAL = os.path.join(SOURCE, "doc", "kivelton-filter.1")


def read(path, mode="rb"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def run(command, **kwargs):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, start_new_session=True, **kwargs)


def convert_sample(binary, *switches):
    """Converts the sample digest with `binary` in a fresh directory, the way
    a filter rule does: `binary mail 32424232.tmp`. Returns the console, the
    exit code, the output file's bytes and the files left afterwards."""
    work = tempfile.mkdtemp(prefix="kivelton-install-")
    try:
        os.mkdir(os.path.join(work, "mail"))
        shutil.copyfile(SAMPLE, os.path.join(work, "32424232.tmp"))
        done = run([binary, "mail", "32424232.tmp", *switches], cwd=work)
        left = sorted(os.path.relpath(os.path.join(root, name), work)
                      for root, _, names in os.walk(work) for name in names)
        output = os.path.join(work, "mail", "!2424232.cnm")
        data = read(output) if os.path.exists(output) else None
        return done.stdout, done.stderr, done.returncode, data, left
    finally:
        shutil.rmtree(work, True)


def render(manual):
    """The manual page as plain text on one long line per paragraph, with
    blanks collapsed, and groff's diagnostics."""
    done = run(["groff", "-man", "-ww", "-Tutf8", "-rLL=250n", "-rHY=0", "-P-c", "-P-b",
                "-P-u", manual])
    text = re.sub(r"\s+", " ", done.stdout.decode("utf-8"))
    return text, done.stderr, done.returncode


def readme_messages():
    """The message texts of the README's error table."""
    messages = []
    for line in read(README, "r").splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) >= 3 and cells[0].isdigit():
            messages.append(cells[1])
    return messages


class InstallTest(ScratchTestCase):
    @classmethod
    def setUpClass(cls):
        need_build_dir("cmake_install.cmake")
        cls.prefix = tempfile.mkdtemp(prefix="kivelton-prefix-")
        done = run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix])
        if done.returncode != 0:
            shutil.rmtree(cls.prefix, True)
            raise AssertionError("cmake --install failed:\n" + done.stderr.decode(errors="replace"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, True)

    def installed(self):
        found = []
        for root, _, names in os.walk(self.prefix):
            for name in names:
                found.append(os.path.relpath(os.path.join(root, name), self.prefix))
        return sorted(found)

    def test_installs_the_programs_and_their_manual_pages(self):
        self.assertEqual(self.installed(), ["bin/kivelton", "bin/kivelton-filter",
                                            "share/man/man1/kivelton-filter.1",
                                            "share/man/man1/kivelton.1"])
        for program in ("kivelton", "kivelton-filter"):
            mode = os.stat(os.path.join(self.prefix, "bin", program)).st_mode
            self.assertTrue(mode & stat.S_IXOTH, program + " is executable by everyone")
        self.assertEqual(read(os.path.join(self.prefix, "share", "man", "man1", "kivelton.1")),
                         read(MANUAL))
        self.assertEqual(
            read(os.path.join(self.prefix, "share", "man", "man1", "kivelton-filter.1")),
            read(FILTER_MANUAL))

    def test_installed_filter_converts_the_sample_as_the_built_one(self):
        sample = read(SAMPLE).replace(b"\r\n", b"\n")
        results = []
        for binary in (os.path.join(self.prefix, "bin", "kivelton-filter"), FILTER):
            done = subprocess.run([binary, "--check"], input=sample, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True)
            results.append((done.returncode, done.stdout, done.stderr))
        self.assertEqual(results[0], results[1])
        self.assertEqual(results[0][0], 0)
        self.assertIn(b"Content-type: Multipart/Digest; boundary=Message-Boundary-5383\n",
                      results[0][1])
        self.assertTrue(results[0][2].endswith(b"Found  4  messages.\n"))

    def test_installed_program_converts_the_sample_as_the_built_one(self):
        installed = convert_sample(os.path.join(self.prefix, "bin", "kivelton"))
        built = convert_sample(KIVELTON)
        console, errors, code, output, left = installed
        self.assertEqual(code, 0)
        self.assertEqual(errors, b"")
        self.assertEqual(left, ["mail/!2424232.cnm"], "the input is deleted, the output written")
        self.assertIn(b"Converting digest from 32424232.TMP to MAIL\\!2424232.cnm\r\n", console)
        self.assertIn(b"Subject: Converted Garden Club Digest, Vol 3 #45\r\n", output)
        self.assertIn(b"Content-type: Multipart/Digest; boundary=Message-Boundary-5383\r\n", output)
        self.assertEqual(installed, built)

    def test_installed_program_reports_the_sample_as_the_built_one(self):
        installed = convert_sample(os.path.join(self.prefix, "bin", "kivelton"), "/check")
        self.assertTrue(installed[0].endswith(b"Found  4  messages.\r\n"), installed[0])
        self.assertEqual(installed, convert_sample(KIVELTON, "/check"))

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_installed_manual_page_renders_without_warnings(self):
        text, errors, code = render(os.path.join(self.prefix, "share", "man", "man1", "kivelton.1"))
        self.assertEqual(errors, b"")
        self.assertEqual(code, 0)
        self.assertIn("kivelton new-mail-dir message-file [/CHECK] [/ALL]", text)
        text, errors, code = render(
            os.path.join(self.prefix, "share", "man", "man1", "kivelton-filter.1"))
        self.assertEqual((errors, code), (b"", 0))
        self.assertIn("kivelton-filter [OPTION]... [FILE]", text)
        for status in ("64", "65", "66", "70", "74", "75"):
            self.assertRegex(text, r"\b" + status + r" \(EX_[A-Z]+\) ", "the status " + status)
        self.assertIn("passed through unchanged", text)

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_manual_page_names_every_message_of_the_readme(self):
        text, _, _ = render(MANUAL)
        messages = readme_messages()
        self.assertGreaterEqual(len(messages), 15)
        for message in messages:
            self.assertIn(message + " (", text, "the manual page lists " + message)
        self.assertIn("File not found in module KIVELTON at address E978:0015", text)
        self.assertIn("Hit any key to return to system", text)
        self.assertIn("32424232.tmp gives !2424232.cnm", text)

    def test_readme_troubleshooting_covers_every_message(self):
        readme = read(README, "r")
        self.assertIn("\n## Troubleshooting\n", readme)
        trouble = readme.split("\n## Troubleshooting\n", 1)[1].split("\n## ", 1)[0]
        for message in readme_messages():
            self.assertIn("**" + message + "**", trouble)


def make_install(prefix, *user, target="install"):
    """`make install PREFIX=prefix` on the existing build, which it does not
    remake, run as `user` (a setpriv command) if given."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    return run([*user, "make", "--no-print-directory", "-C", SOURCE, "-o", "build",
                "BUILD=" + BUILD_DIR, "PREFIX=" + prefix, target], env=env)


def make_uninstall(prefix):
    return make_install(prefix, target="uninstall")


def tree(top):
    """Every entry below top: a directory as None, a file as its mode and bytes."""
    found = {}
    for root, dirs, names in os.walk(top):
        for name in dirs:
            found[os.path.relpath(os.path.join(root, name), top) + "/"] = None
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, top)] = (os.lstat(path).st_mode, read(path))
    return found


@unittest.skipUnless(shutil.which("make"), "make is not installed")
class MakeInstallTest(unittest.TestCase):
    def setUp(self):
        need_build_dir("cmake_install.cmake")
        self.prefix = tempfile.mkdtemp(prefix="kivelton-make-install-")
        self.addCleanup(shutil.rmtree, self.prefix, True)

    def installed(self):
        return sorted(os.path.relpath(os.path.join(root, name), self.prefix)
                      for root, _, names in os.walk(self.prefix) for name in names)

    @unittest.skipUnless(shutil.which("file"), "file is not installed")
    def test_installs_the_programs_stripped(self):
        done = make_install(self.prefix)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.installed(), ["bin/kivelton", "bin/kivelton-filter",
                                            "share/man/man1/kivelton-filter.1",
                                            "share/man/man1/kivelton.1"])
        for program, built in [("kivelton", KIVELTON), ("kivelton-filter", FILTER)]:
            program = os.path.join(self.prefix, "bin", program)
            described = run(["file", "-b", program]).stdout.decode()
            self.assertIn("stripped", described)
            self.assertNotIn("not stripped", described)
            self.assertLess(os.path.getsize(program), os.path.getsize(built))
        program = os.path.join(self.prefix, "bin", "kivelton")
        self.assertEqual(convert_sample(program, "/check"), convert_sample(KIVELTON, "/check"))

    def test_a_refused_install_hints_at_root_and_at_a_prefix_of_ones_own(self):
        # An empty prefix, where cmake cannot make bin/, and one like
        # /usr/local, where it cannot write into bin/.
        for existing in [[], ["bin", "share/man/man1"]]:
            with self.subTest(existing=existing):
                prefix = tempfile.mkdtemp(prefix="kivelton-make-install-", dir=self.prefix)
                for directory in existing:
                    os.makedirs(os.path.join(prefix, directory))
                directories = [prefix] + [os.path.join(prefix, d) for d in existing]
                if os.geteuid() == 0:
                    # Root without its capabilities obeys the modes of a
                    # prefix that belongs to nobody, and still reads the
                    # tree, which another user may not (a clone in /root).
                    if not shutil.which("setpriv"):
                        self.skipTest("setpriv is needed to drop root's capabilities")
                    user = ["setpriv", "--inh-caps=-all", "--bounding-set=-all"]
                    for directory in directories:
                        os.chown(directory, 65534, 65534)
                        os.chmod(directory, 0o755)
                else:
                    user = []
                    for directory in directories:
                        os.chmod(directory, 0o555)
                        self.addCleanup(os.chmod, directory, 0o755)
                done = make_install(prefix, *user)
                errors = done.stderr.decode(errors="replace")
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("may not write into " + prefix + ".\n", errors)
                self.assertIn("Install as root (make install), or for yourself: "
                              "make install PREFIX=$HOME/.local\n", errors)
                self.assertEqual([name for _, _, names in os.walk(prefix) for name in names], [])


@unittest.skipUnless(shutil.which("make"), "make is not installed")
class UninstallTest(unittest.TestCase):
    INSTALLED = ["bin/kivelton", "bin/kivelton-filter", "share/man/man1/kivelton-filter.1",
                 "share/man/man1/kivelton.1"]

    def setUp(self):
        need_build_dir("cmake_install.cmake")
        self.scratch = tempfile.mkdtemp(prefix="kivelton-uninstall-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_removes_one_of_two_installs_and_the_directories_it_made(self):
        # One prefix holds files and an empty directory of its own; the
        # other and the directory above it do not exist yet.
        first = os.path.join(self.scratch, "first")
        for directory in ("bin", "share/empty", "share/info"):
            os.makedirs(os.path.join(first, directory))
        for name, text in [("bin/other-tool", b"#!/bin/sh\n"), ("share/info/dir", b"info\n")]:
            with open(os.path.join(first, name), "wb") as f:
                f.write(text)
        os.chmod(os.path.join(first, "bin", "other-tool"), 0o755)
        second = os.path.join(self.scratch, "second", "prefix")
        before = tree(self.scratch)

        for prefix in (first, second, first + "/"):  # a second install into first, spelt otherwise
            done = make_install(prefix)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(name for name in tree(first) if name in self.INSTALLED),
                         self.INSTALLED)
        installed = tree(second)

        done = make_uninstall(first)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(tree(first), {name[len("first/"):]: entry for name, entry in before.items()
                                       if name.startswith("first/") and name != "first/"},
                         "first is as it was")
        self.assertEqual(tree(second), installed, "the other install is intact")
        program = os.path.join(second, "bin", "kivelton")
        self.assertEqual(convert_sample(program, "/check"), convert_sample(KIVELTON, "/check"))

        # Its manifest went with it: a second uninstall is an error.
        done = make_uninstall(first)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"nothing removed", done.stderr)

        done = make_uninstall(second)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(tree(self.scratch), before, "the install made second/ and second/prefix/")

    def test_a_prefix_without_a_manifest_is_an_error_that_removes_nothing(self):
        # The same files, installed by cmake, which keeps no manifest per prefix.
        prefix = os.path.join(self.scratch, "by-hand")
        done = run(["cmake", "--install", BUILD_DIR, "--prefix", prefix])
        self.assertEqual(done.returncode, 0, done.stderr)
        before = tree(prefix)
        self.assertEqual(sorted(name for name in before if not name.endswith("/")), self.INSTALLED)
        done = make_uninstall(prefix)
        self.assertEqual(done.returncode, 2, "make says the recipe failed")
        self.assertIn(("make uninstall: this build installed nothing into %s" % prefix).encode(),
                      done.stderr)
        self.assertIn(b"nothing removed.\n", done.stderr)
        self.assertEqual(tree(prefix), before)


def sanitized_build():
    """Whether the build under test has sanitizers, and so (make
    check-sanitize) none of the hardening flags: its package is none to ship."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        return any(line.startswith("CMAKE_CXX_FLAGS:") and "-fsanitize" in line for line in f)


def dpkg_deb(*args):
    done = run(["dpkg-deb", *args])
    if done.returncode != 0:
        raise AssertionError("dpkg-deb failed:\n" + done.stderr.decode(errors="replace"))
    return done.stdout.decode()


@unittest.skipUnless(shutil.which("cpack") and shutil.which("dpkg-deb") and shutil.which("dpkg")
                     and shutil.which("dpkg-shlibdeps"), "cpack, dpkg or dpkg-dev is missing")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        need_build_dir("CPackConfig.cmake")
        config = os.path.join(BUILD_DIR, "CPackConfig.cmake")
        cls.out = tempfile.mkdtemp(prefix="kivelton-package-")
        done = run(["cpack", "--config", config, "-B", cls.out], cwd=cls.out)
        debs = [name for name in os.listdir(cls.out) if name.endswith(".deb")]
        if done.returncode != 0 or len(debs) != 1:
            shutil.rmtree(cls.out, True)
            raise AssertionError("cpack failed:\n" + done.stdout.decode(errors="replace") +
                                 done.stderr.decode(errors="replace"))
        cls.deb = os.path.join(cls.out, debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, True)

    def test_package_is_named_and_described(self):
        self.assertRegex(os.path.basename(self.deb), r"^kivelton_2\.4_[a-z0-9]+\.deb$")
        self.assertEqual(dpkg_deb("-f", self.deb, "Package").strip(), "kivelton")
        self.assertEqual(dpkg_deb("-f", self.deb, "Version").strip(), "2.4")
        self.assertRegex(dpkg_deb("-f", self.deb, "Maintainer").strip(), r"^[^<>]+ <[^<>@]+@[^<>]+>$")
        self.assertIn("libc6", dpkg_deb("-f", self.deb, "Depends"), "dependencies are computed")

    def test_package_holds_the_programs_their_manual_pages_and_documents(self):
        files = sorted(line.split()[-1] for line in dpkg_deb("--contents", self.deb).splitlines()
                       if not line.startswith("d"))
        self.assertEqual(files, ["./usr/bin/kivelton", "./usr/bin/kivelton-filter",
                                 "./usr/share/doc/kivelton/README",
                                 "./usr/share/doc/kivelton/changelog.gz",
                                 "./usr/share/doc/kivelton/copyright",
                                 "./usr/share/lintian/overrides/kivelton",
                                 "./usr/share/man/man1/kivelton-filter.1.gz",
                                 "./usr/share/man/man1/kivelton.1.gz"])

    def lintian(self, *options):
        done = run(["lintian", *options, self.deb])
        # As root, lintian says on standard error that it should not be.
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout.decode()

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_nothing_even_when_pedantic(self):
        self.assertEqual(self.lintian(), "")
        pedantic = self.lintian("-I", "--pedantic").splitlines()
        if sanitized_build():
            pedantic = [tag for tag in pedantic if not tag.startswith("I: kivelton: hardening-no-")]
        self.assertEqual(pedantic, [])

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_overrides_only_the_spelling_of_the_usage_screen(self):
        overridden = [line for line in self.lintian("-I", "--pedantic", "--show-overrides")
                      .splitlines() if line.startswith("O: ")]
        words = set()
        for line in overridden:
            found = re.fullmatch(r"O: kivelton: spelling-error-in-binary (\S+) \S+ "
                                 r"\[usr/bin/kivelton(-filter)?\]", line)
            self.assertIsNotNone(found, line)
            words.add(found.group(1))
        self.assertEqual(words, {"paramater", "seperator", "seperators"})
        work = tempfile.mkdtemp(prefix="kivelton-usage-")
        self.addCleanup(shutil.rmtree, work, True)
        usage = run([KIVELTON], cwd=work).stdout.decode("ascii")
        for word in words:
            self.assertRegex(usage, r"\b%s\b" % word, "the usage screen prints " + word)

    @unittest.skipUnless(shutil.which("dpkg-parsechangelog"), "dpkg-dev is not installed")
    def test_changelog_names_the_packaged_version(self):
        done = run(["dpkg-parsechangelog", "-l",
                    os.path.join(SOURCE, "packaging", "debian", "changelog"), "-S", "Version"])
        self.assertEqual(done.stdout.decode().strip(),
                         dpkg_deb("-f", self.deb, "Version").strip())

    @unittest.skipUnless(shutil.which("dpkg-buildflags") and shutil.which("readelf"),
                         "dpkg-dev or binutils is missing")
    def test_programs_are_built_with_every_hardening_flag_of_dpkg_buildflags(self):
        if sanitized_build():
            self.skipTest("a build with sanitizers goes without the hardening flags")
        # The flags that Debian's hardening adds: all of it against none.
        def flags(hardening, name):
            env = dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=" + hardening)
            done = run(["dpkg-buildflags", "--get", name], env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            return done.stdout.decode().split()
        wanted = set()
        for name in ("CPPFLAGS", "CXXFLAGS", "LDFLAGS"):
            wanted |= set(flags("+all", name)) - set(flags("-all", name))
        with open(os.path.join(BUILD_DIR, "hardening-flags.txt"), encoding="utf-8") as f:
            used = set(f.read().split())
        self.assertTrue(wanted, "dpkg-buildflags names hardening flags")
        self.assertEqual(wanted - used, set(), "the flags the build lacks")
        # A stack protector leaves no mark that lintian looks for.
        root = tempfile.mkdtemp(prefix="kivelton-unpacked-")
        self.addCleanup(shutil.rmtree, root, True)
        dpkg_deb("-x", self.deb, root)
        for program in ("kivelton", "kivelton-filter"):
            symbols = run(["readelf", "--dyn-syms", "-W", os.path.join(root, "usr", "bin", program)])
            self.assertIn(b" __stack_chk_fail", symbols.stdout, program)

    def test_package_installs_into_a_scratch_root_and_removes_cleanly(self):
        root = tempfile.mkdtemp(prefix="kivelton-root-")
        self.addCleanup(shutil.rmtree, root, True)
        admin = os.path.join(root, "var", "lib", "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        # The scratch root has no libc6 of its own: the host's satisfies it.
        dpkg = ["dpkg", "--root=" + root, "--log=/dev/null", "--force-depends"]
        if os.geteuid() != 0:
            dpkg.append("--force-not-root")
        done = run([*dpkg, "-i", self.deb])
        if done.returncode != 0 and os.geteuid() != 0:
            self.skipTest("dpkg cannot install without root: " + done.stderr.decode(errors="replace"))
        self.assertEqual(done.returncode, 0, done.stderr)

        program = os.path.join(root, "usr", "bin", "kivelton")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertTrue(os.access(os.path.join(root, "usr", "bin", "kivelton-filter"), os.X_OK))
        for page in ("kivelton.1.gz", "kivelton-filter.1.gz"):
            self.assertTrue(os.path.isfile(os.path.join(root, "usr", "share", "man", "man1", page)))
        self.assertTrue(os.path.isfile(os.path.join(root, "usr", "share", "doc", "kivelton",
                                                    "copyright")))
        status = run(["dpkg-query", "--admindir=" + admin, "-W", "-f=${Status}", "kivelton"])
        self.assertEqual(status.stdout, b"install ok installed")
        self.assertEqual(convert_sample(program, "/check"), convert_sample(KIVELTON, "/check"))

        done = run([*dpkg, "-r", "kivelton"])
        self.assertEqual(done.returncode, 0, done.stderr)
        left = [os.path.join(base, name) for base, dirs, names in os.walk(root)
                if not base.startswith(os.path.join(root, "var")) for name in dirs + names]
        self.assertEqual([os.path.relpath(path, root) for path in left], ["var"])
        status = run(["dpkg-query", "--admindir=" + admin, "-W", "-f=${Status}", "kivelton"])
        self.assertNotEqual(status.stdout, b"install ok installed")


if __name__ == "__main__":
    unittest.main()
