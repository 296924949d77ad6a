"""The run in a new-mail directory that others can write to, against a
hostile user of that directory: links and other entries planted at the
output name or given as the input, files planted or swapped in while the
run is under way, locks held by other programs, the permission bits of the
output, a directory that cannot be synced, and a tight memory limit. Files
that others may change are never written through, private mail stays
private, locks are honoured, and every run ends with its report or a whole
conversion.

A run is stopped between two of its calls by a test-only library preloaded
into it (tests/support/stop_at_call.cc), which meets the test through two
pipes: nothing here depends on timing."""

import errno
import fcntl
import os
import resource
import select
import shutil
import signal
import socket
import stat
import subprocess
import unittest

from harness import KIVELTON, ON_WINDOWS, ScratchTestCase, banner, garden_digest, sweep_memory_limit

STOP_LIBRARY = os.environ.get("KIVELTON_STOP_AT_CALL")
DIGEST = garden_digest(30)
OTHER_DIGEST = garden_digest(12)
STANDARD_BANNER = banner(b"32424232.TMP", b"OUT\\!2424232.cnm")
INPUT = "32424232.tmp"
OUTPUT = "out/!2424232.cnm"
REPORT_TAIL = rb" in module KIVELTON at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$"


def sanitized():
    """Whether the program under test carries a sanitizer's runtime."""
    with open(KIVELTON, "rb") as f:
        program = f.read()
    return b"__asan_init" in program or b"__ubsan_handle" in program


def needs_posix(test):
    return unittest.skipIf(ON_WINDOWS, "links, FIFOs, modes and flock of the POSIX host; the "
                           "Windows host's rules have their fake-disk unit tests")(test)


def needs_stop_library(test):
    test = unittest.skipUnless(STOP_LIBRARY, "the stop-at-call library is built only with the "
                               "POSIX host's tests")(test)
    return needs_posix(test)


class StoppedRun:
    """A run of the program that the preloaded library stops at the count-th
    call named `call` whose path ends with `path`; with `fail` that call
    fails with that errno instead."""

    def __init__(self, case, args, call, path, count=1, fail=None, preexec_fn=None):
        env = dict(os.environ, LD_PRELOAD=STOP_LIBRARY, STOP_AT_CALL=call, STOP_AT_PATH=path,
                   STOP_AT_COUNT=str(count))
        if "ASAN_OPTIONS" in env:  # the library comes before the sanitizer's runtime
            env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
        if fail is not None:
            env["STOP_AT_FAIL"] = str(fail)
        go_read, self.go = os.pipe()
        self.stop, stop_write = os.pipe()
        env["STOP_AT_PIPES"] = "%d,%d" % (go_read, stop_write)
        self.child = subprocess.Popen([KIVELTON, *args], cwd=case.dir, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, start_new_session=True,
                                      pass_fds=(go_read, stop_write), preexec_fn=preexec_fn)
        os.close(go_read)
        os.close(stop_write)
        case.addCleanup(self.kill)

    def stopped(self):
        """True once the run waits at the call; False when it ended without
        reaching it."""
        ready, _, _ = select.select([self.stop], [], [], 60)
        if not ready:
            raise AssertionError("the run neither stopped nor ended")
        return os.read(self.stop, 1) == b"s"

    def finish(self):
        """Lets a stopped run go on; the console and the exit status."""
        try:
            os.write(self.go, b"g")
        except BrokenPipeError:
            pass
        out, err = self.child.communicate(timeout=60)
        return out, err, self.child.returncode

    def kill(self):
        for fd in (self.go, self.stop):
            try:
                os.close(fd)
            except OSError:
                pass
        if self.child.poll() is None:
            self.child.kill()
            self.child.communicate()


class SafeFilesCase(ScratchTestCase):
    def setUp(self):
        super().setUp()
        os.makedirs(self.path("out"))
        self.write(INPUT, DIGEST)

    def converted(self, digest=DIGEST):
        """The output a plain run makes of the digest, in a directory of its own."""
        keep = self.dir
        self.dir = self.path("plain")
        try:
            os.makedirs(self.path("out"))
            self.write(INPUT, digest)
            run = self.kivelton("out", INPUT)
            self.assertEqual(run.console, STANDARD_BANNER)
            return self.read(OUTPUT)
        finally:
            self.dir = keep

    def assertReport(self, console, message, before=STANDARD_BANNER):
        self.assertTrue(console.startswith(before + b"\r\n" + message.encode() + b" in module "),
                        console)
        self.assertRegex(console[len(before):], b"^\r\n" + message.encode() + REPORT_TAIL)

    def assertWhole(self, console, whole, before=STANDARD_BANNER):
        """A successful run: its console, the input gone, the output a file
        of the run's own holding the whole conversion."""
        self.assertEqual(console, before)
        self.assertFalse(self.exists(INPUT), "the input is deleted")
        self.assertTrue(stat.S_ISREG(os.lstat(self.path(OUTPUT)).st_mode))
        self.assertEqual(self.read(OUTPUT), whole)

    def mode(self, name):
        return stat.S_IMODE(os.lstat(self.path(name)).st_mode)


