"""The Windows profile of the end-to-end scripts (tests/windows_profile.txt)
holds: every name in it is a script, class or case that exists, every
script applies it, and no script but the harness puts the launcher in
front of a program."""
import ast
import os
import unittest

import vtharness

TESTS = os.path.dirname(os.path.abspath(__file__))


def script_tree(name):
    with open(os.path.join(TESTS, name + ".py")) as f:
        return ast.parse(f.read())


def defined(tree, path):
    """Whether `path` (Class or Class.method) is defined in the module."""
    body = tree.body
    for part in path:
        found = [n for n in body
                 if isinstance(n, (ast.ClassDef, ast.FunctionDef)) and n.name == part]
        if not found:
            return False
        body = found[0].body
    return True


class WindowsProfileTest(unittest.TestCase):
    def test_every_name_in_the_profile_exists_and_says_why(self):
        profile = vtharness.windows_profile()
        self.assertTrue(profile)
        for name, reason in profile.items():
            with self.subTest(name=name):
                parts = name.split(".")
                self.assertTrue(os.path.exists(os.path.join(TESTS, parts[0] + ".py")))
                self.assertFalse(parts[0].endswith("_windows"))
                self.assertFalse(parts[0].endswith("_posix"))
                self.assertGreater(len(parts), 1, "a whole script is named *_posix.py")
                self.assertTrue(defined(script_tree(parts[0]), parts[1:]))
                self.assertGreater(len(reason.split()), 2)

    def test_scripts_apply_the_profile_and_start_programs_one_way(self):
        for name in sorted(os.listdir(TESTS)):
            if not (name.startswith("test_") and name.endswith(".py")):
                continue
            with self.subTest(script=name):
                with open(os.path.join(TESTS, name)) as f:
                    text = f.read()
                self.assertIn("\n    vtharness.main()\n", text)
                tree = ast.parse(text)
                used = {n.id for n in ast.walk(tree) if isinstance(n, ast.Name)}
                used |= {a.name for n in ast.walk(tree) if isinstance(n, ast.ImportFrom)
                         for a in n.names}
                used |= {n.attr for n in ast.walk(tree) if isinstance(n, ast.Attribute)}
                self.assertNotIn("LAUNCHER", used)


if __name__ == "__main__":
    vtharness.main()
