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

    def test_rows_users_have_as_autolisp_reads_them(self):
        folder = scratch(self)
        files = {
            # A comma is no separator: each CSV value joins its neighbours.
            "CSV.TXT": b"1.0,2.0,3.0\r\n4.5, 5.5, 6.5\r\n",
            # Words are upper-cased symbols, quoted text a string.
            "WORDS.TXT": b"tree 1 2\r\n\"P1\" 3 4\r\n",
            # A byte-order mark joins the first value.
            "BOM.TXT": b"\xef\xbb\xbf1 2 3\r\n4 5 6\r\n",
            # Past 32 bits an integer is a real; "1." is a real too.
            "NUMBERS.TXT": b"2147483647 -2147483648 2147483648 12345678901\r\n"
                           b"1. 1e300 -1e-300 0.5\r\n",
        }
        for name, data in files.items():
            self.convert(folder, name, data)
        csv, words, bom, numbers = self.load(folder, list(files))
        self.assertEqual(csv, [[("symbol", "1.0,2.0,3.0")],
                               [("symbol", "4.5,"), ("symbol", "5.5,"), real("6.5")]])
        self.assertEqual(words, [[("symbol", "TREE"), ("integer", 1), ("integer", 2)],
                                 [("string", '"P1"'), ("integer", 3), ("integer", 4)]])
        self.assertEqual(bom[0][0][0], "symbol")
        self.assertTrue(bom[0][0][1].endswith("1"), bom)
        self.assertEqual(bom[1], [("integer", 4), ("integer", 5), ("integer", 6)])
        self.assertEqual(numbers, [[("integer", 2147483647), ("integer", -2147483648),
                                    real("2147483648"), real("12345678901")],
                                   [real("1"), real("1e300"), real("-1e-300"), real("0.5")]])
        # What the manual says to do first for CSV: the values as numbers.
        self.convert(folder, "TR.TXT", files["CSV.TXT"].replace(b",", b" "))
        self.assertEqual(self.load(folder, ["TR.TXT"]),
                         [[[real("1.0"), real("2.0"), real("3.0")],
                           [real("4.5"), real("5.5"), real("6.5")]]])

    def test_nil_for_a_row_the_reader_cannot_take(self):
        folder = scratch(self)
        rows = {
            "SEMI.TXT": b"1 2 ; the first point\r\n",   # the comment takes the row's )
            "QUOTE.TXT": b"5\" 2\r\n",                  # a string with no end
            "PAREN.TXT": b"(1 2\r\n",
            "DOT.TXT": b".5 -.25\r\n",                   # a number needs a digit before its dot
        }
        for name, data in rows.items():
            self.convert(folder, name, b"1 2 3\r\n" + data)
        # The one long row a file with Unix line ends gave, and a list cut short.
        folder.write("LONG.TXT", b"'((1 2 3\n4 5 6\n7 8 9)\r\n )\r\n")
        folder.write("CUT.TXT", b"'((1 2 3)\r\n  (4 5 6)\r\n")
        names = list(rows) + ["LONG.TXT", "CUT.TXT"]
        self.assertEqual(self.load(folder, names), [None] * len(names))


if __name__ == "__main__":
    vtharness.main()
