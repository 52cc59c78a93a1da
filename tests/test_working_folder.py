"""End to end: names relative to the working folder reach the real one, by
its host bytes and at any depth, for the program and its interpreter."""
import os
import unittest

import vtharness
from vtharness import VTCOMMAND, WINDOWS, interpreter_args, run, scratch, shown

DATA = b"1 2\r\n3 4\r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"
UTF8 = {"LC_ALL": "C.UTF-8"}


class WorkingFolderTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def test_folder_with_no_cp437_form_is_used_by_its_own_bytes(self):
        # The sibling is named by the folder's bytes read as CP437: the
        # folder a translation of the working folder's name would reach.
        folder = "\u65e5\u672c"
        sibling = folder.encode().decode("cp437")
        self.dir.write(os.path.join(folder, "DATA.TXT"), DATA)
        self.dir.write(os.path.join(sibling, "DATA.TXT"), b"the sibling's\r\n")
        work = self.dir.join(folder)
        r = run(["DATA.TXT"], work, env=UTF8)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read(os.path.join(folder, "DATA.TXT")), LIST)
        self.assertEqual(self.dir.read(os.path.join(folder, "DATA.BAK")), DATA)
        self.assertEqual(self.dir.read(os.path.join(sibling, "DATA.TXT")), b"the sibling's\r\n")
        self.assertEqual(sorted(os.listdir(self.dir.join(sibling))), ["DATA.TXT"])
        # The same for a name into a subfolder and the interpreter alone.
        self.dir.write(os.path.join(folder, "sub", "x.txt"), b"x")
        self.dir.write(os.path.join(sibling, "sub", "x.txt"), b"y")
        r = run(interpreter_args("copy sub\\x.txt sub\\x.bak>nul"), work, env=UTF8, program=VTCOMMAND)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read(os.path.join(folder, "sub", "x.bak")), b"x")
        self.assertFalse(self.dir.exists(os.path.join(sibling, "sub", "x.bak")))

    def test_deep_working_folders(self):
        # On Windows the backup's whole name stays within the host's path
        # limit of 260, which cmd.exe's copy keeps to.
        for depth in [130, 200, 240 if WINDOWS else 300]:
            with self.subTest(depth=depth):
                # Long host names, as a host folder has them; the whole
                # path is `depth` characters.
                work = self.dir.path
                while len(work) < depth:
                    work = os.path.join(work, "folder name %03d" % len(work))
                work = work[:depth]
                os.makedirs(work)
                self.assertEqual(len(work), depth)
                with open(os.path.join(work, "DATA.TXT"), "wb") as f:
                    f.write(DATA)
                r = run(["DATA.TXT"], work)
                self.assertEqual(r.returncode, 0, shown(r))
                with open(os.path.join(work, "DATA.TXT"), "rb") as f:
                    self.assertEqual(f.read(), LIST)
                with open(os.path.join(work, "DATA.BAK"), "rb") as f:
                    self.assertEqual(f.read(), DATA)
                # What the user gives keeps its limits: 130 characters from
                # a folder of the working one are refused.
                long_name = "\\".join(["AAAAAAAA"] * 14) + "\\A.TXT"
                r = run(interpreter_args("copy DATA.BAK " + long_name), work, program=VTCOMMAND)
                self.assertEqual(r.returncode, 1, shown(r))
                self.assertTrue(r.stdout.startswith(b"File creation error\r\n"), r.stdout)


if __name__ == "__main__":
    vtharness.main()
