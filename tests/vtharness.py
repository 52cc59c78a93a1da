"""Shared helpers for the end-to-end tests: paths of the built programs and
runs in scratch folders."""
import os
import shlex
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VORTELAN = os.environ.get("VORTELAN", os.path.join(ROOT, "build", "vortelan"))
VTCOMMAND = os.environ.get("VTCOMMAND", os.path.join(ROOT, "build", "vtcommand"))
# What starts the programs: nothing for the host's own, or an emulator
# such as Wine for a cross-built Windows program.
LAUNCHER = shlex.split(os.environ.get("VORTELAN_LAUNCHER", ""))
WINDOWS = VORTELAN.endswith(".exe")
# Under an emulator that sets COMSPEC itself, a run with a COMSPEC of its
# own goes through this program, which sets it (tests/set_env_win32.cpp).
VTSETENV = os.environ.get("VTSETENV")


def interpreter_args(command):
    """The arguments that hand an interpreter "/C command". A Windows program
    reads its command line as one text: handed as words, the command arrives
    unquoted, as an interpreter is handed it."""
    return ["/C"] + (command.split(" ") if WINDOWS else [command])


def windows_path(host_path):
    """The name of a host file as Wine's Windows programs see it (drive Z: is /)."""
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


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
    env = dict(env or {})
    argv = [program or VORTELAN] + list(args)
    if WINDOWS and "COMSPEC" in env:
        argv = [VTSETENV, "COMSPEC=" + env.pop("COMSPEC"), windows_path(argv[0])] + argv[1:]
    full_env.update(env)
    return subprocess.run(LAUNCHER + argv, cwd=cwd, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env,
                          timeout=timeout)
