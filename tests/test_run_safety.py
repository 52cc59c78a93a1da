"""End to end: a run on a host shared with other programs and other runs
keeps the data: closed standard handles, standard output onto the data
files, a second run on the same file, and a device as the input."""
import fcntl
import os
import pty
import re
import shutil
import subprocess
import termios
import time
import unittest

import vtharness
from vtharness import (TITLE, VORTELAN, VTCOMMAND, VTSETENV, WINDOWS, clean_env, launch, pane,
                       progress, report_re, run, scratch, shell_command, shell_words,
                       shown, summary, windows_path)

DATA = b"1 2\r\n\r\n  3 4  \r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"


def shell_run(script, cwd, **kwargs):
    """Runs the program from `sh -c script`, where "$0" names it (started
    through the launcher, where there is one)."""
    script = script.replace('exec "$0"', "exec " + shell_command([VORTELAN]))
    return subprocess.run(["sh", "-c", script, VORTELAN], cwd=cwd, env=clean_env(),
                          stdout=kwargs.pop("stdout", subprocess.PIPE),
                          stderr=subprocess.PIPE, timeout=60, **kwargs)


class StandardHandlesTest(unittest.TestCase):
    """A closed standard handle is no place for the data files."""

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("DATA.TXT", DATA)

    def assert_converted(self, r):
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)
        self.assertEqual(self.dir.read("DATA.BAK"), DATA)
        self.assertEqual(self.dir.names(), ["DATA.BAK", "DATA.TXT"])

    def test_closed_handles(self):
        # Wine itself cannot start with its standard input closed (its own
        # connection takes that place): under it, output and error alone.
        cases = (">&-",) if WINDOWS else ("<&- >&-", ">&-", "<&- >&- 2>&-")
        for redirection in cases:
            with self.subTest(redirection=redirection):
                self.dir.write("DATA.TXT", DATA)
                r = shell_run('exec "$0" DATA.TXT %s' % redirection, self.dir.path,
                              stdin=subprocess.DEVNULL)
                self.assert_converted(r)
                self.assertEqual(r.stdout, b"")

    def test_closed_error_handle_keeps_the_messages_on_standard_output(self):
        r = shell_run('exec "$0" DATA.TXT 2>&-', self.dir.path, stdin=subprocess.DEVNULL)
        self.assert_converted(r)
        self.assertEqual(r.stdout, TITLE + progress(2) + summary(2))

    def test_closed_output_with_a_terminal_input(self):
        # The terminal is the run's controlling terminal, so that the
        # program can open it for its screen.
        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        master, slave = pty.openpty()
        try:
            r = shell_run('exec "$0" DATA.TXT >&-', self.dir.path, stdin=slave,
                          preexec_fn=take_terminal)
        finally:
            os.close(slave)
        screen = b""
        try:
            while True:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                screen += chunk
        except OSError:
            pass  # the terminal has no writer left
        os.close(master)
        self.assert_converted(r)
        # What went to the closed output is discarded, not shown.
        self.assertNotIn(b"processed", screen)


class OutputOntoTheDataTest(unittest.TestCase):
    """Standard output onto the input or an existing backup stops the run
    with 55 before the copy. With the name on the command line nothing at
    all reaches that file: the report goes to standard error."""

    def setUp(self):
        self.dir = scratch(self)

    def test_redirections_onto_the_data(self):
        cases = [
            # (redirection, an old backup)
            ("> DATA.BAK", False),
            (">> DATA.TXT", False),
            ("1<> DATA.TXT", False),
            (">> DATA.BAK", True),
            (">> HARD.LOG", False),
            (">> SYM.LOG", True),
        ]
        for redirection, old_backup in cases:
            with self.subTest(redirection=redirection, old_backup=old_backup):
                for name in self.dir.names():
                    os.remove(self.dir.join(name))
                self.dir.write("DATA.TXT", DATA)
                os.link(self.dir.join("DATA.TXT"), self.dir.join("HARD.LOG"))
                if old_backup:
                    self.dir.write("DATA.BAK", b"old\r\n")
                    os.symlink("DATA.BAK", self.dir.join("SYM.LOG"))
                before = {name: self.dir.read(name) for name in self.dir.names()}
                if redirection == "> DATA.BAK":
                    before["DATA.BAK"] = b""  # the shell made it, empty
                r = shell_run('exec "$0" DATA.TXT %s' % redirection, self.dir.path,
                              stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 55, shown(r))
                self.assertEqual(r.stdout, b"")
                self.assertRegex(r.stderr, report_re(b"File already open"))
                self.assertEqual({name: self.dir.read(name) for name in self.dir.names()}, before)

    def test_prompted_name_stops_before_the_copy(self):
        # The title and the prompt went out before the name was known.
        self.dir.write("DATA.TXT", DATA)
        r = shell_run('exec "$0" >> DATA.TXT', self.dir.path, input=b"DATA.TXT\r\n")
        self.assertEqual(r.returncode, 55, shown(r))
        content = self.dir.read("DATA.TXT")
        self.assertTrue(content.startswith(DATA + TITLE), content)
        self.assertRegex(content, report_re(b"File already open"))
        self.assertFalse(self.dir.exists("DATA.BAK"))

    def test_output_onto_another_file_converts(self):
        self.dir.write("DATA.TXT", DATA)
        r = shell_run('exec "$0" DATA.TXT > OUT.LOG', self.dir.path, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read("OUT.LOG"), TITLE + progress(2) + summary(2))
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)


