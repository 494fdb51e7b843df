#!/usr/bin/env python3
"""The window front end on a desktop as a user meets it: an X server (Xvfb) with a window manager
(openbox), keys typed and mouse buttons pressed with xdotool into the real window, in real time;
the trace, the screen file and the pixels of screenshots (xwd) checked.

usage: window_test.py KODAL BUILD_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nixe_case  # noqa: E402
import x_desktop  # noqa: E402
from x_desktop import eventually  # noqa: E402
import xwd_image  # noqa: E402

KODAL = os.path.abspath(sys.argv[1])
CELL_W, CELL_H = 12, 24
PALETTE = {0: (0, 0, 0), 1: (0, 0, 255), 2: (0, 255, 0), 3: (0, 255, 255), 4: (255, 0, 0), 6: (68, 34, 34),
           7: (192, 192, 192), 14: (255, 255, 0), 15: (255, 255, 255)}
INI = (b"[VIDEO]\r\nLARGURALETRA=12\r\nALTURALETRA=24\r\nTABCORES=0,1,2,3,2\r\n"
       b"[TIREL]\r\nTEMPOESPERAPROGVOLTAR=300\r\n")
DISPLAY = None
DESKTOP = []


def x(*args, check=True):
    return x_desktop.x(DISPLAY, *args, check=check)


def setUpModule():
    global DISPLAY
    DISPLAY, processes = x_desktop.start(("xdotool", "xwd", "xwininfo", "setxkbmap"))
    DESKTOP.extend(processes)
    # A layout with dead keys, so xdotool need not remap a spare key for a moment to type one (a
    # slow client reads that key after the mapping is restored, and the accent is lost).
    x("setxkbmap", "us", "intl")


def tearDownModule():
    x_desktop.stop(DESKTOP)


class Program:
    """kodal running a script in the window front end, chosen as a user gets it: by DISPLAY."""

    def __init__(self, test, script, title, ini=INI, files=None):
        self.dir = tempfile.mkdtemp(prefix="window-test-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        os.makedirs(os.path.join(self.dir, "config", "tirel"))
        with open(os.path.join(self.dir, "config", "tirel", "Tirel.ini"), "wb") as f:
            f.write(ini)
        for name, content in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode("utf-8"))
        with open(os.path.join(self.dir, "t.kod"), "w", encoding="utf-8") as f:
            f.write(f'titulo "{title}"\n' + script)
        self.trace_path = os.path.join(self.dir, "trace")
        env = dict(os.environ, DISPLAY=DISPLAY, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                   TIREL_AUDIO="null", TIREL_TRACE=self.trace_path, TIREL_SCREEN=os.path.join(self.dir, "screen"),
                   PATH=os.path.dirname(KODAL) + os.pathsep + os.environ["PATH"])
        env.pop("TIREL_FRONTEND", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen([KODAL, "t.kod"], cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        test.addCleanup(self.stop)
        self.window = eventually(lambda: x("xdotool", "search", "--name", f"^{title}$", check=False).split("\n")[0],
                                 f"the window '{title}'")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()

    def trace(self, event=None):
        try:
            with open(self.trace_path, encoding="utf-8") as f:
                lines = [l.rstrip("\n").split("\t", 1) for l in f]
        except FileNotFoundError:
            return []
        return [l[1] if len(l) > 1 else "" for l in lines if event is None or l[0] == event]

    def wait_for_write(self, text):
        eventually(lambda: any(text in w for w in self.trace("write")), f"'{text}' written")

    def wait_for_keys(self, count):
        return eventually(lambda: len(self.trace("key")) >= count and self.trace("key"), f"{count} keys")

    def keys(self, *names):
        """Typed as a keyboard types them (XTEST), into the window in front: this one."""
        self.activate()
        x("xdotool", "key", "--clearmodifiers", *names)

    def shot(self):
        return xwd_image.capture(DISPLAY, self.window)

    def end(self, timeout=15):
        status = self.process.wait(timeout=timeout)
        return status, self.process.stderr.read().decode("utf-8", "replace")

    def activate(self):
        x("xdotool", "windowactivate", "--sync", self.window)


def cell_colours(image, column, row):
    """Every colour inside a cell."""
    return {image.pixel(column * CELL_W + i, row * CELL_H + j) for i in range(CELL_W) for j in range(CELL_H)}


class WindowTest(unittest.TestCase):
    def test_cells_colour_map_caret_keys_and_mouse(self):
        p = Program(self, 'fundo 4\nescreve "  x"\nfundo 0\nle a\nescreve "lido " a\n'
                          '@laco\nle tecla k\nescreve k\ndesvia @laco\n', "tirel janela")
        p.wait_for_write("x")
        p.activate()
        # The reader waits: the caret, two pixels of white, is under the cursor's cell (row 2).
        image = eventually(lambda: (lambda i: PALETTE[15] in cell_colours(i, 0, 1) and i)(p.shot()), "the caret")
        caret = cell_colours(image, 0, 1)
        self.assertEqual(caret, {PALETTE[0], PALETTE[15]})
        # Background 4 is drawn as the colour map says: palette 2.
        self.assertEqual(cell_colours(image, 0, 0), {PALETTE[2]})
        self.assertEqual(cell_colours(image, 1, 0), {PALETTE[2]})
        self.assertIn(PALETTE[15], cell_colours(image, 2, 0))
        p.keys("dead_acute", "e", "c", "a", "Return")
        p.wait_for_write("lido ")
        self.assertNotIn(PALETTE[15], cell_colours(p.shot(), 4, 2), "the caret stays after the read")
        p.keys("F5", "alt+x", "ctrl+a", "ctrl+Up", "shift+Insert", "alt+Left")
        for button in ("1", "3", "2", "4", "5"):
            x("xdotool", "click", button)
        keys = p.wait_for_keys(15)
        self.assertEqual(keys, ["é", "c", "a", "{Enter}", "{F5}", "{Alt+x}", "{Ctrl+a}", "{Ctrl+Up}",
                                "{Shift+Ins}", "{Alt+Left}", "{Enter}", "{Esc}", "{F9}", "{Up}", "{Down}"])
        # Alt+F4, through the window manager, closes the window and ends the program.
        p.keys("alt+F4")
        status, errors = p.end()
        self.assertEqual(status, 0, errors)
        with open(os.path.join(p.dir, "screen"), encoding="utf-8") as f:
            self.assertEqual(f.read().split("\n")[1], "éca")

    def test_banner_highlights_the_character_before_the_cursor(self):
        ini = INI + b"[BAIXAVISAO]\r\nAMPLIACAO=4\r\nCORLETRA=14\r\nCORFUNDO=6\r\nCORCURSOR=3\r\n"
        p = Program(self, 'le a\nescreve "fim"\nespera 5\n', "tirel lupa", ini=ini)
        p.activate()
        p.keys("a", "b", "c", "d")
        eventually(lambda: "abc[d]" in p.trace("banner"), "the banner")
        zoom_w, zoom_h = CELL_W * 4, CELL_H * 4

        def banner_cell(image, i):
            return {image.pixel(i * zoom_w + a, b) for a in range(zoom_w) for b in range(zoom_h)}
        image = eventually(lambda: (lambda i: PALETTE[3] in banner_cell(i, 3) and i)(p.shot()), "the highlight")
        self.assertEqual({c for c in banner_cell(image, 3) if c in PALETTE.values()}, {PALETTE[6], PALETTE[3]})
        self.assertIn(PALETTE[14], banner_cell(image, 0))
        self.assertNotIn(PALETTE[3], banner_cell(image, 0))
        self.assertEqual(banner_cell(image, 4), {PALETTE[6]})
        # Enter ends the line: the banner goes and the rows under it are drawn again.
        p.keys("Return")
        p.wait_for_write("fim")
        image = eventually(lambda: (lambda i: PALETTE[6] not in cell_colours(i, 10, 1) and i)(p.shot()),
                           "the banner removed")
        self.assertIn(PALETTE[15], cell_colours(image, 0, 0))  # the "a" typed, under where the banner was

    def test_hidden_and_restored_and_the_handle(self):
        p = Program(self, 'handle h\nescreve "h=" h\nespera ms 300\ntela minimizada\nespera 2\n'
                          'tela normal\nescreve "de volta"\nle a\n', "tirel some")
        p.wait_for_write("h=")
        self.assertIn("h=" + str(int(p.window)), p.trace("write"))
        eventually(lambda: "IsUnMapped" in x("xwininfo", "-id", p.window), "the window hidden")
        p.wait_for_write("de volta")
        eventually(lambda: "IsViewable" in x("xwininfo", "-id", p.window), "the window shown again")
        eventually(lambda: x("xdotool", "getactivewindow", check=False) == p.window, "the window in front")

    def test_executa_waits_for_the_user_to_come_back(self):
        other = 'titulo "tirel outro"\nle a\n'
        p = Program(self, 'executa "kodal outro.kod"\nescreve "voltou"\nexecuta "true"\nescreve "sem janela"\n'
                          'le a\n', "tirel espera", files={"outro.kod": other})
        other_window = eventually(lambda: x("xdotool", "search", "--name", "^tirel outro$", check=False),
                                  "the other program's window")
        eventually(lambda: x("xdotool", "getactivewindow", check=False) == other_window, "the other window in front")
        time.sleep(1)
        self.assertNotIn("voltou", p.trace("write"), "went on while the other program was in front")
        # Typed into the window in front (the other program's), as a keyboard types.
        x("xdotool", "key", "Return")
        p.wait_for_write("voltou")
        # A program that never shows a window: the console is still in front after 5 s and goes on.
        p.wait_for_write("sem janela")
        self.assertEqual([e for e in p.trace("exec")], ["kodal outro.kod", "true"])

    def test_pixel_scroll_draws_what_a_full_redraw_draws(self):
        # Thirty lines in changing colours scroll the grid five rows; "LENTO" moves the window's
        # pixels instead of drawing every row: the two must end with the same picture.
        script = ('le tecla k\nseja i 0\nenquanto i < 30\n  soma i 1\n  cor i\n  fundo 31 - i\n'
                  '  escreve "linha " i " com texto para ver"\nfim enquanto\nfundo 0\nle a\n')
        shots = []
        for slow in (b"S", b"N"):
            p = Program(self, script, "tirel rola " + slow.decode(), ini=INI + b"[VIDEO]\r\nLENTO=" + slow + b"\r\n")
            p.keys("space")
            p.wait_for_write("linha 30")
            time.sleep(0.3)
            image = p.shot()
            shots.append([image.pixel(x0, y0) for y0 in range(25 * CELL_H) for x0 in range(0, 80 * CELL_W, 2)])
            p.stop()
        self.assertEqual(shots[0], shots[1])

    @unittest.skipIf(shutil.which("xclip"), "xclip serves the clipboard here, not the window")
    def test_clipboard_between_two_windows(self):
        a = Program(self, 'seja t "Olá, área"\ntransfere de t\nescreve "posto"\nle a\n', "tirel copia")
        a.wait_for_write("posto")
        b = Program(self, 'transfere para t\nescreve "veio " t\nle a\n', "tirel cola")
        b.wait_for_write("veio Olá, área")

    def test_picture_shown_over_the_text_and_removed(self):
        # A 16 x 16 BMP of one colour, 24 bits, rows bottom-up.
        import struct
        pixels = bytes([30, 200, 10]) * 16 * 16
        bmp = (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
               + struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)
        p = Program(self, 'escreve "texto"\nimagem "quadro.bmp" 100 200\nescreve "com"\nle a\n'
                          'imagem "%s" 300 260\nescreve "jpeg"\nle a\nimagem\nescreve "sem"\nle a\n'
                          % os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "imagem-16x8.jpg"),
                    "tirel quadro", files={"quadro.bmp": bmp})
        green = (10, 200, 30)

        def at(image, x0, y0):
            return image.pixel(x0, y0)
        p.wait_for_write("com")
        image = eventually(lambda: (lambda i: at(i, 100, 200) == green and i)(p.shot()), "the picture")
        for x0, y0 in ((115, 215), (100, 215), (115, 200)):
            self.assertEqual(at(image, x0, y0), green)
        for x0, y0 in ((99, 200), (116, 215), (100, 216)):
            self.assertNotEqual(at(image, x0, y0), green)
        p.keys("Return")
        p.wait_for_write("jpeg")
        image = eventually(lambda: (lambda i: at(i, 303, 262) != PALETTE[0] and i)(p.shot()), "the JPEG")
        self.assertEqual(at(image, 316, 262), PALETTE[0])  # 16 x 8: nothing beyond its width
        self.assertEqual(at(image, 303, 268), PALETTE[0])  # nor below its height
        p.keys("Return")
        p.wait_for_write("sem")
        image = p.shot()
        self.assertNotEqual(at(image, 100, 200), green)
        self.assertEqual(at(image, 303, 262), PALETTE[0])

    def test_nixe_menu_starts_the_chat_which_answers(self):
        """As a new user meets it: nixe opens its window with the menu; Enter starts nixe-chat in a
        window of its own, which answers a question from the local chat service."""
        home = tempfile.mkdtemp(prefix="window-nixe-")
        self.addCleanup(shutil.rmtree, home, True)
        nixe_case.with_key(home)
        served = nixe_case.steer(home, "bonito", "Resposta na janela.")
        server = subprocess.Popen([sys.executable, nixe_case.SERVER, served], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(server.wait)
        self.addCleanup(server.stdin.close)
        nixe_case.write_tirel_ini(home, dict(i.split("=", 1) for i in server.stdout.readline().split()))
        server.stdout.close()
        env = nixe_case.environment(home, "", {"DISPLAY": DISPLAY})
        for name in ("TIREL_FRONTEND", "TIREL_KEYS"):
            env.pop(name)
        nixe = subprocess.Popen([os.path.join(nixe_case.BUILD, "bin", "nixe")], cwd=home, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(nixe.wait)
        self.addCleanup(lambda: nixe.poll() is None and nixe.kill())
        trace = os.path.join(home, "trace")
        menu = eventually(lambda: x("xdotool", "search", "--name", "^nixe$", check=False), "nixe's window")
        eventually(lambda: any(k == "menu" for k, _ in nixe_case.read_trace(trace)) or
                   "Nixe-Chat" in "".join(d for k, d in nixe_case.read_trace(trace) if k == "write"), "the menu")
        x("xdotool", "windowactivate", "--sync", menu)
        x("xdotool", "key", "Return")
        chat = eventually(lambda: x("xdotool", "search", "--name", "^nixe-chat$", check=False), "the chat's window")
        eventually(lambda: x("xdotool", "getactivewindow", check=False) == chat, "the chat in front")
        x("xdotool", "type", "--delay", "20", "Qual a capital?")
        x("xdotool", "key", "Return")
        eventually(lambda: any("Resposta na janela." in d for k, d in nixe_case.read_trace(trace) if k == "write"),
                   "the answer written", timeout=30)
        with open(os.path.join(served, "requests.jsonl"), encoding="utf-8") as f:
            self.assertIn("Qual a capital?", nixe_case.asked(__import__("json").loads(f.readlines()[-1])))
        x("xdotool", "key", "alt+F4")
        eventually(lambda: not x("xdotool", "search", "--name", "^nixe-chat$", check=False), "the chat closed")

    def test_a_display_that_cannot_open_falls_back_in_one_line(self):
        with tempfile.TemporaryDirectory() as home:
            script = os.path.join(home, "t.kod")
            with open(script, "w") as f:
                f.write('escreve "ok"\n')
            env = dict(os.environ, DISPLAY=":9999", HOME=home, XDG_CONFIG_HOME=home, TIREL_AUDIO="null",
                       TIREL_SCREEN=os.path.join(home, "screen"))
            env.pop("TIREL_FRONTEND", None)
            r = subprocess.run([KODAL, script], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr)
            lines = r.stderr.decode().strip().split("\n")
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], r"^tirel: a interface window não pôde ser aberta: .+; usando headless$")
            with open(os.path.join(home, "screen")) as f:
                self.assertEqual(f.readline().strip(), "ok")

    def test_the_program_ends_when_the_display_goes(self):
        """The session ends under a running program: it says why and ends, instead of spinning
        for ever in its exit handlers on the dead connection."""
        display, processes = x_desktop.start()
        try:
            with tempfile.TemporaryDirectory() as home:
                script = os.path.join(home, "t.kod")
                with open(script, "w") as f:
                    f.write('titulo "Vai cair"\n@l\nle tecla k\ndesvia @l\n')
                env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home, TIREL_AUDIO="null")
                env.pop("TIREL_FRONTEND", None)
                p = subprocess.Popen([KODAL, script], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
                try:
                    eventually(lambda: x_desktop.x(display, "xdotool", "search", "--name", "^Vai cair$", check=False),
                               "the window")
                    x_desktop.stop(processes)
                    processes = []
                    status = p.wait(timeout=20)
                    errors = p.stderr.read().decode()
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                self.assertEqual(status, 1)
                self.assertIn("tirel: a ligação com o servidor gráfico caiu; o programa termina.", errors)
        finally:
            x_desktop.stop(processes)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