@needs_posix
class OutputEntryTest(SafeFilesCase):
    """What a hostile user plants at the output name is replaced, never
    written through; what cannot be replaced is refused without being
    opened."""

    def test_links_are_replaced_not_followed(self):
        whole = self.converted()
        cases = [
            ("symbolic link to another file", lambda: os.symlink("../victim", self.path(OUTPUT))),
            ("symbolic link by its full path",
             lambda: os.symlink(self.path("victim"), self.path(OUTPUT))),
            ("dangling symbolic link", lambda: os.symlink("../nowhere", self.path(OUTPUT))),
            ("symbolic link to a directory", lambda: os.symlink("../victim.d", self.path(OUTPUT))),
            ("hard link to another file", lambda: os.link(self.path("victim"), self.path(OUTPUT))),
        ]
        for label, plant in cases:
            with self.subTest(label):
                self.setUp()
                self.write("victim", b"the owner's own file\n")
                os.makedirs(self.path("victim.d"))
                plant()
                run = self.kivelton("out", INPUT)
                self.assertWhole(run.console, whole)
                self.assertEqual(self.read("victim"), b"the owner's own file\n")
                self.assertEqual(os.listdir(self.path("victim.d")), [])
                self.assertFalse(self.exists("nowhere"))

    def test_entries_that_cannot_be_replaced(self):
        def device():
            try:
                os.mknod(self.path(OUTPUT), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            except PermissionError:
                self.skipTest("making a device node needs root")

        def listening_socket():
            server = socket.socket(socket.AF_UNIX)
            self.addCleanup(server.close)
            server.bind(self.path(OUTPUT))
            server.listen(1)

        cases = [
            ("FIFO", lambda: os.mkfifo(self.path(OUTPUT))),
            ("socket", listening_socket),
            ("device", device),
        ]
        for label, plant in cases:
            with self.subTest(label):
                self.setUp()
                plant()
                kind = stat.S_IFMT(os.lstat(self.path(OUTPUT)).st_mode)
                run = self.kivelton("out", INPUT, timeout=20)
                self.assertReport(run.console, "Path/File access error")
                self.assertEqual(self.read(INPUT), DIGEST)
                self.assertEqual(stat.S_IFMT(os.lstat(self.path(OUTPUT)).st_mode), kind)

    def test_planted_file_is_replaced_by_a_file_of_the_runs_own(self):
        whole = self.converted()
        self.write(OUTPUT, b"planted by another user\n")
        os.chmod(self.path(OUTPUT), 0o666)
        os.link(self.path(OUTPUT), self.path("their-copy"))
        others = os.geteuid() == 0
        if others:
            os.chown(self.path(OUTPUT), 4321, 4321)
        os.chmod(self.path(INPUT), 0o600)
        run = self.kivelton("out", INPUT, preexec_fn=lambda: os.umask(0o022))
        self.assertWhole(run.console, whole)
        self.assertEqual(self.mode(OUTPUT), 0o600)
        self.assertEqual(os.lstat(self.path(OUTPUT)).st_uid, os.geteuid())
        self.assertEqual(self.read("their-copy"), b"planted by another user\n")

    def test_existing_name_keeps_its_spelling(self):
        whole = self.converted()
        self.write("out/!2424232.CNM", b"an older digest\r\n")
        run = self.kivelton("out", INPUT)
        self.assertEqual(run.console, STANDARD_BANNER)
        self.assertEqual(os.listdir(self.path("out")), ["!2424232.CNM"])
        self.assertEqual(self.read("out/!2424232.CNM"), whole)


@needs_posix
class OutputModeTest(SafeFilesCase):
    """A new output gets the input's permission bits, never more, less the
    umask."""

    CASES = [(0o600, 0o022, 0o600), (0o640, 0o077, 0o600), (0o644, 0o000, 0o644),
             (0o604, 0o000, 0o604), (0o660, 0o002, 0o660),
             # The owner may write a new output, so that the next run can
             # replace it.
             (0o444, 0o022, 0o644), (0o400, 0o000, 0o600)]

    def test_modes(self):
        for input_mode, umask, output_mode in self.CASES:
            with self.subTest(input=oct(input_mode), umask=oct(umask)):
                self.setUp()
                os.chmod(self.path(INPUT), input_mode)
                run = self.kivelton("out", INPUT, preexec_fn=lambda: os.umask(umask))
                if input_mode & stat.S_IWUSR:
                    self.assertEqual(run.console, STANDARD_BANNER)
                else:  # a read-only input is converted, and stays
                    self.assertReport(run.console, "Path/File access error")
                self.assertEqual(self.mode(OUTPUT), output_mode)


class ReadOnlyInputTest(SafeFilesCase):
    """On both hosts (on Windows a read-only file has the read-only
    attribute): a read-only input is converted and stays, since it cannot
    be deleted; the output it gave is not read-only, and the next run on
    that name replaces it."""

    def test_read_only_input_twice(self):
        whole = self.converted(OTHER_DIGEST)
        os.chmod(self.path(INPUT), 0o444)
        self.assertReport(self.kivelton("out", INPUT).console, "Path/File access error")
        self.assertTrue(os.stat(self.path(OUTPUT)).st_mode & stat.S_IWUSR, "a writable output")
        os.chmod(self.path(INPUT), 0o644)
        self.write(INPUT, OTHER_DIGEST)
        os.chmod(self.path(INPUT), 0o444)
        self.assertReport(self.kivelton("out", INPUT).console, "Path/File access error")
        self.assertEqual(self.read(OUTPUT), whole)


@needs_posix
@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                     "runs the program as another user and group with setpriv, as root")
class OutputGroupTest(SafeFilesCase):
    """A private input converted into a shared setgid directory of another
    group: the output takes the input's group where the user may give it,
    and otherwise keeps no permission bits for its group, so that no member
    of the directory's group reads what they could not read before."""

    USER, OWN_GROUP, SHARED_GROUP, FOREIGN_GROUP = 4321, 4322, 4323, 4324

    def test_groups(self):
        whole = self.converted()
        cases = [
            ("input of a group of the user's", self.OWN_GROUP, False, self.OWN_GROUP, 0o640),
            ("input of a group the user is not in", self.FOREIGN_GROUP, False,
             self.SHARED_GROUP, 0o600),
            ("link to an input of a group of the user's", self.OWN_GROUP, True,
             self.OWN_GROUP, 0o640),
            ("link to an input of a group the user is not in", self.FOREIGN_GROUP, True,
             self.SHARED_GROUP, 0o600),
        ]
        for label, input_group, through_link, output_group, output_mode in cases:
            with self.subTest(label):
                self.setUp()
                os.chown(self.dir, self.USER, self.OWN_GROUP)
                os.chmod(self.dir, 0o700)
                os.chown(self.path("out"), 0, self.SHARED_GROUP)
                os.chmod(self.path("out"), 0o2770)
                name = INPUT
                if through_link:
                    os.rename(self.path(INPUT), self.path("private.txt"))
                    os.symlink("private.txt", self.path(INPUT))
                    name = "private.txt"
                os.chown(self.path(name), self.USER, input_group)
                os.chmod(self.path(name), 0o640)
                done = subprocess.run(
                    ["setpriv", "--reuid=%d" % self.USER, "--regid=%d" % self.OWN_GROUP,
                     "--groups=%d,%d" % (self.OWN_GROUP, self.SHARED_GROUP), KIVELTON, "out",
                     INPUT], cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                    start_new_session=True, timeout=30, preexec_fn=lambda: os.umask(0o022))
                self.assertEqual((done.stderr, done.returncode), (b"", 0))
                self.assertWhole(done.stdout, whole)
                info = os.lstat(self.path(OUTPUT))
                self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                                 (self.USER, output_group, output_mode))


