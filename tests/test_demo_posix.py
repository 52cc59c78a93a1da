"""`make demo`: the sample converted in a scratch folder, shown, and the
folder removed afterwards, whether the run succeeds or not.

POSIX only: the POSIX front door, `make demo`."""
import os
import subprocess
import unittest

import vtharness
from vtharness import BUILD, ROOT, clean_env, list_of, scratch

DEMO = os.path.join(ROOT, "tests", "demo.sh")


class DemoTest(unittest.TestCase):
    def demo(self, build):
        tmp = scratch(self)
        r = subprocess.run(["sh", DEMO, build], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=clean_env({"TMPDIR": tmp.path}), timeout=60)
        return r, tmp.names()

    def test_shows_the_result_and_leaves_nothing(self):
        with open(os.path.join(ROOT, "samples", "POINTS.TXT"), "rb") as f:
            sample = f.read()
        r, left = self.demo(BUILD)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"== POINTS.TXT now holds:\n" + list_of(sample) + b"== POINTS.BAK holds:\n" +
                      sample, r.stdout)
        self.assertEqual(left, [])

    def test_a_failed_run_leaves_nothing_either(self):
        failing = scratch(self, programs=True)
        program = failing.write("vortelan", b"#!/bin/sh\nexit 3\n")
        os.chmod(program, 0o755)
        r, left = self.demo(failing.path)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(left, [])


if __name__ == "__main__":
    vtharness.main()
