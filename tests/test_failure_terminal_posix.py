"""End to end on a terminal: the error report, the key prompt and its
wait, the break at the prompt, and the exit status, in a tmux pane.

POSIX only: a POSIX terminal in tmux, where Wine's console is test_terminal_windows."""
import re
import shutil
import unittest

import vtharness
from vtharness import HIT_ANY_KEY, PROMPT, REPORT_ROW, VORTELAN, Pane, scratch, shell_words

PROMPT = PROMPT.rstrip()  # the capture drops the blank at the end


def line_index(lines, predicate):
    for i, line in enumerate(lines):
        if predicate(line):
            return i
    return -1


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class TerminalEndingTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def start(self, command):
        return vtharness.pane(self, command, self.dir.path)

    def vortelan(self, *args):
        return shell_words(VORTELAN, *args)

    def assert_key_prompt_after(self, lines, report_row):
        self.assertEqual(lines[report_row + 1].strip(), "")
        self.assertEqual(lines[report_row + 2].rstrip(), HIT_ANY_KEY)

    def test_error_shows_the_report_and_waits_for_a_key(self):
        self.dir.write("ABC", b"1 2 3\r\n")
        pane = self.start(self.vortelan("ABC"))
        pane.wait_for(re.escape(HIT_ANY_KEY))
        lines = pane.rows(history=True)
        row = line_index(lines, REPORT_ROW.match)
        self.assertGreater(row, 0, pane.screen())
        self.assertEqual(REPORT_ROW.match(lines[row]).group("message"), "Illegal function call")
        # The line that says why stands between the report and the key prompt.
        self.assertEqual(lines[row + 1].rstrip(),
                         "ABC: names have at least 4 characters; the usage: vortelan --help")
        self.assert_key_prompt_after(lines, row + 1)
        # Still waiting, with the terminal set for the key: the run has not
        # ended on its own.
        pane.wait_modes("-icanon", "-echo")
        self.assertNotIn("[exit ", pane.screen(history=True))
        pane.keys("x")
        pane.wait_exit(5)
        lines = pane.rows(history=True)
        self.assertEqual(lines[row + 3].rstrip(), HIT_ANY_KEY)  # the key is not echoed
        self.assertEqual(lines[row + 4].rstrip(), Pane.exited(5))
        self.assertEqual(self.dir.read("ABC"), b"1 2 3\r\n")

    def test_redirected_input_gets_no_key_prompt(self):
        pane = self.start(self.vortelan("ABC") + " </dev/null")
        screen = pane.wait_exit(5).string
        self.assertEqual(REPORT_ROW.search(screen).group("message"), "Illegal function call")
        self.assertNotIn(HIT_ANY_KEY, screen)

    def test_normal_end_gets_no_key_prompt(self):
        self.dir.write("DATA.TXT", b"1 2 3\r\n")
        pane = self.start(self.vortelan("DATA.TXT"))
        screen = pane.wait_exit(0).string
        self.assertNotIn(HIT_ANY_KEY, screen)

    def test_break_at_the_prompt(self):
        pane = self.start(self.vortelan())
        pane.wait_for(re.escape(PROMPT))
        pane.keys("AB")
        pane.wait_for(re.escape(PROMPT + " AB"))
        pane.keys("C-c")
        pane.wait_for(re.escape(HIT_ANY_KEY))
        lines = pane.rows(history=True)
        row = line_index(lines, lambda line: line.startswith(PROMPT))
        self.assertEqual(lines[row].rstrip(), PROMPT + " AB*Break*")
        self.assertEqual(lines[row + 1].rstrip(), HIT_ANY_KEY)
        pane.keys("x")
        pane.wait_exit(255)
        self.assertEqual(self.dir.names(), [])

    def test_no87_echo_comes_first(self):
        pane = self.start("NO87=' Coprocessor off' " + self.vortelan("ABC") + " </dev/null")
        pane.wait_exit(5)
        self.assertEqual(pane.rows(history=True)[0].rstrip(), "Coprocessor off")


if __name__ == "__main__":
    vtharness.main()
