"""Shared helpers for the end-to-end tests: paths of the built programs and
runs in scratch folders."""
import os
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VORTELAN = os.environ.get("VORTELAN", os.path.join(ROOT, "build", "vortelan"))
VTCOMMAND = os.environ.get("VTCOMMAND", os.path.join(ROOT, "build", "vtcommand"))


class Scratch:
    """A short-named scratch folder (absolute names are limited in length)."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="vt", dir="/tmp")

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def join(self, *parts):
        return os.path.join(self.path, *parts)

    def write(self, name, data):
        full = self.join(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def read(self, name):
        with open(self.join(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.join(name))

    def names(self):
        return sorted(os.listdir(self.path))


def run(args, cwd, stdin=b"", env=None, timeout=60, program=None):
    """Runs the program with redirected standard input and output."""
    full_env = dict(os.environ)
    full_env.pop("COMSPEC", None)
    full_env.pop("NO87", None)
    if env:
        full_env.update(env)
    return subprocess.run([program or VORTELAN] + list(args), cwd=cwd, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env,
                          timeout=timeout)
