#!/usr/bin/env python3
"""nixe-chat end to end at the keyboard: the conversation menu's keys (F6, c, Ctrl+C, Enter,
Esc), the help with its three sounds, and every local command with the files it writes and
deletes in the per-user directory.

usage: nixe_chat_keys_test.py KODAL BUILD_DIR
"""
import os
import sys
import tempfile
import unittest

from nixe_case import FIRST, KEY, NEXT, asked, data_file, read_bytes, run_program, with_key

ANSWER = "linha um\nlinha dois\nlinha três"


def keys(*steps):
    """One step after another, each when the program has finished speaking the last."""
    return FIRST + NEXT.join(steps) + NEXT


class ConversationMenu(unittest.TestCase):
    def test_menu_keys(self):
        with tempfile.TemporaryDirectory(prefix="nixe-menu-") as home:
            with_key(home)
            run = run_program(home, keys("Pergunta{Enter}", "{Down}c", "{Ctrl+C}", "{Enter}", "{End}{Enter}",
                                         "{F6}", "{Enter}", "{F6}", "Outra{Enter}", "{Esc}"), answer=ANSWER)
            self.assertEqual(run.status, 0, run.stderr)
            # Log lines: "Você disse: Pergunta", the answer's three, "", "Você disse: Outra", ...
            # Each run starts behind the last request, and goes on from the item last chosen;
            # an empty line at the prompt sends nothing and opens the menu again.
            self.assertEqual(run.of("menu"), ["2 3 c", "3 3 #3", "3 3 #13", "3 3 #0#64", "2 2 #0#64", "7 7 #27"])
            # c copies the selected line, Ctrl+C the whole answer (line breaks as CR LF).
            self.assertEqual(run.of("clip"), ["linha dois", "linha um\r\nlinha dois\r\nlinha três"])
            # Each action but F6 and Esc beeps first; F6 goes straight back to the prompt.
            after = [run.trace[i + 1] for i, (k, d) in enumerate(run.trace) if k == "menu"]
            self.assertEqual(after[:4], [("sound", "beep-boundary")] * 3 + [("mci", 'play "som\\prompt.wav"')])
            # Enter opens the selected line in the line editor, which draws it before it
            # takes the keys (End, Enter).
            at = run.trace.index(("menu", "3 3 #13"))
            end = run.trace.index(("key", "{End}"), at)
            self.assertEqual("".join(d for k, d in run.trace[at:end] if k == "write").rstrip(), "linha dois")
            self.assertEqual([d for k, d in run.trace[end:] if k == "key"][:2], ["{End}", "{Enter}"])
            # F6 leads back to the prompt, where the next question is sent with the first.
            self.assertEqual(len(run.requests), 2)
            self.assertIn("Pergunta", asked(run.requests[1]))
            self.assertIn("Outra", asked(run.requests[1]))
            # Esc leaves: "Até mais", silently, and nothing else is sent.
            self.assertEqual(run.written[-2:], ["Até mais", "\r\n"])
            self.assertEqual(run.trace[-1], ("end", "silent"))
            self.assertIn("Você disse: Outra", run.screen)

    def test_help_plays_its_three_sounds_between_its_lines(self):
        with tempfile.TemporaryDirectory(prefix="nixe-help-") as home:
            with_key(home)
            run = run_program(home, keys("?{Enter}", "{Enter}", "/f{Enter}"))
            self.assertEqual(run.status, 0, run.stderr)
            self.assertEqual(run.requests, [])
            events = [(k, d) for k, d in run.trace if (k == "write" and d.strip()) or
                      (k == "mci" and d.startswith("open"))]
            texts = [d if k == "write" else k + " " + d for k, d in events]
            start = texts.index("O Nixe-chat é um assisstente de bate papo que usa o modelo gpt-4o para gerar respostas.")
            help_events = texts[start:texts.index("Aperte enter") + 1]
            for before, sound, after in (
                    ("Toda vez que você escutar este som, é sinal que você pode digitar:", "prompt",
                     "Aperte enter depois de digitar o que deseja."),
                    ("Ao enviar sua mensagem, você escutará este sinal:", "envio",
                     "E ao chegar a resposta, você escutará este sinal:"),
                    ("E ao chegar a resposta, você escutará este sinal:", "recepcao",
                     "Ao receber uma resposta do chat, você ficará no modo de leitura")):
                with self.subTest(sound):
                    at = help_events.index(before)
                    self.assertEqual(help_events[at + 1:at + 3],
                                     ['mci open "som\\%s.wav" alias myfile' % sound, after])
            # Its lines are spoken, and the help waits for Enter before the prompt comes back.
            self.assertIn("Para terminar, pressione Esc.", run.of("say"))
            at = run.trace.index(("write", "Aperte enter"))
            self.assertEqual([d for k, d in run.trace[at:] if k in ("key", "mci")][:2],
                             ["{Enter}", 'play "som\\prompt.wav"'])
            self.assertIn("Até logo.", run.written)


