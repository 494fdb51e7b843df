#!/usr/bin/env python3
"""nixe-chat end to end against the service's limits: a 429 (with and without Retry-After)
is tried again at most 3 times, a 5xx once, an account without credit is told where to look.
The waits are the program's virtual time; the server counts the requests.

usage: nixe_chat_limits_test.py KODAL BUILD_DIR
"""
import sys
import tempfile
import unittest

from nixe_case import FIRST, NEXT, asked, data_file, read_bytes, run_program, with_key

ANSWER = "Resposta do servidor"
LIMITED = "O serviço limitou os pedidos."
GONE_ON = "A conversa continua; faça o pedido de novo quando quiser."
KEYS = FIRST + NEXT.join(["Primeira{Enter}", "{F6}", "Segunda{Enter}", "{F6}", "/f{Enter}", "{F6}"]) + NEXT


def exchange(question, answer):
    return "Você disse: %s\r\nO Nixe Chat disse: %s\r\n\r\n" % (question, answer)


def retries(run):
    return [w for w in run.written if w.startswith("Nova tentativa em ")]


class Limits(unittest.TestCase):
    def run_case(self, mode, keys=KEYS):
        with tempfile.TemporaryDirectory(prefix="nixe-limits-") as home:
            with_key(home)
            run = run_program(home, keys, mode=mode, answer=ANSWER)
            path = data_file(home, "logs", "conversa.txt")
            try:
                log = read_bytes(path).decode("cp1252")
            except OSError:
                log = ""
            return run, log

    def test_a_limited_request_goes_again_after_the_wait_asked_for(self):
        # modes of the server in turn, the retry lines said, requests the first question took
        cases = (
            ("429 429 bonito", ["Nova tentativa em 2 segundos, 1 de 3. Esc desiste.",
                                "Nova tentativa em 2 segundos, 2 de 3. Esc desiste."], 3),
            # Without Retry-After the waits double; a fraction of a second is waited whole.
            ("429-sem 429-sem 429-sem bonito", ["Nova tentativa em 1 segundo, 1 de 3. Esc desiste.",
                                                "Nova tentativa em 2 segundos, 2 de 3. Esc desiste.",
                                                "Nova tentativa em 4 segundos, 3 de 3. Esc desiste."], 4),
            ("429-decimal bonito", ["Nova tentativa em 1 segundo, 1 de 3. Esc desiste."], 2),
            ("503 bonito", ["Nova tentativa em 1 segundo, 1 de 1. Esc desiste."], 2),
        )
        for mode, said, taken in cases:
            with self.subTest(mode):
                run, log = self.run_case(mode)
                self.assertEqual(run.status, 0, run.stderr)
                self.assertEqual(retries(run), said)
                self.assertEqual(len(run.requests), taken + 1)
                # Every try carries the same request; the next one the first exchange.
                self.assertEqual(len({r["body"] for r in run.requests[:taken]}), 1)
                self.assertEqual(asked(run.requests[taken]), "User:\nPrimeira\nChatgpt:\n%s\nUser:\nSegunda" % ANSWER)
                self.assertEqual(log, exchange("Primeira", ANSWER) + exchange("Segunda", ANSWER))
                self.assertNotIn("Erro ao enviar pedido ao servidor.", run.written)

    def test_a_refusal_that_lasts_keeps_the_conversation(self):
        # modes, what the user is told, requests the first question took
        cases = (
            ("429 429 429 429 bonito", ["O serviço recusou o pedido por excesso de uso.",
                                        "Espere um pouco antes de pedir de novo."], 4),
            ("429-longo bonito", ["O serviço recusou o pedido por excesso de uso.",
                                  "Ele pediu uma espera de 3600 segundos."], 1),
            ("cota bonito", ["A conta do serviço está sem crédito: o limite de gastos acabou ou não há créditos "
                             "comprados.", "Veja o saldo e os limites da conta em "
                             "https://platform.openai.com/settings/organization/billing"], 1),
        )
        for mode, told, taken in cases:
            with self.subTest(mode):
                run, log = self.run_case(mode)
                self.assertEqual(run.status, 0, run.stderr)
                for line in told + [GONE_ON]:
                    self.assertEqual(run.written.count(line), 1, line)
                self.assertEqual(len(run.requests), taken + 1)
                self.assertEqual(asked(run.requests[taken]), "User:\nSegunda")
                self.assertEqual(log, exchange("Segunda", ANSWER))
        run, _ = self.run_case("cota")
        self.assertEqual(retries(run), [])

    def test_a_server_error_that_lasts_ends_as_before(self):
        run, _ = self.run_case("503")
        self.assertEqual(len(run.requests), 2)
        self.assertIn("Erro ao enviar pedido ao servidor.", run.written)
        self.assertIn("HTTP/1.1 503 Service Unavailable", run.written)

    def test_esc_gives_up_the_wait(self):
        run, log = self.run_case("429 bonito", FIRST + NEXT.join(["Primeira{Enter}{Esc}", "{F6}", "/f{Enter}", "{F6}"])
                                 + NEXT)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(len(retries(run)), 1)
        self.assertIn("Pedido cancelado.", run.written)
        self.assertEqual(len(run.requests), 1)
        self.assertEqual(log, "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
