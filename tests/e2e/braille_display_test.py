#!/usr/bin/env python3
"""A real Braille display for the program: brltty of its own, whose tt driver draws the display
as Unicode Braille in one tmux pane and reads that pane's keys, and BrlAPI on a private socket.
The program runs in the terminal front end in a second pane: its rows reach the display with
capital and number signs, keys typed on the display's pane arrive as its keys, and when brltty
is stopped the program goes on. Usage: braille_display_test.py KODAL BUILD_DIR"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KODAL = os.path.abspath(sys.argv[1])

SCRIPT = """tela limpa
escreve "Casa 2024" &
le mudo a &
escreve
escreve "tecla " a
le mudo b &
escreve "tecla " b
espera 2
escreve "depois"
le mudo c &
escreve "ainda " c
espera 1
"""

# The row as grade-1 Braille: capital sign, c a s a, blank, number sign, b j b d.
CASA_2024 = "\u2828\u2809\u2801\u280e\u2801\u2800\u283c\u2803\u281a\u2803\u2819"


def fail(message, panes):
    print("FAIL:", message)
    for name, text in panes.items():
        print(f"--- {name}:")
        print(text)
    sys.exit(1)


class Tmux:
    def __init__(self, work):
        self.sock = os.path.join(work, "tmux.sock")

    def __call__(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.sock, *args], check=check, capture_output=True,
                              text=True).stdout

    def pane(self, target):
        return self("capture-pane", "-p", "-t", target, check=False)


def eventually(predicate, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def api_host(work):
    """A private local socket when brltty may make one, a private TCP port otherwise."""
    numbers = [n for n in range(40, 100) if not os.path.exists(f"/var/lib/BrlAPI/{n}")]
    number = random.choice(numbers)
    if os.access("/var/lib/BrlAPI", os.W_OK) or os.geteuid() == 0:
        def accepting():
            import socket
            with socket.socket(socket.AF_UNIX) as s:
                return s.connect_ex(f"/var/lib/BrlAPI/{number}") == 0
        return f":{number}", accepting
    host = f"127.0.0.1:{number}"

    def listening():
        import socket
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", 4101 + number)) == 0
    return host, listening


def main():
    for tool in ("tmux", "brltty"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/bin/{tool}"):
            print(f"{tool} is not installed: skipped")
            sys.exit(77)
    work = tempfile.mkdtemp()
    tm = Tmux(work)
    brltty = None
    try:
        with open(os.path.join(work, "script.kod"), "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        with open(os.path.join(work, "tmux.conf"), "w") as f:
            f.write("set -g status off\n")
        env_common = f"LC_ALL=C.UTF-8 XDG_CONFIG_HOME={work} XDG_STATE_HOME={work} XDG_DATA_HOME={work}"
        tm("-f", os.path.join(work, "tmux.conf"), "new-session", "-d", "-s", "e2e", "-x", "100",
           "-y", "30", "-n", "display", "sleep 600")
        display_tty = tm("display", "-p", "-t", "e2e:display", "#{pane_tty}").strip()
        host, ready = api_host(work)
        brl_dir = os.path.join(work, "brltty")
        os.makedirs(brl_dir)
        brltty = subprocess.Popen(
            ["brltty", "-n", "-e", "-q", "-b", "tt", "-d", display_tty, "-B", "term=xterm",
             "-s", "no", "-x", "no", "-A", f"auth=none,host={host}", "-f", "/dev/null",
             "-W", brl_dir, "-U", brl_dir, "-P", os.path.join(brl_dir, "pid")],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "brltty.log"), "w"),
            start_new_session=True)
        # Ready: the server takes connections and the driver draws brltty's own text.
        def drawing():
            return any("\u2801" <= ch <= "\u28ff" for ch in tm.pane("e2e:display"))
        if not eventually(lambda: ready() and drawing()):
            print("brltty did not start its BrlAPI server here: skipped")
            print(open(os.path.join(work, "brltty.log")).read())
            sys.exit(77)

        trace = os.path.join(work, "trace.txt")
        tm("new-window", "-t", "e2e", "-n", "program",
           f"cd {work} && env {env_common} BRLAPI_HOST={host} TIREL_AUDIO=null TIREL_TRACE={trace}"
           f" {KODAL} --frontend terminal script.kod; echo FIM $?; sleep 600")

        def panes():
            return {"display": tm.pane("e2e:display"), "program": tm.pane("e2e:program"),
                    "trace": open(trace, encoding="utf-8").read() if os.path.exists(trace) else ""}

        if not eventually(lambda: CASA_2024 in tm.pane("e2e:display")):
            fail("the row did not reach the display with its capital and number signs", panes())

        # Keys of the display: line down, then a character typed on its keyboard.
        tm("send-keys", "-t", "e2e:display", "Down")
        if not eventually(lambda: "tecla #0#80" in tm.pane("e2e:program")):
            fail("line down on the display did not reach the program as Down", panes())
        tm("send-keys", "-t", "e2e:display", "-l", "m")
        if not eventually(lambda: "tecla m" in tm.pane("e2e:program")):
            fail("a key typed on the display did not reach the program", panes())

        # The display goes away while the program waits; it then draws a row, which would be
        # written to the display, and reads its own keyboard; it ends normally.
        os.killpg(brltty.pid, signal.SIGTERM)
        brltty.wait()
        brltty = None
        if not eventually(lambda: "depois" in tm.pane("e2e:program")):
            fail("the program did not go on drawing after the display went away", panes())
        tm("send-keys", "-t", "e2e:program", "-l", "z")
        if not eventually(lambda: "FIM 0" in tm.pane("e2e:program")):
            fail("the program did not go on after the display went away", panes())
        text = panes()["trace"]
        for event in ("braille\taberto 40\n", "braille\t{casa #bjbd\n", "braille\tfechado\n",
                      "write\tainda z\n"):
            if event not in text:
                fail(f"trace lacks {event!r}", panes())
        print("ok")
    finally:
        if brltty:
            os.killpg(brltty.pid, signal.SIGTERM)
            brltty.wait()
        tm("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
