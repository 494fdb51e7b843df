#!/usr/bin/env python3
"""The kodal runner and an embedded program, end to end in the headless front end:
bad script files, the 5000-line limit, both text encodings, a broken Tirel.ini.

usage: runner_test.py KODAL BUILD_DIR
"""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

KODAL = os.path.abspath(sys.argv[1])
BUILD = os.path.abspath(sys.argv[2])


class Run:
    def __init__(self, args, keys="", ini=None, program=KODAL, extra_env=None):
        with tempfile.TemporaryDirectory(prefix="runner-test-") as tmp:
            env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                       TIREL_FRONTEND="headless", TIREL_KEYS=keys,
                       TIREL_TRACE=os.path.join(tmp, "trace"), TIREL_SCREEN=os.path.join(tmp, "screen"))
            env.update({k: v(tmp) if callable(v) else v for k, v in (extra_env or {}).items()})
            if ini is not None:
                os.makedirs(os.path.join(tmp, "config", "tirel"))
                with open(os.path.join(tmp, "config", "tirel", "Tirel.ini"), "wb") as f:
                    f.write(ini)
            self.files = tmp
            args = [a(tmp) if callable(a) else a for a in args]
            p = subprocess.run([program] + args, env=env, capture_output=True, timeout=30, cwd=tmp)
            self.status = p.returncode
            self.stderr = p.stderr.decode("utf-8", "replace")
            self.screen = self._read("screen").split("\n")
            self.trace = [l.split("\t", 1) for l in self._read("trace").splitlines()]

    def _read(self, name):
        path = os.path.join(self.files, name)
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()


def script_file(name, data):
    def make(tmp):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path
    return make


