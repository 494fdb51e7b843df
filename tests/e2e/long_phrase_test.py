#!/usr/bin/env python3
"""A long stretch of words with no punctuation is spoken whole: the synthesiser takes at most
999 characters at a time, and a 3,000-character text must give about 2.5 times the sound of a
1,200-character one, not the same. Usage: long_phrase_test.py KODAL BUILD_DIR"""
import os
import subprocess
import sys
import tempfile

KODAL = os.path.abspath(sys.argv[1])
WORDS = "casa bonita perto do rio "


def captured_bytes(work, length):
    text = (WORDS * (length // len(WORDS) + 1))[:length].strip()
    script = os.path.join(work, f"t{length}.kod")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f'fala "{text}"\n')
    capture = os.path.join(work, f"t{length}.wav")
    env = dict(os.environ, TIREL_AUDIO="capture:" + capture, XDG_CONFIG_HOME=work, XDG_STATE_HOME=work,
               XDG_DATA_HOME=work)
    p = subprocess.run([KODAL, "--frontend", "headless", script], env=env, capture_output=True, timeout=120)
    if p.returncode != 0:
        sys.exit(f"FAIL: kodal ended with {p.returncode}: {p.stderr.decode(errors='replace')}")
    return os.path.getsize(capture)


def main():
    with tempfile.TemporaryDirectory() as work:
        short, long = captured_bytes(work, 1200), captured_bytes(work, 3000)
    ratio = long / short
    if not 2.2 <= ratio <= 2.8:
        sys.exit(f"FAIL: 3000 characters gave {ratio:.2f} times the sound of 1200 ({long} / {short} bytes)")
    print(f"ok: {ratio:.2f}")


if __name__ == "__main__":
    main()
