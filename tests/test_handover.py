"""End to end: what the program hands the command interpreter, and what the
interpreter's copy gives the backup, on real files."""
import os
import shutil
import stat
import unittest

import vtharness
from vtharness import VORTELAN, VTCOMMAND, VTSETENV, WINDOWS, run, scratch, shown, windows_path

DATA = b"1 2\r\n3 4\r\n"
LIST = b"'((1 2)\r\n  (3 4)\r\n )\r\n"


class HandoverTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def test_longest_name_keeps_its_redirection_to_nul(self):
        # 57 characters, folders included: a copy command of 124.
        name = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF.TXT"
        self.assertEqual(len(name), 57)
        host = name.replace("\\", "/")
        self.dir.write(host, DATA)
        self.dir.write("NU", b"upper\r\n")
        self.dir.write("nu", b"lower\r\n")
        r = run([name], self.dir.path)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read(host), LIST)
        self.assertEqual(self.dir.read(host[:-4] + ".BAK"), DATA)
        self.assertEqual(self.dir.read("NU"), b"upper\r\n")
        self.assertEqual(self.dir.read("nu"), b"lower\r\n")
        self.assertEqual(self.dir.names(), ["AAAAAAAA", "NU", "nu"])

    def test_backup_is_never_more_open_than_the_input(self):
        # (input mode, umask, mode of an older backup or None): the backup
        # gets the input's bits less the umask, as cp gives them.
        cases = [(0o600, 0o022, None), (0o640, 0o022, None), (0o666, 0o027, None),
                 (0o755, 0o022, None), (0o600, 0o022, 0o644), (0o644, 0o022, 0o600)]
        for mode, mask, old in cases:
            with self.subTest(mode=oct(mode), umask=oct(mask), old=old and oct(old)):
                path = self.dir.write("D.TXT", DATA)
                os.chmod(path, mode)
                bak = self.dir.join("D.BAK")
                if old is not None:
                    self.dir.write("D.BAK", b"an older backup\r\n")
                    os.chmod(bak, old)
                elif os.path.exists(bak):
                    os.unlink(bak)
                saved = os.umask(mask)
                try:
                    r = run(["D.TXT"], self.dir.path)
                finally:
                    os.umask(saved)
                self.assertEqual(r.returncode, 0, shown(r))
                self.assertEqual(self.dir.read("D.BAK"), DATA)
                # Windows has no permission bits: a copy gets the rights
                # of its folder, as cmd.exe gives them.
                if not WINDOWS:
                    self.assertEqual(stat.S_IMODE(os.stat(bak).st_mode), mode & ~mask)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)

    def test_supplied_comspec_is_inherited_by_the_interpreter(self):
        # A copy of the program beside a companion that records its
        # environment before it does the copy.
        bin_dir = scratch(self, programs=True).path
        shutil.copy(VORTELAN, os.path.join(bin_dir, "vortelan"))
        companion = os.path.join(bin_dir, "vtcommand")
        with open(companion, "w") as f:
            f.write('#!/bin/sh\nenv > "%s/env.out"\nexec "%s" "$@"\n' % (self.dir.path, VTCOMMAND))
        os.chmod(companion, 0o755)
        work = self.dir.join("work")
        os.mkdir(work)
        with open(os.path.join(work, "DATA.TXT"), "wb") as f:
            f.write(DATA)
        r = run(["DATA.TXT"], work, program=os.path.join(bin_dir, "vortelan"))
        self.assertEqual(r.returncode, 0, shown(r))
        entries = self.dir.read("env.out").decode().splitlines()
        expected = "COMSPEC=C:" + companion.replace("/", "\\")
        self.assertIn(expected, entries)
        self.assertEqual([e for e in entries if e.startswith("COMSPEC=")], [expected])
        with open(os.path.join(work, "DATA.BAK"), "rb") as f:
            self.assertEqual(f.read(), DATA)

    @unittest.skipUnless(WINDOWS, "the POSIX form is the test above")
    def test_supplied_comspec_is_inherited_by_the_interpreter_on_windows(self):
        # Beside the program, as its companion, the test helper that
        # records its environment and copies nothing.
        bin_dir = scratch(self, programs=True).path
        shutil.copy(VORTELAN, os.path.join(bin_dir, "vortelan.exe"))
        companion = os.path.join(bin_dir, "vtcommand.exe")
        shutil.copy(VTSETENV, companion)
        work = self.dir.join("work")
        os.mkdir(work)
        with open(os.path.join(work, "DATA.TXT"), "wb") as f:
            f.write(DATA)
        r = run(["DATA.TXT"], work, env={"COMSPEC": ""},
                program=os.path.join(bin_dir, "vortelan.exe"))
        self.assertEqual(r.returncode, 53, shown(r))  # nothing was copied
        with open(os.path.join(work, "ENV.OUT"), "rb") as f:
            entries = f.read().decode().splitlines()
        comspec = [e for e in entries if e.upper().startswith("COMSPEC=")]
        self.assertEqual([e.upper() for e in comspec],
                         ["COMSPEC=" + windows_path(companion).upper()])


if __name__ == "__main__":
    vtharness.main()
