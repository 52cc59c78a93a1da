"""Terminal tests: the file name typed at the prompt with real keys, in a
tmux pane on a private socket.

POSIX only: a POSIX terminal in tmux, where Wine's console is test_terminal_windows."""
import os
import re
import shutil
import unittest

import vtharness
from vtharness import PROMPT, VORTELAN, pane, scratch, shell_words

DATA = b"1 2 3\r\n"
LIST = b"'((1 2 3)\r\n )\r\n"


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TerminalAnswerTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("data.txt", DATA)
        self.pane = pane(self, shell_words(VORTELAN), self.dir.path,
                         env={"LANG": os.environ.get("LANG", "C.UTF-8")})

    def answer_row(self, text):
        """Waits until the prompt row shows exactly `text` as the answer."""
        # The pane drops blanks at the ends of rows.
        self.pane.wait_for("^" + re.escape((PROMPT + text).rstrip()) + r"\s*$")

    def assert_converted(self):
        self.pane.wait_for(r"FINISHED -- 1 lines processed")
        self.pane.wait_exit(0)
        self.assertEqual(self.dir.read("data.txt"), LIST)
        self.assertEqual(self.dir.read("data.BAK"), DATA)

    def test_typing_and_editing_with_keys(self):
        self.pane.wait_for(re.escape(PROMPT.rstrip()))
        self.pane.type("dta.txtXY")
        self.answer_row("dta.txtXY")
        self.pane.keys("BSpace", "BSpace")
        self.answer_row("dta.txt")
        self.pane.keys("Home", "Right", "IC")
        self.pane.type("a")
        self.answer_row("data.txt")
        self.pane.keys("End", "C-Left", "C-End")
        self.answer_row("data.")
        self.pane.type("txt")
        self.pane.keys("Home", "DC")
        self.answer_row("ata.txt")
        self.pane.keys("IC")
        self.pane.type("d")
        self.answer_row("data.txt")
        # Enter in the middle of the answer takes the whole line.
        self.pane.keys("Enter")
        self.assert_converted()

    def test_escape_empties_the_line(self):
        self.pane.wait_for(re.escape(PROMPT.rstrip()))
        self.pane.type("wrong.txt")
        self.answer_row("wrong.txt")
        self.pane.keys("Escape")
        self.answer_row("")
        self.pane.type("data.txt")
        self.pane.keys("Enter")
        self.assert_converted()

    def test_rejected_answer_and_retry(self):
        self.pane.wait_for(re.escape(PROMPT.rstrip()))
        self.pane.type("a,b")
        self.pane.keys("Enter")
        # The new answer is typed at the start of the line below, without
        # the prompt.
        self.pane.wait_for("^" + re.escape(PROMPT + "a,b") + r"\s*\nRedo from start\s*\n")
        self.pane.type("data.txt")
        self.pane.wait_for(r"^Redo from start\s*\ndata\.txt\s*$")
        self.pane.keys("Enter")
        self.assert_converted()

    def test_ctrl_t_shows_and_removes_the_function_key_line(self):
        labels = r"^1 {7}2 {7}3 {7}4 {7}5 {7}6 {7}7 {7}8 {7}9 {7}10\s*$"
        self.pane.wait_for(re.escape(PROMPT.rstrip()))
        self.pane.keys("C-t")
        found = self.pane.wait_for(labels)
        self.assertEqual(self.pane.rows()[24:25], [found.group(0).strip()])
        self.pane.type("data.txt")
        self.answer_row("data.txt")
        self.pane.keys("C-t")
        self.pane.wait_gone(labels)
        self.pane.keys("Enter")
        self.assert_converted()

    def test_ctrl_c_breaks_after_the_typed_text(self):
        self.pane.wait_for(re.escape(PROMPT.rstrip()))
        self.pane.type("data.txt")
        self.pane.keys("Home", "C-c")
        self.pane.wait_for("^" + re.escape(PROMPT + "data.txt*Break*") + r"\s*$")
        self.pane.wait_for("Hit any key to return to system")
        self.pane.keys("x")
        self.pane.wait_exit(255)
        self.assertEqual(self.dir.names(), ["data.txt"])
        self.assertEqual(self.dir.read("data.txt"), DATA)


if __name__ == "__main__":
    vtharness.main()
