"""End to end: what users do after a run that failed or stopped, then the
same command again. A failed run puts the input back; a run that was cut
short is finished from its backup by the next one; a file converted already
is not converted again; a hang-up lets the run finish and a termination
request ends it with the input put back."""
import os
import shlex
import shutil
import signal
import subprocess
import time
import unittest

import vtharness
from vtharness import (TITLE, VORTELAN, WINDOWS, Pane, clean_env, list_of, progress, report_re,
                       run, scratch, summary)

DATA = b"1.0 2.0 3.0\r\n\r\n   4.0 5.0 6.0  \r\n7 8 9\r\n"
LIST = list_of(DATA)
LONG_LINE = b"9" * 40000  # past the longest line a run reads: error 5


if WINDOWS:
    LINE_FEED = (b"%s: line %d ends in LF alone; first give it CR LF ends, in PowerShell: "
                 b"(Get-Content %s) | Set-Content %s")

    def line_feed(name, line):
        return LINE_FEED % (name, line, name, name)
    UTF16 = (b"WIDE.TXT is UTF-16 text; first, in PowerShell: (Get-Content WIDE.TXT) | "
             b"Set-Content -Encoding ASCII WIDE.TXT")
    UTF16_LE = (b"WIDE.TXT is UTF-16 text; first, in PowerShell: (Get-Content -Encoding Unicode "
                b"WIDE.TXT) | Set-Content -Encoding ASCII WIDE.TXT")
else:
    LINE_FEED = b"%s: line %d ends in LF alone; first give it CR LF ends: sed -i 's/$/\\r/' %s"

    def line_feed(name, line):
        return LINE_FEED % (name, line, name)
    UTF16 = (b"WIDE.TXT is UTF-16 text; first: iconv -f UTF-16 -t ASCII WIDE.TXT >ascii.txt && "
             b"mv ascii.txt WIDE.TXT")
    UTF16_LE = (b"WIDE.TXT is UTF-16 text; first: iconv -f UTF-16LE -t ASCII WIDE.TXT >ascii.txt "
                b"&& mv ascii.txt WIDE.TXT")


def kept(name):
    return b"Input file %s unchanged\r\n" % name


def put_back(name, backup):
    return b"Input file %s put back from %s\r\n" % (name, backup)


def finishing(name, backup):
    return b"Finishing the interrupted conversion of %s from %s\r\n" % (name, backup)


