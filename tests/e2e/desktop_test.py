#!/usr/bin/env python3
"""Keys, clicks and windows of the desktop as scripts drive them (DIGITA, ACIONA, CLICA, JANELA,
CAPTURA, ESPERA with a title), on an Xvfb desktop with openbox. The windows driven are kodal's
own window front end running small scripts: what they read is what the desktop delivered.

usage: desktop_test.py KODAL BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_desktop  # noqa: E402
from x_desktop import eventually  # noqa: E402

KODAL = os.path.abspath(sys.argv[1])
HELPER = os.path.join(os.path.abspath(sys.argv[2]), "tests", "x_keys_window")
DISPLAY = None
DESKTOP = []


def x(*args, check=True):
    return x_desktop.x(DISPLAY, *args, check=check)


def setUpModule():
    global DISPLAY
    DISPLAY, processes = x_desktop.start(("xdotool", "xwininfo"))
    DESKTOP.extend(processes)


def tearDownModule():
    x_desktop.stop(DESKTOP)


class Kodal:
    """kodal running a script in a directory of its own: a window titled `title`, or headless."""

    def __init__(self, test, script, title=None, real_time=False, search=None):
        self.dir = tempfile.mkdtemp(prefix="desktop-test-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        with open(os.path.join(self.dir, "t.kod"), "w", encoding="utf-8") as f:
            # A window is driven once its program runs the script: opening may still raise it.
            f.write((f'titulo "{title}"\nescreve mudo "pronto"\n' if title else "") + script)
        self.trace_path = os.path.join(self.dir, "trace")
        env = dict(os.environ, DISPLAY=DISPLAY, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                   TIREL_AUDIO="null", TIREL_TRACE=self.trace_path, TIREL_FRONTEND="window" if title else "headless")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("TIREL_TEMPO", None)
        if real_time:
            env["TIREL_TEMPO"] = "real"
        self.process = subprocess.Popen([KODAL, "t.kod"], cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        test.addCleanup(self.stop)
        self.window = None
        if title:
            self.window = eventually(lambda: x("xdotool", "search", "--name", search or f"^{title}$", check=False).split("\n")[0],
                                     f"the window '{title}'")
            eventually(lambda: "write\tpronto\n" in self.read_trace(), f"'{title}' running its script")

    def read_trace(self):
        try:
            with open(self.trace_path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()

    def end(self, timeout=30):
        status = self.process.wait(timeout=timeout)
        return status, self.process.stderr.read().decode("utf-8", "replace")

    def keys(self):
        try:
            with open(self.trace_path, encoding="utf-8") as f:
                return [l.rstrip("\n").split("\t", 1)[1] for l in f if l.startswith("key\t")]
        except FileNotFoundError:
            return []

    def file(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def activate(self):
        x("xdotool", "windowactivate", "--sync", self.window)

    def place(self):
        """The window's client area on the screen and its frame's top edge."""
        info = x("xwininfo", "-id", self.window)
        left = int(info.split("Absolute upper-left X:")[1].split()[0])
        top = int(info.split("Absolute upper-left Y:")[1].split()[0])
        extents = x("xprop", "-id", self.window, "_NET_FRAME_EXTENTS").split("=")[-1].split(",")
        return left, top, int(extents[2])

    def states(self):
        return x("xprop", "-id", self.window, "_NET_WM_STATE", check=False)


class KeysWindow:
    """A plain X client's window that writes every key and button it receives (x_keys_window)."""

    def __init__(self, test, title):
        self.output = tempfile.NamedTemporaryFile(prefix="keys-", delete=False)
        test.addCleanup(os.remove, self.output.name)
        self.process = subprocess.Popen([HELPER, title], env=dict(os.environ, DISPLAY=DISPLAY), stdout=self.output)
        test.addCleanup(lambda: (self.process.kill(), self.process.wait()))
        self.window = eventually(lambda: x("xdotool", "search", "--name", f"^{title}$", check=False).split("\n")[0],
                                 f"the window '{title}'")

    def lines(self):
        with open(self.output.name, encoding="utf-8", newline="") as f:
            return f.read().split("\n")[:-1]

    activate = Kodal.activate
    place = Kodal.place


TYPED = "Olá, ação! Çé@~^ÿ€ <>|{}ãõ"


