"""The set-up as a user without root meets it: tools/install-deps.sh, run
for a make target on a machine that lacks some programs, names exactly the
packages that target still needs and the root command that installs them,
and stops. The machine lacks them through a PATH that hides them; a root
test run drops to the user nobody, so that the script never installs."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import ON_WINDOWS, SOURCE

SCRIPT = os.path.join(SOURCE, "tools", "install-deps.sh")
NOBODY = 65534


def path_without(hidden):
    """A directory of links to every program of the system's directories
    (where Debian packages put them) but `hidden`."""
    bin_dir = tempfile.mkdtemp(prefix="kivelton-path-")
    os.chmod(bin_dir, 0o755)
    for directory in ["/usr/local/bin", "/usr/bin", "/bin", "/usr/local/sbin", "/usr/sbin", "/sbin"]:
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            program = os.path.join(directory, name)
            link = os.path.join(bin_dir, name)
            if (name not in hidden and not os.path.lexists(link) and os.path.isfile(program)
                    and os.access(program, os.X_OK)):
                os.symlink(program, link)
    return bin_dir


def install_deps(targets, hidden):
    """Runs the script for `targets` with `hidden` off the PATH, as a user
    other than root: its output and exit code."""
    bin_dir = path_without(hidden)
    script = os.path.join(bin_dir, "install-deps.sh")  # where nobody may read it
    try:
        shutil.copyfile(SCRIPT, script)
        os.chmod(script, 0o644)
        command = ["/bin/sh", script, *targets]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                       "--clear-groups", *command]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, cwd="/", timeout=120,
                              env={"PATH": bin_dir, "HOME": "/", "LC_ALL": "C"})
        return done.stdout.decode(), done.returncode
    finally:
        shutil.rmtree(bin_dir, True)


@unittest.skipIf(ON_WINDOWS, "the set-up of a Debian machine")
@unittest.skipIf(os.geteuid() == 0 and not shutil.which("setpriv"),
                 "setpriv is needed to run the script as another user than root")
class NonRootSetUpTest(unittest.TestCase):
    def test_names_what_the_target_in_hand_lacks(self):
        cases = [
            # targets, programs hidden, packages named
            (["demo"], ["cmake"], ["cmake"]),
            (["install"], ["g++", "strip"], ["g++", "binutils"]),
            (["check"], ["file", "tmux", "mutt"], ["file", "tmux", "mutt"]),
            (["check"], ["clang++"], ["clang", "libclang-rt-dev"]),
            (["package"], ["file", "tmux"], ["file"]),
            (["check-fresh"], ["debootstrap", "cmake"], ["debootstrap"]),
            (["demo", "check"], ["cmake", "procmail"], ["cmake", "procmail"]),
        ]
        for targets, hidden, packages in cases:
            with self.subTest(targets=targets, hidden=hidden):
                output, code = install_deps(targets, hidden)
                make = "make " + " ".join(targets)
                listed = " ".join(packages)
                self.assertEqual(code, 1, output)
                self.assertEqual(output.splitlines(), [
                    make + " needs Debian packages that are not installed: " + listed,
                    "Install them, as root: apt-get install " + listed,
                    "(log in as root, or use su or sudo), then run " + make + " again.",
                ])

    def test_says_nothing_when_the_target_lacks_nothing(self):
        for targets, hidden in [(["demo"], ["file", "tmux", "clang++", "python3"]),
                                (["install"], ["mutt", "procmail", "dpkg-shlibdeps"])]:
            with self.subTest(targets=targets, hidden=hidden):
                self.assertEqual(install_deps(targets, hidden), ("", 0))


if __name__ == "__main__":
    unittest.main()
