#!/usr/bin/env python3
"""MSAA over AT-SPI 2 on a desktop of the test's own (accessibility_desktop.py): a GTK 3
window with a ticked check box and a disabled button, whose focus the scripts move over TCP
while they follow it; descriptions read back from the screen file; waits that keep receiving
events, in the terminal front end under tmux.

usage: accessibility_test.py KODAL BUILD_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_desktop  # noqa: E402
from accessibility_desktop import eventually  # noqa: E402

KODAL = os.path.abspath(sys.argv[1])
DESKTOP = None

# Takes $quantos events (each awaited up to 10 s, polling every 50 ms) and writes one row per
# event: status|name|code|type|state|value|left top width height.
TAKE_EVENTS = """
termina mudo
@descreve
seja $vistos 0
@descreve_laco
seja $tentativas 0
@descreve_espera
msaa checa r
se r = "1" desvia @descreve_escreve
soma $tentativas 1
se $tentativas > 200 retorna
espera ms 50
desvia @descreve_espera
@descreve_escreve
chama @linha
soma $vistos 1
se $vistos < $quantos desvia @descreve_laco
retorna
@linha
msaa nome a
msaa codigo b
msaa tipo c
msaa estado e
msaa valor v
msaa area p q s t
escreve mudo r "|" a "|" b "|" c "|" e "|" v "|" p " " q " " s " " t
retorna
"""


def setUpModule():
    global DESKTOP
    DESKTOP = accessibility_desktop.Desktop().__enter__()


def tearDownModule():
    DESKTOP.__exit__(None, None, None)


def box_text(name):
    return " ".join(str(n) for n in DESKTOP.window.geometry()[name])


class Run:
    """A script in a fresh directory, in the headless front end in real time, or in the
    terminal front end inside tmux."""

    def __init__(self, test, script):
        self.dir = tempfile.mkdtemp(prefix="msaa-test-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        with open(os.path.join(self.dir, "t.kod"), "w", encoding="utf-8") as f:
            f.write(script.replace("@PORTA@", str(DESKTOP.port)))
        self.trace_path = os.path.join(self.dir, "trace")
        self.env = dict(os.environ, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_STATE_HOME=os.path.join(self.dir, "state"), TIREL_AUDIO="null",
                        TIREL_TEMPO="real", TIREL_TRACE=self.trace_path,
                        TIREL_SCREEN=os.path.join(self.dir, "screen"), LC_ALL="C.UTF-8")

    def headless(self):
        env = dict(self.env, TIREL_FRONTEND="headless", TIREL_KEYS="{Enter}")
        p = subprocess.run([KODAL, "t.kod"], cwd=self.dir, env=env, capture_output=True, text=True, timeout=90)
        if p.returncode != 0:
            raise AssertionError(f"kodal ended with {p.returncode}: {p.stderr}")
        with open(os.path.join(self.dir, "screen"), encoding="utf-8") as f:
            return [row for row in f.read().split("\n") if row]

    def in_tmux(self, test):
        self.socket = os.path.join(self.dir, "tmux.sock")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
        env = dict(self.env)
        env.pop("TMUX", None)
        self.tmux("-f", conf, "new-session", "-d", "-s", "e2e", "-x", "80", "-y", "25",
                  f"cd {self.dir} && exec {KODAL} --frontend terminal t.kod", env=env)
        test.addCleanup(self.tmux, "kill-server", check=False)
        self.pid = int(self.tmux("display", "-p", "-t", "e2e", "#{pane_pid}"))

    def tmux(self, *args, env=None, check=True):
        p = subprocess.run(["tmux", "-S", self.socket, *args], env=env or self.env, capture_output=True, text=True)
        if check and p.returncode != 0:
            raise AssertionError(f"tmux {args}: {p.stderr}")
        return p.stdout.strip()

    def trace(self, kind):
        try:
            with open(self.trace_path, encoding="utf-8") as f:
                lines = [line.rstrip("\n").split("\t", 1) for line in f]
        except FileNotFoundError:
            return []
        return [line[1] for line in lines if line[0] == kind and len(line) > 1]

    def written(self, text):
        return any(text in w for w in self.trace("write"))


class FocusEvents(unittest.TestCase):
    def setUp(self):
        # Every case starts from the same focus; changes made before a script listens are unseen.
        DESKTOP.window.ask("foco numero")

    def test_each_focus_change_is_one_event_described_with_its_object(self):
        script = """msaa monitora
internet inicia
conecta #0 "127.0.0.1" @PORTA@
seja $quantos 1
escreve #0 "foco marca"
le #0 x
chama @descreve
escreve #0 "foco cancelar"
le #0 x
chama @descreve
escreve #0 "foco texto"
le #0 x
chama @descreve
escreve #0 "foco numero"
le #0 x
chama @descreve
espera ms 500
msaa checa r
escreve mudo "depois: " r
""" + TAKE_EVENTS
        rows = Run(self, script).headless()
        self.assertEqual(rows, [
            "1|Aceito os termos|44|caixa de seleção|marcado||" + box_text("marca"),
            "1|Cancelar|43|botão|||" + box_text("cancelar"),
            "1|Nome|42|texto editável||Maria|" + box_text("texto"),
            "1|Quantidade|52|botão de rotação||5|" + box_text("numero"),
            # GTK says each change twice: the repetition is no event of its own.
            "depois: 0",
        ])

    def test_a_window_opened_and_closed_brings_its_activation_and_focus(self):
        script = """msaa monitora
