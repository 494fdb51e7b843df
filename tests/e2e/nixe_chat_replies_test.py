#!/usr/bin/env python3
"""nixe-chat end to end against bad and huge replies of the chat service: a reply without the
answer's text, an empty one, none at all, one cut in the middle of the answer's line, and an
answer of 10 MB. Nothing is lost, the user is told, and the next question works.

usage: nixe_chat_replies_test.py KODAL BUILD_DIR
"""
import hashlib
import json
import sys
import tempfile
import unittest

from nixe_case import FIRST, NEXT, asked, data_file, read_bytes, run_program, with_key

ANSWER = "Resposta completa do servidor"
NOTHING = "O servidor não mandou texto de resposta."
CUT = "A resposta do servidor veio incompleta."
# Two questions (the first one meets the bad reply), then /F and F6 end the program.
KEYS = FIRST + NEXT.join(["Primeira{Enter}", "{F6}", "Segunda{Enter}", "{F6}", "/f{Enter}", "{F6}"]) + NEXT


def exchange(question, answer):
    return "Você disse: %s\r\nO Nixe Chat disse: %s\r\n\r\n" % (question, answer)


class BadReplies(unittest.TestCase):
    def test_the_user_is_told_and_the_next_question_works(self):
        # mode of the first reply, message, the answer kept for it
        cases = (
            ("semconteudo", NOTHING, ""),  # "content": null
            ("vazio", NOTHING, ""),  # 200 without a body
            ("fechado", NOTHING, ""),  # closed without a byte of reply
            ("cortado", CUT, ANSWER[:len(ANSWER) // 2]),  # closed inside the answer's line
        )
        for mode, message, kept in cases:
            with self.subTest(mode), tempfile.TemporaryDirectory(prefix="nixe-reply-") as home:
                with_key(home)
                run = run_program(home, KEYS, mode=mode + " bonito", answer=ANSWER)
                self.assertEqual(run.status, 0, run.stderr)
                self.assertEqual(run.written.count(message), 1)
                self.assertNotIn(NOTHING if message == CUT else CUT, run.written)
                self.assertNotIn("Erro ao enviar pedido ao servidor.", run.written)
                self.assertIn("Até logo.", run.written)
                log = read_bytes(data_file(home, "logs", "conversa.txt")).decode("cp1252")
                self.assertEqual(log, exchange("Primeira", kept) + exchange("Segunda", ANSWER))
                # The second request carries the first question and what came of its answer.
                self.assertEqual(len(run.requests), 2)
                self.assertEqual(asked(run.requests[1]), "User:\nPrimeira\nChatgpt:\n%s\nUser:\nSegunda" % kept)

    def test_a_reply_ending_in_an_empty_line_is_kept(self):
        with tempfile.TemporaryDirectory(prefix="nixe-reply-") as home:
            with_key(home)
            run = run_program(home, KEYS, mode="linhafinal", answer=ANSWER)
            self.assertEqual(run.status, 0, run.stderr)
            log = read_bytes(data_file(home, "logs", "conversa.txt")).decode("cp1252")
            self.assertEqual(log, exchange("Primeira", ANSWER) + exchange("Segunda", ANSWER))
            self.assertEqual(run.written.count(ANSWER), 2)

    def test_an_answer_beyond_latin_1_is_shown_in_the_code_page(self):
        answer = "Canção “aspas” — 5 €, ‘isso’… e Ω"
        with tempfile.TemporaryDirectory(prefix="nixe-cp1252-") as home:
            with_key(home)
            run = run_program(home, FIRST + NEXT.join(["Oi{Enter}", "{F6}", "/f{Enter}", "{F6}"]) + NEXT, answer=answer)
            self.assertEqual(run.status, 0, run.stderr)
            log = read_bytes(data_file(home, "logs", "conversa.txt")).decode("cp1252")
            self.assertEqual(log, exchange("Oi", answer.replace("Ω", "?")))

    def test_a_10_mb_answer_arrives_whole(self):
        line = 'Linha {:06d}: ação, "aspas", barra \\ e acentuação até o fim da linha de texto.'
        lines, size = [], 0
        while size < 10 << 20:
            lines.append(line.format(len(lines)))
            size += len(lines[-1].encode()) + 1
        answer = "\n".join(lines)
        with tempfile.TemporaryDirectory(prefix="nixe-huge-") as home:
            with_key(home)
            run = run_program(home, FIRST + NEXT.join(["/d{Enter}", "Grande{Enter}", "{F6}", "/f{Enter}", "{F6}"])
                              + NEXT, answer=answer)
            self.assertEqual(run.status, 0, run.stderr)
            expected = exchange("Grande", answer.replace("\n", "\r\n")).encode("cp1252")
            log = read_bytes(data_file(home, "logs", "conversa.txt"))
            self.assertEqual(len(log), len(expected))
            self.assertEqual(hashlib.sha256(log).hexdigest(), hashlib.sha256(expected).hexdigest())
            # The debug log keeps the reply's lines as they came: the content's line of 10 MB
            # is not broken where the network layer hands it over in pieces.
            debug = read_bytes(data_file(home, "logs", "debug.txt")).split(b"\r\n")
            content = [line for line in debug if b'"content": "' in line]
            self.assertEqual(len(content), 1)
            self.assertEqual(json.loads(content[0].strip().rstrip(b",").split(b": ", 1)[1]), answer)
            self.assertNotIn(CUT, run.written)
            self.assertNotIn(NOTHING, run.written)
            # The menu opened on the answer's first line, among all of them.
            self.assertEqual(run.of("menu")[0], "2 2 #0#64")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
