"""End to end: how a run ends when standard input and output are not the
console: the report on standard output, no key prompt, the exit status."""
import unittest

import vtharness
from vtharness import WINDOWS, report_re, run, scratch, shown

HIT_ANY_KEY = vtharness.HIT_ANY_KEY.encode()


class RedirectedEndingTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def test_errors_end_with_their_report_and_number(self):
        cases = [
            # args, standard input, message, status
            (["ABC"], b"", b"Illegal function call", 5),
            (["NOFILE.TXT"], b"", b"File not found", 53),  # the copy fails first
            ([], b"DATA", b"Input past end of file", 62),
            # A drive with no current folder, or a device no file opens on;
            # a name from another drive's root is a missing path.
            (["D:DATA.TXT"], b"", b"Device unavailable", 68),
            (["LPT1:DATA"], b"", b"Device unavailable", 68),
            (["D:\\DATA.TXT"], b"", b"Path not found", 76),
        ]
        for args, stdin, message, status in cases:
            with self.subTest(args=args, stdin=stdin):
                r = run(args, self.dir.path, stdin=stdin)
                self.assertEqual(r.returncode, status, shown(r))
                self.assertRegex(r.stdout, report_re(message))
                self.assertEqual(r.stdout.count(b" in module VORTELAN"), 1)
                self.assertNotIn(HIT_ANY_KEY, r.stdout)
                # cmd.exe writes a failed copy's message to standard
                # error, which the command's ">nul" leaves alone.
                if WINDOWS:
                    self.assertIn(r.stderr.strip(), (b"", b"File not found.", b"Path not found."))
                else:
                    self.assertEqual(r.stderr, b"")

    def test_backup_name_error_leaves_the_file_alone(self):
        self.dir.write("ABC", b"1 2 3\r\n")
        r = run(["ABC"], self.dir.path)
        self.assertEqual(r.returncode, 5, shown(r))
        self.assertEqual(self.dir.names(), ["ABC"])
        self.assertEqual(self.dir.read("ABC"), b"1 2 3\r\n")

    def test_the_place_names_the_failing_call(self):
        def place(args):
            r = run(args, self.dir.path)
            m = report_re().search(r.stdout)
            self.assertIsNotNone(m, r.stdout)
            return m.group("place")

        first = place(["ABC"])
        self.assertEqual(place(["ABC"]), first)
        self.assertNotEqual(place(["NOFILE.TXT"]), first)

    def test_break_byte_ends_the_run_without_touching_files(self):
        r = run([], self.dir.path, stdin=b"AB\x03CD\r")
        self.assertEqual(r.returncode, 255, shown(r))
        self.assertTrue(r.stdout.endswith(b"*Break*"), r.stdout)
        self.assertNotIn(HIT_ANY_KEY, r.stdout)
        self.assertEqual(self.dir.names(), [])

    def test_no87_is_echoed_before_the_banner(self):
        plain = run(["ABC"], self.dir.path).stdout
        cases = [
            ("  Coprocessor off", b"Coprocessor off\r\n"),
            ("x", b"x\r\n"),
            ("   ", b""),
            ("", b""),
        ]
        for value, echo in cases:
            with self.subTest(value=value):
                r = run(["ABC"], self.dir.path, env={"NO87": value})
                self.assertEqual(r.stdout, echo + plain)


if __name__ == "__main__":
    vtharness.main()
