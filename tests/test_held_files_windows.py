"""End to end, Windows only: the files a run holds, in Windows' own terms,
as far as Wine shows them: a backup name that is the 8.3 alias of another
long-named file, the access rights the backup gets, a link to a folder and
hard links under the names, read-only files."""
import os
import shutil
import stat
import unittest

import vtharness
from vtharness import VORTELAN, VTCOMMAND, report_re, run, run_cmd, scratch, shown


class HeldFilesWindowsTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def alias_of(self, name):
        """The 8.3 alias the host gives `name`, from cmd.exe's listing of
        the folder with aliases (the column before the long name); None
        where the host gives it none."""
        r = run_cmd(["dir", "/x"], self.dir.path)
        self.assertEqual(r.returncode, 0, shown(r))
        for line in r.stdout.decode("ascii", "replace").splitlines():
            if line.endswith(" " + name):
                before = line[:-len(name)].split()
                if before and "~" in before[-1]:
                    return before[-1]
        return None

    def test_a_backup_name_that_is_the_alias_of_another_file_is_refused(self):
        self.dir.write("survey notes.bak", b"another file's only data\r\n")
        alias = self.alias_of("survey notes.bak")
        if alias is None:
            self.skipTest("the volume makes no 8.3 aliases")
        # An input of its own whose backup name is that alias.
        name = alias[:-4] + ".TXT"
        self.dir.write(name, b"1 2\r\n")
        r = run([name], self.dir.path)
        self.assertEqual(r.returncode, 64, shown(r))
        self.assertRegex(r.stdout, report_re(b"Bad file name", reason=b"is the short name of"))
        self.assertEqual(self.dir.read("survey notes.bak"), b"another file's only data\r\n")
        self.assertEqual(self.dir.read(name), b"1 2\r\n")
        self.assertEqual(sorted(self.dir.names()), sorted([name, "survey notes.bak"]))

    def test_an_input_named_by_its_alias_converts(self):
        self.dir.write("survey notes.txt", b"1 2\r\n")
        alias = self.alias_of("survey notes.txt")
        if alias is None:
            self.skipTest("the volume makes no 8.3 aliases")
        r = run([alias], self.dir.path)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read("survey notes.txt"), b"'((1 2)\r\n )\r\n")
        self.assertEqual(self.dir.read(alias[:-4] + ".BAK"), b"1 2\r\n")

    def test_the_backup_gets_the_input_rights(self):
        # Wine keeps access rights as permission bits: a file that other
        # users may not read has a DACL that lets no one else in, and a
        # backup with the folder's rights, or an older backup's, would be
        # readable by all.
        folder = scratch(self, programs=True)
        for path in (VORTELAN, VTCOMMAND):
            shutil.copy(path, folder.path)
        companion = os.path.join(folder.path, os.path.basename(VORTELAN))
        for interpreter in ("cmd.exe", "companion"):
            for older in (False, True):
                with self.subTest(interpreter=interpreter, older=older):
                    d = scratch(self)
                    d.write("DATA.TXT", b"1 2\r\n")
                    os.chmod(d.join("DATA.TXT"), 0o600)
                    if older:
                        d.write("DATA.BAK", b"older\r\n")
                        os.chmod(d.join("DATA.BAK"), 0o644)
                    if interpreter == "cmd.exe":
                        r = run(["DATA.TXT"], d.path)
                    else:
                        r = run(["DATA.TXT"], d.path, env={"COMSPEC": ""}, program=companion)
                    self.assertEqual(r.returncode, 0, shown(r))
                    self.assertEqual(d.read("DATA.BAK"), b"1 2\r\n")
                    mode = stat.S_IMODE(os.stat(d.join("DATA.BAK")).st_mode)
                    self.assertEqual(mode & 0o007, 0, oct(mode))

    def test_a_link_to_a_folder_under_the_backup_name_is_refused_before_the_copy(self):
        # Wine shows the host's symbolic link to a folder as a reparse
        # point; cmd.exe's copy would write the input into that folder.
        os.mkdir(self.dir.join("elsewhere"))
        os.symlink("elsewhere", self.dir.join("DATA.BAK"))
        self.dir.write("DATA.TXT", b"1 2\r\n")
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 75, shown(r))
        self.assertRegex(r.stdout, report_re(b"Path/File access error",
                                             reason=b"DATA.BAK is a symbolic link"))
        self.assertEqual(os.listdir(self.dir.join("elsewhere")), [])
        self.assertEqual(self.dir.read("DATA.TXT"), b"1 2\r\n")

    def test_hard_links_of_the_input_or_the_backup_are_refused_before_the_copy(self):
        # Wine counts a file's names as the host does.
        self.dir.write("NOTES.TXT", b"another file's data\r\n")
        self.dir.write("DATA.TXT", b"1 2\r\n")
        self.dir.write("SNAP.DAT", b"3 4\r\n")
        os.link(self.dir.join("NOTES.TXT"), self.dir.join("DATA.BAK"))
        os.link(self.dir.join("SNAP.DAT"), self.dir.join("SNAP.TXT"))
        for name, reason in (("DATA.TXT", b"DATA.BAK has other names"),
                             ("SNAP.TXT", b"SNAP.TXT has other names")):
            with self.subTest(name=name):
                r = run([name], self.dir.path)
                self.assertEqual(r.returncode, 75, shown(r))
                self.assertRegex(r.stdout, report_re(b"Path/File access error", reason=reason))
        self.assertEqual(self.dir.read("NOTES.TXT"), b"another file's data\r\n")
        self.assertEqual(self.dir.read("DATA.TXT"), b"1 2\r\n")
        self.assertEqual(self.dir.read("SNAP.DAT"), b"3 4\r\n")
        self.assertFalse(self.dir.exists("SNAP.BAK"))

    def test_a_read_only_input_is_refused_before_the_copy(self):
        # Wine shows a file without write rights as one with the read-only
        # attribute, which Windows never opens for writing.
        self.dir.write("DATA.TXT", b"1 2\r\n")
        os.chmod(self.dir.join("DATA.TXT"), 0o444)
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 75, shown(r))
        self.assertEqual(self.dir.read("DATA.TXT"), b"1 2\r\n")
        self.assertFalse(self.dir.exists("DATA.BAK"))

    def test_a_read_only_older_backup_is_made_writable_and_replaced(self):
        self.dir.write("DATA.TXT", b"1 2\r\n")
        self.dir.write("DATA.BAK", b"older\r\n")
        os.chmod(self.dir.join("DATA.BAK"), 0o444)
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read("DATA.BAK"), b"1 2\r\n")
        self.assertTrue(os.stat(self.dir.join("DATA.BAK")).st_mode & stat.S_IWUSR)


if __name__ == "__main__":
    vtharness.main()
