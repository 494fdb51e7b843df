#!/usr/bin/env python3
"""An accessibility event, from another program's focus change to the answer of MSAA CHECA:
a Kodal script that follows the focus (MSAA MONITORA, then MSAA CHECA with a 1 ms pause between
empty polls, and the object's name sent back) beside a Python AT-SPI listener that does the same
(accessibility_anchor.py, under Debian's /usr/bin/python3), in turn, on a desktop of the
benchmark's own (tests/e2e/accessibility_desktop.py). The GTK window times each focus change it
makes until the listener's report reaches it; medians over every round.

usage: accessibility.py BUILD_DIR [ROUNDS] [CHANGES_PER_ROUND]
"""
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import accessibility_desktop  # noqa: E402

KODAL_SCRIPT = """msaa monitora
internet inicia
conecta #0 "127.0.0.1" {port}
@laco
msaa checa r
se r = "1" desvia @visto
espera ms 1
desvia @laco
@visto
msaa nome n
escreve #0 "visto " n
desvia @laco
"""


class Measurer:
    """A connection of its own to the window, so that its reports never mix with "ok" answers."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def line(self, timeout):
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return None
            data = self.sock.recv(4096)
            if not data:
                raise SystemExit("the window closed the connection")
            self.buffer += data
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode()

    def focus_change(self, target):
        """Seconds from the focus change to the listener's report; None when none came."""
        self.sock.sendall(f"mede {target}\n".encode())
        answer = self.line(5.0)
        # A report that comes after its time is over must not be taken for the next one's.
        time.sleep(0.05)
        return float(answer.split()[1]) if answer and answer.startswith("demorou") else None


def round_of(desktop, measurer, command, env, changes):
    desktop.window.ask("foco numero")
    listener = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        targets = ["marca", "cancelar"]
        # Once a change is reported the listener has registered with the bus.
        deadline = time.monotonic() + 20
        turn = 0
        while measurer.focus_change(targets[turn % 2]) is None:
            turn += 1
            if time.monotonic() > deadline:
                raise SystemExit(f"{command[0]}: no report within 20 s")
        times = []
        for _ in range(changes):
            turn += 1
            t = measurer.focus_change(targets[turn % 2])
            if t is None:
                raise SystemExit(f"{command[0]}: a focus change was never reported")
            times.append(t)
        return times
    finally:
        listener.terminate()
        listener.wait()


def main():
    accessibility_desktop.enter_private_session()
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    changes = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    kodal = os.path.join(build, "bin", "kodal")
    with accessibility_desktop.Desktop() as desktop, tempfile.TemporaryDirectory(prefix="bench-msaa-") as tmp:
        measurer = Measurer(desktop.port)
        with open(os.path.join(tmp, "t.kod"), "w") as f:
            f.write(KODAL_SCRIPT.format(port=desktop.port))
        kodal_env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                         TIREL_FRONTEND="headless", TIREL_TEMPO="real", TIREL_AUDIO="null", TIREL_KEYS="")
        sides = {
            "kodal": ([kodal, os.path.join(tmp, "t.kod")], kodal_env),
            "python3": ([accessibility_desktop.SYSTEM_PYTHON, os.path.join(HERE, "accessibility_anchor.py"),
                         str(desktop.port)], dict(os.environ)),
        }
        results = {name: [] for name in sides}
        for _ in range(rounds):
            for name, (command, env) in sides.items():
                results[name] += round_of(desktop, measurer, command, env, changes)
        ms = {name: statistics.median(times) * 1000 for name, times in results.items()}
        print(f"focus change to the report, median of {rounds * changes} changes each: "
              f"kodal (MSAA CHECA polled every 1 ms) {ms['kodal']:.2f} ms, "
              f"Python AT-SPI listener {ms['python3']:.2f} ms; ratio {ms['kodal'] / ms['python3']:.2f}")


if __name__ == "__main__":
    main()
