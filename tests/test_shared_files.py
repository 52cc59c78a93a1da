"""End to end: files a run shares with other runs or does not own. Two
inputs that share one backup, a missing input beside an old backup, an
interpreter of the user's own, FIFOs and sockets, dangling links, and names
that could reach more than one file: each is refused before anything is
touched, or converted as one run alone would."""
import os
import re
import shutil
import socket
import subprocess
import unittest

import vtharness
from vtharness import (HIT_ANY_KEY, REPORT_ROW, TITLE, VORTELAN, VTCOMMAND, WINDOWS,
                       clean_env, interpreter_args, list_of, pane, report_re, run, scratch,
                       shell_words, summary)

DATA = b"1 2\r\n\r\n  3 4  \r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"
UTF8 = {"LC_ALL": "C.UTF-8"}


def assert_refused(test, r, message, status):
    test.assertEqual(r.returncode, status, r.stdout)
    test.assertRegex(r.stdout, report_re(message))


class Refused:
    """A run's status and its output before the reason line."""

    def __init__(self, returncode, stdout):
        self.returncode, self.stdout = returncode, stdout


def sibling_line(name, backup):
    return (b"%s is converted and its data is in %s alone: keep a copy of %s before converting "
            b"another file into it\r\n" % (name, backup, backup))


