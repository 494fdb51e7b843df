#!/usr/bin/env python3
"""nixe-chat end to end: the conversation as alternating messages with a system message
([NIXE] MENSAGENS=S, SISTEMA), the oldest exchanges left out of a request that passes
[NIXE] LIMITE_HISTORICO (never out of the log), and what the service says each reply cost (/U).

usage: nixe_chat_history_test.py KODAL BUILD_DIR
"""
import json
import sys
import tempfile
import unittest

from nixe_case import FIRST, NEXT, data_file, read_bytes, run_program, with_key

ANSWER = 'Resposta "citada" com \\ barra e ação'
QUESTIONS = ["Primeira", 'Segunda "aspas"', "Terceira \\ barra", "Quarta"]


def keys(*typed):
    return FIRST + NEXT.join([k for t in typed for k in (t + "{Enter}", "{F6}")] + ["/f{Enter}", "{F6}"]) + NEXT


def messages(request):
    return json.loads(request["body"].encode("latin-1").decode("utf-8"))["messages"]


def labelled(*pairs):
    """The one user message of the labels form for these exchanges (the last one unanswered)."""
    text = ""
    for question, answer in pairs:
        text += "User:\n" + question
        if answer is not None:
            text += "\nChatgpt:\n" + answer + "\n"
    return [{"role": "user", "content": text}]


def alternating(*pairs):
    out = []
    for question, answer in pairs:
        out.append({"role": "user", "content": question})
        if answer is not None:
            out.append({"role": "assistant", "content": answer})
    return out


class History(unittest.TestCase):
    def chat(self, ini, typed, mode="bonito"):
        with tempfile.TemporaryDirectory(prefix="nixe-history-") as home:
            with_key(home)
            run = run_program(home, keys(*typed), mode=mode, answer=ANSWER, nixe_ini=ini)
            self.assertEqual(run.status, 0, run.stderr)
            self.assertTrue(all(r["json"] for r in run.requests))
            log = read_bytes(data_file(home, "logs", "conversa.txt")).decode("cp1252")
            return run, log

    def test_the_conversation_as_messages_with_a_system_message(self):
        system = {"role": "system", "content": 'Seja breve; use "aspas" e ç.'}
        # [NIXE] lines, what the third request carries
        cases = (
            ("", labelled((QUESTIONS[0], ANSWER), (QUESTIONS[1], ANSWER), (QUESTIONS[2], None))),
            ("MENSAGENS=S", alternating((QUESTIONS[0], ANSWER), (QUESTIONS[1], ANSWER), (QUESTIONS[2], None))),
            ("MENSAGENS=S\r\nSISTEMA=" + system["content"],
             [system] + alternating((QUESTIONS[0], ANSWER), (QUESTIONS[1], ANSWER), (QUESTIONS[2], None))),
            ("SISTEMA=" + system["content"],
             [system] + labelled((QUESTIONS[0], ANSWER), (QUESTIONS[1], ANSWER), (QUESTIONS[2], None))),
        )
        for mode in ("bonito", "fluxo"):
            for ini, third in cases:
                with self.subTest(ini=ini, mode=mode):
                    run, log = self.chat(ini + ("\r\nFLUXO=S" if mode == "fluxo" else ""), QUESTIONS[:3], mode)
                    self.assertEqual(messages(run.requests[2]), third)
                    self.assertEqual(log.count("O Nixe Chat disse: " + ANSWER + "\r\n"), 3)

    def test_the_oldest_exchanges_are_left_out_past_the_limit(self):
        # the form, its conversation in the first request as sent (JSON-escaped UTF-8)
        for form, shape, first in (("", labelled, b"User:\\nPrimeira"),
                                   ("MENSAGENS=S\r\n", alternating, b'{"role":"user","content":"Primeira"}')):
            with self.subTest(form=form):
                # The limit is the third request's conversation less a few characters: two
                # exchanges and a question, not three. The bodies differ by their conversations.
                run, log = self.chat(form, QUESTIONS)
                sizes = [len(r["body"]) for r in run.requests]
                limit = sizes[2] - sizes[0] + len(first) - 40
                run, log = self.chat(form + "LIMITE_HISTORICO=%d" % limit, QUESTIONS)
                told = [w for w in run.written if w.startswith("A conversa passou de ")]
                self.assertEqual(told, ["A conversa passou de %d caracteres: as trocas mais antigas não vão mais ao "
                                        "serviço, mas continuam no registro." % limit])
                self.assertEqual(messages(run.requests[1]), shape((QUESTIONS[0], ANSWER), (QUESTIONS[1], None)))
                self.assertEqual(messages(run.requests[2]), shape((QUESTIONS[1], ANSWER), (QUESTIONS[2], None)))
                self.assertEqual(messages(run.requests[3]), shape((QUESTIONS[2], ANSWER), (QUESTIONS[3], None)))
                for question in QUESTIONS:
                    self.assertIn("Você disse: " + question + "\r\n", log)

    def test_a_question_alone_over_the_limit_still_goes(self):
        run, log = self.chat("LIMITE_HISTORICO=5", QUESTIONS[:2])
        self.assertEqual(messages(run.requests[1]), labelled((QUESTIONS[1], None)))
        self.assertEqual(len([w for w in run.written if w.startswith("A conversa passou de 5 ")]), 1)

    def test_slash_u_says_what_the_conversation_cost(self):
        for mode, ini in (("bonito", ""), ("fluxo", "FLUXO=S")):
            with self.subTest(mode):
                run, _ = self.chat(ini, ["/u", QUESTIONS[0], QUESTIONS[1], "/U"], mode)
                self.assertIn("O serviço ainda não informou o uso desta conversa.", run.written)
                self.assertIn("Uso desta conversa: 22 tokens nos pedidos, 14 nas respostas, 36 no total.", run.written)
                self.assertEqual(len(run.requests), 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
