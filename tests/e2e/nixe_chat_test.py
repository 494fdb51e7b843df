#!/usr/bin/env python3
"""nixe-chat end to end on its first run, in the headless front end, against the local
OpenAI-like server over TLS: the key prompt (the key saved for the user alone), one question
with an accent, the answer on the screen, and the request the server received (valid JSON in
UTF-8, the key only in its Authorization header).

usage: nixe_chat_test.py KODAL BUILD_DIR
"""
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv[2])
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(SOURCE, "tests", "net", "test_server.py")
# The prompts speak for a long while before each read; the keys come when they are over.
KEYS = "{Wait 300000}sk-teste{Enter}{Wait 100000}Olá, tudo bem?{Enter}{Wait 100000}"


def run_chat(home, mode=None, answer=None, keys=KEYS, cwd=None):
    """Runs nixe-chat in home (a first run unless an earlier one left its files) against a
    fresh server; gives (exit status, final screen, lines written, every request the server
    has received in home so far)."""
    served = os.path.join(home, "servidor")
    os.makedirs(served, exist_ok=True)
    for name, value in (("chat-mode", mode), ("chat-answer", answer)):
        if value is not None:
            with open(os.path.join(served, name), "w", encoding="utf-8") as f:
                f.write(value)
    server = subprocess.Popen([sys.executable, SERVER, served], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        fields = dict(item.split("=", 1) for item in server.stdout.readline().split())
        config = os.path.join(home, "config", "tirel")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "Tirel.ini"), "wb") as f:
            f.write(("[TIREL]\r\nSSL_ARQUIVO_CA=%s\r\n[NIXE]\r\nHOST=localhost\r\nPORTA=%s\r\n"
                     % (fields["cert"], fields["tls"])).encode("cp1252"))
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   TIREL_FRONTEND="headless", TIREL_KEYS=keys, TIREL_AUDIO="null",
                   TIREL_SCREEN=os.path.join(home, "screen"), TIREL_TRACE=os.path.join(home, "trace"))
        for name in ("XDG_DATA_HOME", "NIXE_PROGRAMAS", "TIREL_KEYS_FILE"):
            env.pop(name, None)
        if os.path.exists(env["TIREL_TRACE"]):
            os.remove(env["TIREL_TRACE"])  # the trace is appended to: keep this run's alone
        run = subprocess.run([os.path.join(BUILD, "bin", "nixe-chat")], env=env, cwd=cwd or home,
                             capture_output=True, timeout=120)
    finally:
        server.stdin.close()
        server.wait(timeout=10)
    with open(os.path.join(home, "screen"), encoding="utf-8") as f:
        screen = f.read()
    with open(os.path.join(home, "trace"), encoding="utf-8") as f:
        written = [l.rstrip("\n").split("\t", 1)[1] for l in f if l.startswith("write\t")]
    requests = []
    if os.path.exists(os.path.join(served, "requests.jsonl")):
        with open(os.path.join(served, "requests.jsonl"), encoding="utf-8") as f:
            requests = [json.loads(line) for line in f]
    return run.returncode, screen, written, requests


class NixeChat(unittest.TestCase):
    def test_first_run_saves_the_key_and_answers_a_question(self):
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            status, screen, written, requests = run_chat(home)
            # The program still waits at its prompt when the keys run out.
            self.assertEqual(status, 3)
            self.assertIn("Chave gravada.", written)
            self.assertIn("Você disse: Olá, tudo bem?", screen)
            self.assertIn("O Nixe Chat disse: Recebi", screen)
            key = os.path.join(home, "nixe.key")
            self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
            with open(key, "rb") as f:
                self.assertEqual(f.read().rstrip(b"\r\n"), b"sk-teste")
            self.assertEqual(len(requests), 1)
            request = requests[0]
            self.assertEqual(request["request"], "POST /v1/chat/completions HTTP/1.1")
            self.assertTrue(request["utf8"] and request["json"], request["body"])
            body = json.loads(request["body"].encode("latin-1").decode("utf-8"))
            self.assertEqual(body["model"], "gpt-4o")
            self.assertIn("Olá, tudo bem?", body["messages"][-1]["content"])
            self.assertEqual(request["headers"]["authorization"], "Bearer sk-teste")
            self.assertNotIn("sk-teste", request["body"])

    def test_a_second_run_from_elsewhere_keeps_the_key_and_the_directory(self):
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            run_chat(home)
            with open(os.path.join(home, "nixe.dir"), "rb") as f:
                recorded = f.read()
            elsewhere = os.path.join(home, "outro")
            os.mkdir(elsewhere)
            _, screen, written, requests = run_chat(
                home, keys="{Wait 100000}Segunda pergunta{Enter}{Wait 100000}", cwd=elsewhere)
            self.assertNotIn("Sua chave de api não foi encontrada.", written)
            self.assertIn("Você disse: Segunda pergunta", screen)
            with open(os.path.join(home, "nixe.dir"), "rb") as f:
                self.assertEqual(f.read(), recorded)
            self.assertEqual(len(requests), 2)
            self.assertEqual(requests[1]["headers"]["authorization"], "Bearer sk-teste")

    def test_the_same_answer_in_every_reply_form(self):
        answer = 'Ação "citada"\ncom barra \\ e ### título e **negrito**'
        for mode in ("bonito", "compacto", "pedacos"):
            with self.subTest(mode), tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
                _, screen, _, _ = run_chat(home, mode, answer)
                # The answer's line break starts a new row; "###" and "**" are gone.
                rows = [row.rstrip() for row in screen.split("\n")]
                at = rows.index('O Nixe Chat disse: Ação "citada"')
                self.assertEqual(rows[at + 1], "com barra \\ e  título e negrito")

    def test_an_unauthorised_reply_ends_with_the_error_file(self):
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            status, _, written, _ = run_chat(home, "401")
            # The trace writes a backslash doubled.
            self.assertIn("Veja mais detalhes no arquivo logs\\\\erro_http.txt", written)
            error_file = os.path.join(home, ".local", "share", "nixe", "logs", "erro_http.txt")
            with open(error_file, "rb") as f:
                self.assertIn(b"401", f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