@needs_posix
class InputKindTest(SafeFilesCase):
    """Only a regular file, or a link to one, is converted: anything else is
    refused before the output is touched, and nothing waits or reads for
    ever."""

    def test_inputs_that_are_no_files(self):
        def listening_socket():
            server = socket.socket(socket.AF_UNIX)
            self.addCleanup(server.close)
            server.bind(self.path(INPUT))

        cases = [
            ("FIFO", lambda: os.mkfifo(self.path(INPUT))),
            ("link to a FIFO", lambda: (os.mkfifo(self.path("fifo")),
                                        os.symlink("fifo", self.path(INPUT)))),
            ("link to /dev/zero", lambda: os.symlink("/dev/zero", self.path(INPUT))),
            ("socket", listening_socket),
        ]
        for label, plant in cases:
            with self.subTest(label):
                self.setUp()
                os.unlink(self.path(INPUT))
                plant()
                run = self.kivelton("out", INPUT, timeout=20)
                self.assertReport(run.console, "Path/File access error")
                self.assertEqual(os.listdir(self.path("out")), [])
                self.assertTrue(self.exists(INPUT))

    def test_link_as_input_is_deleted_as_the_link(self):
        whole = self.converted()
        os.rename(self.path(INPUT), self.path("kept.txt"))
        os.symlink("kept.txt", self.path(INPUT))
        run = self.kivelton("out", INPUT)
        self.assertWhole(run.console, whole)
        self.assertEqual(self.read("kept.txt"), DIGEST)


