"""End to end on a terminal: the error report, the key prompt and its
wait, the break at the prompt, and the exit status, in a tmux pane."""
import os
import re
import shlex
import shutil
import subprocess
import time
import unittest

from vtharness import VORTELAN, Scratch

HIT_ANY_KEY = "Hit any key to return to system"
PROMPT = "Enter input ASCII data filename:"  # and a blank, which the capture drops
REPORT = re.compile(r"^(.*) in module VORTELAN at address [0-9A-F]{4}:[0-9A-F]{4}$")


class Pane:
    """One program run in a tmux pane of 80 by 25 on a private server."""

    count = 0

    def __init__(self, cwd, command):
        Pane.count += 1
        self.socket = "vtfail%d_%d" % (os.getpid(), Pane.count)
        self.conf = os.path.join(cwd, "..", os.path.basename(cwd) + ".tmux")
        with open(self.conf, "w") as f:
            f.write("set -g remain-on-exit on\nset -g status off\n")
        shell = "env -u NO87 -u COMSPEC %s; echo EXIT=$?" % command
        self.tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", cwd,
                  "sh -c %s" % shlex.quote(shell))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.conf] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True,
                              text=True).stdout

    def lines(self):
        # From the start of the history: tmux may push the top row there
        # while it settles the pane's size.
        return self.tmux("capture-pane", "-p", "-S", "-", "-t", "t").split("\n")

    def screen(self):
        return "\n".join(self.lines())

    def wait_for(self, text, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.05)
        raise AssertionError("%r never showed; the screen:\n%s" % (text, self.screen()))

    def send(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        os.remove(self.conf)


def line_index(lines, predicate):
    for i, line in enumerate(lines):
        if predicate(line):
            return i
    return -1


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class TerminalEndingTest(unittest.TestCase):
    def setUp(self):
        self.dir = Scratch()
        self.panes = []

    def tearDown(self):
        for pane in self.panes:
            pane.close()
        self.dir.close()

    def start(self, command):
        pane = Pane(self.dir.path, command)
        self.panes.append(pane)
        return pane

    def vortelan(self, *args):
        return " ".join([shlex.quote(VORTELAN)] + [shlex.quote(a) for a in args])

    def assert_key_prompt_after(self, lines, report_row):
        self.assertEqual(lines[report_row + 1].strip(), "")
        self.assertEqual(lines[report_row + 2].rstrip(), HIT_ANY_KEY)

    def test_error_shows_the_report_and_waits_for_a_key(self):
        self.dir.write("ABC", b"1 2 3\r\n")
        pane = self.start(self.vortelan("ABC"))
        pane.wait_for(HIT_ANY_KEY)
        lines = pane.lines()
        row = line_index(lines, REPORT.match)
        self.assertGreater(row, 0, pane.screen())
        self.assertEqual(REPORT.match(lines[row]).group(1), "Illegal function call")
        self.assert_key_prompt_after(lines, row)
        # Still waiting: the run has not ended on its own.
        time.sleep(0.5)
        self.assertNotIn("EXIT=", pane.screen())
        pane.send("x")
        pane.wait_for("EXIT=5")
        lines = pane.lines()
        self.assertEqual(lines[row + 2].rstrip(), HIT_ANY_KEY)  # the key is not echoed
        self.assertEqual(lines[row + 3].rstrip(), "EXIT=5")
        self.assertEqual(self.dir.read("ABC"), b"1 2 3\r\n")

    def test_redirected_input_gets_no_key_prompt(self):
        pane = self.start(self.vortelan("ABC") + " </dev/null")
        screen = pane.wait_for("EXIT=5")
        self.assertRegex(screen, "Illegal function call in module VORTELAN at address ")
        self.assertNotIn(HIT_ANY_KEY, screen)

    def test_normal_end_gets_no_key_prompt(self):
        self.dir.write("DATA.TXT", b"1 2 3\r\n")
        pane = self.start(self.vortelan("DATA.TXT"))
        screen = pane.wait_for("EXIT=0")
        self.assertNotIn(HIT_ANY_KEY, screen)

    def test_break_at_the_prompt(self):
        pane = self.start(self.vortelan())
        pane.wait_for(PROMPT)
        pane.send("AB")
        pane.wait_for(PROMPT + " AB")
        pane.send("C-c")
        pane.wait_for(HIT_ANY_KEY)
        lines = pane.lines()
        row = line_index(lines, lambda line: line.startswith(PROMPT))
        self.assertEqual(lines[row].rstrip(), PROMPT + " AB*Break*")
        self.assertEqual(lines[row + 1].rstrip(), HIT_ANY_KEY)
        pane.send("x")
        pane.wait_for("EXIT=255")
        self.assertEqual(self.dir.names(), [])

    def test_no87_echo_comes_first(self):
        pane = self.start("NO87=' Coprocessor off' " + self.vortelan("ABC") + " </dev/null")
        pane.wait_for("EXIT=5")
        self.assertEqual(pane.lines()[0].rstrip(), "Coprocessor off")


if __name__ == "__main__":
    unittest.main()