class OneRunPerBackupTest(unittest.TestCase):
    """POINTS.TXT and POINTS.DAT share POINTS.BAK. The first run is held in
    the middle of its conversion by its standard output, a pipe that the
    test stops reading: the pipe fills and its next write waits."""

    # Far more than the first run reads ahead, and progress messages far
    # more than a pipe holds.
    BIG = b"".join(b"%d %d\r\n" % (i, i * 7) for i in range(300000))

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("POINTS.TXT", self.BIG)
        self.dir.write("POINTS.DAT", DATA)

    def start_held(self):
        argv, environment = vtharness.launch([VORTELAN, "POINTS.TXT"])
        first = subprocess.Popen(argv, cwd=self.dir.path, env=environment,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        self.addCleanup(lambda: first.poll() is None and first.kill())
        seen = b""
        while b"Line number 1 processed" not in seen:
            chunk = os.read(first.stdout.fileno(), 4096)
            self.assertTrue(chunk, "the first run ended before it converted")
            seen += chunk
        return first, seen

    def finish(self, first, seen):
        out, _ = first.communicate(timeout=120)
        return seen + out

    def test_second_run_on_the_shared_backup_is_refused(self):
        first, seen = self.start_held()
        r = run(["POINTS.DAT"], self.dir.path)
        assert_refused(self, r, b"Permission denied", 70)
        self.assertEqual(self.dir.read("POINTS.DAT"), DATA)
        out = self.finish(first, seen)
        self.assertEqual(first.returncode, 0, out[-200:])
        self.assertTrue(out.endswith(summary(300000)))
        self.assertEqual(self.dir.read("POINTS.TXT"), list_of(self.BIG))
        self.assertEqual(self.dir.read("POINTS.BAK"), self.BIG)
        # Once the first has ended, the second would copy over the only
        # copy of the first's data: it stops, saying so.
        r = run(["POINTS.DAT"], self.dir.path)
        line = sibling_line(b"POINTS.TXT", b"POINTS.BAK")
        self.assertTrue(r.stdout.endswith(line), r.stdout[-300:])
        assert_refused(self, Refused(r.returncode, r.stdout[:-len(line)]), b"Permission denied", 70)
        self.assertEqual(self.dir.read("POINTS.DAT"), DATA)
        self.assertEqual(self.dir.read("POINTS.BAK"), self.BIG)

    def test_a_batch_keeps_each_files_data(self):
        # for f in POINTS.DAT POINTS.TXT; do vortelan $f; done, twice.
        r = run(["POINTS.DAT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        r = run(["POINTS.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 70, r.stdout[-300:])
        self.assertTrue(r.stdout.endswith(sibling_line(b"POINTS.DAT", b"POINTS.BAK")))
        self.assertEqual(self.dir.read("POINTS.TXT"), self.BIG)
        self.assertEqual(self.dir.read("POINTS.BAK"), DATA)
        # Again: the converted one is not converted again, the other still
        # not over the backup.
        r = run(["POINTS.DAT"], self.dir.path)
        self.assertEqual(r.returncode, 58, r.stdout[-300:])
        r = run(["POINTS.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 70, r.stdout[-300:])
        self.assertEqual(self.dir.read("POINTS.DAT"), LIST)
        self.assertEqual(self.dir.read("POINTS.TXT"), self.BIG)
        self.assertEqual(self.dir.read("POINTS.BAK"), DATA)
        # The backup kept away, POINTS.TXT converts.
        os.rename(self.dir.join("POINTS.BAK"), self.dir.join("KEEP.BAK"))
        r = run(["POINTS.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertEqual(self.dir.read("POINTS.TXT"), list_of(self.BIG))

    def test_backup_changed_by_another_program_is_no_success(self):
        # A program that takes no lock cuts or replaces the backup while the
        # run converts from it: the run does not end in its summary.
        def cut():
            os.truncate(self.dir.join("POINTS.BAK"), 1000)

        def replace():
            self.dir.write("NEW.BAK", DATA)
            os.replace(self.dir.join("NEW.BAK"), self.dir.join("POINTS.BAK"))

        # Replaced, the converted file is still whole behind the run's lock
        # and goes back into the input; cut, no whole copy is left, and the
        # run says so rather than put another program's bytes in the input.
        outcomes = {"cut": b"Input file POINTS.TXT not put back: another program changed POINTS.BAK",
                    "replace": b"Input file POINTS.TXT unchanged"}
        for change in (cut, replace):
            with self.subTest(change=change.__name__):
                # What the reason line says to do once the data is known lost.
                if self.dir.exists("POINTS.VTJ"):
                    os.remove(self.dir.join("POINTS.VTJ"))
                self.dir.write("POINTS.TXT", self.BIG)
                first, seen = self.start_held()
                change()
                out = self.finish(first, seen)
                self.assertEqual(first.returncode, 75, out[-200:])
                line = outcomes[change.__name__] + b"\r\n"
                self.assertTrue(out.endswith(line), out[-200:])
                self.assertRegex(out[:-len(line)], report_re(b"Path/File access error"))
                self.assertNotIn(b"FINISHED", out)
                if change is replace:
                    self.assertEqual(self.dir.read("POINTS.TXT"), self.BIG)
                    self.assertEqual(self.dir.read("POINTS.BAK"), DATA)


class MissingInputTest(unittest.TestCase):
    """No file of the input name: an old backup of that name is never
    converted into a new file."""

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("work/DATA.BAK", b"old\r\n")

    def test_missing_input_stops_with_53_before_the_copy(self):
        cases = [(None, "DATA.TXT")]
        if not WINDOWS:
            cases.append(("../gone.txt", "DATA.TXT"))  # a dangling link
        for link, name in cases:
            with self.subTest(link=link):
                if os.path.lexists(self.dir.join("work", name)):
                    os.remove(self.dir.join("work", name))
                if link:
                    os.symlink(link, self.dir.join("work", name))
                r = run([name], self.dir.join("work"))
                assert_refused(self, r, b"File not found", 53)
                self.assertEqual(self.dir.read("work/DATA.BAK"), b"old\r\n")
                self.assertFalse(self.dir.exists("gone.txt"))
                self.assertFalse(os.path.exists(self.dir.join("work", "DATA.TXT")))
        # The file made, the same command converts it.
        if os.path.lexists(self.dir.join("work", "DATA.TXT")):
            os.remove(self.dir.join("work", "DATA.TXT"))
        self.dir.write("work/DATA.TXT", DATA)
        r = run(["DATA.TXT"], self.dir.join("work"))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.dir.read("work/DATA.TXT"), LIST)
        self.assertEqual(self.dir.read("work/DATA.BAK"), DATA)

    def test_missing_folder_and_drive_keep_their_errors(self):
        for name, message, status in (("NODIR\\DATA.TXT", b"Path not found", 76),
                                      ("Q:DATA.TXT", b"Device unavailable", 68)):
            with self.subTest(name=name):
                r = run([name], self.dir.join("work"))
                assert_refused(self, r, message, status)
                self.assertTrue(r.stdout.startswith(TITLE), r.stdout)
                self.assertEqual(sorted(os.listdir(self.dir.join("work"))), ["DATA.BAK"])


@unittest.skipUnless(shutil.which("strace"), "needs strace")
class BackupCommittedByTheRunTest(unittest.TestCase):
    def test_backup_made_by_an_interpreter_of_the_users_own_is_synced(self):
        folder = scratch(self)
        folder.write("DATA.TXT", DATA)
        # cp makes the copy and syncs nothing (the script in the build tree,
        # where tests keep the programs they run).
        wrapper = scratch(self, programs=True).write(
            "cpwrap.sh", b'#!/bin/sh\nset -- $2\nexec cp "$2" "${3%>nul}"\n')
        os.chmod(wrapper, 0o755)
        log = folder.join("trace.log")
        # LeakSanitizer cannot trace a process that is traced already.
        env = clean_env({"COMSPEC": wrapper,
                         "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"})
        r = subprocess.run(["strace", "-f", "-y", "-e", "trace=fsync,fdatasync", "-o", log,
                            VORTELAN, "DATA.TXT"], cwd=folder.path, env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(folder.read("DATA.BAK"), DATA)
        self.assertEqual(folder.read("DATA.TXT"), LIST)
        with open(log) as f:
            synced = [line for line in f if "sync(" in line and "= 0" in line]
        real = os.path.realpath(folder.path)
        self.assertTrue(any("<%s/DATA.BAK>" % real in line for line in synced), synced)
        self.assertTrue(any("<%s>" % real in line for line in synced), synced)


class FilesNoDosCouldOpenTest(unittest.TestCase):
    """A FIFO or a socket under a data name stops the run with 75 before
    anything can wait on it; so does a dangling link under the backup
    name, which nothing writes through."""

    def setUp(self):
        self.dir = scratch(self)
        os.makedirs(self.dir.join("work"))

    def names(self):
        return sorted(os.listdir(self.dir.join("work")))

    def test_fifo_socket_and_dangling_backup_are_refused(self):
        def fifo(name):
            os.mkfifo(self.dir.join("work", name))

        def sock(name):
            s = socket.socket(socket.AF_UNIX)
            s.bind(self.dir.join("work", name))
            self.addCleanup(s.close)

        def dangling(name):
            os.symlink("../elsewhere.txt", self.dir.join("work", name))

        cases = [(fifo, "DATA.TXT"), (fifo, "DATA.BAK"), (sock, "DATA.TXT"), (sock, "DATA.BAK"),
                 (dangling, "DATA.BAK")]
        for make, name in cases:
            with self.subTest(make=make.__name__, name=name):
                shutil.rmtree(self.dir.join("work"))
                os.makedirs(self.dir.join("work"))
                if name != "DATA.TXT":
                    self.dir.write("work/DATA.TXT", DATA)
                make(name)
                before = self.names()
                r = run(["DATA.TXT"], self.dir.join("work"), timeout=30)
                assert_refused(self, r, b"Path/File access error", 75)
                self.assertTrue(r.stdout.startswith(TITLE))
                self.assertEqual(self.names(), before)
                self.assertFalse(self.dir.exists("elsewhere.txt"))
                if name != "DATA.TXT":
                    self.assertEqual(self.dir.read("work/DATA.TXT"), DATA)
        # The dangling link gone, the same command converts.
        os.remove(self.dir.join("work", "DATA.BAK"))
        r = run(["DATA.TXT"], self.dir.join("work"))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.dir.read("work/DATA.TXT"), LIST)

    @unittest.skipUnless(shutil.which("tmux"), "needs tmux")
    def test_fifo_input_on_the_terminal_is_reported_and_a_key_ends_it(self):
        # Nothing waits on the FIFO: the title and the report show, and
        # the key prompt takes a key.
        os.mkfifo(self.dir.join("work", "DATA.TXT"))
        program = pane(self, shell_words(VORTELAN, "DATA.TXT"), self.dir.join("work"))
        program.wait_for(re.escape(HIT_ANY_KEY))
        self.assertEqual(program.wait_for(REPORT_ROW.pattern).group("message"),
                         "Path/File access error")
        self.assertIn("V O R T E L A N", program.screen())
        program.keys("x")
        program.wait_exit(75)
        self.assertEqual(self.names(), ["DATA.TXT"])

    def test_interpreter_copy_never_writes_through_a_dangling_link(self):
        self.dir.write("work/DATA.TXT", DATA)
        os.symlink("../elsewhere.txt", self.dir.join("work", "DATA.BAK"))
        r = subprocess.run([VTCOMMAND] + interpreter_args("copy DATA.TXT DATA.BAK"),
                           cwd=self.dir.join("work"), env=clean_env(), stdout=subprocess.PIPE,
                           timeout=60)
        self.assertEqual(r.stdout, b"File creation error\r\n        0 file(s) copied\r\n")
        self.assertFalse(self.dir.exists("elsewhere.txt"))


class OneNameOneFileTest(unittest.TestCase):
    """A DOS name reaches one host file, or the run stops touching nothing."""

    def setUp(self):
        self.dir = scratch(self)

    def test_two_spellings_and_no_exact_one(self):
        self.dir.write("data.txt", b"lower\r\n")
        self.dir.write("Data.txt", b"mixed\r\n")
        # The command tail is made capitals: DATA.TXT is neither.
        r = run(["data.txt"], self.dir.path)
        assert_refused(self, r, b"Bad file name", 64)
        self.assertEqual(self.dir.names(), ["Data.txt", "data.txt"])
        self.assertEqual(self.dir.read("data.txt"), b"lower\r\n")
        # Typed, the name is spelt exactly and converts.
        r = run([], self.dir.path, stdin=b"data.txt\r\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.dir.read("data.txt"), b"'((lower)\r\n )\r\n")
        self.assertEqual(self.dir.read("data.BAK"), b"lower\r\n")
        self.assertEqual(self.dir.read("Data.txt"), b"mixed\r\n")

    def test_part_cut_by_the_rules_where_the_host_holds_it_uncut(self):
        self.dir.write("run.1000/DATA.TXT", b"thousand\r\n")
        self.dir.write("run.100/DATA.TXT", b"hundred\r\n")
        r = run(["RUN.1000\\DATA.TXT"], self.dir.path)
        assert_refused(self, r, b"Bad file name", 64)
        self.assertEqual(sorted(os.listdir(self.dir.join("run.100"))), ["DATA.TXT"])
        self.assertEqual(self.dir.read("run.100/DATA.TXT"), b"hundred\r\n")
        # Without the uncut folder the name is what DOS makes of it.
        shutil.rmtree(self.dir.join("run.1000"))
        r = run(["RUN.1000\\DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.dir.read("run.100/DATA.TXT"), b"'((hundred)\r\n )\r\n")

    def test_piped_utf8_name_reaches_no_file_by_its_raw_bytes(self):
        # Redirected input is CP437: these bytes spell a name other than
        # the host's, and the input and its backup must agree.
        self.dir.write("d\u00e9ta.txt", DATA)
        r = run([], self.dir.path, stdin="d\u00e9ta.txt\r\n".encode(), env=UTF8)
        assert_refused(self, r, b"File not found", 53)
        self.assertEqual(self.dir.names(), ["d\u00e9ta.txt"])
        self.assertEqual(self.dir.read("d\u00e9ta.txt"), DATA)


if __name__ == "__main__":
    vtharness.main()
