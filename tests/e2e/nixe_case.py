"""Runs one of the Nixe programs in the headless front end with a temporary HOME, against the
local OpenAI-like server over TLS (tests/net/test_server.py), and gathers what it did: the exit
status, the final screen, the trace and every request the server has received.

Shared by the end-to-end tests of the programs: run_nixe(BUILD, "nixe-chat", home, keys).
"""
import json
import os
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(SOURCE, "tests", "net", "test_server.py")


class Run:
    """What one run left: status, screen (text), trace [(kind, detail)], requests (dicts)."""

    def __init__(self, status, screen, trace, requests, stderr):
        self.status, self.screen, self.trace, self.requests, self.stderr = status, screen, trace, requests, stderr

    def events(self, kind):
        return [detail for k, detail in self.trace if k == kind]

    @property
    def written(self):
        """The lines written, as the trace has them (a backslash doubled)."""
        return self.events("write")


def run_nixe(build, program, home, keys, served=None, cwd=None, timeout=120):
    """Runs build/bin/PROGRAM in home (a first run unless an earlier one left its files) against
    a fresh server; served maps the server's state files (chat-mode, speech-file, ...) to their
    text. Tirel.ini points the chat's TLS and the speech requests' wget at the server."""
    state = os.path.join(home, "servidor")
    os.makedirs(state, exist_ok=True)
    for name, value in (served or {}).items():
        with open(os.path.join(state, name), "w", encoding="utf-8") as f:
            f.write(value)
    server = subprocess.Popen([sys.executable, SERVER, state], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        fields = dict(item.split("=", 1) for item in server.stdout.readline().split())
        config = os.path.join(home, "config", "tirel")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "Tirel.ini"), "wb") as f:
            f.write(("[TIREL]\r\nSSL_ARQUIVO_CA=%s\r\n[NIXE]\r\nHOST=localhost\r\nPORTA=%s\r\n"
                     "ARQUIVO_CA=%s\r\n" % (fields["cert"], fields["tls"], fields["cert"])).encode("cp1252"))
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   TIREL_FRONTEND="headless", TIREL_KEYS=keys, TIREL_AUDIO="null",
                   TIREL_SCREEN=os.path.join(home, "screen"), TIREL_TRACE=os.path.join(home, "trace"))
        for name in ("XDG_DATA_HOME", "NIXE_PROGRAMAS", "TIREL_KEYS_FILE", "TIREL_KEYS_CYCLE"):
            env.pop(name, None)
        if os.path.exists(env["TIREL_TRACE"]):
            os.remove(env["TIREL_TRACE"])  # the trace is appended to: keep this run's alone
        run = subprocess.run([os.path.join(build, "bin", program)], env=env, cwd=cwd or home,
                             capture_output=True, timeout=timeout)
    finally:
        server.stdin.close()
        server.wait(timeout=10)
        server.stdout.close()
    with open(os.path.join(home, "screen"), encoding="utf-8") as f:
        screen = f.read()
    with open(os.path.join(home, "trace"), encoding="utf-8") as f:
        trace = [tuple(line.rstrip("\n").split("\t", 1)) for line in f if "\t" in line]
    requests = []
    if os.path.exists(os.path.join(state, "requests.jsonl")):
        with open(os.path.join(state, "requests.jsonl"), encoding="utf-8") as f:
            requests = [json.loads(line) for line in f]
    return Run(run.returncode, screen, trace, requests, run.stderr.decode("utf-8", "replace"))


def nixe_data(home):
    """The programs' working directory for a HOME without XDG_DATA_HOME."""
    return os.path.join(home, ".local", "share", "nixe")
