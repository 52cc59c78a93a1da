"""Terminal tests of the Windows program under Wine, whose console runs on a
tmux pane: the screen through the console API (code page 437 glyphs shown
as their characters), keys from the console's input records, the break at
the prompt, and an error's report with the key prompt."""
import re
import shutil
import unittest

import vtharness
from vtharness import HIT_ANY_KEY, REPORT_ROW, VORTELAN, pane, scratch, shell_command

PROMPT = vtharness.PROMPT.rstrip()  # the capture drops the blank at the end
EXIT = r"^\[exit (\d+)\]\s*$"
DATA = b"1 2\r\n\r\n3 4\r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class WindowsTerminalTest(unittest.TestCase):
    def any_key(self):
        """A key for the key prompt, again until the program ends: the
        program drops keys typed before its wait. The exit status."""
        for _ in range(20):
            self.pane.keys("x")
            try:
                return int(self.pane.wait_for(EXIT, timeout=1).group(1))
            except AssertionError:
                pass
        return int(self.pane.wait_for(EXIT).group(1))

    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("DATA.TXT", DATA)
        self.command = shell_command([VORTELAN])

    def start(self, command=None):
        self.pane = pane(self, command or self.command, self.dir.path)

    def wait_for(self, text):
        """The screen, history included, once `text` shows."""
        return self.pane.wait_for(re.escape(text), history=True).string

    def wait_for_prompt(self):
        """The screen once the prompt shows and Wine's console has stopped
        the terminal's echo: until then the terminal echoes keys as well,
        and keys typed at once show twice ("datxdata.txt") or get lost."""
        screen = self.wait_for(PROMPT)
        self.pane.wait_modes("-echo")
        return screen

    def test_typed_name_with_edits_converts(self):
        self.start()
        screen = self.wait_for_prompt()
        self.assertIn("\u250c" + "\u2500" * 41 + "\u2510", screen)  # the box, as drawn
        self.assertIn("ASCII data\u00bbAutoLISP", screen)
        # Wine's console reads the terminal's own keys; its escape
        # sequences it reads only in part, so the edit is a Backspace.
        self.pane.keys("datx")
        self.wait_for(PROMPT + " datx")
        self.pane.keys("BSpace", "a.txt")
        self.wait_for(PROMPT + " data.txt")
        self.pane.keys("Enter")
        screen = self.pane.wait_exit(0).string
        self.assertIn("FINISHED -- 2 lines processed", screen)
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)
        self.assertEqual(self.dir.read("data.BAK"), DATA)

    def test_ctrl_c_at_the_prompt_is_the_break(self):
        # Wine's console leaves the terminal's Ctrl+C a signal, which the
        # program's console takes as the key; the pane's shell, which the
        # signal ends too, would not tell the status, so it lets the signal
        # pass.
        self.start("trap : INT; %s" % self.command)
        self.wait_for_prompt()
        self.pane.keys("abc")
        self.wait_for(PROMPT + " abc")
        self.pane.keys("C-c")
        screen = self.wait_for(HIT_ANY_KEY)
        self.assertIn(PROMPT + " abc*Break*", screen)
        self.assertEqual(self.any_key(), 255)
        self.assertEqual(self.dir.names(), ["DATA.TXT"])

    def test_error_report_waits_for_a_key(self):
        self.start()
        self.wait_for_prompt()
        self.pane.keys("DA+A.TXT", "Enter")
        screen = self.wait_for(HIT_ANY_KEY)
        self.assertEqual(REPORT_ROW.search(screen).group("message"), "Bad file name")
        self.assertNotRegex(screen, re.compile(EXIT, re.M))
        self.assertEqual(self.any_key(), 64)
        self.assertEqual(self.dir.read("DATA.TXT"), DATA)


if __name__ == "__main__":
    vtharness.main()