class LocalCommands(unittest.TestCase):
    def test_every_local_command(self):
        with tempfile.TemporaryDirectory(prefix="nixe-cmd-") as home:
            with_key(home)
            os.makedirs(data_file(home, "logs"))
            with open(data_file(home, "logs", "debug.txt"), "wb") as f:
                f.write(b"antigo\r\n")
            with open(data_file(home, "nota.txt"), "wb") as f:
                f.write("Texto do arquivo\r\nsegunda linha do arquivo\r\n".encode("cp1252"))
            run = run_program(home, keys(
                "/t{Enter}",                              # nothing associated yet
                "/d{Enter}", "/D Depura.txt{Enter}",      # the argument keeps its case
                "Primeira{Enter}", "{F6}",
                "/c{Enter}", "{F6}", "/r{Enter}", "{F6}",
                "/h{Enter}", "{F6}", "Segunda{Enter}", "{F6}",
                "/h-{Enter}", "{F6}", "Terceira{Enter}", "{F6}",
                "/d-{Enter}", "{F6}", "/x{Enter}", "{F6}",
                "/e{Enter}",                              # the log goes, and with it the menu
                "/a{Enter}", "nota.txt{Enter}", "/T{Enter}",
                "/q{Enter}", "/F{Enter}"), answer="Resposta\nem duas linhas")
            self.assertEqual(run.status, 0, run.stderr)
            written = run.written
            for message in (
                    "Não existe arquivo de texto atribuído para transmitir conteúdo.",
                    "Modo de depuração ativado. Gravando em logs\\debug.txt",
                    "Modo de depuração ativado. Gravando em Depura.txt",
                    "Gravando conversa em arquivo. logs\\nixe-conversas.txt",
                    "Gravação de conversa em arquivo desativada",
                    "Modo de depuração desativado.",
                    "Arquivo de debug removido.",
                    "Log de conversas removido. logs\\nixe-conversas.txt",
                    "Nome do arquivo de texto a associar:",
                    "Ok.",
                    "Comando inválido: '/Q'",
                    "Para ajuda, digite o ponto de interrogação e aperte enter.",
                    "Até logo."):
                with self.subTest(message):
                    self.assertIn(message, written)
            # /C copies the last answer; /R writes it again.
            self.assertEqual(run.of("clip"), ["Resposta\r\nem duas linhas"])
            self.assertEqual(written.count("Resposta\r\nem duas linhas"), 5)  # 4 answers, 1 /R
            # Four requests: three typed, then the associated file's text (/T).
            self.assertEqual([r["body"].count("User:") for r in run.requests], [1, 2, 3, 4])
            self.assertTrue(asked(run.requests[3]).endswith("User:\nTexto do arquivo\nsegunda linha do arquivo\n"))
            # The debug log holds the three requests made while it was on, and never the key.
            debug = read_bytes(data_file(home, "Depura.txt"))
            self.assertEqual(debug.count(b"POST /v1/chat/completions HTTP/1.1"), 3)
            self.assertEqual(debug.count(b"Authorization: Bearer $openai_apikey"), 3)
            self.assertEqual(debug.count(b"HTTP/1.1 200 OK"), 3)
            self.assertIn(b'"content": "Resposta\\nem duas linhas"', debug)
            self.assertNotIn(b"Texto do arquivo", debug)
            self.assertNotIn(KEY.encode(), debug)
            # /X deleted the default debug log; /E the conversation log that /H started.
            self.assertFalse(os.path.exists(data_file(home, "logs", "debug.txt")))
            self.assertFalse(os.path.exists(data_file(home, "logs", "nixe-conversas.txt")))
            # The first request went to the start-up log, which /H then replaced.
            log = read_bytes(data_file(home, "logs", "conversa.txt")).decode("cp1252")
            self.assertEqual(log, "Você disse: Primeira\r\nO Nixe Chat disse: Resposta\r\nem duas linhas\r\n\r\n")
            # /A left the associated file as it was.
            self.assertEqual(read_bytes(data_file(home, "nota.txt")),
                             "Texto do arquivo\r\nsegunda linha do arquivo\r\n".encode("cp1252"))

    def test_the_conversation_log_of_h(self):
        with tempfile.TemporaryDirectory(prefix="nixe-log-") as home:
            with_key(home)
            run = run_program(home, keys("/h Conversa.txt{Enter}", "{F6}", "Olá{Enter}", "{F6}",
                                         "/h-{Enter}", "{F6}", "Fora do log{Enter}", "{F6}", "/f{Enter}", "{F6}"),
                              answer="Oi!", env={"TIREL_RELOGIO": "2026-03-01 10:20:30"})
            self.assertEqual(run.status, 0, run.stderr)
            self.assertEqual(len(run.requests), 2)
            log = read_bytes(data_file(home, "Conversa.txt")).decode("cp1252").split("\r\n")
            # The stamp of the program's start, then the one exchange made while logging.
            self.assertRegex(log[0], r"^#01/03/2026 10:20:3\d$")
            self.assertEqual(log[1:], ["Você disse: Olá", "O Nixe Chat disse: Oi!", "", ""])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
