#!/usr/bin/env python3
"""nixe-chat end to end on its first run, in the headless front end, against the local
OpenAI-like server over TLS: the key prompt (the key saved for the user alone), one question
with an accent, the answer on the screen, and the request the server received (valid JSON in
UTF-8, the key only in its Authorization header).

usage: nixe_chat_test.py KODAL BUILD_DIR
"""
import json
import os
import re
import stat
import sys
import tempfile
import unittest

from nixe_case import BUILD, FIRST, NEXT, asked, data_dir, data_file, run_program, with_key

KEYS = FIRST + "sk-teste{Enter}" + NEXT + "Olá, tudo bem?{Enter}" + NEXT


class NixeChat(unittest.TestCase):
    def test_first_run_saves_the_key_and_answers_a_question(self):
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            run = run_program(home, KEYS)
            status, screen, written, requests = run.status, run.screen, run.written, run.requests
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
            # The key typed is in nixe.key alone: not in the trace (neither its keys nor its echo),
            # nor on the screen, nor in any other file of the user's (the server's files aside).
            self.assertNotIn("sk-teste", "\n".join(detail for _, detail in run.trace))
            self.assertIn("*", run.of("key"))
            self.assertNotIn("sk-teste", screen)
            served = os.path.join(home, "servidor")
            for folder, _, names in os.walk(home):
                for name in names:
                    path = os.path.join(folder, name)
                    if path != key and not path.startswith(served + os.sep):
                        with open(path, "rb") as f:
                            self.assertNotIn(b"sk-teste", f.read(), path)
            # The first run records its directory and puts the launcher in the desktop's menu.
            with open(os.path.join(home, "nixe.dir"), "rb") as f:
                self.assertEqual(f.read().rstrip(b"\r\n").decode(), data_dir(home))
            with open(os.path.join(home, ".local", "share", "applications", "nixe.desktop"), encoding="utf-8") as f:
                entry = f.read().splitlines()
            self.assertEqual(entry[0], "[Desktop Entry]")
            for line in ("Type=Application", "Name=Nixe", "Comment=Ferramentas de inteligência artificial",
                         'Exec="%s"' % os.path.join(BUILD, "bin", "nixe"), "Terminal=false"):
                self.assertIn(line, entry)

    def test_a_second_run_from_elsewhere_keeps_the_key_and_the_directory(self):
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            run_program(home, KEYS)
            with open(os.path.join(home, "nixe.dir"), "rb") as f:
                recorded = f.read()
            elsewhere = os.path.join(home, "outro")
            os.mkdir(elsewhere)
            run = run_program(home, NEXT + "Segunda pergunta{Enter}" + NEXT, cwd=elsewhere)
            screen, written, requests = run.screen, run.written, run.requests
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
                rows = run_program(home, KEYS, mode=mode, answer=answer).rows
                # The answer's line break starts a new row; "###" and "**" are gone.
                at = rows.index('O Nixe Chat disse: Ação "citada"')
                self.assertEqual(rows[at + 1], "com barra \\ e  título e negrito")

    def test_the_greeting_follows_the_hour(self):
        # The start-up speaks for some seconds of program time before the hour is read; a
        # minute before a limit leaves room for that.
        greetings = {"madrugada": "Uma boa madrugada!", "dia": "Bom dia pra você!",
                     "tarde": "Tenha uma ótima tarde!", "noite": "Tenha uma boa noite!"}
        cases = (("00:00:00", "madrugada"), ("05:59:00", "madrugada"), ("06:00:00", "dia"),
                 ("11:59:00", "dia"), ("12:00:00", "tarde"), ("17:59:00", "tarde"),
                 ("18:00:00", "noite"), ("23:59:00", "noite"))
        for hour, part in cases:
            with self.subTest(hour), tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
                with_key(home)
                run = run_program(home, "", server=False, env={"TIREL_RELOGIO": "2026-03-01 " + hour})
                self.assertEqual([w for w in run.written if w in greetings.values()], [greetings[part]])
                self.assertIn(greetings[part], run.of("say"))

    def test_an_unauthorised_reply_says_which_key_was_refused_and_ends_with_the_error_file(self):
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            run = run_program(home, KEYS, mode="401")
            written = [w for w in run.written if w != "\r\n"]
            at = written.index("O servidor recusou a chave de api.")
            self.assertEqual(written[at - 1:at + 3], [
                "HTTP/1.1 401 Unauthorized", "O servidor recusou a chave de api.",
                "A chave está no arquivo " + os.path.join(home, "nixe.key"),
                "Para trocá-la, apague esse arquivo e abra o programa de novo: ele pedirá a chave nova."])
            self.assertIn("Veja mais detalhes no arquivo logs\\erro_http.txt", written)
            self.assertIn("O servidor recusou a chave de api.", run.of("say"))
            with open(data_file(home, "logs", "erro_http.txt"), "rb") as f:
                self.assertIn(b"401", f.read())
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            run = run_program(home, FIRST + "pergunta{Enter}" + NEXT, mode="401", env={"OPENAI_API_KEY": "sk-velha"})
            self.assertIn("A chave recusada é a da variável de ambiente OPENAI_API_KEY.", run.written)
            self.assertFalse([w for w in run.written if w.startswith("A chave está no arquivo")])
            self.assertFalse(os.path.exists(os.path.join(home, "nixe.key")))

    def test_a_local_plain_http_server_through_the_url_with_the_key_and_model_from_the_environment(self):
        text = "\ufeffCanção “aspas” — fim\n"
        with tempfile.TemporaryDirectory(prefix="nixe-chat-") as home:
            os.makedirs(data_dir(home))
            with open(data_file(home, "utf8.txt"), "wb") as f:
                f.write(text.encode("utf-8"))
            keys = FIRST + "/a falta.txt{Enter}" + NEXT + "/a utf8.txt{Enter}" + NEXT + "/t{Enter}" + NEXT
            run = run_program(home, keys, nixe_ini="URL=http://127.0.0.1:{plain}/v1",
                              env={"OPENAI_API_KEY": "sk-do-ambiente", "NIXE_MODELO": "llama-teste"})
            self.assertEqual(run.status, 3, run.stderr)
            self.assertNotIn("Sua chave de api não foi encontrada.", run.written)
            self.assertFalse(os.path.exists(os.path.join(home, "nixe.key")), "a key file was written")
            self.assertIn("Arquivo não encontrado: " + data_file(home, "falta.txt"), run.written)
            # Only the plain port was named: a request recorded came over plain HTTP.
            with open(os.path.join(home, "config", "tirel", "Tirel.ini"), encoding="cp1252") as f:
                port = re.search(r"URL=http://127\.0\.0\.1:(\d+)/v1", f.read()).group(1)
            [request] = run.requests
            self.assertEqual(request["request"], "POST /v1/chat/completions HTTP/1.1")
            self.assertEqual(request["headers"]["host"], "127.0.0.1:" + port)
            self.assertEqual(request["headers"]["authorization"], "Bearer sk-do-ambiente")
            self.assertTrue(request["utf8"] and request["json"], request["body"])
            self.assertEqual(json.loads(request["body"].encode("latin-1").decode("utf-8"))["model"], "llama-teste")
            # The UTF-8 file went once converted, without its byte-order mark.
            self.assertEqual(asked(request), "User:\n" + text[1:])
            self.assertIn("O Nixe Chat disse: Recebi", run.screen)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
