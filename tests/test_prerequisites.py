"""The check `make` runs first: one line naming the Debian packages a step
lacks, failing only for those the step cannot do without; and the README's
install line names the same packages."""
import os
import re
import subprocess
import unittest

from vtharness import ROOT, clean_env, scratch

SCRIPT = os.path.join(ROOT, "cmake", "prerequisites.sh")


class PrerequisitesTest(unittest.TestCase):
    def path_without(self, commands):
        """A PATH of links to every command on this one but `commands`."""
        farm = scratch(self, programs=True)
        for folder in os.environ.get("PATH", "").split(":"):
            if not os.path.isdir(folder):
                continue
            for name in os.listdir(folder):
                if name not in commands and not farm.exists(name):
                    os.symlink(os.path.join(folder, name), farm.join(name))
        return farm.path

    def check(self, step, without=(), env=None):
        extra = {"PATH": self.path_without(set(without))}
        extra.update(env or {})
        return subprocess.run(["sh", SCRIPT, step], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=clean_env(extra), text=True, timeout=60)

    def test_missing_packages_in_one_line(self):
        cases = [
            # step, commands taken away, compilers named, status, packages named
            ("build", ["cmake"], {}, 1, "cmake (needed)"),
            ("build", [], {"CXX": "no-such-c++"}, 1, "g++ (needed)"),
            ("test", [], {"SANITIZE_CXX": "no-such-clang++"}, 1, "clang (needed)"),
            ("test", ["tmux", "lintian"], {}, 0, "tmux lintian (their tests are skipped)"),
            ("test", ["readelf", "tmux"], {}, 1,
             "binutils (needed), tmux (their tests are skipped)"),
        ]
        for step, without, env, status, named in cases:
            with self.subTest(step=step, without=without, env=env):
                r = self.check(step, without, env)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("missing Debian packages: %s; install with: sudo apt-get install " %
                              named, r.stderr)

    def test_a_step_does_not_ask_for_what_only_a_later_one_needs(self):
        r = self.check("build", ["tmux", "readelf", "lintian"], {"SANITIZE_CXX": "no-such"})
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_readme_install_line_names_what_make_test_needs(self):
        with open(os.path.join(ROOT, "README.md")) as f:
            lines = re.findall(r"^sudo apt-get install (.*)$", f.read(), re.M)
        listed = subprocess.run(["sh", SCRIPT, "--list", "test"], stdout=subprocess.PIPE,
                                text=True, check=True).stdout.split()
        self.assertIn(sorted(listed), [sorted(line.split()) for line in lines])


if __name__ == "__main__":
    unittest.main()
