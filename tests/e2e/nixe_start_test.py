#!/usr/bin/env python3
"""The three Nixe programs as built: the per-user directory prepared before the script
(private, with its subdirectories and sounds), the embedded script's line numbers, the
start-up routines the three scripts share word for word, and the clock a test can set.

usage: nixe_start_test.py KODAL BUILD_DIR
"""
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

KODAL = os.path.abspath(sys.argv[1])
BUILD = os.path.abspath(sys.argv[2])
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = ("nixe", "nixe-chat", "nixe-tpf")


def run(program, home, cwd, env_extra=None, args=()):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), TIREL_FRONTEND="headless",
               TIREL_KEYS="", TIREL_AUDIO="null", TIREL_TRACE=os.path.join(home, "trace"),
               TIREL_SCREEN=os.path.join(home, "screen"))
    env.pop("XDG_DATA_HOME", None)
    env.pop("NIXE_PROGRAMAS", None)
    env.update(env_extra or {})
    p = subprocess.run([program, *args], env=env, cwd=cwd, capture_output=True, timeout=60)
    with open(os.path.join(home, "trace"), encoding="utf-8") as f:
        trace = [l.rstrip("\n").split("\t", 1) for l in f if "\t" in l]
    return p, trace


class NixeStart(unittest.TestCase):
    def test_each_program_prepares_its_directory_and_runs_its_own_lines(self):
        for name in PROGRAMS:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="nixe-start-") as home:
                elsewhere = os.path.join(home, "outro")
                os.mkdir(elsewhere)
                _, trace = run(os.path.join(BUILD, "bin", name), home, elsewhere)
                nixe = os.path.join(home, ".local", "share", "nixe")
                for sub in ("logs", "mp3", "temp", "som"):
                    self.assertTrue(os.path.isdir(os.path.join(nixe, sub)), sub)
                for sound in ("prompt.wav", "envio.wav", "recepcao.wav"):
                    with open(os.path.join(nixe, "som", sound), "rb") as f:
                        self.assertEqual(f.read(4), b"RIFF", sound)
                    self.assertEqual(stat.S_IMODE(os.stat(os.path.join(nixe, "som", sound)).st_mode), 0o600, sound)
                self.assertEqual(stat.S_IMODE(os.stat(nixe).st_mode), 0o700)
                # The helper is written in the per-user directory, not where the user stood.
                self.assertFalse(os.path.exists(os.path.join(elsewhere, "obtemuserprofile.sh")))
                # While EXECUTA is missing from the interpreter the run stops at the helper's
                # start, and the report names that line of the script file.
                unknown = [d for k, d in trace if k == "write" and d.startswith("Comando inválido: EXECUTA")]
                if unknown:
                    with open(os.path.join(SOURCE, "programs", name + ".kod"), encoding="utf-8") as f:
                        lines = f.read().split("\n")
                    start = lines.index("@obtem_userprofile")
                    first = next(i for i, l in enumerate(lines[start:], start + 1) if l.startswith("executa "))
                    self.assertIn(["end", "failed %d" % first], trace)

    def test_help_and_version_answer_before_anything_is_set_up(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(tirel .*VERSION ([0-9.]+)\)", f.read()).group(1)
        for name in ("kodal",) + PROGRAMS:
            for option, expected in (("--help", "uso: " + name), ("-h", "--version"), ("--version", name + " " + version)):
                with self.subTest(name + " " + option), tempfile.TemporaryDirectory(prefix="nixe-start-") as home:
                    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                               XDG_DATA_HOME=os.path.join(home, "data"), TIREL_FRONTEND="headless", TIREL_KEYS="")
                    p = subprocess.run([os.path.join(BUILD, "bin", name), option], env=env, cwd=home,
                                       capture_output=True, timeout=10)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertIn(expected, p.stdout.decode())
                    self.assertEqual(os.listdir(home), [])  # no configuration, no per-user directory

    def test_the_start_up_routines_are_the_same_text_in_every_script(self):
        # A routine mended in one script only would leave the other programs with the fault.
        tails = {}
        for name in PROGRAMS:
            with open(os.path.join(SOURCE, "programs", name + ".kod"), encoding="utf-8") as f:
                text = f.read()
            tails[name] = text[text.index("*Rotinas de partida comuns"):]
        self.assertEqual(tails["nixe-chat"], tails["nixe"])
        self.assertEqual(tails["nixe-tpf"], tails["nixe"])

    def test_the_clock_can_be_set_for_tests(self):
        with tempfile.TemporaryDirectory(prefix="nixe-clock-") as home:
            script = os.path.join(home, "hora.kod")
            with open(script, "w", encoding="utf-8") as f:
                f.write("seja h hora\nseja d data\nescreve mudo d \" \" h\n")
            run(KODAL, home, home, {"TIREL_RELOGIO": "2026-03-01 05:59:58"}, [script])
            with open(os.path.join(home, "screen"), encoding="utf-8") as f:
                first = f.readline().strip()
            self.assertRegex(first, r"^01/03/2026 05:59:5[89]$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
