#!/usr/bin/env python3
"""The scripts of examples/, run headless as a user would run them: the talking menu, the file
reader, the download against the local test server, and the chat with a peer played by this
test over a socket.

usage: examples_test.py KODAL BUILD_DIR
"""
import os
import re
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

import kodal_run

KODAL = os.path.abspath(sys.argv[1])
EXAMPLES = os.path.join(kodal_run.SOURCE, "examples")


def example(name):
    return os.path.join(EXAMPLES, name)


def pattern(n):
    """The bytes of the test server's /file/N."""
    return bytes(i % 251 for i in range(n))


class Peer:
    """The other person of the chat: a socket and its lines, in UTF-8 as the example sends them."""

    def __init__(self, sock):
        self.sock, self.pending = sock, b""
        sock.settimeout(30)

    def line(self):
        while b"\n" not in self.pending:
            data = self.sock.recv(4096)
            if not data:
                raise EOFError(self.pending)
            self.pending += data
        line, _, self.pending = self.pending.partition(b"\n")
        return line.rstrip(b"\r").decode("utf-8")

    def send(self, text):
        self.sock.sendall(text.encode("utf-8") + b"\r\n")


class ExamplesTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="kodal-examples-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def run_example(self, name, args=(), keys="", env=None):
        return kodal_run.run(KODAL, example(name), args, keys, self.home, env)

    def read(self, name):
        with open(os.path.join(self.home, name), "rb") as f:
            return f.read()

    def test_talking_menu_answers_each_item_and_keeps_the_ideas(self):
        # A key cuts the time short: the next one waits until it has been said.
        keys = ("{Enter}{Wait 10000}{Down}{Enter}{Down}{Enter}{Down}{Enter}uma ideia{Enter}"
                "{Enter}{Esc}{Esc}")
        r = self.run_example("menu-falado.kod", keys=keys, env={"TIREL_RELOGIO": "2024-03-05 09:30:00"})
        self.assertEqual((r.status, r.end), (0, "silent"), r.stderr)
        said = r.of("say")
        self.assertIn("Hoje é Terça, 05/03/2024.", said)
        self.assertTrue(any(re.fullmatch(r"Saiu [1-6]\.", s) for s in said), said)
        sounds = [s.rsplit("\\", 1)[-1] for s in r.of("sound")]
        self.assertEqual(sounds[sounds.index("_nove.wav"):][:4], ["_nove.wav", "_horas.wav", "_trinta.wav", "_minutos.wav"])
        # The second idea was given up with Esc: only the first is kept.
        self.assertEqual(self.read("ideias.txt"), b"uma ideia\r\n")
        self.assertEqual(r.of("menu")[-1], "4 4 #27")
        self.assertEqual(r.rows[2], "Até logo.")

    def test_file_reader_reads_every_line_in_either_encoding(self):
        with open(os.path.join(self.home, "meu texto.txt"), "wb") as f:
            f.write(b"Primeira linha\r\n\r\n" + "Coração em UTF-8\n".encode("utf-8") +
                    "Última, em Windows-1252".encode("cp1252"))
        keys = "{Down}{Down}{Enter}{Down}{Down}{Wait 1000}{Esc}"
        r = self.run_example("leitor.kod", ["meu texto.txt"], keys)
        self.assertEqual((r.status, r.end), (0, "silent"), r.stderr)
        said = r.of("say")
        # After Enter the menu opens again on the same line, and says it again.
        lines = ["Primeira linha", "(linha vazia)", "Coração em UTF-8", "Linha 3 de 4.", "Coração em UTF-8",
                 "Última, em Windows-1252"]
        self.assertEqual([s for s in said if s in lines], lines)
        self.assertIn("meu texto.txt: 4 linhas. Esc sai.", said)
        self.assertEqual(r.of("menu"), ["1 3 #13", "3 5 #27"])
        self.assertIn("meu texto.txt", r.of("title"))

    def test_file_reader_without_a_file_says_so(self):
        for args, said in (([], "Uso: kodal leitor.kod ARQUIVO"), (["nada.txt"], "Arquivo não encontrado: nada.txt")):
            with self.subTest(args=args):
                r = self.run_example("leitor.kod", args)
                self.assertEqual((r.status, r.end, r.rows), (0, "silent", [said]), r.stderr)

    def test_download_speaks_its_progress_stops_and_resumes(self):
        with tempfile.TemporaryDirectory(prefix="kodal-examples-server-") as served, \
                kodal_run.test_server(served) as server:
            url = f"http://127.0.0.1:{server['plain']}/file/300000"
            r = self.run_example("baixa.kod", [url], "{Enter}")
            self.assertEqual((r.status, r.end), (0, "silent"), r.stderr)
            # Enter is taken while the answer's head is awaited, or after the first block of the
            # body: the progress is said either way.
            said = r.of("say")
            report = said[said.index("Arquivo: 300000") - 2:][:3]
            self.assertRegex(report[0], r"^(0 bytes escritos em disco|Recebidos: 1,37% de 293KB)\.$")
            self.assertRegex(report[1], r"^(0 Bytes|4 KBytes) gravados\.$")
            self.assertEqual(r.rows[-1], "Pronto: 300000, 292,97KB.")
            self.assertEqual(r.of("sound").count("beep-short"), 74)  # one a block
            self.assertEqual(self.read("300000"), pattern(300000))

            r = self.run_example("baixa.kod", [url, "meu arquivo.bin"], "{Esc}s")
            self.assertEqual(r.rows[-4:], ["Deseja parar o download?", "s", "O download foi interrompido.",
                                           "O download não terminou."])
            # What a stopped download left (or nothing, stopped before the first block) is resumed.
            with open(os.path.join(self.home, "meu arquivo.bin"), "wb") as f:
                f.write(pattern(4096))
            r = self.run_example("baixa.kod", [url, "meu arquivo.bin"])
            self.assertIn("Retomando download", r.of("say"))
            self.assertEqual(r.rows[-1], "Pronto: meu arquivo.bin, 292,97KB.")
            self.assertEqual(self.read("meu arquivo.bin"), pattern(300000))

    def test_download_refuses_what_is_no_address(self):
        for args in ([], ["ftp://exemplo.com/x"]):
            with self.subTest(args=args):
                r = self.run_example("baixa.kod", args)
                self.assertEqual(r.end, "silent", r.stderr)
                self.assertEqual(r.rows, ["Uso: kodal baixa.kod URL [ARQUIVO], com uma URL http:// ou https://"])

    def test_chat_calling_a_peer(self):
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            heard = []

            def peer():
                conn, _ = listener.accept()
                with conn:
                    p = Peer(conn)
                    heard.append(p.line())
                    p.send("olá, tudo bem?")

            thread = threading.Thread(target=peer)
            thread.start()
            r = self.run_example("conversa.kod", ["liga", "127.0.0.1", str(port)], "oi, aqui é o Kodal{Enter}")
            thread.join(30)
        self.assertEqual(heard, ["oi, aqui é o Kodal"])
        self.assertEqual((r.status, r.end), (0, "silent"), r.stderr)
        self.assertEqual(r.rows[-3:], ["Você: oi, aqui é o Kodal", "Outro: olá, tudo bem?", "A outra pessoa saiu."])

    def test_chat_waiting_for_a_peer(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        heard = []

        def peer():
            deadline = time.monotonic() + 30
            while True:
                try:
                    conn = socket.create_connection(("127.0.0.1", port))
                    break
                except OSError:
                    if time.monotonic() > deadline:
                        return
                    time.sleep(0.05)
            with conn:
                p = Peer(conn)
                p.send("olá, aqui é o outro lado")
                try:
                    while True:
                        heard.append(p.line())
                except EOFError:
                    heard.append("(fim)")

        thread = threading.Thread(target=peer)
        thread.start()
        r = self.run_example("conversa.kod", ["espera", str(port)], "oi!{Enter}{Wait 500}/sair{Enter}")
        thread.join(30)
        self.assertEqual(heard, ["oi!", "(fim)"])
        self.assertEqual((r.status, r.end), (0, "silent"), r.stderr)
        self.assertEqual(r.rows[:2], [f"Esperando alguém na porta {port}...", "Conectado com 127.0.0.1."])
        self.assertIn("Outro: olá, aqui é o outro lado", r.rows)
        self.assertEqual(r.rows[-2:], ["Você: /sair", "Até logo."])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
