"""End to end: the built program converts real files in scratch folders."""
import os
import unittest

import vtharness
from vtharness import (TITLE, VTSETENV, WINDOWS, progress, report_re, run, scratch, shown, summary,
                       windows_path)

# An interpreter that copies nothing: on Windows the test helper, which
# stands in for one.
COPIES_NOTHING = windows_path(VTSETENV) if WINDOWS else "/bin/true"


class ConvertTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def convert(self, name, data, expected_list, count, args=None):
        self.dir.write(name, data)
        r = run(args or [name], self.dir.path)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(r.stdout, TITLE + progress(count) + summary(count))
        self.assertEqual(r.stderr, b"")
        self.assertEqual(self.dir.read(name), expected_list)
        return r

    def assert_error(self, r, message, status):
        self.assertRegex(r.stdout, report_re(message))
        self.assertTrue(r.stdout.startswith(TITLE))
        self.assertEqual(r.returncode, status, shown(r))

    def test_three_line_example(self):
        data = b"1.0 2.0 3.0\r\n\r\n4.0 5.0 6.0\r\n"
        self.convert("DATA.TXT", data, b"'((1.0 2.0 3.0)\r\n  (4.0 5.0 6.0)\r\n )\r\n", 2)
        self.assertEqual(self.dir.read("DATA.BAK"), data)

    def test_trimming_example(self):
        data = b"1.0 2.0 3.0\r\n   4.0 5.0 6.0   \r\n\r\n7.0 8.0 9.0"
        self.convert("DATA.TXT", data,
                     b"'((1.0 2.0 3.0)\r\n  (4.0 5.0 6.0)\r\n  (7.0 8.0 9.0)\r\n )\r\n", 3)
        self.assertEqual(self.dir.read("DATA.BAK"), data)

    def test_bytes_pass_through(self):
        data = b'\t1,"a";(\x80\xff\t\r\n  \r\n1.0   2.0\x1ajunk after end'
        self.convert("DATA.TXT", data, b"'((\t1,\"a\";(\x80\xff\t)\r\n  (1.0   2.0)\r\n )\r\n", 2)
        self.assertEqual(self.dir.read("DATA.BAK"), data)

    def test_empty_and_blank_only_files(self):
        for data in (b"", b"\r\n   \r\n\r\n", b"\x1a1.0"):
            with self.subTest(data=data):
                self.convert("DATA.TXT", data, b" )\r\n", 0)

    def test_lower_case_name_makes_upper_case_backup(self):
        data = b"1 2\r\n"
        self.convert("data.txt", data, b"'((1 2)\r\n )\r\n", 1)
        self.assertEqual(self.dir.names(), ["DATA.BAK", "data.txt"])
        self.assertEqual(self.dir.read("DATA.BAK"), data)

    def test_name_in_subfolder(self):
        for i, name in enumerate(("SUB\\PTS.TXT", "sub\\pts.txt", ".\\SUB\\..\\SUB\\PTS.TXT")):
            with self.subTest(name=name):
                data = b"%d\r\n" % i
                self.dir.write("SUB/PTS.TXT", data)
                r = run([name], self.dir.path)
                self.assertEqual(r.returncode, 0, shown(r))
                self.assertEqual(self.dir.read("SUB/PTS.TXT"), b"'((%d)\r\n )\r\n" % i)
                self.assertEqual(self.dir.read("SUB/PTS.BAK"), data)

    def test_longest_name_the_interpreter_takes(self):
        folders = "".join("D%07d\\" % i for i in range(5))
        name = folders + "DATA0001.TXT"
        self.assertEqual(len(name), 57)
        path = name.replace("\\", "/")
        self.dir.write(path, b"x\r\n")
        r = run([name], self.dir.path)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read(path), b"'((x)\r\n )\r\n")

    def test_names_refused_before_anything_is_touched(self):
        cases = [
            (["ABC"], b"Illegal function call", 5),
            # 58 characters in parts that 8.3 keeps whole.
            (["D0000000\\" * 4 + "D0000000.DIR\\DATA0.TXT"], b"Illegal function call", 5),
            (["DATA.TXT", "X"], b"Bad file name", 64),
            (["DATA+.TXT"], b"Bad file name", 64),
            (["SUB/DATA.TXT"], b"Bad file name", 64),
        ]
        self.dir.write("DATA.TXT", b"keep\r\n")
        for args, message, status in cases:
            with self.subTest(args=args):
                r = run(args, self.dir.path)
                self.assert_error(r, message, status)
                self.assertEqual(self.dir.names(), ["DATA.TXT"])
                self.assertEqual(self.dir.read("DATA.TXT"), b"keep\r\n")

    def test_converting_a_backup_name_is_refused(self):
        self.dir.write("DATA.BAK", b"1 2\r\n")
        r = run(["data.bak"], self.dir.path)
        self.assert_error(r, b"File already open", 55)
        self.assertEqual(self.dir.read("DATA.BAK"), b"1 2\r\n")

    def test_missing_input(self):
        r = run(["NONE.TXT"], self.dir.path)
        self.assert_error(r, b"File not found", 53)
        self.assertEqual(self.dir.names(), [])

    def test_failed_copy_leaves_input_alone(self):
        # An interpreter that copies nothing: a stale backup must not be
        # converted over the input.
        self.dir.write("DATA.TXT", b"new data\r\n")
        self.dir.write("DATA.BAK", b"old data\r\n")
        r = run(["DATA.TXT"], self.dir.path, env={"COMSPEC": COPIES_NOTHING})
        self.assert_error(r, b"Path/File access error", 75)
        self.assertEqual(self.dir.read("DATA.TXT"), b"new data\r\n")
        self.assertEqual(self.dir.read("DATA.BAK"), b"old data\r\n")

    def test_missing_interpreter(self):
        self.dir.write("DATA.TXT", b"1\r\n")
        r = run(["DATA.TXT"], self.dir.path, env={"COMSPEC": "/nonexistent/shell"})
        self.assert_error(r, b"Illegal function call", 5)
        self.assertEqual(self.dir.names(), ["DATA.TXT"])

    def test_backup_linked_to_input(self):
        # A link under the backup name is refused, wherever it leads.
        self.dir.write("DATA.TXT", b"1 2\r\n")
        os.symlink("DATA.TXT", self.dir.join("DATA.BAK"))
        r = run(["DATA.TXT"], self.dir.path)
        self.assert_error(r, b"Path/File access error", 75)
        self.assertRegex(r.stdout, report_re(reason=b"DATA.BAK is a symbolic link"))
        self.assertEqual(self.dir.read("DATA.TXT"), b"1 2\r\n")


if __name__ == "__main__":
    vtharness.main()
