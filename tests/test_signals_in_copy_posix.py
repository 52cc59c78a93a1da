"""End to end: a Ctrl+C typed while the interpreter copies reaches the
interpreter alone, and the run goes on to its backup check; a termination
request then ends the run with a line that says so.

POSIX only: a terminal's Ctrl+C is SIGINT to the foreground process group."""
import os
import signal
import subprocess
import unittest

import vtharness
from vtharness import VORTELAN, clean_env, list_of, scratch, shown

DATA = b"1.0 2.0 3.0\r\n   4.0 5.0 6.0  \r\n"


def ctrl_c(pid):
    os.killpg(pid, signal.SIGINT)


class CtrlCDuringTheCopyTest(unittest.TestCase):
    """The run is held in its interpreter (a stand-in that says it started and
    waits to be let go), then its process group gets SIGINT, as a terminal
    sends it."""

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("DATA.TXT", DATA)

    def held_then_signalled(self, own_handling, signal_it):
        held = vtharness.HeldInterpreter(self, self.dir, own_handling)
        run = subprocess.Popen([VORTELAN, "DATA.TXT"], cwd=self.dir.path,
                               env=clean_env({"COMSPEC": held.path}),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(lambda: run.poll() is None and run.kill())
        held.wait_started(run)
        signal_it(run.pid)
        out, err = held.let_go(run)
        return run.returncode, out, err

    def test_an_interpreter_that_ignores_it_copies_and_the_run_converts(self):
        status, out, err = self.held_then_signalled(b"trap '' INT\n", ctrl_c)
        self.assertEqual(status, 0, (out, err))
        self.assertEqual(self.dir.read("DATA.BAK"), DATA)
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(DATA))

    def test_an_interpreter_it_ends_leaves_the_run_to_its_backup_check(self):
        status, out, err = self.held_then_signalled(b"", ctrl_c)
        # Not ended by the signal: the run found no backup and stopped,
        # the input as it was.
        self.assertGreater(status, 0, (out, err))
        self.assertIn(b"in module VORTELAN at address", out)
        self.assertEqual(self.dir.read("DATA.TXT"), DATA)

    def test_a_termination_request_ends_the_run_with_a_line_that_says_so(self):
        status, out, err = self.held_then_signalled(b"", lambda pid: os.kill(pid, signal.SIGTERM))
        self.assertEqual(status, -signal.SIGTERM, (out, err))
        self.assertTrue(out.endswith(b"\r\n\r\nThe run was ended by a termination request\r\n"),
                        out[-200:])
        self.assertEqual(self.dir.read("DATA.TXT"), DATA)


if __name__ == "__main__":
    vtharness.main()
