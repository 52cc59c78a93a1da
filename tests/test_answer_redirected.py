"""End to end: the file name typed at the prompt, read from a redirected
standard input."""
import unittest

import vtharness
from vtharness import report_re, run, scratch, shown

PROMPT = vtharness.PROMPT.encode()
DATA = b"1 2 3\r\n4 5 6\r\n"
LIST = b"'((1 2 3)\r\n  (4 5 6)\r\n )\r\n"


class RedirectedAnswerTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("data.txt", DATA)

    def answer(self, stdin):
        r = run([], self.dir.path, stdin=stdin)
        self.assertEqual(r.stderr, b"")
        return r

    def assert_converted(self, r, echoed):
        # The answer is written where it was typed, without a line end; the
        # run's own two line ends follow it.
        self.assertIn(PROMPT + echoed + b"\r\n\r\nLine number 1 processed...", r.stdout)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read("data.txt"), LIST)
        # The typed name keeps its case, so the backup is data.BAK.
        self.assertEqual(self.dir.read("data.BAK"), DATA)

    def assert_untouched(self):
        self.assertEqual(self.dir.names(), ["data.txt"])
        self.assertEqual(self.dir.read("data.txt"), DATA)

    def test_name_ending_in_cr(self):
        self.assert_converted(self.answer(b"data.txt\r\n"), b"data.txt")

    def test_blanks_and_tab_before_the_name(self):
        # A tab byte acts as the Tab key: spaces to the next multiple of 8.
        r = self.answer(b" \tdata.txt   \r")
        self.assert_converted(r, b" " * 8 + b"data.txt   ")

    def test_name_without_cr_is_input_past_end(self):
        for stdin in (b"data.txt", b"data.txt\n", b""):
            with self.subTest(stdin=stdin):
                r = self.answer(stdin)
                self.assertRegex(r.stdout, report_re(b"Input past end of file", after=PROMPT))
                self.assertEqual(r.returncode, 62, shown(r))
                self.assert_untouched()

    def test_comma_is_redo_from_start(self):
        r = self.answer(b"data,txt\r\n\"data.txt\"\r\n")
        self.assert_converted(r, b"data,txt\r\nRedo from start\r\n\"data.txt\"")

    def test_comma_then_end_of_input(self):
        r = self.answer(b"a,b\r")
        self.assertIn(PROMPT + b"a,b\r\nRedo from start\r\n", r.stdout)
        self.assertRegex(r.stdout, report_re(b"Input past end of file", after=PROMPT))
        self.assertEqual(r.returncode, 62, shown(r))
        self.assert_untouched()

    def test_byte_03_is_the_break(self):
        r = self.answer(b"data\x03.txt\r")
        # Nothing of the answer reaches standard output before Enter.
        self.assertTrue(r.stdout.endswith(PROMPT + b"*Break*"), r.stdout)
        self.assertNotIn(b"Hit any key", r.stdout)
        self.assertEqual(r.returncode, 255, shown(r))
        self.assert_untouched()


if __name__ == "__main__":
    vtharness.main()