@needs_posix
class LockTest(SafeFilesCase):
    """Locks of other programs, taken here with flock and lockf: a file that
    another program may be writing is neither converted nor replaced."""

    def hold(self, name, how, shared):
        fd = os.open(self.path(name), os.O_RDONLY if shared else os.O_RDWR)
        self.addCleanup(os.close, fd)
        kind = fcntl.LOCK_SH if shared else fcntl.LOCK_EX
        (fcntl.flock if how == "flock" else fcntl.lockf)(fd, kind | fcntl.LOCK_NB)

    def test_locked_input(self):
        whole = self.converted()
        for how in ["flock", "lockf"]:
            for shared in [False, True]:
                with self.subTest(how=how, shared=shared):
                    self.setUp()
                    self.hold(INPUT, how, shared)
                    run = self.kivelton("out", INPUT)
                    if shared:  # another reader: no conflict
                        self.assertWhole(run.console, whole)
                        continue
                    self.assertReport(run.console, "Permission denied")
                    self.assertEqual(self.read(INPUT), DIGEST)
                    self.assertEqual(os.listdir(self.path("out")), [])

    def test_locked_output(self):
        for how in ["flock", "lockf"]:
            for shared in [False, True]:
                with self.subTest(how=how, shared=shared):
                    self.setUp()
                    self.write(OUTPUT, b"being read or written elsewhere\r\n")
                    self.hold(OUTPUT, how, shared)
                    run = self.kivelton("out", INPUT)
                    self.assertReport(run.console, "Permission denied")
                    self.assertEqual(self.read(INPUT), DIGEST)
                    self.assertEqual(self.read(OUTPUT), b"being read or written elsewhere\r\n")


