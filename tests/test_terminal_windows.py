"""Terminal tests of the Windows program under Wine, whose console runs on a
tmux pane: the screen through the console API (code page 437 glyphs shown
as their characters), keys from the console's input records, the break at
the prompt, and an error's report with the key prompt."""
import shlex
import shutil
import unittest

from test_failure_terminal import HIT_ANY_KEY, PROMPT, Pane
from vtharness import LAUNCHER, VORTELAN, Scratch

DATA = b"1 2\r\n\r\n3 4\r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class WindowsTerminalTest(unittest.TestCase):
    def any_key(self):
        """A key for the key prompt, again until the program ends: the
        program drops keys typed before its wait."""
        for _ in range(20):
            self.pane.send("x")
            try:
                return self.pane.wait_for("EXIT=", timeout=1)
            except AssertionError:
                pass
        return self.pane.wait_for("EXIT=")

    def setUp(self):
        self.dir = Scratch()
        self.dir.write("DATA.TXT", DATA)
        self.command = " ".join(map(shlex.quote, LAUNCHER + [VORTELAN]))
        self.pane = None

    def start(self, command=None):
        self.pane = Pane(self.dir.path, command or self.command)

    def tearDown(self):
        if self.pane:
            self.pane.close()
        self.dir.close()

    def test_typed_name_with_edits_converts(self):
        self.start()
        screen = self.pane.wait_for(PROMPT)
        self.assertIn("\u250c" + "\u2500" * 41 + "\u2510", screen)  # the box, as drawn
        self.assertIn("ASCII data\u00bbAutoLISP", screen)
        # Wine's console reads the terminal's own keys; its escape
        # sequences it reads only in part, so the edit is a Backspace.
        self.pane.send("datx")
        self.pane.wait_for(PROMPT + " datx")
        self.pane.send("BSpace", "a.txt")
        self.pane.wait_for(PROMPT + " data.txt")
        self.pane.send("Enter")
        screen = self.pane.wait_for("EXIT=")
        self.assertIn("FINISHED -- 2 lines processed", screen)
        self.assertIn("EXIT=0", screen)
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)
        self.assertEqual(self.dir.read("data.BAK"), DATA)

    def test_ctrl_c_at_the_prompt_is_the_break(self):
        # Wine's console leaves the terminal's Ctrl+C a signal, which the
        # program's console takes as the key; the pane's shell, which the
        # signal ends too, would not tell the status, so a shell that lives
        # on does.
        self.start("sh -c %s" % shlex.quote("trap : INT; %s; echo EXIT=$?" % self.command))
        self.pane.wait_for(PROMPT)
        self.pane.send("abc")
        self.pane.wait_for(PROMPT + " abc")
        self.pane.send("C-c")
        screen = self.pane.wait_for(HIT_ANY_KEY)
        self.assertIn(PROMPT + " abc*Break*", screen)
        self.assertIn("EXIT=255", self.any_key())
        self.assertEqual(self.dir.names(), ["DATA.TXT"])

    def test_error_report_waits_for_a_key(self):
        self.start()
        self.pane.wait_for(PROMPT)
        self.pane.send("DA+A.TXT", "Enter")
        screen = self.pane.wait_for(HIT_ANY_KEY)
        self.assertIn("Bad file name in module VORTELAN at address", screen)
        self.assertNotIn("EXIT=", screen)
        self.assertIn("EXIT=64", self.any_key())
        self.assertEqual(self.dir.read("DATA.TXT"), DATA)


if __name__ == "__main__":
    unittest.main()
