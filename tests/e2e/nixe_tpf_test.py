#!/usr/bin/env python3
"""nixe-tpf end to end in the headless front end, against the local OpenAI-like speech service
over TLS through the real wget: the request a Windows-1252 text makes (UTF-8 JSON, the voice of
the menu, the key in its header alone), the MP3 saved and played, the player's keys checked
against the media layer's answers for a real MP3, and the ways a conversion does not happen.

usage: nixe_tpf_test.py KODAL BUILD_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from nixe_case import BUILD, SERVER, data_dir, environment, run_program, steer, write_tirel_ini

KODAL = os.path.abspath(sys.argv[1])
KEY = "sk-teste-tpf"
# Speech runs on virtual time before each read; the keys come when it is over.
W = "{Wait 100000}"
TEXT = 'Olá, ação!\r\nSegunda "linha" em C:\\temp.\r\n'


def make_mp3(folder, name, seconds):
    wav, mp3 = os.path.join(folder, name + ".wav"), os.path.join(folder, name + ".mp3")
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", str(seconds), "sine", "440",
                    "vol", "0.5"], check=True)
    subprocess.run(["lame", "--quiet", "-b", "32", wav, mp3], check=True)
    return mp3


def media_length(folder, mp3):
    """The length the media layer answers for the MP3, in ms, asked outside the program."""
    script = os.path.join(folder, "duracao.kod")
    with open(script, "wb") as f:
        f.write(('mci a "open ""mpegvideo!%s"" alias musica"\nmci c "status musica length"\n'
                 'escreve mudo "[" c "]"\ntermina mudo\n' % mp3).encode("cp1252"))
    env = dict(os.environ, HOME=folder, TIREL_FRONTEND="headless", TIREL_AUDIO="null",
               TIREL_SCREEN=os.path.join(folder, "duracao.screen"))
    env.pop("TIREL_TRACE", None)
    subprocess.run([KODAL, script], env=env, cwd=folder, check=True, capture_output=True, timeout=60)
    with open(env["TIREL_SCREEN"], encoding="utf-8") as f:
        return int(re.search(r"\[(\d+)\]", f.read()).group(1))


def after_keys(run):
    """The media commands sent after each key from the first player's opening on, in order:
    [(key, [commands])]."""
    steps, playing = [], False
    for kind, detail in run.trace:
        playing = playing or (kind == "mci" and detail.startswith("open"))
        if kind == "key" and playing:
            steps.append((detail, []))
        elif kind == "mci" and steps:
            steps[-1][1].append(detail)
    return steps


def number_after(commands, prefix):
    found = [int(c[len(prefix):]) for c in commands if c.startswith(prefix)]
    assert len(found) == 1, (prefix, commands)
    return found[0]


class NixeTpf(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="nixe-tpf-")
        cls.mp3, cls.short_mp3 = (make_mp3(cls.tmp.name, name, seconds) for name, seconds in (("tom", 12), ("curto", 2)))
        with open(cls.mp3, "rb") as f:
            cls.audio = f.read()
        cls.length = media_length(cls.tmp.name, cls.mp3)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def tpf(self, keys, files, served=None, env=None, nixe_ini=""):
        """Runs nixe-tpf in a fresh HOME whose key file is there (unless env gives the key),
        with files (name: bytes) in the programs' directory; gives the run and that directory."""
        home = tempfile.mkdtemp(dir=self.tmp.name)
        key = (env or {}).get("OPENAI_API_KEY")
        if not key:
            key = KEY
            with open(os.path.join(home, "nixe.key"), "w") as f:
                f.write(KEY + "\n")
        data = data_dir(home)
        os.makedirs(os.path.join(data, "mp3"))
        for name, content in files.items():
            with open(os.path.join(data, name), "wb") as f:
                f.write(content)
        run = run_program(home, "{Wait 300000}" + keys, program="nixe-tpf",
                          served=dict({"speech-file": self.mp3}, **(served or {})), env=env, nixe_ini=nixe_ini)
        self.assertFalse([d for _, d in run.trace if key in d], "the key in the trace")
        self.assertFalse(os.path.exists(os.path.join(data, "temp", "wgetrc")), "the key file stays")
        log = os.path.join(data, "temp", "wget.log")
        if os.path.exists(log):
            with open(log, "rb") as f:
                self.assertNotIn(key.encode(), f.read())
        return run, data

    def body(self, request, key=KEY):
        self.assertEqual(request["request"], "POST /v1/audio/speech HTTP/1.1")
        self.assertTrue(request["utf8"] and request["json"], request["body"])
        self.assertEqual(request["headers"]["authorization"], "Bearer " + key)
        self.assertEqual(request["headers"]["content-type"], "application/json")
        self.assertNotIn(key, request["body"])
        return json.loads(request["body"].encode("latin-1").decode("utf-8"))

    def test_a_windows_text_becomes_an_mp3_played_by_the_keys(self):
        player = ("{Space}" + W + "{Space}" + W + "." + W + "{Space}" + W + "{Right}" + W + "{Left}" + W +
                  "{End}" + W + "{Home}{Left}" + W + "{Up}" + W + "{Down}" + W + "{Up}" + W + "{F1}" + W)
        keys = "texto.txt{Enter}" + W + "{Down}{Down}{Enter}" + W + player + "{Esc}" + W + "n"
        run, data = self.tpf(keys, {"texto.txt": TEXT.encode("cp1252")})
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.of("end"), ["silent"])
        self.assertEqual(len(run.requests), 1)
        self.assertEqual(self.body(run.requests[0]),
                         {"model": "tts-1-hd", "input": 'Olá, ação!\nSegunda "linha" em C:\\temp.\n', "voice": "fable"})
        [wget] = [e for e in run.of("exec") if e.startswith("wget")]
        self.assertIn("--config=temp/wgetrc", wget)
        self.assertIn("--timeout=120 --tries=1", wget)
        self.assertIn("-O temp/audio.mp3", wget)
        with open(os.path.join(data, "mp3", "texto.mp3"), "rb") as f:
            self.assertEqual(f.read(), self.audio)
        self.assertIn("Concluído. Salvo em mp3/texto.mp3", run.written)

        opened = run.of("mci")
        at = opened.index('open "mpegvideo!mp3/texto.mp3" alias musica')
        self.assertEqual(opened[at + 2:at + 4], ["play musica", "status musica length"])
        self.assertTrue(opened[at + 1].startswith("window musica handle "))
        steps = after_keys(run)[:14]
        self.assertEqual([k for k, _ in steps], ["{Space}", "{Space}", ".", "{Space}", "{Right}", "{Left}", "{End}",
                                                "{Home}", "{Left}", "{Up}", "{Down}", "{Up}", "{F1}", "{Esc}"])
        cmds = [c for _, c in steps]
        # Pause reads where it is; play resumes there.
        self.assertEqual(cmds[0], ["status musica mode", "status musica position", "pause musica"])
        paused_at = number_after(cmds[1], "play musica from ")
        self.assertTrue(0 < paused_at < self.length, paused_at)
        # Stopped, play starts again from the beginning.
        self.assertEqual(cmds[2], ["status musica mode", "stop musica"])
        self.assertIn("play musica from 1", cmds[3])
        # Forward and back 5 seconds from where the media layer says it is.
        forward = number_after(cmds[4], "seek musica to ")
        self.assertTrue(5000 < forward < 5000 + self.length, forward)
        self.assertEqual(cmds[4][-1], "play musica")
        back = number_after(cmds[5], "seek musica to ")
        self.assertTrue(forward - 5000 <= back <= max(forward, self.length) - 5000, (forward, back))
        # The last 4 seconds of the length the media layer answered.
        self.assertEqual(cmds[6], ["status musica mode", "stop musica", "play musica from %d" % (self.length - 4000)])
        self.assertEqual(cmds[7], ["status musica mode", "stop musica", "play musica from 1"])
        # Back near the start goes to the start.
        self.assertEqual(cmds[8][-2:], ["seek musica to 1", "play musica"])
        # The volume is at its top: up does nothing; down and up again move both channels.
        self.assertEqual(cmds[9], ["status musica mode"])
        self.assertEqual(cmds[10][1:], ["setaudio musica left volume to 980", "setaudio musica right volume to 980"])
        self.assertEqual(cmds[11][1:], ["setaudio musica left volume to 1000", "setaudio musica right volume to 1000"])
        self.assertEqual(cmds[12], [])
        self.assertEqual(cmds[13], ["close musica"])
        help_at = run.written.index("Opções do player:")
        self.assertEqual([w for w in run.written[help_at:] if w != "\r\n"][:9], [
            "Opções do player:", "Espaço: play/pause.", "Ponto: Stop.", "Seta esquerda: recuar 5 segundos.",
            "Seta direita: avançar 5 segundos.", "Home: vai para o início", "end: vai para o fim",
            "F1: mostrar esta ajuda.", "Esc: terminar a execução."])
        self.assertEqual(run.written[-4:], ["Deseja converter outro arquivo?", "\r\n", "Até logo", "\r\n"])

    def test_a_session_of_a_missing_file_a_utf8_text_a_long_text_and_another_file(self):
        utf8 = "Canção “aspas” — Ω\n".encode("utf-8")
        long_text = ("a" * 100 + "\r\n") * 40 + "b" * 97 + "\r\n"  # 4097 characters, the line ends aside
        keys = ("falta.txt{Enter}" + W + "utf8.txt{Enter}" + W + "{Down}{Enter}" + W + "{Esc}" + W + "x" + W + "s" + W +
                "longo.txt{Enter}" + W + "{Enter}" + W + "s" + W +
                "lição um.txt{Enter}" + W + "{Down}{Enter}" + W + "{Esc}" + W + "n")
        run, data = self.tpf(keys, {"utf8.txt": utf8, "longo.txt": long_text.encode("cp1252"),
                                    "lição um.txt": TEXT.encode("cp1252")})
        self.assertEqual(run.status, 0, run.stderr)
        written = [w for w in run.written if w.strip() and w != "\r\n"]
        # The missing file asks again at once, without the voice menu.
        at = written.index("Arquivo não encontrado: " + os.path.join(data, "falta.txt"))
        self.assertEqual(written[at + 1:at + 3], ["Verifique o nome do arquivo digitado e tente outra vez.",
                                                 "Nome do arquivo de texto a converter"])
        self.assertNotIn("Escolha a voz que deseja usar", written[:at])
        # The long text is refused before any request, and the session goes on.
        at = written.index("O texto enviado não pode ultrapassar a 4096 caracteres.")
        self.assertEqual(written[at + 1:at + 3], ["A operação será cancelada", "Deseja converter outro arquivo?"])
        self.assertFalse(os.path.exists(os.path.join(data, "mp3", "longo.mp3")))
        # Two requests: the UTF-8 text as it was, then the Windows one, whose name has an accent
        # and a blank; the menu starts on the voice chosen before.
        self.assertEqual(len(run.requests), 2)
        first, second = (self.body(r) for r in run.requests)
        self.assertEqual(first, {"model": "tts-1-hd", "input": "Canção “aspas” — Ω\n",
                                 "voice": "echo"})
        self.assertEqual(second["input"], 'Olá, ação!\nSegunda "linha" em C:\\temp.\n')
        self.assertEqual(second["voice"], "fable")
        self.assertEqual(run.of("menu"), ["1 2 #13", "2 2 #13", "2 3 #13"])
        self.assertIn("Concluído. Salvo em mp3/lição um.mp3", run.written)
        for name in ("utf8.mp3", "lição um.mp3"):
            with open(os.path.join(data, "mp3", name), "rb") as f:
                self.assertEqual(f.read(), self.audio, name)
        self.assertEqual(run.of("mci").count("close musica"), 4)  # before and after each playing
        # Another key than s or n asks again.
        self.assertEqual(written.count("Deseja converter outro arquivo?"), 4)
        self.assertEqual(written[-1], "Até logo")

    def test_a_short_track_plays_whole_on_end_and_again_on_space_once_over(self):
        # The headless player gets through a 2-second track within one pause between keys.
        keys = "curto.txt{Enter}" + W + "{Enter}" + W + "{End}" + W + "{Space}" + W + "{Space}" + W + "{Esc}" + W + "n"
        run, _ = self.tpf(keys, {"curto.txt": b"Curto.\r\n"}, {"speech-file": self.short_mp3})
        self.assertEqual(run.status, 0, run.stderr)
        self.assertLess(media_length(self.tmp.name, self.short_mp3), 4000)
        steps = after_keys(run)
        self.assertEqual([k for k, _ in steps], ["{End}", "{Space}", "{Space}", "{Esc}", "n"])
        self.assertEqual(steps[0][1], ["status musica mode", "stop musica", "play musica from 1"])
        self.assertEqual(steps[1][1][-1], "play musica from 1")
        self.assertEqual(steps[2][1][-1], "play musica from 1")

    def test_a_plain_http_server_through_the_url_with_the_key_from_the_environment(self):
        key = "sk-do-ambiente-tpf"
        run, data = self.tpf("texto.txt{Enter}" + W + "{Enter}" + W + "{Esc}" + W + "n", {"texto.txt": b"Ola.\r\n"},
                             env={"OPENAI_API_KEY": key}, nixe_ini="URL=http://127.0.0.1:{plain}/v1/")
        self.assertEqual(run.status, 0, run.stderr)
        home = os.path.dirname(os.path.dirname(os.path.dirname(data)))
        self.assertFalse(os.path.exists(os.path.join(home, "nixe.key")), "a key file was written")
        self.assertNotIn("Sua chave de api não foi encontrada.", run.written)
        [request] = run.requests
        self.assertEqual(self.body(request, key)["input"], "Ola.\n")
        [wget] = [e for e in run.of("exec") if e.startswith("wget")]
        self.assertRegex(wget, r" http://127\.0\.0\.1:\d+/v1/audio/speech$")
        with open(os.path.join(data, "mp3", "texto.mp3"), "rb") as f:
            self.assertEqual(f.read(), self.audio)

    def test_a_refused_request_says_so_and_keeps_no_mp3(self):
        keys = "texto.txt{Enter}" + W + "{Enter}" + W
        # An MP3 of an earlier conversion is not taken for this one's.
        run, data = self.tpf(keys, {"texto.txt": TEXT.encode("cp1252"), "mp3/texto.mp3": self.audio},
                             {"speech-mode": "401"})
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(len(run.requests), 1)
        self.assertEqual(self.body(run.requests[0])["voice"], "alloy")
        written = [w for w in run.written if w.strip() and w != "\r\n"]
        at = written.index("Houve algum erro ao gerar o áudio.")
        home = os.path.dirname(os.path.dirname(os.path.dirname(data)))
        self.assertEqual(written[at + 1:], ["O servidor não mandou o áudio.",
                                            "O servidor respondeu: HTTP/1.1 401 Unauthorized",
                                            "O servidor recusou a chave de api.",
                                            "A chave está no arquivo " + os.path.join(home, "nixe.key"),
                                            "Para trocá-la, apague esse arquivo e abra o programa de novo: "
                                            "ele pedirá a chave nova.",
                                            "Nenhum arquivo de resultado foi achado.",
                                            "Veja mais detalhes no arquivo temp/wget.log",
                                            "O programa será encerrado."])
        self.assertEqual(os.listdir(os.path.join(data, "mp3")), [])
        self.assertFalse(any(c.startswith("open") for c in run.of("mci")))
        self.assertEqual(run.of("end"), ["silent"])

    def test_a_cut_or_silent_reply_is_no_mp3(self):
        keys = "texto.txt{Enter}" + W + "{Enter}" + W
        half = len(self.audio) // 2
        cases = (  # speech-mode, why, the status line
            ("cortado", "O áudio veio incompleto: %d de %d bytes. A conexão caiu ou o servidor parou de mandar."
             % (half, len(self.audio)), ["O servidor respondeu: HTTP/1.1 200 OK"]),
            ("silencio", "O servidor não respondeu em 1 segundos, ou não foi possível conectar a ele.", []),
        )
        for mode, why, answered in cases:
            with self.subTest(mode):
                run, data = self.tpf(keys, {"texto.txt": TEXT.encode("cp1252")}, {"speech-mode": mode},
                                     nixe_ini="LIMITE_RESPOSTA=1")
                self.assertEqual(run.status, 0, run.stderr)
                self.assertEqual(len(run.requests), 1)
                written = [w for w in run.written if w.strip() and w != "\r\n"]
                at = written.index("Houve algum erro ao gerar o áudio.")
                self.assertEqual(written[at + 1:], [why] + answered + [
                    "Nenhum arquivo de resultado foi achado.", "Veja mais detalhes no arquivo temp/wget.log",
                    "O programa será encerrado."])
                self.assertNotIn("Concluído. Salvo em mp3/texto.mp3", run.written)
                self.assertEqual(os.listdir(os.path.join(data, "mp3")), [])
                self.assertFalse(os.path.exists(os.path.join(data, "temp", "audio.mp3")))

    def test_killed_mid_conversion_it_leaves_no_wget_no_key_and_no_audio(self):
        home = tempfile.mkdtemp(dir=self.tmp.name)
        with open(os.path.join(home, "nixe.key"), "w") as f:
            f.write(KEY + "\n")
        data = data_dir(home)
        os.makedirs(os.path.join(data, "mp3"))
        with open(os.path.join(data, "texto.txt"), "wb") as f:
            f.write(TEXT.encode("cp1252"))
        served = steer(home, files={"speech-file": self.mp3, "speech-mode": "silencio"})
        server = subprocess.Popen([sys.executable, SERVER, served], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        try:
            write_tirel_ini(home, dict(i.split("=", 1) for i in server.stdout.readline().split()),
                            "LIMITE_RESPOSTA=60")
            env = environment(home, "{Wait 300000}texto.txt{Enter}" + W + "{Enter}" + W + "n")
            program = subprocess.Popen([os.path.join(BUILD, "bin", "nixe-tpf")], env=env, cwd=home,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wget = eventually(lambda: ours("wget", data))
                self.assertTrue(wget, "wget never started")
                # Once wget has read it, the key file goes, while wget still waits.
                self.assertTrue(eventually(lambda: not os.path.exists(os.path.join(data, "temp", "wgetrc"))))
                self.assertTrue(os.path.exists(os.path.join("/proc", str(wget[0]))))
            finally:
                program.kill()
                program.wait(timeout=10)
            self.assertTrue(eventually(lambda: not ours("wget", data)), "wget outlived the program")
        finally:
            server.stdin.close()
            server.wait(timeout=10)
            server.stdout.close()
        # What a kill before wget read its key would leave: the next start removes it.
        for name in ("wgetrc", "audio.mp3"):
            with open(os.path.join(data, "temp", name), "w") as f:
                f.write("header = Authorization: Bearer " + KEY)
        run = run_program(home, "{Wait 300000}{Enter}", program="nixe-tpf", server=False)
        self.assertIn("Até logo", run.written)
        self.assertFalse(set(os.listdir(os.path.join(data, "temp"))) & {"wgetrc", "audio.mp3"})


def ours(name, folder):
    """The processes called name that run in folder."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as f:
                comm = f.read().strip()
            if comm == name and os.readlink("/proc/%s/cwd" % pid) == folder:
                found.append(int(pid))
        except OSError:
            pass
    return found


def eventually(check, seconds=10):
    """check's first true answer, looked at every 20 ms for at most seconds; its last one."""
    deadline = time.monotonic() + seconds
    while True:
        answer = check()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.02)


if __name__ == "__main__":
    missing = [t for t in ("wget", "sox", "lame", "openssl") if not shutil.which(t)]
    if missing:
        print("skipped: %s not installed (scripts/setup installs them)" % ", ".join(missing))
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