@needs_stop_library
class RunsMeetingTest(SafeFilesCase):
    """Another program acts while the run is under way."""

    def test_two_runs_naming_one_output(self):
        # 12345678.tmp and 92345678.tmp both give !2345678.cnm.
        whole = self.converted()
        os.rename(self.path(INPUT), self.path("12345678.tmp"))
        self.write("92345678.tmp", OTHER_DIGEST)
        first = StoppedRun(self, ["out", "12345678.tmp"], "fsync", "/out/!2345678.cnm")
        self.assertTrue(first.stopped(), "the first run writes its output")
        second = self.kivelton("out", "92345678.tmp")
        self.assertReport(second.console, "Permission denied",
                          banner(b"92345678.TMP", b"OUT\\!2345678.cnm"))
        self.assertEqual(self.read("92345678.tmp"), OTHER_DIGEST)
        out, err, code = first.finish()
        self.assertEqual((out, err, code), (banner(b"12345678.TMP", b"OUT\\!2345678.cnm"), b"", 0))
        self.assertFalse(self.exists("12345678.tmp"))
        self.assertEqual(self.read("out/!2345678.cnm"), whole)

    def test_second_run_meets_the_lock_until_the_input_is_gone(self):
        """The first run holds its output locked from its creation until its
        input is deleted and that is synced. A second run on another input
        that gives the same output name, or on the same input (under a file
        size limit that a digest of this size passes), meets the lock and
        touches nothing; once the first run's input is being deleted, the
        same input is no longer there to be converted twice."""
        digest = garden_digest(300)
        whole = self.converted(digest)
        first_input, second_input = "12345678.tmp", "92345678.tmp"
        output = "out/!2345678.cnm"

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (102400, 102400))

        stops = [
            ("output made durable", "fsync", "/" + output, 1),
            ("its directory synced", "fsync", "/out", 1),
            ("input about to be renamed aside", "rename", "/" + first_input, 1),
            ("input renamed aside, about to be removed", "unlink", ".del", 1),
            ("input removed, its directory about to be synced", "fsync", None, 1),
        ]
        for label, call, path, count in stops:
            for same_input in [False, True]:
                with self.subTest(label, same_input=same_input):
                    self.setUp()
                    os.unlink(self.path(INPUT))
                    self.write(first_input, digest)
                    self.write(second_input, OTHER_DIGEST)
                    # The input's directory is the scratch directory.
                    first = StoppedRun(self, ["out", first_input], call, path or self.dir, count)
                    self.assertTrue(first.stopped(), label)
                    second_name = first_input if same_input else second_input
                    second = self.kivelton("out", second_name, preexec_fn=limited)
                    gone = same_input and (call == "unlink" or path is None)
                    expected = "File not found" if gone else "Permission denied"
                    self.assertReport(second.console, expected,
                                      banner(second_name.upper().encode(),
                                             b"OUT\\!2345678.cnm"))
                    self.assertEqual(self.read(second_input), OTHER_DIGEST)
                    out, err, code = first.finish()
                    self.assertEqual((out, err, code),
                                     (banner(b"12345678.TMP", b"OUT\\!2345678.cnm"), b"", 0))
                    self.assertFalse(self.exists(first_input))
                    self.assertEqual(self.read(output), whole)
                    self.assertEqual(sorted(os.listdir(self.dir)), [second_input, "out"])

    def test_file_moved_in_while_the_input_is_deleted(self):
        """The input is renamed aside to a name of the run's own before it is
        removed, and removed only once that name is seen to hold the
        converted file. A file moved onto the input's name meanwhile stays;
        one moved onto the name it was renamed to goes back under the
        input's name, and the run fails and keeps everything."""
        whole = self.converted()
        for onto_aside in [False, True]:
            with self.subTest(onto_aside=onto_aside):
                self.setUp()
                self.write("newer.tmp", OTHER_DIGEST)
                run = StoppedRun(self, ["out", INPUT], "stat", ".del")
                self.assertTrue(run.stopped())
                aside = [n for n in os.listdir(self.dir) if n.endswith(".del")]
                self.assertEqual(len(aside), 1, os.listdir(self.dir))
                self.assertTrue(aside[0].startswith(".kivelton-"), aside)
                self.assertFalse(self.exists(INPUT))
                os.replace(self.path("newer.tmp"), self.path(aside[0] if onto_aside else INPUT))
                out, err, code = run.finish()
                self.assertEqual((err, code), (b"", 0))
                if onto_aside:
                    self.assertReport(out, "File not found")
                else:
                    self.assertEqual(out, STANDARD_BANNER)
                self.assertEqual(self.read(INPUT), OTHER_DIGEST)
                self.assertEqual(self.read(OUTPUT), whole)
                self.assertEqual(sorted(os.listdir(self.dir)), [INPUT, "out"])

    def test_file_put_in_the_inputs_place_stays(self):
        whole = self.converted()
        cases = [
            ("moved onto the name", lambda: os.replace(self.path("newer.tmp"), self.path(INPUT))),
            ("made anew under the name", lambda: (os.unlink(self.path(INPUT)),
                                                  os.rename(self.path("newer.tmp"),
                                                            self.path(INPUT)))),
        ]
        for label, replace in cases:
            with self.subTest(label):
                self.setUp()
                self.write("newer.tmp", OTHER_DIGEST)
                run = StoppedRun(self, ["out", INPUT], "fsync", "/" + OUTPUT)
                self.assertTrue(run.stopped())
                replace()
                out, err, code = run.finish()
                self.assertEqual((err, code), (b"", 0))
                self.assertReport(out, "File not found")
                self.assertEqual(self.read(INPUT), OTHER_DIGEST)
                self.assertEqual(self.read(OUTPUT), whole)

    def test_links_swapped_in_at_every_call_on_the_output_name(self):
        """A regular file stands at the output name. At each call of the run
        that names it in turn, a link is swapped in just before the call:
        whatever the run then does, neither the input nor the file the link
        leads to is ever written, and the run ends with its report or with
        the whole conversion."""
        whole = self.converted()
        swaps = [
            ("symbolic link to the input", lambda link: os.symlink("../" + INPUT, link)),
            ("hard link of the input", lambda link: os.link(self.path(INPUT), link)),
            ("symbolic link to another file", lambda link: os.symlink("../victim", link)),
        ]
        for label, make in swaps:
            stops = 0
            for call in ["lstat", "stat", "open", "flock", "unlink"]:
                for count in range(1, 20):
                    with self.subTest(label, call=call, count=count):
                        self.setUp()
                        self.write("victim", b"the owner's own file\n")
                        self.write(OUTPUT, b"an older digest\r\n")
                        run = StoppedRun(self, ["out", INPUT], call, "/" + OUTPUT, count)
                        reached = run.stopped()
                        if reached:
                            stops += 1
                            make(self.path("out/swap"))
                            os.replace(self.path("out/swap"), self.path(OUTPUT))
                        out, err, code = run.finish()
                        self.assertEqual((err, code), (b"", 0))
                        self.assertEqual(self.read("victim"), b"the owner's own file\n")
                        if self.exists(INPUT):
                            self.assertRegex(out, REPORT_TAIL)
                            self.assertEqual(self.read(INPUT), DIGEST)
                        else:
                            self.assertWhole(out, whole)
                    if not reached:
                        break
            self.assertGreater(stops, 3, "the run names its output in several calls")


