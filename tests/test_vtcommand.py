"""The companion command interpreter on real files: `vtcommand /C command`."""
import os
import unittest

import vtharness
from vtharness import VTCOMMAND, WINDOWS, interpreter_args, run, scratch, shown

COPIED = b"        1 file(s) copied\r\n"
NONE_COPIED = b"        0 file(s) copied\r\n"
# Every byte value, 1Ah and 00h included, over more than one copy block.
BINARY = bytes(range(256)) * 300 + b"\x1a\x00tail\r\n\x1a"


class VtcommandTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def command(self, text, env=None):
        return run(interpreter_args(text), cwd=self.dir.path, env=env, program=VTCOMMAND)

    def test_copies_bytes_exactly_and_names_a_new_file_as_spelt(self):
        self.dir.write("data.txt", BINARY)
        r = self.command("copy DATA.TXT DATA.BAK>nul")
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(r.stdout, b"")
        self.assertEqual(self.dir.names(), ["DATA.BAK", "data.txt"])
        self.assertEqual(self.dir.read("DATA.BAK"), BINARY)
        self.assertEqual(self.dir.read("data.txt"), BINARY)

    def test_overwrites_an_existing_target_of_any_case(self):
        self.dir.write("Data.txt", b"new\r\n")
        self.dir.write("data.bak", b"an older and longer backup\r\n" * 50)
        r = self.command("copy DATA.TXT DATA.BAK")
        self.assertEqual((r.returncode, r.stdout), (0, COPIED), shown(r))
        self.assertEqual(self.dir.names(), ["Data.txt", "data.bak"])
        self.assertEqual(self.dir.read("data.bak"), b"new\r\n")

    def test_folders_absolute_names_and_empty_files(self):
        self.dir.write("Sub/In.txt", b"")
        # The scratch folder's drive: C: on a POSIX host, Wine's Z: for /.
        drive = "Z:" if WINDOWS else "C:"
        r = self.command("copy sub\\IN.TXT %s.\\SUB/OUT.BAK" % drive)
        self.assertEqual((r.returncode, r.stdout), (0, COPIED), shown(r))
        self.assertEqual(self.dir.read("Sub/OUT.BAK"), b"")

    def test_missing_source_copies_nothing(self):
        for name in ["NOPE.TXT", "NODIR\\NOPE.TXT"]:
            r = self.command("copy %s NOPE.BAK" % name)
            self.assertEqual(r.returncode, 1, shown(r))
            self.assertEqual(r.stdout, b"File not found - " + name.encode() + b"\r\n" + NONE_COPIED)
        self.assertEqual(self.dir.names(), [])

    def test_refuses_to_copy_a_file_onto_itself(self):
        self.dir.write("data.txt", BINARY)
        os.symlink("data.txt", self.dir.join("link.bak"))
        os.link(self.dir.join("data.txt"), self.dir.join("hard.bak"))
        for target in ["LINK.BAK", "hard.bak", "Data.Txt", ".\\DATA.TXT"]:
            r = self.command("copy DATA.TXT " + target)
            self.assertEqual(r.returncode, 1, target)
            self.assertEqual(r.stdout, b"File cannot be copied onto itself\r\n" + NONE_COPIED, target)
            self.assertEqual(self.dir.read("data.txt"), BINARY, target)

    def test_messages_follow_redirection(self):
        self.dir.write("a.txt", b"x")
        r = self.command("copy A.TXT B.BAK >msg.txt")
        self.assertEqual((r.returncode, r.stdout), (0, b""), shown(r))
        self.assertEqual(self.dir.read("msg.txt"), COPIED)
        r = self.command("copy MISSING.TXT B.BAK>MSG.TXT")
        self.assertEqual((r.returncode, r.stdout), (1, b""), shown(r))
        self.assertEqual(self.dir.read("msg.txt"), b"File not found - MISSING.TXT\r\n" + NONE_COPIED)
        r = self.command("copy A.TXT C.BAK>NUL")
        self.assertEqual((r.returncode, r.stdout), (0, b""), shown(r))
        self.assertEqual(self.dir.read("C.BAK"), b"x")
        self.assertEqual(self.dir.names(), ["B.BAK", "C.BAK", "a.txt", "msg.txt"])

    def test_asked_what_it_is_it_answers_as_a_tool(self):
        for word in ["/?", "--help", "--version"]:
            r = run([word], cwd=self.dir.path, program=VTCOMMAND)
            self.assertEqual(r.returncode, 0, shown(r))
            want = b"vtcommand (vortelan) " if word == "--version" else b"Usage: vtcommand /C copy"
            self.assertTrue(r.stdout.startswith(want), shown(r))
            self.assertNotIn(b"Bad command", r.stdout)
        self.assertEqual(self.dir.names(), [])

    def test_unknown_command(self):
        r = self.command("dir >nul")
        self.assertEqual((r.returncode, r.stdout), (1, b"Bad command or file name\r\n"), shown(r))

    def test_bad_names_copy_nothing(self):
        self.dir.write("a.txt", b"x")
        cases = [("copy LONGFILENAME.TXT X.BAK", b"Invalid filename or file not found"),
                 ("copy *.TXT X.BAK", b"Invalid filename or file not found"),
                 ("copy A.TXT Q:X.BAK", b"Invalid drive specification"),
                 ("copy A.TXT NODIR\\X.BAK", b"File creation error"),
                 ("copy", b"Required parameter missing")]
        for text, message in cases:
            r = self.command(text)
            self.assertEqual((r.returncode, r.stdout), (1, message + b"\r\n" + NONE_COPIED), text)
        self.assertEqual(self.dir.names(), ["a.txt"])

    def test_non_ascii_names_in_a_utf8_locale(self):
        self.dir.write("caf\u00e9.txt", b"x")
        r = self.command("copy CAF\u00e9.TXT CAF\u00e9.BAK>nul", env={"LC_ALL": "C.UTF-8"})
        self.assertEqual((r.returncode, r.stdout), (0, b""), shown(r))
        self.assertEqual(self.dir.read("CAF\u00e9.BAK"), b"x")
        # Only ASCII letters have a case on a POSIX host: the capital of an
        # accented letter is another character. Windows folds every letter.
        r = self.command("copy CAF\u00c9.TXT X.BAK", env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(r.returncode, 0 if WINDOWS else 1, shown(r))


if __name__ == "__main__":
    vtharness.main()