class OneRunPerFileTest(unittest.TestCase):
    """A run locks its input before its copy; a second run on the same file,
    by any name, stops with 70 and touches nothing."""

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("DATA.TXT", DATA)
        os.symlink("DATA.TXT", self.dir.join("SYM.TXT"))
        # The first run is held in its interpreter, past its lock and before
        # its copy.
        self.held = vtharness.HeldInterpreter(self, self.dir)

    def test_second_run_is_refused_while_the_first_holds_the_file(self):
        first = subprocess.Popen([VORTELAN, "DATA.TXT"], cwd=self.dir.path,
                                 env=clean_env({"COMSPEC": self.held.path}),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        self.addCleanup(first.kill)  # should it still run when the test fails
        try:
            self.held.wait_started(first)
            for name in ("DATA.TXT", "data.txt", "SYM.TXT"):
                with self.subTest(name=name):
                    r = subprocess.run([VORTELAN, name], cwd=self.dir.path,
                                       env=clean_env(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(r.returncode, 70, shown(r))
                    self.assertTrue(r.stdout.startswith(TITLE))
                    self.assertRegex(r.stdout[len(TITLE):], report_re(
                        b"Permission denied", reason=name.upper().encode() +
                        b" is locked by another run of vortelan or another program: run again when it ends"))
                    self.assertEqual(self.dir.read("DATA.TXT"), DATA)
                    self.assertEqual(self.dir.names(),
                                     ["DATA.TXT", "DATA.VTJ", "SYM.TXT", "gate", "ready"])
        finally:
            out, _ = self.held.let_go(first)
        self.assertEqual(first.returncode, 0, out)
        self.assertEqual(out, TITLE + progress(2) + summary(2))
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)
        self.assertEqual(self.dir.read("DATA.BAK"), DATA)
        # Once the first run has ended, the file is free again: no lock
        # stops a run on it, which finds it converted.
        r = subprocess.run([VORTELAN, "SYM.TXT"], cwd=self.dir.path,
                           env=clean_env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           timeout=60)
        self.assertEqual(r.returncode, 58, shown(r))
        self.assertTrue(r.stdout.endswith(b"SYM.TXT is converted already: it is not converted "
                                          b"again\r\n"), shown(r))
        self.assertFalse(self.dir.exists("SYM.BAK"))

    @unittest.skipUnless(WINDOWS, "the POSIX form is the test above")
    def test_second_run_is_refused_while_the_first_holds_the_file_on_windows(self):
        # The first run's interpreter is the test helper, held while a file
        # HOLD is there and then handing the copy to vtcommand.
        self.dir.write("HOLD", b"")
        argv, env = launch([VORTELAN, "DATA.TXT"], {"COMSPEC": windows_path(VTSETENV),
                                                    "VTSTANDIN_THEN": windows_path(VTCOMMAND)})
        first = subprocess.Popen(argv, cwd=self.dir.path, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            for _ in range(3000):
                if self.dir.exists("STARTED") or first.poll() is not None:
                    break
                time.sleep(0.02)
            self.assertTrue(self.dir.exists("STARTED"))
            for name in ("DATA.TXT", "data.txt", "SYM.TXT"):
                with self.subTest(name=name):
                    r = run([name], self.dir.path)
                    self.assertEqual(r.returncode, 70, shown(r))
                    self.assertRegex(r.stdout[len(TITLE):], report_re(
                        b"Permission denied", reason=name.upper().encode() +
                        b" is locked by another run of vortelan or another program: run again when it ends"))
                    self.assertEqual(self.dir.read("DATA.TXT"), DATA)
                    self.assertFalse(self.dir.exists("DATA.BAK"))
        finally:
            os.remove(self.dir.join("HOLD"))
            out, _ = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0, out)
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)
        self.assertEqual(self.dir.read("DATA.BAK"), DATA)


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class DeviceInputTest(unittest.TestCase):
    def test_console_as_the_input_is_converted_from_the_keyboard(self):
        folder = scratch(self)
        program = pane(self, shell_words(VORTELAN, "CONS:ABCD"), folder.path)
        program.wait_for(re.escape("Keeps a .BAK copy"))
        # A line ended by CR: the terminal itself turns Enter into a line feed.
        program.keys("1 2", "C-v", "C-m", "Enter")
        screen = program.wait_for(re.escape("Line number 1 processed..."), history=True).string
        self.assertIn("'((1 2)", screen)
        self.assertNotIn("Bad file name", screen)
        self.assertEqual(folder.names(), [])


if __name__ == "__main__":
    vtharness.main()