@needs_posix
class DirectorySyncTest(SafeFilesCase):
    """The output's directory entry is made durable before the input goes:
    a directory that cannot be opened or synced fails the run, and the input
    stays."""

    @unittest.skipIf(sanitized(), "the sanitizers' runtime needs free descriptors of its own")
    def test_no_free_handle_for_the_directory(self):
        # Standard input, output and error, the input and the output take
        # handles 0 to 4: the directory finds none.
        whole = self.converted()
        run = self.kivelton("out", INPUT, preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_NOFILE, (5, 5)))
        self.assertReport(run.console, "Too many files")
        self.assertEqual(self.read(INPUT), DIGEST)
        self.assertEqual(self.read(OUTPUT), whole)

    @needs_stop_library
    def test_host_answers(self):
        whole = self.converted()
        cases = [
            ("open", errno.EMFILE, "Too many files"),
            ("open", errno.ENFILE, "Too many files"),
            ("open", errno.EIO, "Device I/O error"),
            ("open", errno.EACCES, "Path/File access error"),
            ("fsync", errno.EIO, "Device I/O error"),
            ("fsync", errno.EINVAL, None),  # a file system without fsync: done
        ]
        for call, err, message in cases:
            with self.subTest(call=call, errno=errno.errorcode[err]):
                self.setUp()
                run = StoppedRun(self, ["out", INPUT], call, "/out", fail=err)
                self.assertFalse(run.stopped())
                out, stderr, code = run.finish()
                self.assertEqual((stderr, code), (b"", 0))
                if message is None:
                    self.assertWhole(out, whole)
                    continue
                self.assertReport(out, message)
                self.assertEqual(self.read(INPUT), DIGEST)
                self.assertEqual(self.read(OUTPUT), whole)


@needs_posix
class MemoryLimitTest(SafeFilesCase):
    """RLIMIT_AS swept upward in small steps from where the system can no
    longer even load the program: every run that the loader starts ends
    with the failure report or with the whole conversion, never with a
    signal or an abort."""

    @unittest.skipIf(sanitized(), "the sanitizers' runtime cannot start under such a limit")
    def test_sweep(self):
        whole = self.converted()

        def run_with(limit):
            self.setUp()
            done = subprocess.run([KIVELTON, "out", INPUT], cwd=self.dir,
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  start_new_session=True, timeout=30,
                                  preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                        (limit, limit)))
            return done

        def judge(done):
            self.assertEqual((done.stderr, done.returncode), (b"", 0))
            if not self.exists(INPUT):
                self.assertWhole(done.stdout, whole)
                return True
            self.assertRegex(done.stdout, REPORT_TAIL)
            self.assertEqual(self.read(INPUT), DIGEST)
            if self.exists(OUTPUT):
                self.assertTrue(whole.startswith(self.read(OUTPUT)))
            return False

        sweep_memory_limit(self, run_with, judge)


if __name__ == "__main__":
    unittest.main()
