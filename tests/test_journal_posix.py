"""End to end: what a run that was killed leaves, and what users do next.
The journal beside the backup records the cut; the same command again
finishes the conversion from the backup, or stops touching nothing with a
line that says why: the data is never copied over its only copy.

POSIX only: runs held by a standard output that no one reads (a FIFO) and
killed by POSIX signals."""
import os
import shutil
import signal
import subprocess
import time
import unittest

import vtharness
from vtharness import TITLE, VORTELAN, clean_env, list_of, patience, report_re, run, scratch

LONG_LINE = b"9" * 40000  # past the longest line a run reads: error 5


def lines(count, width=0):
    return b"".join(b"  %d.5 2.25%s\r\n" % (i, b" 0" * width) for i in range(count))


def finishing(name, backup):
    return b"Finishing the interrupted conversion of %s from %s\r\n" % (name, backup)


def held_on_the_pipe(pid):
    """Whether the process waits in the kernel to write to a full pipe."""
    with open("/proc/%d/wchan" % pid) as f:
        return f.read().endswith("pipe_write")


@unittest.skipIf(not os.path.isdir("/proc/self"), "needs /proc")
class JournalTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def held(self, name):
        """A run on `name` held in its conversion loop by a standard output
        that no one reads; the reader, to let it go on."""
        # A pipe of its own: what an earlier run left in one would hold
        # this run before it began.
        fifo = self.dir.join("out%d" % len(os.listdir(self.dir.path)))
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        writer = os.open(fifo, os.O_WRONLY)
        p = subprocess.Popen([VORTELAN, name], cwd=self.dir.path, stdin=subprocess.DEVNULL,
                             stdout=writer, stderr=subprocess.DEVNULL, env=clean_env())
        os.close(writer)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        deadline = time.monotonic() + patience(60)
        while not held_on_the_pipe(p.pid):
            self.assertIsNone(p.poll(), "the run ended before its output filled")
            self.assertLess(time.monotonic(), deadline, "the run never filled its output")
            time.sleep(0.01)
        return p

    def killed(self, name):
        """A run on `name` killed in its conversion loop."""
        p = self.held(name)
        p.send_signal(signal.SIGKILL)
        self.assertEqual(p.wait(timeout=30), -signal.SIGKILL)

    def assert_refused(self, r, status, message, line, files):
        self.assertEqual(r.returncode, status, r.stdout[-300:])
        self.assertTrue(r.stdout.endswith(line), r.stdout[-300:])
        self.assertRegex(r.stdout[:-len(line)], report_re(message))
        for name, data in files.items():
            self.assertEqual(self.dir.read(name), data, name)

    def assert_finished(self, r, name, data):
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertTrue(r.stdout.startswith(TITLE + finishing(name, b"DATA.BAK")),
                        r.stdout[:300])
        self.assertEqual(self.dir.read(name.decode()), list_of(data))
        self.assertEqual(self.dir.read("DATA.BAK"), data)
        self.assertFalse(self.dir.exists("DATA.VTJ"))

    def test_what_a_kill_leaves_is_finished_from_the_backup(self):
        # As it was left; with a zero page where a power cut lost a page;
        # and the run that finishes it killed in turn. Wide lines, for
        # pages of the list before the run is held.
        data = lines(30000, width=60)
        for what in ("as left", "a zero page", "killed again"):
            with self.subTest(what):
                self.dir.write("DATA.TXT", data)
                for name in ("DATA.BAK", "DATA.VTJ"):
                    if self.dir.exists(name):
                        os.remove(self.dir.join(name))
                self.killed("DATA.TXT")
                left = self.dir.read("DATA.TXT")
                self.assertEqual(left, list_of(data)[:len(left)])
                self.assertTrue(self.dir.exists("DATA.VTJ"))
                if what == "a zero page":
                    self.assertGreater(len(left), 8192)
                    with open(self.dir.join("DATA.TXT"), "r+b") as f:
                        f.seek(4096)
                        f.write(b"\0" * 4096)
                if what == "killed again":
                    self.killed("DATA.TXT")
                self.assert_finished(run(["DATA.TXT"], self.dir.path), b"DATA.TXT", data)

    def test_a_backup_touched_after_the_kill_is_not_finished_from(self):
        data = lines(30000, width=1).replace(b"\r\n", b"  \r\n")
        changes = {
            "trailing blanks trimmed": lambda b: b.replace(b"  \r\n", b"\r\n"),
            "LF ends": lambda b: b.replace(b"\r\n", b"\n"),
            "deleted": None,
        }
        line = (b"A run converting DATA.TXT was cut short and DATA.BAK changed since: copy "
                b"DATA.BAK over DATA.TXT to finish it, or delete DATA.VTJ to keep DATA.TXT as "
                b"it is\r\n")
        for what, change in changes.items():
            with self.subTest(what):
                self.dir.write("DATA.TXT", data)
                if self.dir.exists("DATA.VTJ"):
                    os.remove(self.dir.join("DATA.VTJ"))
                self.killed("DATA.TXT")
                left = self.dir.read("DATA.TXT")
                journal = self.dir.read("DATA.VTJ")
                if change is None:
                    os.remove(self.dir.join("DATA.BAK"))
                else:
                    self.dir.write("DATA.BAK", change(data))
                files = {"DATA.TXT": left, "DATA.VTJ": journal}
                if change is not None:
                    files["DATA.BAK"] = change(data)
                r = run(["DATA.TXT"], self.dir.path)
                self.assert_refused(r, 75, b"Path/File access error", line, files)
                self.assertEqual(self.dir.exists("DATA.BAK"), change is not None)

    def test_a_new_export_after_the_kill_is_not_copied_over_the_backup(self):
        data = lines(30000)
        self.dir.write("DATA.TXT", data)
        self.killed("DATA.TXT")
        journal = self.dir.read("DATA.VTJ")
        new = b"1 2 3\r\n4 5 6\r\n"
        self.dir.write("DATA.TXT", new)
        r = run(["DATA.TXT"], self.dir.path)
        line = (b"A run converting DATA.TXT was cut short and DATA.TXT changed since (a new "
                b"export, an edit?): copy DATA.BAK over DATA.TXT to finish it, or delete "
                b"DATA.VTJ to keep DATA.TXT as it is\r\n")
        self.assert_refused(r, 75, b"Path/File access error", line,
                            {"DATA.TXT": new, "DATA.BAK": data, "DATA.VTJ": journal})
        # What the line says: the journal deleted, the new file converts.
        os.remove(self.dir.join("DATA.VTJ"))
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(new))
        self.assertEqual(self.dir.read("DATA.BAK"), new)

    def test_a_batch_again_after_a_kill_keeps_the_shared_backup(self):
        # POINTS.TXT and POINTS.DAT share POINTS.BAK; POINTS.TXT was killed.
        data = lines(30000)
        other = b"7 7 7\r\n"
        self.dir.write("POINTS.TXT", data)
        self.dir.write("POINTS.DAT", other)
        self.killed("POINTS.TXT")
        left = self.dir.read("POINTS.TXT")
        journal = self.dir.read("POINTS.VTJ")
        # for f in POINTS.DAT POINTS.TXT; do vortelan $f; done
        r = run(["POINTS.DAT"], self.dir.path)
        line = (b"A run converting POINTS.TXT was cut short and its data is in POINTS.BAK: run "
                b"the same command on POINTS.TXT first\r\n")
        self.assert_refused(r, 70, b"Permission denied", line,
                            {"POINTS.DAT": other, "POINTS.TXT": left, "POINTS.BAK": data,
                             "POINTS.VTJ": journal})
        r = run(["POINTS.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertIn(finishing(b"POINTS.TXT", b"POINTS.BAK"), r.stdout)
        self.assertEqual(self.dir.read("POINTS.TXT"), list_of(data))
        self.assertEqual(self.dir.read("POINTS.BAK"), data)
        self.assertEqual(self.dir.read("POINTS.DAT"), other)

    def test_an_input_gone_after_the_kill_leaves_its_data_in_the_backup(self):
        data = lines(30000)
        self.dir.write("POINTS.TXT", data)
        self.dir.write("POINTS.DAT", b"7 7 7\r\n")
        self.killed("POINTS.TXT")
        os.remove(self.dir.join("POINTS.TXT"))
        r = run(["POINTS.DAT"], self.dir.path)
        line = (b"A run converting POINTS.TXT was cut short and POINTS.TXT is gone: POINTS.BAK "
                b"holds its data; keep a copy of POINTS.BAK, then delete POINTS.VTJ\r\n")
        self.assert_refused(r, 75, b"Path/File access error", line,
                            {"POINTS.DAT": b"7 7 7\r\n", "POINTS.BAK": data})

    def test_a_recovery_that_fails_leaves_the_data_in_the_input(self):
        # Killed before the line too long; the run that finishes it meets
        # that line and puts the data back, journal gone.
        data = lines(30000) + LONG_LINE + b"\r\n"
        self.dir.write("DATA.TXT", data)
        self.killed("DATA.TXT")
        r = run(["DATA.TXT"], self.dir.path)
        tail = b"Input file DATA.TXT put back from DATA.BAK\r\n"
        self.assertEqual(r.returncode, 5, r.stdout[-300:])
        self.assertTrue(r.stdout.endswith(tail), r.stdout[-300:])
        self.assertIn(finishing(b"DATA.TXT", b"DATA.BAK"), r.stdout)
        self.assertEqual(self.dir.read("DATA.TXT"), data)
        self.assertEqual(self.dir.read("DATA.BAK"), data)
        self.assertFalse(self.dir.exists("DATA.VTJ"))

    def test_killed_while_putting_the_input_back(self):
        # A termination request while the run is held in its loop makes it
        # write the backup back over the list from its start; it is killed
        # once the input's first bytes are data again, before the put-back
        # has written it all.
        data = lines(1500000)
        landed = False
        for _ in range(5):
            self.dir.write("DATA.TXT", data)
            for name in ("DATA.BAK", "DATA.VTJ"):
                if self.dir.exists(name):
                    os.remove(self.dir.join(name))
            p = self.held("DATA.TXT")
            fd = os.open(self.dir.join("DATA.TXT"), os.O_RDONLY)
            try:
                p.send_signal(signal.SIGTERM)
                deadline = time.monotonic() + patience(30)
                while os.pread(fd, 16, 0) != data[:16]:
                    self.assertLess(time.monotonic(), deadline, "the input was never put back")
                p.send_signal(signal.SIGKILL)
            finally:
                os.close(fd)
            p.wait(timeout=30)
            left = self.dir.read("DATA.TXT")
            if left != data:
                landed = True
                break
        self.assertTrue(landed, "every put-back ended before the kill")
        # The data's start over the list's rest: no copy of the data, but
        # the backup's.
        self.assertEqual(left[:16], data[:16])
        self.assertEqual(self.dir.read("DATA.BAK"), data)
        self.assert_finished(run(["DATA.TXT"], self.dir.path, timeout=120), b"DATA.TXT", data)


    @unittest.skipIf(not shutil.which("strace"), "needs strace")
    def test_the_list_is_on_the_disk_before_the_summary(self):
        # So a power cut after FINISHED leaves the whole list, which the next
        # run takes for a converted file.
        self.dir.write("DATA.TXT", lines(3))
        log = self.dir.join("trace.log")
        env = clean_env({"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") +
                         ":detect_leaks=0"})
        r = subprocess.run(["strace", "-f", "-y", "-s", "65536", "-e", "trace=write,fsync,fdatasync",
                            "-o", log, VORTELAN, "DATA.TXT"], cwd=self.dir.path, env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout)
        with open(log) as f:
            calls = [line for line in f if "= " in line]
        real = os.path.realpath(self.dir.join("DATA.TXT"))
        summary = [i for i, line in enumerate(calls) if "FINISHED" in line]
        list_synced = [i for i, line in enumerate(calls)
                       if "sync(" in line and "<%s>" % real in line]
        list_written = [i for i, line in enumerate(calls)
                        if line.split("(")[0].endswith("write") and "<%s>" % real in line]
        self.assertTrue(summary and list_written, calls)
        self.assertTrue(any(list_written[-1] < i < summary[0] for i in list_synced),
                        "no sync of the list between its last write and the summary")


if __name__ == "__main__":
    vtharness.main()
