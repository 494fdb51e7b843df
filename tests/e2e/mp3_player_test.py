#!/usr/bin/env python3
"""MP3, Ogg and WAV files made here with sox and lame, played by TOCA and through MCI in the
headless front end, with the sound captured (TIREL_AUDIO=capture:FILE) and the answers written
on the screen. Also the bad files: cut, noise, a directory.

usage: mp3_player_test.py KODAL BUILD_DIR
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

KODAL = os.path.abspath(sys.argv[1])
SECONDS = 3
TONE = 440


def make_sounds(folder):
    wav = os.path.join(folder, "tom.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(SECONDS), "sine", str(TONE),
                    "vol", "0.5"], check=True)
    subprocess.run(["lame", "--quiet", "-b", "128", wav, os.path.join(folder, "tom.mp3")], check=True)
    subprocess.run(["sox", wav, os.path.join(folder, "tom.ogg")], check=True)
    # Long enough that the headless run, where sound plays as fast as it is pumped, cannot finish it.
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(folder, "longo.wav"), "synth", "120",
                    "sine", str(TONE), "vol", "0.5"], check=True)
    subprocess.run(["lame", "--quiet", "-b", "32", os.path.join(folder, "longo.wav"), os.path.join(folder, "longo.mp3")],
                   check=True)
    with open(os.path.join(folder, "tom.mp3"), "rb") as f:
        mp3 = f.read()
    with open(os.path.join(folder, "cortado.mp3"), "wb") as f:
        f.write(mp3[:len(mp3) // 3])
    with open(os.path.join(folder, "ruido.mp3"), "wb") as f:
        f.write(bytes((i * 7919) % 256 for i in range(40000)))
    with open(os.path.join(folder, "tom.ogg"), "rb") as f:
        ogg = f.read()
    with open(os.path.join(folder, "cortado.ogg"), "wb") as f:
        f.write(ogg[:len(ogg) // 2])
    os.mkdir(os.path.join(folder, "pasta.mp3"))


class Run:
    def __init__(self, folder, script, keys="", **more_env):
        self.folder = folder
        path = os.path.join(folder, "teste.kod")
        with open(path, "wb") as f:
            f.write((script + "termina mudo\n").encode("cp1252"))  # no closing words in the sound
        capture = os.path.join(folder, "capturado.wav")
        env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   TIREL_FRONTEND="headless", TIREL_KEYS=keys, TIREL_AUDIO="capture:" + capture,
                   TIREL_TRACE=os.path.join(folder, "trace"), TIREL_SCREEN=os.path.join(folder, "screen"))
        env.update(more_env)
        p = subprocess.run([KODAL, path], env=env, capture_output=True, timeout=60, cwd=folder)
        self.status, self.stderr = p.returncode, p.stderr.decode("utf-8", "replace")
        with open(os.path.join(folder, "screen"), encoding="utf-8") as f:
            self.screen = [l for l in f.read().split("\n") if l]
        with wave.open(capture) as w:
            self.rate = w.getframerate()
            self.samples = array.array("h", w.readframes(w.getnframes()))

    def seconds(self):
        return len(self.samples) / self.rate

    def frequency(self):
        """Rises from below -1000 to above 1000 (quiet noise is not counted), per second of sound."""
        ups, low = 0, False
        for s in self.samples:
            if s < -1000:
                low = True
            elif s > 1000 and low:
                ups, low = ups + 1, False
        return ups / (len(self.samples) / self.rate)


class Mp3PlayerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="mp3-test-")
        make_sounds(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def folder(self):
        d = tempfile.mkdtemp(dir=self.tmp.name)
        for name in os.listdir(self.tmp.name):
            src = os.path.join(self.tmp.name, name)
            if os.path.isfile(src):
                shutil.copy(src, d)
        os.mkdir(os.path.join(d, "pasta.mp3"))
        return d

    def test_toca_plays_the_whole_mp3(self):
        r = Run(self.folder(), 'toca "tom.mp3"\nescreve mudo "tocou"\n')
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("tocou", r.screen)
        self.assertAlmostEqual(r.seconds(), SECONDS, delta=0.05)
        self.assertAlmostEqual(r.frequency(), TONE, delta=5)
        self.assertGreater(max(r.samples), 10000)

    def test_toca_in_the_background_plays_a_name_with_blanks_and_closes_it(self):
        folder = self.folder()
        shutil.copy(os.path.join(folder, "tom.mp3"), os.path.join(folder, "meu tom.mp3"))
        r = Run(folder, "\n".join([
            'toca "meu tom.mp3" &',
            '@volta',
            'mci m "status ""meu tom.mp3"" mode"',
            'se m = "playing" desvia @volta',
            'escreve mudo "[" m "]"',
        ]) + "\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("[]", r.screen)  # closed by the player at its end
        self.assertAlmostEqual(r.seconds(), SECONDS, delta=0.05)

    def test_toca_cut_by_a_key_that_the_next_read_does_not_see(self):
        r = Run(self.folder(), 'toca "longo.mp3"\nle mudo x\nescreve mudo "lido " x\n', keys="z{Wait 10000}ok{Enter}")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("lido ok", r.screen)
        self.assertLess(r.seconds(), 10)
        self.assertGreater(r.seconds(), 0.1)

    def test_in_real_time_a_track_plays_out_while_the_script_waits(self):
        # Virtual time lets the pause pass before the track has been fed to the end.
        r = Run(self.folder(), "\n".join([
            'mci a "open ""tom.mp3"" alias m"',
            'mci b "play m"',
            'espera %d' % (SECONDS + 1),
            'mci c "status m mode"',
            'escreve mudo "[" c "]"',
        ]) + "\n", TIREL_TEMPO="real")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("[stopped]", r.screen)
        self.assertAlmostEqual(r.seconds(), SECONDS, delta=0.05)

    def test_mci_answers_through_a_whole_session(self):
        script = "\n".join([
            'mci a "open ""mpegvideo!longo.mp3"" alias musica"',
            'mci b "window musica handle 77"',
            'mci c "status musica length"',
            'mci d "play musica"',
            'mci e "status musica mode"',
            'mci f "seek musica to 2000"',
            'mci g "status musica position"',
            'mci h "status musica mode"',
            'mci i "play musica from 1000"',
            'mci j "pause musica"',
            'mci k "status musica mode"',
            'mci l "status musica position"',
            'mci m "stop musica"',
            'mci n "status musica mode"',
            'mci o "close musica"',
            'mci p "status musica mode"',
            'escreve mudo "[" a "][" b "][" c "][" d "][" e "][" f "][" g "][" h "]"',
            'escreve mudo "[" i "][" j "][" k "][" m "][" n "][" o "][" p "]"',
            'escreve mudo l',
        ]) + "\n"
        r = Run(self.folder(), script)
        self.assertEqual(r.status, 0, r.stderr)
        # The decoder's length: this MPEG-2 file carries no gapless data, so its padding is sound too.
        first = r.screen[0].split("][")
        self.assertEqual([first[0], first[1]] + first[3:], ["[1", "", "", "playing", "", "2000", "stopped]"])
        self.assertAlmostEqual(int(first[2]), 120000, delta=100)
        self.assertIn("[][][paused][][stopped][][]", r.screen)
        position = int(r.screen[-1])
        self.assertGreaterEqual(position, 1000)
        self.assertLessEqual(position, 20000)
        # Pieces joined at the seeks, and the encoder's silent start: the tone, roughly.
        self.assertAlmostEqual(r.frequency(), TONE, delta=20)

    def test_ogg_and_wav_play_too(self):
        for name in ("tom.ogg", "tom.wav"):
            r = Run(self.folder(), f'mci a "open {name} alias s"\nmci b "status s length"\nescreve mudo a " " b\n'
                                   f'toca "{name}"\n')
            self.assertIn("1 3000", r.screen, name)
            self.assertAlmostEqual(r.seconds(), SECONDS, delta=0.05, msg=name)

    def test_alarme_is_a_square_wave_for_its_time(self):
        r = Run(self.folder(), "alarme 1000 500\nalarme 0 250\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertAlmostEqual(r.seconds(), 0.75, delta=0.01)
        tone = Run.__new__(Run)
        tone.rate, tone.samples = r.rate, r.samples[:r.rate // 2]
        self.assertAlmostEqual(tone.frequency(), 1000, delta=10)
        self.assertEqual(set(r.samples[r.rate // 2 + 10:]), {0})  # the 0 Hz tone is silence

    def test_a_program_started_with_the_same_capture_adds_its_sound_after_ours(self):
        folder = self.folder()
        with open(os.path.join(folder, "filho.kod"), "w") as f:
            f.write("alarme 2000 300\ntermina mudo\n")
        os.mkdir(os.path.join(folder, "outra"))
        # The child runs elsewhere: the file is found by where it is, not by how it was named.
        r = Run(folder, "alarme 1000 300\nexecuta \"sh -c 'cd outra && %s ../filho.kod'\"\nalarme 500 300\n" % KODAL,
                TIREL_AUDIO="capture:capturado.wav")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertAlmostEqual(r.seconds(), 0.9, delta=0.01)
        for part, hz in enumerate([1000, 2000, 500]):
            tone = Run.__new__(Run)
            tone.rate, tone.samples = r.rate, r.samples[part * r.rate * 3 // 10:(part + 1) * r.rate * 3 // 10]
            self.assertAlmostEqual(tone.frequency(), hz, delta=hz / 50, msg=part)

    def test_bad_files_answer_empty_and_the_script_goes_on(self):
        script = "\n".join([
            'mci a "open ruido.mp3 alias r"',
            'mci b "open pasta.mp3 alias p"',
            'mci c "open cortado.mp3 alias c"',
            'mci d "play c"',
            'toca "cortado.mp3"',
            'toca "cortado.ogg"',
            'toca "ruido.mp3"',
            'toca "pasta.mp3"',
            'toca "pasta.mp3" &',
            'escreve mudo "[" a "][" b "][" c "][" d "]"',
        ]) + "\n"
        r = Run(self.folder(), script)
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("[][][1][]", r.screen)
        self.assertGreater(r.seconds(), 0.5)  # the cut files play their beginning


if __name__ == "__main__":
    # A skip inside unittest exits 0, which ctest would count as passed.
    missing = [t for t in ("sox", "lame") if not shutil.which(t)]
    if missing:
        print("skipped: %s not installed (scripts/setup installs them)" % ", ".join(missing))
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
