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
import sys
import tempfile
import unittest

from nixe_case import run_nixe

BUILD = os.path.abspath(sys.argv[2])
# The prompts speak for a long while before each read; the keys come when they are over.
KEYS = "{Wait 300000}sk-teste{Enter}{Wait 100000}Olá, tudo bem?{Enter}{Wait 100000}"


def run_chat(home, mode=None, answer=None, keys=KEYS, cwd=None):
    """Runs nixe-chat in home against a fresh server; gives (exit status, final screen, lines
    written, every request the server has received in home so far)."""
    served = {name: value for name, value in (("chat-mode", mode), ("chat-answer", answer)) if value is not None}
    run = run_nixe(BUILD, "nixe-chat", home, keys, served, cwd)
    return run.status, run.screen, run.written, run.requests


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
