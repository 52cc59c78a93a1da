"""End to end: what users do after a run that failed or stopped, then the
same command again. A failed run puts the input back; a run that was cut
short is finished from its backup by the next one; a file converted already
is not converted again; a hang-up lets the run finish and a termination
request ends it with the input put back."""
import os
import re
import signal
import subprocess
import time
import unittest

from vtharness import (TITLE, VORTELAN, WINDOWS, clean_env, list_of, progress, report_re, run,
                       scratch, summary)

DATA = b"1.0 2.0 3.0\r\n\r\n   4.0 5.0 6.0  \r\n7 8 9\r\n"
LIST = list_of(DATA)
LONG_LINE = b"9" * 40000  # past the longest line a run reads: error 5


def kept(name):
    return b"Input file %s unchanged\r\n" % name


def put_back(name, backup):
    return b"Input file %s put back from %s\r\n" % (name, backup)


def finishing(name, backup):
    return b"Finishing the interrupted conversion of %s from %s\r\n" % (name, backup)


class PutBackTest(unittest.TestCase):
    """An error end after the input was opened for writing leaves it as it was."""

    def setUp(self):
        self.dir = scratch(self)

    def assert_failed_and_kept(self, r, status, message, tail):
        self.assertEqual(r.returncode, status, r.stdout[-300:])
        self.assertTrue(r.stdout.endswith(tail), r.stdout[-300:])
        self.assertRegex(r.stdout[:-len(tail)], report_re(message))

    def test_unix_line_ends_then_the_readme_fix_then_again(self):
        # One long line to the program: error 5 before anything is written.
        unix = b"".join(b"%d.0 2.0 3.0\n" % i for i in range(4000))
        self.dir.write("POINTS.TXT", unix)
        r = run(["POINTS.TXT"], self.dir.path)
        self.assert_failed_and_kept(r, 5, b"Illegal function call", kept(b"POINTS.TXT"))
        self.assertEqual(self.dir.read("POINTS.TXT"), unix)
        # What the README says to do, on the file as the run left it.
        fixed = unix.replace(b"\n", b"\r\n")
        self.dir.write("POINTS.TXT", fixed)
        r = run(["POINTS.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertEqual(self.dir.read("POINTS.TXT"), list_of(fixed))
        self.assertEqual(self.dir.read("POINTS.BAK"), fixed)

    def test_an_error_part_way_puts_the_written_list_back(self):
        # Lines enough for blocks of the list to reach the file first.
        data = b"".join(b"  %d.5 %d.25\r\n" % (i, i) for i in range(3000)) + LONG_LINE + b"\r\n"
        self.dir.write("DATA.TXT", data)
        r = run(["DATA.TXT"], self.dir.path)
        self.assert_failed_and_kept(r, 5, b"Illegal function call", kept(b"DATA.TXT"))
        self.assertEqual(self.dir.read("DATA.TXT"), data)
        self.assertEqual(self.dir.read("DATA.BAK"), data)
        # Mended, the same command converts it.
        mended = data.replace(LONG_LINE, b"1 2")
        self.dir.write("DATA.TXT", mended)
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(mended))


if __name__ == "__main__":
    unittest.main()
