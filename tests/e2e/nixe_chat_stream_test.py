#!/usr/bin/env python3
"""nixe-chat end to end with streamed answers ([NIXE] FLUXO=S) from the local server: each
sentence is written and spoken as it arrives, and the answer ends up in the log and in the
next request exactly as a whole reply would; bad streams keep what came.

usage: nixe_chat_stream_test.py KODAL BUILD_DIR
"""
import json
import os
import sys
import tempfile
import unittest

from nixe_case import FIRST, NEXT, asked, data_file, read_bytes, run_program, with_key

ANSWER = ("Primeira frase do fluxo. Segunda com acentuação: ção, é e ü! Terceira?\n"
          "Quarta linha com “aspas”, \\ barra e Ω. Fim sem ponto")
SENTENCES = ["Primeira frase do fluxo.", "Segunda com acentuação: ção, é e ü!", "Terceira?",
             "Quarta linha com “aspas”, \\ barra e ?.", "Fim sem ponto"]
STREAM = "FLUXO=S"
KEYS = FIRST + NEXT.join(["Oi{Enter}", "{F6}", "Segunda{Enter}", "{F6}", "/f{Enter}", "{F6}"]) + NEXT
INCOMPLETE = "A resposta do servidor veio incompleta."
INVALID = "Um pedaço da resposta do servidor veio inválido e ficou de fora."


def exchange(question, answer):
    return "Você disse: %s\r\nO Nixe Chat disse: %s\r\n\r\n" % (question, answer)


def body(request):
    return json.loads(request["body"].encode("latin-1").decode("utf-8"))


class Streamed(unittest.TestCase):
    def chat(self, mode, keys=KEYS, answer=ANSWER, ini=STREAM):
        with tempfile.TemporaryDirectory(prefix="nixe-stream-") as home:
            with_key(home)
            run = run_program(home, keys, mode=mode, answer=answer, nixe_ini=ini,
                              served={"stream-wait": os.path.join(home, "trace")})
            log = read_bytes(data_file(home, "logs", "conversa.txt")).decode("cp1252")
            waited = os.path.join(home, "servidor", "stream-waited")
            run.waited = read_bytes(waited).decode() if os.path.exists(waited) else ""
            return run, log

    def test_sentences_are_spoken_as_they_come_and_the_answer_is_kept_as_a_whole_one(self):
        whole, whole_log = self.chat("bonito", ini="")
        self.assertNotIn("stream", body(whole.requests[0]))
        for mode in ("fluxo", "fluxo-corrido"):
            with self.subTest(mode):
                run, log = self.chat(mode + " bonito")
                self.assertEqual(run.status, 0, run.stderr)
                self.assertIs(body(run.requests[0])["stream"], True)
                # The server held the rest of the stream until the first sentence was said.
                self.assertEqual(run.waited, "sim")
                said = [s.strip() for s in run.of("say")]
                self.assertEqual([s for s in said if s in SENTENCES], SENTENCES)
                self.assertEqual(log, whole_log)
                self.assertEqual(asked(run.requests[1]), asked(whole.requests[1]))
                for message in (INCOMPLETE, INVALID, "O servidor não mandou texto de resposta."):
                    self.assertNotIn(message, run.written)
                # Written once, as it was spoken: not again as a whole at the end.
                self.assertEqual(run.written.count("Primeira frase do fluxo. "), 1)

    def test_a_bad_stream_keeps_what_came(self):
        kept = ANSWER.replace("Ω", "?").replace("\n", "\r\n")
        # mode of the first reply, the message said once
        for mode, message in (("fluxo-sem-fim", INCOMPLETE), ("fluxo-invalido", INVALID)):
            with self.subTest(mode):
                run, log = self.chat(mode + " bonito")
                self.assertEqual(run.status, 0, run.stderr)
                self.assertEqual(run.written.count(message), 1)
                self.assertEqual(log, exchange("Oi", kept) + exchange("Segunda", kept))
                self.assertNotIn("perdido", log)

    def test_a_line_over_1_mb_is_joined(self):
        answer = "ação " * (300 << 10)  # 1.8 MB of UTF-8 in one event
        # A key before the answer silences its speech: only the writing is waited for.
        keys = FIRST + NEXT.join(["Oi{Enter}{Space}", "{F6}", "/f{Enter}", "{F6}"]) + NEXT
        run, log = self.chat("fluxo-inteiro", keys=keys, answer=answer)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(log, exchange("Oi", answer))
        self.assertNotIn(answer.strip(), run.of("say"))

    def test_a_key_silences_and_a_second_esc_abandons_the_rest(self):
        answer = " ".join("Frase número %d do fluxo lento." % i for i in range(1, 31))
        keys = FIRST + "Oi{Enter}{Wait 300}{Esc}{Wait 1000}{Esc}" + NEXT.join(["", "{F6}", "/f{Enter}", "{F6}"]) + NEXT
        run, log = self.chat("fluxo-lento", keys=keys, answer=answer)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertIn("O resto da resposta foi abandonado.", run.written)
        said = [s.strip() for s in run.of("say") if s.startswith("Frase")]
        self.assertEqual(said, ["Frase número 1 do fluxo lento."])
        kept = log[len(exchange("Oi", ""))- 4:-4]
        self.assertTrue(kept.startswith("Frase número 1 do fluxo lento."), log)
        self.assertTrue(answer.startswith(kept) and len(kept) < len(answer), log)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
