"""Running a Kodal script headless for the e2e tests of the manual and the examples: a fresh
directory for its files and settings, the screen and the trace read back, and the local test
server (tests/net/test_server.py) when a script talks to one.

Imported by kodal_reference_test.py and examples_test.py.
"""
import os
import subprocess
import sys
from contextlib import contextmanager
from dataclasses import dataclass

from nixe_case import unescape

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(SOURCE, "tests", "net", "test_server.py")


@dataclass
class Run:
    status: int
    rows: list  # the screen's rows, trailing blanks and trailing empty rows removed
    trace: list  # (kind, detail), detail unescaped
    stderr: str

    def of(self, kind):
        return [detail for k, detail in self.trace if k == kind]

    @property
    def end(self):
        ends = self.of("end")
        return ends[-1] if ends else None


def environment(home, keys="", extra=None):
    """A run that sees nothing of the developer's own settings, files or services."""
    env = dict(os.environ)
    for name in ("TIREL_FRONTEND", "TIREL_KEYS_FILE", "TIREL_KEYS_CYCLE", "TIREL_TEMPO", "TIREL_RELOGIO", "OPENAI_API_KEY",
                 "NIXE_MODELO", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env.update({
        "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_STATE_HOME": os.path.join(home, "state"),
        "TIREL_AUDIO": "null", "TIREL_KEYS": keys,
        "TIREL_SCREEN": os.path.join(home, "tela"), "TIREL_TRACE": os.path.join(home, "traco"),
    })
    env.update(extra or {})
    return env


def write_ini(home, sections):
    """Tirel.ini from {section: {key: value}}."""
    folder = os.path.join(home, "config", "tirel")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Tirel.ini"), "wb") as f:
        for section, entries in sections.items():
            f.write(f"[{section}]\r\n".encode("cp1252"))
            for key, value in entries.items():
                f.write(f"{key}={value}\r\n".encode("cp1252"))


def read_text(path):
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8") as f:
        return f.read()


def start(command, env, cwd):
    return subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def finish(process, env, timeout=60):
    """Waits for a started run and reads what it left."""
    try:
        _, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        _, stderr = process.communicate()
    rows = [row.rstrip() for row in read_text(env["TIREL_SCREEN"]).split("\n")]
    while rows and not rows[-1]:
        rows.pop()
    trace = []
    for line in read_text(env["TIREL_TRACE"]).splitlines():
        kind, _, detail = line.partition("\t")
        trace.append((kind, unescape(detail)))
    return Run(process.returncode, rows, trace, stderr.decode("utf-8", "replace"))


def run(kodal, script, args=(), keys="", home=None, extra_env=None, timeout=60):
    """Runs script (a path) with kodal, headless, in home, its working directory."""
    env = environment(home, keys, extra_env)
    return finish(start([kodal, "--frontend", "headless", script, *args], env, home), env, timeout)


@contextmanager
def test_server(directory):
    """The local server: yields its fields (plain, tls, cert, ...)."""
    proc = subprocess.Popen([sys.executable, SERVER, directory], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True)
    try:
        fields = dict(item.split("=", 1) for item in proc.stdout.readline().split())
        if "plain" not in fields:
            raise RuntimeError("the test server did not start")
        yield fields
    finally:
        proc.stdin.close()
        proc.terminate()
        proc.wait(timeout=10)
        proc.stdout.close()
