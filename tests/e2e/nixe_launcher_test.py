#!/usr/bin/env python3
"""nixe, the launcher, end to end: its greeting with the version and its two-item menu, Enter
starting each program (the child really runs: it inherits the environment, so it runs headless
with the same key script and writes to the same trace), and "Programa não encontrado." when a
program is missing from NIXE_PROGRAMAS.

usage: nixe_launcher_test.py KODAL BUILD_DIR
"""
import os
import sys
import tempfile
import unittest

from nixe_case import BUILD, FIRST, NEXT, data_dir, run_program, with_key

CHAT = "Nixe-Chat: Um assistente de bate papo que usa o modelo gpt-4."
TPF = "Nixe-TPF: Um conversor online de texto para fala."


class Launcher(unittest.TestCase):
    def test_greeting_and_menu(self):
        with tempfile.TemporaryDirectory(prefix="nixe-launcher-") as home:
            with_key(home)
            run = run_program(home, FIRST + "{Down}" + NEXT + "{Up}" + NEXT + "{Esc}", program="nixe", server=False)
            self.assertEqual(run.status, 0, run.stderr)
            texts = [w.rstrip() for w in run.written if w.strip()]
            at = texts.index("Nixe Versão 2.0")
            self.assertEqual(texts[at:at + 4], ["Nixe Versão 2.0", "Escolha o aplicativo que deseja executar.",
                                                CHAT, TPF])
            # The menu's window (rows 1 to 10) is drawn over the greeting.
            self.assertEqual(run.rows[:3], [CHAT, TPF, ""])
            for text in ("Nixe Versão 2.0", "Escolha o aplicativo que deseja executar.", CHAT, TPF):
                with self.subTest(text):
                    self.assertIn(text, run.of("say"))
            self.assertEqual(run.of("menu"), ["1 1 #27"])
            self.assertEqual(run.of("exec")[-1:], ["sh registra.sh"])  # nothing started
            self.assertEqual(run.trace[-1], ("end", "silent"))

    def test_enter_starts_each_program(self):
        # The child reads the same key script from its start: the launcher's Enter (and Down)
        # reach the child's first prompt, where an empty line does no harm.
        cases = (
            ("nixe-chat", "{Enter}" + NEXT + "/f{Enter}", "Nixe-Chat.", "Até logo."),
            ("nixe-tpf", "{Down}" + NEXT + "{Enter}", "Nixe-TPF - Conversor de texto para fala.", "Até logo"),
        )
        for program, keys, greeting, farewell in cases:
            with self.subTest(program), tempfile.TemporaryDirectory(prefix="nixe-launcher-") as home:
                with_key(home)
                run = run_program(home, FIRST + keys + NEXT, program="nixe", server=False)
                self.assertEqual(run.status, 0, run.stderr)
                started = [d for d in run.of("exec") if not d.startswith("sh ")]
                self.assertEqual(started, [os.path.join(BUILD, "bin", program)])
                written = run.written
                at = run.trace.index(("exec", started[0]))
                # The child's own lines follow the start, and the child ran to its end.
                self.assertIn(greeting, written)
                self.assertGreater(run.trace.index(("write", greeting)), at)
                self.assertIn(farewell, written)
                self.assertEqual(run.of("end"), ["silent", "silent"])

    def test_a_missing_program(self):
        with tempfile.TemporaryDirectory(prefix="nixe-launcher-") as home:
            with_key(home)
            programs = os.path.join(home, "programas")
            os.mkdir(programs)
            child = os.path.join(programs, "nixe-tpf")
            with open(child, "w") as f:
                f.write('#!/bin/sh\n{ pwd; echo "$NIXE_PROGRAMAS"; echo "$TIREL_FRONTEND"; echo "$#"; }'
                        ' > "$HOME/filho.txt"\n')
            os.chmod(child, 0o755)
            run = run_program(home, FIRST + NEXT.join(["x", "{F5}", "{Enter}", "{Down}{Enter}"]) + NEXT,
                              program="nixe", server=False, env={"NIXE_PROGRAMAS": programs})
            self.assertEqual(run.status, 0, run.stderr)
            # Other keys only bring the menu back; Enter on the missing one says so and the
            # menu comes back on it; the other one still starts.
            self.assertEqual(run.of("menu"), ["1 1 x", "1 1 #0#63", "1 1 #13", "1 2 #13"])
            self.assertEqual(run.written.count("Programa não encontrado."), 1)
            self.assertEqual([d for d in run.of("exec") if not d.startswith("sh ")], [child])
            with open(os.path.join(home, "filho.txt")) as f:
                # The child starts in the per-user directory, with the parent's environment
                # and no parameters.
                self.assertEqual(f.read().split("\n"), [data_dir(home), programs, "headless", "0", ""])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