class PutBackTest(unittest.TestCase):
    """An error end after the input was opened for writing leaves it as it was."""

    def setUp(self):
        self.dir = scratch(self)

    def assert_failed_and_kept(self, r, status, message, tail):
        self.assertEqual(r.returncode, status, r.stdout[-300:])
        self.assertTrue(r.stdout.endswith(tail), r.stdout[-300:])
        self.assertRegex(r.stdout[:-len(tail)], report_re(message))

    def test_unix_line_ends_refused_before_the_copy_then_the_remedy_it_names(self):
        # Refused at the first line feed, before anything is made.
        unix = b"".join(b"%d.0 2.0 3.0\n" % i for i in range(4000))
        self.dir.write("POINTS.TXT", unix)
        r = run(["POINTS.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 5, r.stdout[-300:])
        m = report_re(b"Illegal function call").search(r.stdout)
        self.assertIsNotNone(m, r.stdout[-300:])
        self.assertEqual(m.group("reason"), line_feed(b"POINTS.TXT", 1))
        self.assertEqual(self.dir.names(), ["POINTS.TXT"])
        self.assertEqual(self.dir.read("POINTS.TXT"), unix)
        # What the line says to type, on the file as the run left it.
        if WINDOWS:
            self.dir.write("POINTS.TXT", unix.replace(b"\n", b"\r\n"))
        else:
            remedy = m.group("reason").split(b"ends: ", 1)[1].decode()
            subprocess.run(remedy, shell=True, cwd=self.dir.path, check=True)
        fixed = unix.replace(b"\n", b"\r\n")
        self.assertEqual(self.dir.read("POINTS.TXT"), fixed)
        r = run(["POINTS.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertEqual(self.dir.read("POINTS.TXT"), list_of(fixed))
        self.assertEqual(self.dir.read("POINTS.BAK"), fixed)

    def test_a_line_feed_past_the_first_block_puts_the_input_back(self):
        # Lines with CR LF ends past the 32 KiB looked at before the copy,
        # then Unix ones: the line read refuses the first, before the
        # longest line could, and the written list gives way to the data.
        data = b"".join(b"  %d.5 %d.25\r\n" % (i, i) for i in range(4000))
        data += b"".join(b"%d 2 3\n" % i for i in range(9000))
        self.dir.write("DATA.TXT", data)
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 5, r.stdout[-300:])
        self.assertTrue(r.stdout.endswith(kept(b"DATA.TXT")), r.stdout[-300:])
        m = report_re(b"Illegal function call").search(r.stdout[:-len(kept(b"DATA.TXT"))])
        self.assertIsNotNone(m, r.stdout[-300:])
        self.assertEqual(m.group("reason"), line_feed(b"DATA.TXT", 4001))
        self.assertEqual(self.dir.read("DATA.TXT"), data)
        self.assertEqual(self.dir.read("DATA.BAK"), data)

    def test_line_feeds_in_a_backup_beside_an_emptied_input_touch_nothing(self):
        # No journal records a cut: what looks like one is refused before
        # any look at the backup's line ends, and neither file changes.
        data = b"1 2 3\n4 5 6\n"
        self.dir.write("DATA.BAK", data)
        self.dir.write("DATA.TXT", b"")
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 58, r.stdout[-300:])
        self.assertRegex(r.stdout, report_re(b"File already exists",
                                             reason=b"may be what a run cut short left"))
        self.assertEqual(self.dir.read("DATA.BAK"), data)
        self.assertEqual(self.dir.read("DATA.TXT"), b"")

    def test_utf16_text_is_refused_before_the_copy(self):
        text = "1 2 3\r\n4 5 6\r\n"
        for data, why in [(text.encode("utf-16"), UTF16), (text.encode("utf-16-le"), UTF16_LE)]:
            with self.subTest(data=data[:4]):
                self.dir.write("WIDE.TXT", data)
                r = run(["WIDE.TXT"], self.dir.path)
                self.assertEqual(r.returncode, 5, r.stdout[-300:])
                self.assertRegex(r.stdout, report_re(b"Illegal function call", reason=why))
                self.assertEqual(self.dir.names(), ["WIDE.TXT"])
                self.assertEqual(self.dir.read("WIDE.TXT"), data)
                if WINDOWS or not shutil.which("iconv"):
                    continue
                # What the line says to type, then the same command converts.
                subprocess.run(why.split(b"first: ", 1)[1].decode(), shell=True,
                               cwd=self.dir.path, check=True)
                self.assertEqual(self.dir.read("WIDE.TXT"), text.encode("ascii"))
                r = run(["WIDE.TXT"], self.dir.path)
                self.assertEqual(r.returncode, 0, r.stdout[-300:])
                for name in ("WIDE.TXT", "WIDE.BAK"):
                    os.remove(self.dir.join(name))

    def test_an_error_part_way_puts_the_written_list_back(self):
        # Lines enough for blocks of the list to reach the file first.
        data = b"".join(b"  %d.5 %d.25\r\n" % (i, i) for i in range(3000)) + LONG_LINE + b"\r\n"
        self.dir.write("DATA.TXT", data)
        r = run(["DATA.TXT"], self.dir.path)
        self.assert_failed_and_kept(r, 5, b"Illegal function call", kept(b"DATA.TXT"))
        self.assertEqual(self.dir.read("DATA.TXT"), data)
        self.assertEqual(self.dir.read("DATA.BAK"), data)
        # Mended, the same command converts it.
        mended = data.replace(LONG_LINE, b"1 2")
        self.dir.write("DATA.TXT", mended)
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(mended))


def reason(line):
    return line + b"\r\n"


def converted(name):
    return reason(b"%s is converted already: it is not converted again" % name)


def may_be_cut_short(name, backup):
    return reason(b"%s may be what a run cut short left: copy %s over %s to finish it, or "
                  b"delete %s to convert %s as it is" % (name, backup, name, backup, name))


class EarlierRunTest(unittest.TestCase):
    """With no journal recording a cut, an input that looks converted, or
    looks like what a cut leaves, is never converted (again): the run stops
    with 58 and a line that says why, touching nothing."""

    def setUp(self):
        self.dir = scratch(self)

    def assert_refused(self, r, line, data, backup):
        self.assertEqual(r.returncode, 58, r.stdout[-300:])
        self.assertTrue(r.stdout.endswith(line), r.stdout[-300:])
        self.assertRegex(r.stdout[:-len(line)], report_re(b"File already exists"))
        self.assertEqual(self.dir.read("DATA.TXT"), data)
        self.assertEqual(self.dir.read("DATA.BAK"), backup)
        self.assertFalse(self.dir.exists("DATA.VTJ"))

    def test_run_twice(self):
        self.dir.write("DATA.TXT", DATA)
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertFalse(self.dir.exists("DATA.VTJ"))
        r = run(["DATA.TXT"], self.dir.path)
        self.assert_refused(r, converted(b"DATA.TXT"), LIST, DATA)

    def test_an_edited_or_shortened_converted_file_is_not_converted_again(self):
        # What an editor or a user leaves of a converted file: its first
        # line is a list's, whatever the rest holds. Only that line is read.
        cases = {
            "two trailing blanks": LIST.replace(b")\r\n", b")  \r\n", 1),
            "a row added": LIST[:-len(b" )\r\n")] + b"  (1 2 3)\r\n )\r\n",
            "LF ends": LIST.replace(b"\r\n", b"\n"),
            "shortened": LIST[:20],
            "a list of its own": b"'((1 2)\r\n )\r\n",
            "a list with no rows": b" )\r\n",
        }
        for what, left in cases.items():
            with self.subTest(what):
                self.dir.write("DATA.TXT", left)
                self.dir.write("DATA.BAK", DATA)
                r = run(["DATA.TXT"], self.dir.path)
                self.assert_refused(r, converted(b"DATA.TXT"), left, DATA)

    def test_what_a_cut_leaves_with_no_journal_is_refused(self):
        # An empty or all-NUL input beside an old backup, or the backup's
        # start over list text (a put-back cut short whose journal is gone):
        # nothing says a run was cut, so the user decides.
        cases = {
            "empty": b"",
            "zeros": b"\0" * 300,
            "the list's first bytes": LIST[:2],
            "the data's start, then the list's rest": DATA[:15] + LIST[15:],
        }
        for what, left in cases.items():
            with self.subTest(what):
                self.dir.write("DATA.TXT", left)
                self.dir.write("DATA.BAK", b"last week's data\r\n" if what == "empty" else DATA)
                backup = self.dir.read("DATA.BAK")
                r = run(["DATA.TXT"], self.dir.path)
                self.assert_refused(r, may_be_cut_short(b"DATA.TXT", b"DATA.BAK"), left, backup)

    def test_data_beside_an_old_backup_is_converted_as_data(self):
        cases = {
            "zeros, then data": b"\0\0" + DATA,
            "new data": b"9 8 7\r\n",
            "the backup's data, and more": DATA + b"1 2\r\n",
        }
        for what, data in cases.items():
            with self.subTest(what):
                self.dir.write("DATA.TXT", data)
                self.dir.write("DATA.BAK", DATA)
                r = run(["DATA.TXT"], self.dir.path)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertNotIn(b"interrupted", r.stdout)
                self.assertEqual(self.dir.read("DATA.BAK"), data)
                self.assertEqual(self.dir.read("DATA.TXT"), list_of(data.replace(b"\0", b"")))

    def test_an_empty_input_beside_an_empty_backup_is_a_plain_run(self):
        self.dir.write("DATA.TXT", b"")
        self.dir.write("DATA.BAK", b"")
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual((r.returncode, r.stdout), (0, TITLE + summary(0)))
        self.assertEqual(self.dir.read("DATA.TXT"), b" )\r\n")


def held_on_the_pipe(pid):
    """Whether the process waits in the kernel to write to a full pipe."""
    with open("/proc/%d/wchan" % pid) as f:
        return f.read().endswith("pipe_write")


@unittest.skipIf(not os.path.isdir("/proc/self"), "needs /proc")
class SignalInTheLoopTest(unittest.TestCase):
    """A run held inside its conversion loop by a standard output that no one
    reads (a FIFO), then a signal, then the plain command again."""

    def setUp(self):
        self.dir = scratch(self)
        # Progress messages enough to fill the pipe and what the run holds back.
        self.data = b"".join(b"  %d.5 2.25\r\n" % i for i in range(30000))
        self.list = list_of(self.data)
        self.dir.write("DATA.TXT", self.data)
        fifo = self.dir.join("out")
        os.mkfifo(fifo)
        self.reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, self.reader)
        writer = os.open(fifo, os.O_WRONLY)
        self.run_ = subprocess.Popen([VORTELAN, "DATA.TXT"], cwd=self.dir.path,
                                     stdin=subprocess.DEVNULL, stdout=writer,
                                     stderr=subprocess.PIPE, env=clean_env())
        os.close(writer)
        self.addCleanup(self.end_run)
        deadline = time.monotonic() + 30
        while not held_on_the_pipe(self.run_.pid):
            self.assertIsNone(self.run_.poll(), "the run ended before its output filled")
            self.assertLess(time.monotonic(), deadline, "the run never filled its output")
            time.sleep(0.01)
        # Held in the loop: part of the list is written, not all of it.
        self.assertNotEqual(self.dir.read("DATA.TXT"), self.list)

    def end_run(self):
        if self.run_.poll() is None:
            self.run_.kill()
        self.run_.wait(timeout=30)
        self.run_.stderr.close()

    def drain(self):
        """Reads the FIFO to its end, so that a run that goes on can finish."""
        os.set_blocking(self.reader, True)
        out = b""
        while True:
            chunk = os.read(self.reader, 65536)
            if not chunk:
                return out
            out += chunk

    def again(self):
        return run(["DATA.TXT"], self.dir.path)

    def test_sigkill_then_the_rerun_finishes_from_the_backup(self):
        self.run_.send_signal(signal.SIGKILL)
        self.assertEqual(self.run_.wait(timeout=30), -signal.SIGKILL)
        left = self.dir.read("DATA.TXT")
        self.assertEqual(left, self.list[:len(left)])
        self.assertEqual(self.dir.read("DATA.BAK"), self.data)
        r = self.again()
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertTrue(r.stdout.startswith(TITLE + finishing(b"DATA.TXT", b"DATA.BAK")))
        self.assertEqual(self.dir.read("DATA.TXT"), self.list)
        self.assertEqual(self.dir.read("DATA.BAK"), self.data)

    def test_sigterm_puts_the_input_back_and_ends_by_the_signal(self):
        self.run_.send_signal(signal.SIGTERM)
        out = self.drain()
        self.assertEqual(self.run_.wait(timeout=30), -signal.SIGTERM)
        # The line that says why, then where the data is.
        self.assertTrue(out.endswith(b"\r\nThe run was ended by a termination request\r\n" +
                                     kept(b"DATA.TXT")), out[-200:])
        self.assertEqual(self.dir.read("DATA.TXT"), self.data)
        self.assertEqual(self.dir.read("DATA.BAK"), self.data)
        r = self.again()
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertNotIn(b"interrupted", r.stdout)
        self.assertEqual(self.dir.read("DATA.TXT"), self.list)

    def test_sighup_lets_the_run_finish(self):
        self.run_.send_signal(signal.SIGHUP)
        out = self.drain()
        self.assertEqual(self.run_.wait(timeout=60), 0)
        self.assertTrue(out.endswith(summary(30000)), out[-200:])
        self.assertEqual(self.dir.read("DATA.TXT"), self.list)
        r = self.again()
        self.assertEqual(r.returncode, 58, r.stdout[-300:])
        self.assertEqual(self.dir.read("DATA.TXT"), self.list)
        self.assertEqual(self.dir.read("DATA.BAK"), self.data)


