"""A desktop of its own for the accessibility tests and benchmark: a private session bus
(dbus-run-session), an X server (Xvfb) with openbox, the accessibility bus started here
(at-spi-bus-launcher, whose bus starts at-spi2-registryd), and the GTK 3 window of
accessibility_window.py, reached over TCP.

A caller first calls enter_private_session(), which runs it again under dbus-run-session (or
exits 77 when a tool is missing), then uses Desktop as a context manager.
"""
import os
import select
import shutil
import socket
import subprocess
import sys

from x_desktop import eventually  # noqa: F401 (the tests take it from here too)

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
MARK = "TIREL_PRIVATE_SESSION"


class Unavailable(Exception):
    pass


def missing_tool():
    """What this machine lacks for the desktop, or None."""
    for tool in ("dbus-run-session", "Xvfb", "openbox"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    if not os.access(BUS_LAUNCHER, os.X_OK):
        return "at-spi2-core is not installed"
    probe = "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"
    if not os.access(SYSTEM_PYTHON, os.X_OK) or subprocess.run([SYSTEM_PYTHON, "-c", probe],
                                                                capture_output=True).returncode != 0:
        return "GTK 3 for Python (python3-gi, gir1.2-gtk-3.0) is not installed"
    return None


def enter_private_session():
    """Runs this program again inside a session bus of its own; returns inside it."""
    if os.environ.get(MARK) == "1":
        return
    reason = missing_tool()
    if reason:
        print(f"{reason}: skipped")
        sys.exit(77)
    env = dict(os.environ, **{MARK: "1"})
    for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv], env)




class Window:
    """A connection to the GTK window's commands."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=15)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.input = self.sock.makefile("r", encoding="utf-8")

    def send(self, line):
        self.sock.sendall((line + "\n").encode())

    def line(self):
        text = self.input.readline()
        if not text:
            raise AssertionError("the window closed the connection")
        return text.strip()

    def ask(self, line):
        self.send(line)
        return self.line()

    def geometry(self):
        self.send("geo")
        boxes = {}
        while (answer := self.line()) != "fim":
            name, *numbers = answer.split()
            boxes[name] = tuple(int(n) for n in numbers)
        return boxes

    def close(self):
        self.input.close()
        self.sock.close()


class Desktop:
    def __enter__(self):
        self.processes = []
        read, write = os.pipe()
        self._start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                    pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        os.environ["DISPLAY"] = self.display
        # GSettings in memory: no dconf service is started for the window.
        os.environ["GSETTINGS_BACKEND"] = "memory"
        os.environ.pop("NO_AT_BRIDGE", None)
        self._start(["openbox", "--sm-disable"])
        self._start([BUS_LAUNCHER, "--launch-immediately"])
        self.gtk = self._start([SYSTEM_PYTHON, os.path.join(HERE, "accessibility_window.py")],
                               stdout=subprocess.PIPE, text=True)
        first = self._told().split()
        if len(first) != 2 or first[0] != "porta":
            raise AssertionError(f"the window did not start: {first}")
        self.port = int(first[1])
        if self._told() != "pronto":
            raise AssertionError("the window never became active")
        self.window = Window(self.port)
        return self

    def _told(self, timeout=20.0):
        """A line the window writes on its standard output; empty when it says nothing in time."""
        if not select.select([self.gtk.stdout], [], [], timeout)[0]:
            return ""
        return self.gtk.stdout.readline().strip()

    def _start(self, command, **options):
        p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             **{"stdout": subprocess.DEVNULL, **options})
        self.processes.append(p)
        return p

    def __exit__(self, *exc):
        self.window.close()
        for p in reversed(self.processes):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        return False