class DesktopTest(unittest.TestCase):
    def run_driver(self, script, real_time=False):
        driver = Kodal(self, script, real_time=real_time)
        status, errors = driver.end()
        with open(driver.trace_path, encoding="utf-8") as f:
            told = [l for l in f if l.startswith(("write", "end"))]
        self.assertEqual(status, 0, errors + "".join(told[-6:]))
        return driver

    def test_typed_text_combinations_and_clicks_reach_the_window_in_front(self):
        window = KeysWindow(self, "alvo")
        window.activate()
        left, top, frame_top = window.place()
        self.run_driver(
            f'digita "{TYPED}"\n'
            'aciona "ctrl+c"\naciona "shift+TAB"\naciona "#112"\naciona "enter"\naciona "A"\naciona "alt+x"\n'
            'aciona "ctrl+shift+alt+del"\naciona "ctrl+."\naciona "ç"\n'
            'seja c chr "#1"\nseja e chr "#27"\nconcatena c e\ndigita c &\ndigita "z" &\nseja u chr "#129"\ndigita u &\n'
            f'clica tela {left + 100}, {top + 100}\nclica duplo tela {left + 50} {top + 60}\n')
        wanted_keys = [
            "Return - \r", "c C \x03", "ISO_Left_Tab S ", "F1 - ", "Return - \r", "a - a", "x A x", "Delete SCA \x7f",
            "period C .", "ccedilla - ç", "a C \x01", "bracketleft C \x1b", "z - z", "space -  "]
        wanted_buttons = [f"1 {left + 100} {top + 100}", f"1 {left + 50} {top + 60}", f"1 {left + 50} {top + 60}"]
        modifiers = ("key Shift_L ", "key Control_L ", "key Alt_L ", "key Meta_L ")
        got = eventually(lambda: (lambda lines: len(lines) >= len(TYPED) + len(wanted_keys) + 3 and lines)(
            [l for l in window.lines() if not l.startswith(modifiers)]), "every key and button")
        keys = [l[4:] for l in got if l.startswith("key ")]
        self.assertEqual("".join(k.split(" ", 2)[2] for k in keys[:len(TYPED)]), TYPED)
        self.assertEqual(keys[len(TYPED):], wanted_keys)
        self.assertEqual([l[7:] for l in got if l.startswith("button ")], wanted_buttons)
        # Relative coordinates count from the window's frame: its client area's left edge, 4 pixels
        # below the frame's top. (A move made while the window manager still holds the clicks
        # would be where they land: this comes after.)
        driver = self.run_driver('clica nulo tela 7, 9\nle mouse tela a b\nclica nulo 10, 20\nle mouse tela c d\n'
                                 'abre #1 "rato" &\nescreve #1 a " " b " " c " " d\nfecha #1\ndigita "ñ" &\n')
        self.assertEqual(driver.file("rato").decode().split(),
                         ["7", "9", str(left + 10), str(top - frame_top + 4 + 20)])
        # A character the layout lacks, typed as the program ends: its key is read after the
        # program has gone, and still gives it (the keyboard is given back only after).
        eventually(lambda: window.lines()[-1] == "key ntilde - ñ", "the last character")

    def test_janela_finds_windows_by_the_four_patterns(self):
        report = Kodal(self, 'le a\n', "Relatório Mensal - Editor", search="Mensal - Editor$")
        other = Kodal(self, 'le a\n', "Planilha de Notas")
        other.activate()
        eventually(lambda: x("xdotool", "getactivewindow") == other.window, "the other window active")
        cases = [  # pattern, action, what the window then is
            ('editor', 'minimiza', lambda: "_NET_WM_STATE_HIDDEN" in report.states()),
            ('*RELATÓRIO', 'normal', lambda: "HIDDEN" not in report.states()
             and x("xdotool", "getactivewindow") == report.window),
            ('mensal - editor*', 'maximiza', lambda: "MAXIMIZED_VERT" in report.states()
             and "MAXIMIZED_HORZ" in report.states()),
            ('*relatório mensal - editor*', 'normal', lambda: "MAXIMIZED" not in report.states()),
        ]
        for pattern, action, done in cases:
            driver = self.run_driver(f'janela {action} "{pattern}"\ncheca s\nabre #1 "s" &\nescreve #1 s\nfecha #1\n')
            self.assertEqual(driver.file("s"), b"0\r\n", f"{action} {pattern}: no window matched")
            eventually(done, f"{action} {pattern}", timeout=30)
        # Patterns that match nothing set the status value, and act on no window.
        driver = self.run_driver('janela fecha "*editor"\ncheca a\njanela fecha "relatório*"\ncheca b\n'
                                 'janela fecha "**"\ncheca c\njanela fecha "inexistente"\ncheca d\n'
                                 'abre #1 "s" &\nescreve #1 a b c d\nfecha #1\n')
        self.assertEqual(driver.file("s"), b"1111\r\n")
        # "*" is any window: the one in front.
        other.activate()
        eventually(lambda: int(x("xprop", "-root", "_NET_CLIENT_LIST_STACKING").split(",")[-1].split()[-1], 16)
                   == int(other.window), "the window raised")
        self.run_driver('janela minimiza "*"\n')
        eventually(lambda: "HIDDEN" in other.states(), "the window in front minimised")
        self.run_driver('janela fecha "relatório mensal"\n')
        # The program is asked to close, as by its close button, and ends. (Its exit status is not
        # looked at: SDL's teardown after a window manager's close sometimes dies of an X error.)
        report.end()
        clients = x("xprop", "-root", "_NET_CLIENT_LIST").split("#", 1)[1].split(",")
        self.assertNotIn(int(report.window), [int(c, 16) for c in clients])
        self.assertEqual(other.process.poll(), None)

    def test_captura_and_espera_for_a_title(self):
        # A field with a line in it: CAPTURA CAMPO selects and copies it with the field's own keys.
        field = Kodal(self, 'le edita a\n', "campo")
        field.activate()
        x("xdotool", "type", "linha do campo")
        capturer = Kodal(self, 'le tecla k\ncaptura foco f\njanela normal "campo"\nespera ms 500\n'
                               'captura foco g\ncaptura titulo t\ncaptura campo c\n'
                               'abre #1 "capturado" &\nescreve #1 f "|" g "|" t "|" c\nfecha #1\n', "capturador")
        capturer.activate()
        x("xdotool", "key", "space")
        eventually(lambda: capturer.file("capturado"), "the captures")
        self.assertEqual(capturer.file("capturado"), b"capturador||campo|linha do campo\r\n")
        # ESPERA with a title: a window that comes after a second is found; one that never comes
        # runs the time out (status 1).
        waiting = Kodal(self, 'espera 5 "JANELA tardia"\ncheca a\nespera 2 "nunca"\ncheca b\n'
                              'abre #1 "s" &\nescreve #1 a b\nfecha #1\n', real_time=True)
        x_desktop.time.sleep(1)
        Kodal(self, 'le a\n', "Uma janela tardia")
        status, errors = waiting.end()
        self.assertEqual(status, 0, errors)
        self.assertEqual(waiting.file("s"), b"01\r\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
