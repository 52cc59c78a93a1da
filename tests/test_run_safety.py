"""End to end: a run on a host shared with other programs and other runs
keeps the data: closed standard handles, standard output onto the data
files, a second run on the same file, and a device as the input."""
import fcntl
import os
import pty
import shlex
import shutil
import subprocess
import termios
import unittest

from test_convert import TITLE, progress, report_re, summary
from test_failure_terminal import Pane
from vtharness import VORTELAN, Scratch

DATA = b"1 2\r\n\r\n  3 4  \r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"


def plain_env():
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    env.pop("NO87", None)
    return env


def shell_run(script, cwd, **kwargs):
    """Runs the program from `sh -c script`, where "$0" names it."""
    return subprocess.run(["sh", "-c", script, os.path.abspath(VORTELAN)], cwd=cwd, env=plain_env(),
                          stdout=kwargs.pop("stdout", subprocess.PIPE),
                          stderr=subprocess.PIPE, timeout=60, **kwargs)


class StandardHandlesTest(unittest.TestCase):
    """A closed standard handle is no place for the data files."""

    def setUp(self):
        self.dir = Scratch()
        self.dir.write("DATA.TXT", DATA)

    def tearDown(self):
        self.dir.close()

    def assert_converted(self, r):
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)
        self.assertEqual(self.dir.read("DATA.BAK"), DATA)
        self.assertEqual(self.dir.names(), ["DATA.BAK", "DATA.TXT"])

    def test_closed_handles(self):
        for redirection in ("<&- >&-", ">&-", "<&- >&- 2>&-"):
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


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class DeviceInputTest(unittest.TestCase):
    def setUp(self):
        self.dir = Scratch()
        self.pane = None

    def tearDown(self):
        if self.pane:
            self.pane.close()
        self.dir.close()

    def test_console_as_the_input_is_converted_from_the_keyboard(self):
        self.pane = Pane(self.dir.path, shlex.quote(os.path.abspath(VORTELAN)) + " CONS:ABCD")
        self.pane.wait_for("Keeps a .BAK copy")
        # A line ended by CR: the terminal itself turns Enter into a line feed.
        self.pane.send("1 2", "C-v", "C-m", "Enter")
        screen = self.pane.wait_for("Line number 1 processed...")
        self.assertIn("'((1 2)", screen)
        self.assertNotIn("Bad file name", screen)
        self.assertEqual(self.dir.names(), [])


if __name__ == "__main__":
    unittest.main()