class RunnerTest(unittest.TestCase):
    def test_bad_files_give_a_message_and_status_2(self):
        cases = [
            ([lambda tmp: os.path.join(tmp, "nada.kod")], "não pode ser aberto"),
            ([lambda tmp: tmp], "não é um arquivo comum"),
            ([script_file("bin.kod", b"DEBUG\n\x00\x01\x02")], "não é um arquivo de texto"),
            ([script_file("long.kod", b"* x\n" * 5001)], "tem mais de 5000 linhas"),
            ([], "uso: kodal"),
            (["--frontend"], "uso: kodal"),
            (["--frontend", "janela", "x.kod"], "interface desconhecida: janela"),
        ]
        for args, message in cases:
            with self.subTest(message=message):
                r = Run(args)
                self.assertEqual(r.status, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.trace, [])

    def test_a_key_script_file_over_a_megabyte_is_refused(self):
        for keys_file in ("/dev/zero", script_file("teclas.txt", b"a" * (1 << 20) + b"b")):
            with self.subTest(keys_file=keys_file):
                r = Run([script_file("t.kod", b"termina mudo\n")], extra_env={"TIREL_KEYS_FILE": keys_file})
                self.assertEqual(r.status, 2, r.stderr)
                self.assertIn("passa de 1 MB", r.stderr)

    def test_five_thousand_lines_run(self):
        r = Run([script_file("full.kod", b"* x\n" * 4999 + b"debug\n")])
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(r.screen[0], "Debug ligado")
        self.assertIn(["end", "ended"], r.trace)

    def test_utf8_and_windows_1252_files_read_alike(self):
        for data in ("mídia\n".encode("utf-8"), "mídia\n".encode("cp1252")):
            with self.subTest(data=data):
                r = Run([script_file("t.kod", data)], keys="{Enter}")
                self.assertEqual(r.status, 1, r.stderr)
                self.assertEqual(r.screen[0], "Comando inválido: MíDIA")
                self.assertIn(["end", "failed 1"], r.trace)

    def test_broken_configuration_is_harmless(self):
        ini = (b"\x00\x01garbage\r\n[VIDEO\r\n[VIDEO]\r\nCORFUNDO=" + b"9" * 100000 +
               b"\r\nTABCORES=" + b"1," * 50000 + b"\r\nINTERFACE=\xff\xfe\r\n[KODAL]\r\nDIRKODAL=@\\@\\@@\\x\r\n")
        r = Run([script_file("d.kod", b"debug\n")], ini=ini)
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(r.screen[0], "Debug ligado")

    def test_a_configuration_is_rewritten_through_its_link_keeping_its_mode(self):
        with tempfile.TemporaryDirectory(prefix="runner-test-") as tmp:
            config = os.path.join(tmp, "config", "tirel")
            os.makedirs(config)
            real = os.path.join(tmp, "minha.ini")
            with open(real, "wb") as f:
                f.write(b"[A]\r\nB=1\r\n")
            os.chmod(real, 0o640)
            os.symlink(real, os.path.join(config, "Tirel.ini"))
            r = Run([script_file("t.kod", b"termina mudo\n")], extra_env={"XDG_CONFIG_HOME": os.path.join(tmp, "config")})
            self.assertEqual(r.status, 0, r.stderr)
            self.assertTrue(os.path.islink(os.path.join(config, "Tirel.ini")))
            self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o640)
            with open(real, "rb") as f:
                written = f.read()
            self.assertTrue(written.startswith(b"[A]\r\nB=1\r\n"), written)
            self.assertGreater(len(written), 12)  # the start-up's defaults were added to it
            self.assertEqual(sorted(os.listdir(config)), ["Tirel.ini"])

    def test_an_unreadable_configuration_is_left_alone_and_the_user_is_told(self):
        # As root, a file's mode does not stop reading: the program runs as another user.
        user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
        with tempfile.TemporaryDirectory(prefix="runner-test-") as tmp:
            os.chmod(tmp, 0o755)
            home = os.path.join(tmp, "casa")
            config = os.path.join(home, "config", "tirel")
            os.makedirs(config)
            ini = os.path.join(config, "Tirel.ini")
            with open(ini, "wb") as f:
                f.write(b"[VIDEO]\r\nCORFUNDO=1\r\n")
            os.chmod(ini, 0o200)
            with open(os.path.join(home, "t.kod"), "wb") as f:
                f.write(b"termina mudo\n")
            if user:
                for d, _, files in os.walk(home):
                    for name in [d] + [os.path.join(d, n) for n in files]:
                        os.chown(name, 65534, 65534)
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), TIREL_FRONTEND="headless",
                       TIREL_KEYS="", TIREL_SCREEN=os.path.join(home, "screen"), TIREL_TRACE=os.path.join(home, "trace"))
            p = subprocess.run(user + [KODAL, "t.kod"], env=env, cwd=home, capture_output=True, timeout=30)
            self.assertEqual(p.returncode, 0, p.stderr)
            with open(ini, "rb") as f:
                self.assertEqual(f.read(), b"[VIDEO]\r\nCORFUNDO=1\r\n")
            self.assertEqual(stat.S_IMODE(os.stat(ini).st_mode), 0o200)
            with open(os.path.join(home, "trace"), encoding="utf-8") as f:
                said = [l.split("\t", 1)[1] for l in f.read().splitlines() if l.startswith("say\t")]
            self.assertTrue(any(l.startswith("Não foi possível ler " + ini) for l in said), said)

    def test_a_copy_killed_midway_leaves_the_target_as_it_was(self):
        with tempfile.TemporaryDirectory(prefix="runner-test-") as tmp:
            source, target = os.path.join(tmp, "grande.bin"), os.path.join(tmp, "copia.bin")
            with open(source, "wb") as f:
                f.truncate(4 << 30)  # sparse: read as zeros for longer than the test waits
            with open(target, "wb") as f:
                f.write(b"antigo")
            with open(os.path.join(tmp, "t.kod"), "wb") as f:
                f.write(b'replica "grande.bin" "copia.bin"\n')
            env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"), TIREL_FRONTEND="headless",
                       TIREL_KEYS="")
            p = subprocess.Popen([KODAL, "t.kod"], env=env, cwd=tmp)
            try:
                def written():
                    return sum(os.path.getsize(n) for n in (target, target + ".parcial") if os.path.exists(n))
                for _ in range(1000):
                    if written() > 1 << 20:
                        break
                    time.sleep(0.01)
                self.assertGreater(written(), 1 << 20, "the copy did not start")
            finally:
                p.kill()
                p.wait()
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"antigo")

    def test_a_signal_ends_the_program_with_what_it_wrote_in_its_files(self):
        script = b'abre #1 "d.txt" &\nescreve #1 "x"\nle tecla k\nescreve #1 "y"\n@laco\ndesvia @laco\n'
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(sig=sig), tempfile.TemporaryDirectory(prefix="runner-test-") as tmp:
                with open(os.path.join(tmp, "t.kod"), "wb") as f:
                    f.write(script)
                data, trace = os.path.join(tmp, "d.txt"), os.path.join(tmp, "trace")
                env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                           TIREL_FRONTEND="headless", TIREL_KEYS="{Wait 500}a", TIREL_TEMPO="real", TIREL_TRACE=trace)

                def read(path):
                    with open(path, "rb") as f:
                        return f.read()

                def until(check):
                    for _ in range(500):
                        if check():
                            return True
                        time.sleep(0.01)
                    return False

                p = subprocess.Popen([KODAL, "t.kod"], env=env, cwd=tmp)
                try:
                    # What was written before the key read is in the file while the read waits.
                    self.assertTrue(until(lambda: os.path.exists(data) and read(data) == b"x\r\n"))
                    # Then the key, the second line, and a loop that never waits: the signal comes there.
                    self.assertTrue(until(lambda: os.path.exists(trace) and b"key\ta" in read(trace)))
                    time.sleep(0.2)
                    p.send_signal(sig)
                    self.assertEqual(p.wait(timeout=10), 128 + sig)
                finally:
                    p.kill()
                    p.wait()
                self.assertEqual(read(data), b"x\r\ny\r\n")
                self.assertIn(b"end\tsignal %d" % sig, read(trace))

    def test_command_line_parameters_reach_the_script(self):
        # Everything after the script's name, in order, the script's own name not among them;
        # a blank inside one is escaped, UTF-8 becomes the script's Windows-1252.
        r = Run([script_file("p.kod", b"seja p params\nescreve mudo p\n"), "um", "dois tres", "ação", "--frontend"])
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(r.screen[0], "4 um dois%20tres ação --frontend")

    def test_embedded_program_counts_every_line(self):
        program = os.path.join(BUILD, "tests", "embedded-sample")
        r = Run([], keys="{Enter}", program=program)
        # A program ends with status 0 whatever the outcome; the report is the user's answer.
        self.assertEqual(r.status, 0, r.stderr)
        # "não" starts with a small n, so the trace stays on and echoes the failing line too.
        self.assertEqual(r.screen[:5], ["Debug ligado", "DEBUG não", "Debug ligado", "COMANDOINVáLIDO",
                                        "Comando inválido: COMANDOINVáLIDO"])
        self.assertIn(["end", "failed 6"], r.trace)
        self.assertIn(["say", "Erro de execução na linha "], r.trace)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
