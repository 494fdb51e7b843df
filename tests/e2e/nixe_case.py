"""Running the Nixe programs end to end for the e2e tests: the real program in the headless
front end, a temporary HOME, and the local OpenAI-like server over TLS (tests/net/test_server.py)
steered by its chat-mode / chat-answer files.

Imported by the nixe*_test.py files, which run with KODAL and BUILD_DIR as arguments.
"""
import json
import os
import subprocess
import sys
from dataclasses import dataclass, field

BUILD = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(SOURCE, "tests", "net", "test_server.py")
# The prompts speak for a long while before each read; the keys come when they are over.
FIRST = "{Wait 300000}"
NEXT = "{Wait 100000}"
KEY = "sk-teste"


@dataclass
class Run:
    status: int
    screen: str
    trace: list  # (kind, detail) in order, detail unescaped
    requests: list = field(default_factory=list)
    stderr: str = ""

    def of(self, kind):
        return [detail for k, detail in self.trace if k == kind]

    @property
    def written(self):
        return self.of("write")

    @property
    def rows(self):
        return [row.rstrip() for row in self.screen.split("\n")]


def unescape(detail):
    """The trace's escapes (\\t \\n \\r \\\\ \\xNN) back to text."""
    out, i = [], 0
    while i < len(detail):
        c = detail[i]
        if c == "\\" and i + 1 < len(detail):
            n = detail[i + 1]
            if n == "x":
                out.append(chr(int(detail[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def data_dir(home):
    """The per-user directory the programs work in."""
    return os.path.join(home, ".local", "share", "nixe")


def data_file(home, *parts):
    return os.path.join(data_dir(home), *parts)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def steer(home, mode=None, answer=None, files=None):
    """Writes the server's steering files (before or between runs): chat-mode, chat-answer and
    any other of its state files (speech-file, speech-mode, ...) given in files."""
    served = os.path.join(home, "servidor")
    os.makedirs(served, exist_ok=True)
    for name, value in (("chat-mode", mode), ("chat-answer", answer), *(files or {}).items()):
        if value is not None:
            with open(os.path.join(served, name), "w", encoding="utf-8") as f:
                f.write(value)
    return served


def with_key(home):
    """A home where the key was saved by an earlier run, so no key prompt comes."""
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, "nixe.key"), "w") as f:
        f.write(KEY + "\r\n")
    os.chmod(os.path.join(home, "nixe.key"), 0o600)


def environment(home, keys, extra=None):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), TIREL_FRONTEND="headless",
               TIREL_KEYS=keys, TIREL_AUDIO="null", TIREL_SCREEN=os.path.join(home, "screen"),
               TIREL_TRACE=os.path.join(home, "trace"))
    # The process's own clipboard, not the desktop's: what a copy leaves is the trace's "clip";
    # and none of the developer's own service settings.
    for name in ("XDG_DATA_HOME", "NIXE_PROGRAMAS", "TIREL_KEYS_FILE", "TIREL_RELOGIO", "DISPLAY",
                 "WAYLAND_DISPLAY", "OPENAI_API_KEY", "NIXE_MODELO"):
        env.pop(name, None)
    env.update(extra or {})
    return env


def write_tirel_ini(home, fields, nixe=""):
    """Tirel.ini for the server's ports; nixe: more [NIXE] lines, formatted with the fields
    ("URL=http://127.0.0.1:{plain}/v1")."""
    config = os.path.join(home, "config", "tirel")
    os.makedirs(config, exist_ok=True)
    text = ("[TIREL]\r\nSSL_ARQUIVO_CA=%s\r\n[NIXE]\r\nHOST=localhost\r\nPORTA=%s\r\nARQUIVO_CA=%s\r\n"
            % (fields["cert"], fields["tls"], fields["cert"]))
    if nixe:
        text += nixe.format(**fields) + "\r\n"
    with open(os.path.join(config, "Tirel.ini"), "wb") as f:
        f.write(text.encode("cp1252"))


def read_trace(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [(k, unescape(d)) for k, _, d in (l.rstrip("\n").partition("\t") for l in f) if _]


def run_program(home, keys, program="nixe-chat", mode=None, answer=None, cwd=None, env=None, server=True,
                timeout=120, served=None, nixe_ini=""):
    """Runs a program in home against a fresh server (when server; served: its other state
    files; nixe_ini: more [NIXE] lines of Tirel.ini); gives its Run, with every request the
    server has received in home so far."""
    served = steer(home, mode, answer, served)
    proc = None
    try:
        if server:
            proc = subprocess.Popen([sys.executable, SERVER, served], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)
            write_tirel_ini(home, dict(item.split("=", 1) for item in proc.stdout.readline().split()), nixe_ini)
        environ = environment(home, keys, env)
        for name in ("TIREL_TRACE", "TIREL_SCREEN"):
            if os.path.exists(environ[name]):
                os.remove(environ[name])  # the trace is appended to: keep this run's alone
        run = subprocess.run([os.path.join(BUILD, "bin", program)], env=environ, cwd=cwd or home,
                             capture_output=True, timeout=timeout)
    finally:
        if proc:
            proc.stdin.close()
            proc.wait(timeout=10)
            proc.stdout.close()
    screen = ""
    if os.path.exists(os.path.join(home, "screen")):
        with open(os.path.join(home, "screen"), encoding="utf-8") as f:
            screen = f.read()
    requests = []
    if os.path.exists(os.path.join(served, "requests.jsonl")):
        with open(os.path.join(served, "requests.jsonl"), encoding="utf-8") as f:
            requests = [json.loads(line) for line in f]
    return Run(run.returncode, screen, read_trace(os.path.join(home, "trace")), requests,
               run.stderr.decode("utf-8", "replace"))


def asked(request):
    """The conversation a chat request carried (its last message's content)."""
    body = json.loads(request["body"].encode("latin-1").decode("utf-8"))
    return body["messages"][-1]["content"]