@unittest.skipIf(not shutil.which("tmux") or not os.path.isdir("/proc/self"), "needs tmux and /proc")
class TerminalClosedTest(unittest.TestCase):
    """The window closed under a run (tmux kill-session): the run goes on to its
    end unseen, and the same command again finds the file converted."""

    def test_the_run_outlives_its_terminal(self):
        folder = scratch(self)
        data = b"".join(b"  %d.5 2.25 -1\r\n" % i for i in range(200000))
        folder.write("DATA.TXT", data)
        pid_file = folder.join("pid")
        command = "echo $$ > %s.new; mv %s.new %s; exec %s DATA.TXT" % (
            (shlex.quote(pid_file),) * 3 + (shlex.quote(VORTELAN),))
        pane = Pane("sh -c %s" % shlex.quote(command), folder.path, status=False)
        try:
            pane.wait_for(r"Line number \d+ processed")
            with open(pid_file) as f:
                pid = int(f.read())
        finally:
            pane.close()  # the window goes: the terminal hangs up
        deadline = time.monotonic() + 60
        while os.path.exists("/proc/%d" % pid):
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    break
            self.assertLess(time.monotonic(), deadline, "the run never ended")
            time.sleep(0.02)
        self.assertEqual(folder.read("DATA.TXT"), list_of(data))
        self.assertEqual(folder.read("DATA.BAK"), data)
        r = run(["DATA.TXT"], folder.path)
        self.assertEqual(r.returncode, 58, r.stdout[-300:])
        self.assertEqual(folder.read("DATA.TXT"), list_of(data))


if __name__ == "__main__":
    vtharness.main()