internet inicia
conecta #0 "127.0.0.1" @PORTA@
escreve #0 "foco cancelar"
le #0 x
seja $quantos 1
chama @descreve
escreve #0 "janela"
le #0 x
seja $quantos 2
chama @descreve
escreve #0 "volta"
le #0 x
chama @descreve
espera ms 500
msaa checa r
escreve mudo "depois: " r
""" + TAKE_EVENTS
        rows = [row.rsplit("|", 1)[0] for row in Run(self, script).headless()]
        self.assertEqual(rows, [
            "1|Cancelar|43|botão||",
            "1|Detalhes|9|janela||",
            "1|Fechar|43|botão||",
            "1|Cadastro|9|janela||",
            "1|Cancelar|43|botão||",
            "depois: 0",
        ])

    def test_a_loop_that_never_waits_still_sees_the_events(self):
        # The focus change's answer is never read (that read would pump): only CHECA takes in
        # what the bus brings, for at most 5 s.
        script = """msaa monitora
internet inicia
conecta #0 "127.0.0.1" @PORTA@
escreve #0 "foco marca"
seja $fim TEMPO
soma $fim 500
@laco
msaa checa r
se r = "1" desvia @achou
seja $agora TEMPO
se $agora < $fim desvia @laco
@achou
msaa nome a
escreve mudo r " " a
"""
        self.assertEqual(Run(self, script).headless(), ["1 Aceito os termos"])

    def test_without_monitoring_nothing_is_collected_and_ending_stops_it(self):
        script = """internet inicia
conecta #0 "127.0.0.1" @PORTA@
escreve #0 "foco marca"
le #0 x
espera ms 500
msaa checa r
escreve mudo "antes: " r
msaa monitora
msaa monitora
escreve #0 "foco cancelar"
le #0 x
seja $quantos 1
chama @descreve
msaa fim
escreve #0 "foco texto"
le #0 x
espera ms 500
msaa checa r
escreve mudo "depois do fim: " r
""" + TAKE_EVENTS
        rows = [row.split("|")[:2] for row in Run(self, script).headless()]
        # Monitoring asked twice still gives each event once.
        self.assertEqual(rows, [["antes: 0"], ["1", "Cancelar"], ["depois do fim: 0"]])


class PointDescriptions(unittest.TestCase):
    def test_the_object_at_a_point_and_the_rectangle_kept_after_a_miss(self):
        boxes = DESKTOP.window.geometry()
        centre = {name: f"{x + w // 2} {y + h // 2}" for name, (x, y, w, h) in boxes.items()}
        script = f"""msaa captura {centre["marca"]}
chama @linha
msaa captura {centre["enviar"]}
chama @linha
msaa captura 2 2
msaa nome a
msaa area p q s t
escreve mudo "fora: " a "|" p " " q " " s " " t
msaa captura "x" 2
""" + TAKE_EVENTS.replace("termina mudo", "termina")
        run = Run(self, script)
        env = dict(run.env, TIREL_FRONTEND="headless", TIREL_KEYS="{Enter}")
        p = subprocess.run([KODAL, "t.kod"], cwd=run.dir, env=env, capture_output=True, text=True, timeout=60)
        with open(os.path.join(run.dir, "screen"), encoding="utf-8") as f:
            rows = [row for row in f.read().split("\n") if row]
        self.assertEqual(rows[:4], [
            "|Aceito os termos|44|caixa de seleção|marcado||" + box_text("marca"),
            "|Enviar|43|botão|indisponível||" + box_text("enviar"),
            # Nothing of any window there: the last description stays, rectangle and all.
            "fora: Enviar|" + box_text("enviar"),
            "MSAA CAPTURA precisa de duas coordenadas numéricas",
        ])
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn("end\tfailed 9", open(run.trace_path, encoding="utf-8").read())


class PumpedWaits(unittest.TestCase):
    """Events are taken from the bus while a script waits, not only when it asks."""

    def setUp(self):
        if not shutil.which("tmux"):
            self.skipTest("tmux is not installed")
        DESKTOP.window.ask("foco numero")

    def test_a_pause_is_woken_by_the_bus(self):
        # Silent: speech under way would have the pause pump for it.
        run = Run(self, 'msaa monitora\nescreve mudo "esperando"\nespera 60\nescreve "depois"\n')
        run.in_tmux(self)
        eventually(lambda: run.written("esperando"), "the script to wait")
        self.assertEqual(DESKTOP.window.ask("foco enviar"), "ok")  # disabled: no focus, no event
        self.assertEqual(DESKTOP.window.ask("foco cancelar"), "ok")
        eventually(lambda: run.trace("msaa"), "the event, during the pause", timeout=10)
        self.assertEqual(run.trace("msaa"), ["foco"])
        self.assertFalse(run.written("depois"))
        os.kill(run.pid, signal.SIGKILL)

    def test_a_key_read_keeps_receiving_events(self):
        run = Run(self, 'msaa monitora\nescreve "lendo"\nle k &\nmsaa checa r\nmsaa nome a\n'
                        'escreve mudo "depois " k " " r " " a\nespera 60\n')
        run.in_tmux(self)
        eventually(lambda: run.written("lendo"), "the key read")
        self.assertEqual(DESKTOP.window.ask("foco marca"), "ok")
        eventually(lambda: run.trace("msaa"), "the event, during the key read", timeout=10)
        self.assertFalse(run.written("depois"))
        run.tmux("send-keys", "-t", "e2e", "z")
        eventually(lambda: run.written("depois z 1 Aceito os termos"), f"the description after the key: {run.trace('write')}")


if __name__ == "__main__":
    accessibility_desktop.enter_private_session()
    unittest.main(argv=sys.argv[:1], verbosity=2)
