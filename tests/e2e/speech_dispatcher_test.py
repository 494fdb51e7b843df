#!/usr/bin/env python3
"""speech-dispatcher for real: a service of the test's own (speechd_private.py) speaks through
our wrapper, the selector and the speech front (voice_driver), and through kodal as built.
Skipped (77) only when speech-dispatcher, its espeak-ng module or PulseAudio is not installed.

usage: speech_dispatcher_test.py KODAL BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from speechd_private import PrivateSpeechd, Unavailable  # noqa: E402

KODAL = os.path.abspath(sys.argv[1])
DRIVER = os.path.join(os.path.abspath(sys.argv[2]), "tests", "voice_driver")


def run_kodal(home, address):
    """A program configured for the service's voices speaks through it."""
    os.makedirs(os.path.join(home, "config", "tirel"))
    with open(os.path.join(home, "config", "tirel", "Tirel.ini"), "wb") as f:
        f.write(b"[TRADUTOR]\r\nSAPI=Sim\r\n[SERVFALA]\r\nTIPOSAPI=5\r\nVOZ=1\r\n")
    with open(os.path.join(home, "s.kod"), "wb") as f:
        f.write("escreve \"Olá pelo serviço de fala.\"\r\ntermina mudo\r\n".encode("cp1252"))
    trace = os.path.join(home, "trace")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), TIREL_FRONTEND="headless",
               TIREL_KEYS="", TIREL_AUDIO="null", TIREL_TEMPO="real", TIREL_TRACE=trace, SPEECHD_ADDRESS=address)
    p = subprocess.run([KODAL, "s.kod"], cwd=home, env=env, capture_output=True, timeout=60)
    with open(trace, encoding="utf-8") as f:
        events = [l.rstrip("\n").split("\t", 1) for l in f if "\t" in l]
    engine = [d for k, d in events if k == "engine"]
    synth = [d for k, d in events if k == "sound" and d == "synth"]
    if p.returncode != 0 or engine != ["start 5 1 0 0", "close 5"] or synth:
        print(f"kodal: status {p.returncode}, engine events {engine}, synthesiser sounds {len(synth)}\n"
              f"{p.stderr.decode(errors='replace')}")
        return False
    return True


def main():
    with tempfile.TemporaryDirectory(prefix="speechd-test-") as tmp:
        try:
            service = PrivateSpeechd(tmp)
        except Unavailable as e:
            print(f"skipped: {e}")
            return 77
        with service as sd:
            ok = run_kodal(os.path.join(tmp, "kodal"), sd.address)
            env = dict(os.environ, SPEECHD_ADDRESS=sd.address, SPEECHD_PID=str(sd.pid), TIREL_TEMPO="real")
            driver = subprocess.run([DRIVER], env=env, timeout=100)
            if driver.returncode != 0:
                print(sd.logs())
            ok = ok and driver.returncode == 0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
