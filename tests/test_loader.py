"""The AutoLISP loader lisp/vt-load.lsp reads files the program converted
back as the rows of their data, numbers as numbers, through a real Lisp
reader (SBCL, with tests/autolisp.lisp standing in for the few AutoLISP
functions the loader uses)."""
import os
import shutil
import subprocess
import unittest

import vtharness
from vtharness import SOURCE, run, scratch

LOADER = os.path.join(SOURCE, "lisp", "vt-load.lsp")
SHIM = os.path.join(SOURCE, "tests", "autolisp.lisp")


def real(text):
    return ("real", float(text))


class LoaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sbcl = shutil.which("sbcl")
        if cls.sbcl is None:
            raise unittest.SkipTest("no sbcl (Debian package sbcl): the AutoLISP loader is not read")

    def load(self, folder, names):
        """What vt-load gives for each file: a list of rows of (kind, value),
        or None for nil."""
        r = subprocess.run([self.sbcl, "--script", SHIM, LOADER] + [folder.join(n) for n in names],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
        results, rows = [], []
        for line in r.stdout.splitlines():
            if line == "end":
                results.append(rows)
                rows = []
            elif line == "nil":
                rows = None
            else:
                row = []
                for item in line.split(" "):
                    kind, _, value = item.partition(":")
                    row.append((kind, float(value) if kind == "real" else
                                int(value) if kind == "integer" else value))
                rows.append(row)
        self.assertEqual(len(results), len(names), r.stdout)
        return results

    def convert(self, folder, name, data):
        folder.write(name, data)
        r = run([name], folder.path)
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_converted_files_come_back_as_their_rows(self):
        folder = scratch(self)
        with open(os.path.join(SOURCE, "samples", "POINTS.TXT"), "rb") as f:
            self.convert(folder, "POINTS.TXT", f.read())
        self.convert(folder, "MIXED.TXT",
                     b"100 -7 0\r\n\r\n   1.5e3 -0.5  \r\n\"P1\" 2.5 TAG\r\n42\r\n")
        # The same list as a host reads it that drops the CR of each line end.
        folder.write("LF.LSP", folder.read("MIXED.TXT").replace(b"\r\n", b"\n"))
        points, mixed, lf = self.load(folder, ["POINTS.TXT", "MIXED.TXT", "LF.LSP"])
        self.assertEqual(points, [[real("1.0"), real("2.0"), real("3.0")],
                                  [real("4.0"), real("5.0"), real("6.0")],
                                  [real("7.0"), real("8.0"), real("9.0")],
                                  [real("10.5"), real("-2.25"), real("0.0")]])
        expected = [[("integer", 100), ("integer", -7), ("integer", 0)],
                    [real("1.5e3"), real("-0.5")],
                    [("string", '"P1"'), real("2.5"), ("symbol", "TAG")],
                    [("integer", 42)]]
        self.assertEqual(mixed, expected)
        self.assertEqual(lf, expected)

    def test_nil_for_no_rows_and_for_what_is_no_converted_file(self):
        folder = scratch(self)
        self.convert(folder, "BLANK.TXT", b"   \r\n\r\n")
        self.assertEqual(folder.read("BLANK.TXT"), b" )\r\n")
        # Data not converted is never read, nor what a file says evaluated.
        folder.write("DATA.TXT", b"1 2 3\r\n")
        folder.write("CODE.LSP", b"(setq hit T)\r\n")
        self.assertEqual(self.load(folder, ["BLANK.TXT", "DATA.TXT", "CODE.LSP", "NONE.TXT"]),
                         [None] * 4)


if __name__ == "__main__":
    vtharness.main()
