"""End to end: the files a run holds, tried as other programs on a POSIX
host would try them (links, owners, group and access rights, record locks,
editors that save by rename, devices, set-user-ID): every case is held at a
known point of the run (its interpreter waiting for a signal, its standard
output a pipe the test stops reading), never raced. POSIX only: symbolic
and hard links, owners, modes, fcntl locks and device nodes of the host."""
import fcntl
import os
import pty
import shutil
import signal
import stat
import subprocess
import unittest

import vtharness
from vtharness import VORTELAN, clean_env, patience, report_re, run, scratch, shown

DATA = b"1 2\r\n\r\n  3 4  \r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"
ROOT = os.geteuid() == 0


def assert_refused(test, r, message, status, reason=None):
    test.assertEqual(r.returncode, status, shown(r))
    test.assertRegex(r.stdout, report_re(message, reason=reason))
    test.assertNotIn(b"FINISHED", r.stdout)


class HeldRun:
    """A run of `name` held at a known point. With `in_copy`, its
    interpreter says it has started and waits for the gate before it copies
    (past the lock and the claim); otherwise its standard output is a pipe
    that the test stops reading once the first line was converted."""

    BIG = b"".join(b"%d %d\r\n" % (i, i * 7) for i in range(300000))

    def __init__(self, test, folder, name, in_copy):
        self.test, self.folder = test, folder
        self.held = vtharness.HeldInterpreter(test, folder) if in_copy else None
        argv, environment = vtharness.launch([VORTELAN, name],
                                             {"COMSPEC": self.held.path} if in_copy else {})
        self.p = subprocess.Popen(argv, cwd=folder.path, env=environment,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        test.addCleanup(lambda: self.p.poll() is None and self.p.kill())
        self.seen = b""
        if in_copy:
            self.held.wait_started(self.p)
        else:
            while b"Line number 1 processed" not in self.seen:
                chunk = os.read(self.p.stdout.fileno(), 4096)
                test.assertTrue(chunk, "the run ended before it converted: %r" % self.seen)
                self.seen += chunk

    def finish(self):
        if self.held:
            out, _ = self.held.let_go(self.p, 120)
        else:
            out, _ = self.p.communicate(timeout=patience(120))
        return self.seen + out


class TwoFirstRunsTest(unittest.TestCase):
    """1. Two first runs sharing a backup that does not exist yet."""

    def test_second_stops_before_its_copy_while_the_first_copies(self):
        d = scratch(self)
        d.write("POINTS.TXT", DATA)
        d.write("POINTS.DAT", b"5 6\r\n")
        first = HeldRun(self, d, "POINTS.TXT", in_copy=True)
        self.assertTrue(d.exists("POINTS.VTJ"))
        self.assertFalse(d.exists("POINTS.BAK"))
        r = run(["POINTS.DAT"], d.path)
        assert_refused(self, r, b"Permission denied", 70, reason=b"Another run holds POINTS.VTJ")
        self.assertEqual(d.read("POINTS.DAT"), b"5 6\r\n")
        self.assertFalse(d.exists("POINTS.BAK"))
        out = first.finish()
        self.assertEqual(first.p.returncode, 0, out)
        self.assertEqual(d.read("POINTS.TXT"), LIST)
        self.assertEqual(d.read("POINTS.BAK"), DATA)
        self.assertEqual(d.names(), ["POINTS.BAK", "POINTS.DAT", "POINTS.TXT", "gate", "ready"])

    def test_a_journal_left_by_a_run_that_died_is_taken_over(self):
        d = scratch(self)
        d.write("POINTS.TXT", DATA)
        d.write("POINTS.VTJ", b"")
        r = run(["POINTS.TXT"], d.path)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(d.names(), ["POINTS.BAK", "POINTS.TXT"])


class EditorSavesOverTheInputTest(unittest.TestCase):
    """2. An editor saves over the input while the run converts."""

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("DATA.TXT", HeldRun.BIG)

    def save_by_rename(self):
        self.dir.write("DATA.NEW", b"saved\r\n")
        os.replace(self.dir.join("DATA.NEW"), self.dir.join("DATA.TXT"))

    def test_a_save_by_rename_is_kept_and_the_run_is_no_success(self):
        held = HeldRun(self, self.dir, "DATA.TXT", in_copy=False)
        self.save_by_rename()
        out = held.finish()
        self.assertEqual(held.p.returncode, 75, out[-300:])
        self.assertNotIn(b"FINISHED", out)
        self.assertIn(b"DATA.TXT was changed by another program", out)
        self.assertEqual(self.dir.read("DATA.TXT"), b"saved\r\n")
        self.assertEqual(self.dir.read("DATA.BAK"), HeldRun.BIG)

    def test_the_put_back_after_a_termination_request_writes_no_saved_file(self):
        held = HeldRun(self, self.dir, "DATA.TXT", in_copy=False)
        self.save_by_rename()
        held.p.send_signal(signal.SIGTERM)
        held.finish()
        self.assertEqual(held.p.returncode, -signal.SIGTERM)
        self.assertEqual(self.dir.read("DATA.TXT"), b"saved\r\n")
        self.assertEqual(self.dir.read("DATA.BAK"), HeldRun.BIG)


class BackupNameTest(unittest.TestCase):
    """3 and 7. Only a plain file of its own under the backup name."""

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("DATA.TXT", DATA)
        self.victim = scratch(self)
        self.notes = self.victim.write("notes.txt", b"private\n")
        os.chmod(self.notes, 0o640)

    def check_refused(self, reason):
        r = run(["DATA.TXT"], self.dir.path)
        assert_refused(self, r, b"Path/File access error", 75, reason=reason)
        self.assertEqual(self.dir.read("DATA.TXT"), DATA)
        self.assertEqual(self.victim.read("notes.txt"), b"private\n")
        self.assertEqual(stat.S_IMODE(os.stat(self.notes).st_mode), 0o640)
        self.assertFalse(self.dir.exists("DATA.VTJ"))

    def test_a_live_symbolic_link(self):
        os.symlink(self.notes, self.dir.join("DATA.BAK"))
        self.check_refused(b"DATA.BAK is a symbolic link")

    def test_a_hard_link(self):
        os.link(self.notes, self.dir.join("DATA.BAK"))
        self.check_refused(b"DATA.BAK has other names")

    def test_a_terminal_under_the_backup_name(self):
        # A link to a terminal, and (for root) the terminal's own device node.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        os.symlink(os.ttyname(slave), self.dir.join("DATA.BAK"))
        self.check_refused(b"DATA.BAK is a symbolic link")
        if not ROOT:
            self.skipTest("a device node needs root")
        os.unlink(self.dir.join("DATA.BAK"))
        os.mknod(self.dir.join("DATA.BAK"), stat.S_IFCHR | 0o600, os.stat(slave).st_rdev)
        self.check_refused(b"DATA.BAK is not a plain file")

    @unittest.skipUnless(ROOT, "an owner other than the user running needs root (CI runs as root)")
    def test_an_old_backup_of_another_owner(self):
        self.dir.write("DATA.BAK", b"theirs\r\n")
        os.chown(self.dir.join("DATA.BAK"), 65534, 65534)
        r = run(["DATA.TXT"], self.dir.path)
        assert_refused(self, r, b"Path/File access error", 75, reason=b"belongs to another user")
        self.assertEqual(self.dir.read("DATA.BAK"), b"theirs\r\n")


class InputKindTest(unittest.TestCase):
    """7. An input that is a device, or has other names."""

    def test_a_device_and_a_hard_linked_input_are_refused(self):
        d = scratch(self)
        os.symlink("/dev/zero", d.join("ZERO.TXT"))
        r = run(["ZERO.TXT"], d.path)
        assert_refused(self, r, b"Path/File access error", 75, reason=b"ZERO.TXT is not a plain")
        d.write("DATA.TXT", DATA)
        os.link(d.join("DATA.TXT"), d.join("SNAP.TXT"))
        r = run(["DATA.TXT"], d.path)
        assert_refused(self, r, b"Path/File access error", 75, reason=b"DATA.TXT has other names")
        self.assertEqual(d.read("SNAP.TXT"), DATA)
        self.assertEqual(d.names(), ["DATA.TXT", "SNAP.TXT", "ZERO.TXT"])


class RightsTest(unittest.TestCase):
    """4. The backup is never more open than the input."""

    @unittest.skipUnless(ROOT, "a folder's group of another user needs root (CI runs as root)")
    def test_a_setgid_folder_gives_the_backup_no_group_of_its_own(self):
        d = scratch(self)
        os.chown(d.path, -1, 65534)
        os.chmod(d.path, 0o2775)
        path = d.write("DATA.TXT", DATA)
        os.chown(path, -1, 0)
        os.chmod(path, 0o640)
        r = run(["DATA.TXT"], d.path)
        self.assertEqual(r.returncode, 0, shown(r))
        st = os.stat(d.join("DATA.BAK"))
        self.assertEqual(st.st_gid, 0)
        self.assertEqual(stat.S_IMODE(st.st_mode) & 0o007, 0)

    def test_an_old_backup_more_open_than_the_input_is_made_anew(self):
        d = scratch(self)
        path = d.write("DATA.TXT", DATA)
        os.chmod(path, 0o600)
        old = d.write("DATA.BAK", b"old\r\n")
        os.chmod(old, 0o666)
        old_inode = os.stat(old).st_ino
        r = run(["DATA.TXT"], d.path)
        self.assertEqual(r.returncode, 0, shown(r))
        st = os.stat(d.join("DATA.BAK"))
        self.assertEqual(stat.S_IMODE(st.st_mode) & 0o077, 0)
        self.assertEqual(d.read("DATA.BAK"), DATA)
        del old_inode  # a new file may reuse the number: its rights are what counts

    def test_a_read_only_old_backup_is_made_writable(self):
        d = scratch(self)
        d.write("DATA.TXT", DATA)
        old = d.write("DATA.BAK", b"old\r\n")
        os.chmod(old, 0o444)
        r = run(["DATA.TXT"], d.path)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(d.read("DATA.BAK"), DATA)

    @unittest.skipUnless(ROOT and shutil.which("setpriv"),
                         "a run as another user needs root and setpriv (CI runs as root)")
    def test_a_read_only_input_is_refused_before_the_copy(self):
        d = scratch(self)
        os.chmod(d.path, 0o777)
        path = d.write("DATA.TXT", DATA)
        os.chown(path, 65534, 65534)
        os.chmod(path, 0o444)
        argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VORTELAN,
                "DATA.TXT"]
        r = subprocess.run(argv, cwd=d.path, env=clean_env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        assert_refused(self, r, b"Path/File access error", 75, reason=b"DATA.TXT is read-only")
        self.assertEqual(d.names(), ["DATA.TXT"])


class StandardErrorOntoTheDataTest(unittest.TestCase):
    """5. Standard error onto the data gets no byte."""

    def test_report_and_interpreter_write_nothing_into_the_data(self):
        for target in ("DATA.TXT", "DATA.BAK"):
            with self.subTest(target=target):
                d = scratch(self)
                d.write("DATA.TXT", DATA)
                d.write("DATA.BAK", b"old\r\n")
                before = d.read(target)
                r = subprocess.run(["sh", "-c", '"$0" DATA.TXT >>%s 2>&1' % target, VORTELAN],
                                   cwd=d.path, env=clean_env(), stdin=subprocess.DEVNULL,
                                   timeout=60)
                self.assertEqual(r.returncode, 55)
                self.assertEqual(d.read(target), before)
                self.assertEqual(d.read("DATA.TXT"), DATA)


class SpellingTest(unittest.TestCase):
    """6. The wrong file: another spelling, a backup in another folder."""

    def test_a_spelling_that_reaches_another_file(self):
        d = scratch(self)
        d.write("DATA.TXT", DATA)
        d.write("data.txt", b"lower\r\n")
        r = run(["data.txt"], d.path)
        assert_refused(self, r, b"Bad file name", 64, reason=b"are two different files")
        self.assertEqual(d.names(), ["DATA.TXT", "data.txt"])

    def test_a_backup_name_outside_the_folder(self):
        d = scratch(self)
        d.write("SUB/A.B", DATA)
        d.write("SUB.BAK", b"the only backup of SUB.TXT\r\n")
        r = run(["SUB\\A.B"], d.path)
        assert_refused(self, r, b"Bad file name", 64, reason=b"outside its folder")
        self.assertEqual(d.read("SUB.BAK"), b"the only backup of SUB.TXT\r\n")


@unittest.skipUnless(shutil.which("strace"), "needs strace")
class OneReadingOfTheFolderTest(unittest.TestCase):
    """The folder is read at most once by the run and once by its
    interpreter, however many names are searched for by their letter case
    (the input, the backup, its journal) and though the sibling look lists
    it; standard output redirected, so the first look comes before the title."""

    def test_each_program_reads_the_folder_once(self):
        d = scratch(self)
        d.write("Points.txt", DATA)
        d.write("points.bak", b"an older backup\r\n")
        d.write("POINTS.DAT", b"a sibling\r\n")
        for i in range(200):
            d.write("F%03d.X" % i, b"")
        log = scratch(self, programs=True).join("trace.log")
        env = clean_env({"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"})
        with open(d.join("OUT.LOG"), "wb") as out:
            r = subprocess.run(["strace", "-f", "-e", "trace=getdents64", "-o", log, VORTELAN,
                                "Points.txt"], cwd=d.path, env=env, stdin=subprocess.DEVNULL,
                               stdout=out, timeout=patience(60))
        self.assertEqual(r.returncode, 0, d.read("OUT.LOG"))
        self.assertEqual(d.read("Points.txt"), LIST)
        self.assertEqual(d.read("points.bak"), DATA)
        readings = {}
        with open(log) as f:
            for line in f:
                pid = line.split()[0]
                readings.setdefault(pid, 0)
                if "getdents64(" in line and line.rstrip().endswith("= 0"):
                    readings[pid] += 1
        self.assertTrue(readings, "no process traced")
        self.assertLessEqual(max(readings.values()), 1, readings)


class OtherProgramsTest(unittest.TestCase):
    """8. Other programs' record locks; a same-length change of the backup."""

    def test_a_record_lock_of_another_program_counts(self):
        d = scratch(self)
        path = d.write("DATA.TXT", DATA)
        with open(path, "r+b") as held:
            fcntl.lockf(held, fcntl.LOCK_EX)
            r = run(["DATA.TXT"], d.path)
        assert_refused(self, r, b"Permission denied", 70, reason=b"DATA.TXT is locked by another run of vortelan or another program")
        self.assertEqual(d.names(), ["DATA.TXT"])

    def test_a_same_length_change_of_the_backup_is_seen(self):
        d = scratch(self)
        d.write("DATA.TXT", HeldRun.BIG)
        held = HeldRun(self, d, "DATA.TXT", in_copy=False)
        with open(d.join("DATA.BAK"), "r+b") as backup:
            backup.write(b"9")
        out = held.finish()
        self.assertEqual(held.p.returncode, 75, out[-300:])
        self.assertNotIn(b"FINISHED", out)

    @unittest.skipUnless(ROOT, "a set-user-ID copy of another owner needs root (CI runs as root)")
    def test_a_set_user_id_copy_refuses_at_start(self):
        programs = scratch(self, programs=True)
        copy = os.path.join(programs.path, "vortelan")
        shutil.copy(VORTELAN, copy)
        os.chown(copy, 65534, 65534)
        os.chmod(copy, 0o4755)
        d = scratch(self)
        d.write("DATA.TXT", DATA)
        r = subprocess.run([copy, "DATA.TXT"], cwd=d.path, env=clean_env(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60)
        if r.returncode == 0:
            self.skipTest("the scratch folder's file system ignores set-user-ID")
        with open(VORTELAN, "rb") as f:
            if b"AddressSanitizer" in f.read():
                # Its runtime ends a set-user-ID process with a status of its own.
                self.assertIn(b"set-user-ID", r.stdout)
                return
        self.assertEqual(r.returncode, 255, r.stdout)
        self.assertEqual(r.stdout.count(b"\n"), 1, r.stdout)
        self.assertIn(b"set-user-ID", r.stdout)
        self.assertEqual(d.names(), ["DATA.TXT"])


if __name__ == "__main__":
    vtharness.main()
