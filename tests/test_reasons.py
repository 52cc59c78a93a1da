"""End to end: the line that says why a run was refused, after the report:
the file as the user types it to the host's shell, the rule, and what to
type where there is a remedy. Nothing is made by a refused run."""
import os
import unittest

import vtharness
from vtharness import WINDOWS, report_re, run, scratch, shown

USAGE = b"vortelan /?" if WINDOWS else b"vortelan --help"
LONG_PART = (b"names are at most 8 characters, a dot and 3: use its short name (dir /x)" if WINDOWS
             else b"names are at most 8 characters, a dot and 3; folders are separated by \\")
DEEP = "D0000000\\" * 4 + "D0000000.DIR\\DATA0.TXT"  # its copy command: 126 characters


def word(posix, windows):
    return windows if WINDOWS else posix


class ReasonLineTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("survey_points_2024.txt", b"1 2\r\n")
        self.dir.write("my points.txt", b"1 2\r\n")
        self.dir.write("Documents/pts.txt", b"1 2\r\n")
        self.dir.write(DEEP.replace("\\", "/"), b"1 2\r\n")

    def assert_refused(self, args, status, message, reason):
        before = sorted(os.walk(self.dir.path))
        r = run(args, self.dir.path, timeout=30)
        self.assertEqual(r.returncode, status, shown(r))
        self.assertRegex(r.stdout, report_re(message, reason=reason))
        self.assertEqual(sorted(os.walk(self.dir.path)), before, "nothing is made")

    def test_names_the_rules_refuse(self):
        cases = [
            # The command tail is upper-cased, as DOS hands it over; a name the
            # POSIX host holds is shown by the host's spelling.
            (["ab"], 5, b"Illegal function call",
             b"AB: names have at least 4 characters; the usage: " + USAGE),
            (["-h"], 5, b"Illegal function call",
             word(b"./-H", b"-H") + b": names have at least 4 characters; the usage: " + USAGE),
            (["survey_points_2024.txt"], 64, b"Bad file name",
             word(b"survey_points_2024.txt", b"SURVEY_POINTS_2024.TXT") + b": " + LONG_PART),
            (["my points.txt"], 64, b"Bad file name",
             word(b"'my points.txt'", b'"MY POINTS.TXT"') + b": a DOS name cannot hold a blank"),
            (["sub/pts.txt"], 64, b"Bad file name",
             b"A DOS name separates folders by \\, not /: " +
             word(b"'SUB\\PTS.TXT'", b"SUB\\PTS.TXT")),
            ([".profile"], 64, b"Bad file name",
             b".PROFILE: " + (LONG_PART if WINDOWS else b"a name starts with a dot only as . or ..")),
            (["\\..\\X.TXT"], 64, b"Bad file name",
             word(b"/../X.TXT", b"\\..\\X.TXT") + b": the name goes above the root folder"),
            ([DEEP], 5, b"Illegal function call",
             DEEP.replace("\\", word("/", "\\")).encode() +
             b": the copy command would be 126 characters, over 124: use a shorter name"),
        ]
        # A folder that the 8.3 rules cut: on Windows cmd.exe would copy the
        # long name; on POSIX the cut one reaches another file or none.
        if WINDOWS:
            cases.append((["Documents\\pts.txt"], 64, b"Bad file name",
                          b"DOCUMENTS\\PTS.TXT: " + LONG_PART))
        else:
            cases.append((["Documents\\pts.txt"], 64, b"Bad file name",
                          b"Documents: names are at most 8 characters, a dot and 3, and cut this "
                          b"one is another: rename it"))
        for args, status, message, reason in cases:
            with self.subTest(args=args):
                self.assert_refused(args, status, message, reason)

    def test_files_the_names_do_not_reach(self):
        sep = word("/", "\\").encode()
        self.assert_refused(["NONE.TXT"], 53, b"File not found", b"NONE.TXT: no such file")
        self.assert_refused(["NODIR\\X.TXT"], 76, b"Path not found",
                            b"NODIR" + sep + b"X.TXT: a folder on the way is not there")

    @unittest.skipIf(WINDOWS, "letter case and symbolic links of a POSIX host")
    def test_two_files_by_letter_case_and_a_link_to_nothing(self):
        self.dir.write("A.txt", b"1\r\n")
        self.dir.write("a.TXT", b"2\r\n")
        os.symlink("GONE.TXT", self.dir.join("LINK.TXT"))
        self.assert_refused(["a.txt"], 64, b"Bad file name",
                            b"A.TXT: more than one file has this name in other letter case: "
                            b"spell it as one")
        self.assert_refused(["LINK.TXT"], 53, b"File not found",
                            b"LINK.TXT: a symbolic link to a file that is not there")

    @unittest.skipUnless(WINDOWS, "characters that only cmd.exe reads as its own")
    def test_characters_cmd_reads_as_its_own(self):
        self.dir.write("A&B.TXT", b"1 2\r\n")
        self.assert_refused(["A&B.TXT"], 64, b"Bad file name",
                            b'"A&B.TXT": a DOS name cannot hold "&"')

    def test_names_of_windows_devices_are_never_opened(self):
        # On Windows each is a device whatever its extension: refused before
        # anything opens it. On POSIX each is a file name like any other.
        for name in ["COM1.TXT", "AUX.TXT", "LPT1.DAT"]:
            with self.subTest(name=name):
                if WINDOWS:
                    self.assert_refused([name], 75, b"Path/File access error",
                                        name.encode() + b" is the device " +
                                        name.split(".")[0].encode() +
                                        b" to Windows, whatever its extension: rename it")
                else:
                    self.assert_refused([name], 53, b"File not found",
                                        name.encode() + b": no such file")


if __name__ == "__main__":
    vtharness.main()
