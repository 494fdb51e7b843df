#!/usr/bin/env python3
"""nixe-chat end to end against servers that fail it: a connection that cannot be made, a
server that never answers, one that sends without end. The user is told what failed, stays at
the prompt, and the conversation goes on as it was. Limits are set short in [NIXE].

usage: nixe_chat_hostile_test.py KODAL BUILD_DIR
"""
import itertools
import os
import socket
import sys
import tempfile
import unittest

from nixe_case import FIRST, NEXT, asked, data_file, read_bytes, run_program, with_key

ANSWER = "Resposta do servidor"
GONE_ON = "A conversa continua; faça o pedido de novo quando quiser."
SHORT = "LIMITE_RESPOSTA=1"
# Over TLS the records a server sends after the handshake make the channel look ready: the
# read that follows must keep the bound itself, so the silent server is met over both.
PLAIN = "URL=http://127.0.0.1:{plain}/v1\r\n"


def exchange(question, answer):
    return "Você disse: %s\r\nO Nixe Chat disse: %s\r\n\r\n" % (question, answer)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class HostileServers(unittest.TestCase):
    def test_a_failed_reply_leaves_the_conversation_as_it_was(self):
        # The second question meets the bad reply; the third one carries the first exchange only.
        keys = FIRST + NEXT.join(["Primeira{Enter}", "{F6}", "Segunda{Enter}", "{F6}", "Terceira{Enter}",
                                  "{F6}", "/f{Enter}", "{F6}"]) + NEXT
        cases = (
            ("silencio", "O servidor não respondeu em 1 segundos."),
            ("infinito", "A resposta do servidor passou de 32 MB e foi descartada."),
        )
        for (mode, message), (link, ini) in itertools.product(cases, (("http", PLAIN + SHORT), ("https", SHORT))):
            with self.subTest(mode=mode, link=link), tempfile.TemporaryDirectory(prefix="nixe-hostile-") as home:
                with_key(home)
                run = run_program(home, keys, mode="bonito %s bonito" % mode, answer=ANSWER, nixe_ini=ini)
                self.assertEqual(run.status, 0, run.stderr)
                self.assertEqual(run.written.count(message), 1)
                self.assertEqual(run.written.count(GONE_ON), 1)
                self.assertIn("Até logo.", run.written)
                self.assertEqual(run.of("end"), ["silent"])
                log = read_bytes(data_file(home, "logs", "conversa.txt")).decode("cp1252")
                self.assertEqual(log, exchange("Primeira", ANSWER) + exchange("Terceira", ANSWER))
                self.assertEqual(len(run.requests), 3)
                self.assertEqual(asked(run.requests[2]), "User:\nPrimeira\nChatgpt:\n%s\nUser:\nTerceira" % ANSWER)

    def test_esc_gives_up_the_wait(self):
        # No limit short enough to end the wait: Esc and "s" end it; Esc and another key go on
        # waiting until the limit.
        keys = FIRST + NEXT.join(["Primeira{Enter}{Esc}s", "Segunda{Enter}{Esc}n", "/f{Enter}"]) + NEXT
        with tempfile.TemporaryDirectory(prefix="nixe-esc-") as home:
            with_key(home)
            run = run_program(home, keys, mode="silencio", nixe_ini=PLAIN + "LIMITE_RESPOSTA=3")
            self.assertEqual(run.status, 0, run.stderr)
            self.assertEqual(run.written.count("Deseja desistir da resposta? Tecle s para desistir, "
                                               "ou outra tecla para continuar esperando."), 2)
            self.assertEqual(run.written.count("Pedido cancelado."), 1)
            self.assertEqual(run.written.count("Esperando a resposta."), 1)
            self.assertEqual(run.written.count("O servidor não respondeu em 3 segundos."), 1)
            self.assertEqual(run.written.count(GONE_ON), 2)
            self.assertIn("Até logo.", run.written)
            self.assertEqual(asked(run.requests[1]), "User:\nSegunda")

    def test_a_connection_that_fails_says_where_and_keeps_the_prompt(self):
        port = closed_port()
        cases = (  # [NIXE] lines, host and port named, the reason
            ("URL=http://127.0.0.1:%d/v1" % port, "127.0.0.1", str(port), "O servidor recusou a conexão, "
             "ou o nome não foi achado."),
            ("HOST=127.0.0.1", "127.0.0.1", None, "O servidor recusou a conexão, o nome não foi achado, "
             "ou a conexão segura falhou."),  # the certificate is for "localhost"
            ("PORTA={hsclose}", "localhost", "hsclose", "O servidor recusou a conexão, o nome não foi achado, "
             "ou a conexão segura falhou."),  # closed in the handshake
        )
        keys = FIRST + NEXT.join(["Primeira{Enter}", "Segunda{Enter}", "/f{Enter}"]) + NEXT
        for nixe, host, port_name, reason in cases:
            with self.subTest(nixe), tempfile.TemporaryDirectory(prefix="nixe-noconn-") as home:
                with_key(home)
                run = run_program(home, keys, nixe_ini=nixe)
                self.assertEqual(run.status, 0, run.stderr)
                failed = [w for w in run.written if w.startswith("Não foi possível conectar ao servidor ")]
                self.assertEqual(len(failed), 2, run.written)
                self.assertRegex(failed[0], r"^Não foi possível conectar ao servidor %s na porta \d+\.$" % host)
                if port_name and port_name.isdigit():
                    self.assertIn("na porta %s." % port_name, failed[0])
                self.assertEqual(run.written.count(reason), 2)
                self.assertEqual(run.written.count(GONE_ON), 2)
                self.assertIn("Até logo.", run.written)
                self.assertFalse([w for w in run.written if "Erro de execução" in w])
                self.assertFalse(os.path.exists(data_file(home, "logs", "conversa.txt")))

    def test_an_endless_error_reply_keeps_64_kb_in_the_error_log(self):
        with tempfile.TemporaryDirectory(prefix="nixe-errlog-") as home:
            with_key(home)
            run = run_program(home, FIRST + "Primeira{Enter}" + NEXT, mode="erro-infinito", nixe_ini=SHORT)
            self.assertEqual(run.status, 0, run.stderr)
            self.assertIn("Erro ao enviar pedido ao servidor.", run.written)
            self.assertEqual(run.of("end"), ["silent"])
            log = read_bytes(data_file(home, "logs", "erro_http.txt"))
            status = b"HTTP/1.1 500 Internal Server Error\r\n"
            self.assertTrue(log.startswith(status + b"Content-Type: application/json\r\n"), log[:200])
            self.assertLessEqual(len(log), len(status) + 65536)
            self.assertTrue(log.endswith(b"x" * 60000))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
