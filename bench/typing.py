#!/usr/bin/env python3
"""DIGITA of 1,000 characters of Portuguese text into a window, beside `xdotool type --delay 0`,
on an Xvfb desktop with openbox of its own: characters per second from the start of the typing
program to the last character the window received, the two taken in turn, medians. kodal runs
headless, where DIGITA's pause after each character is program time, so this is the raw rate;
a desktop run types 10 characters a second by design.

usage: typing.py BUILD_DIR [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
import x_desktop  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
KODAL = os.path.join(BUILD, "bin", "kodal")
HELPER = os.path.join(BUILD, "tests", "x_keys_window")
PARAGRAPH = ("A informação chegou às três horas: não há razão para pânico, disse o João. "
             "Você já ouviu falar da ação? Até amanhã, com atenção e coração. ")
TEXT = (PARAGRAPH * (1000 // len(PARAGRAPH) + 1))[:1000]
MODIFIERS = ("key Shift_L ", "key Control_L ", "key Alt_L ")

if not shutil.which("xdotool"):
    print("xdotool is not installed: no anchor, skipped")
    sys.exit(0)
display, desktop = x_desktop.start()
work = tempfile.mkdtemp(prefix="bench-typing-")
env = dict(os.environ, DISPLAY=display, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
           TIREL_FRONTEND="headless", TIREL_AUDIO="null")
env.pop("TIREL_TEMPO", None)
try:
    output = os.path.join(work, "keys")
    window = subprocess.Popen([HELPER, "bench"], env=env, stdout=open(output, "w"))
    wid = x_desktop.eventually(lambda: x_desktop.x(display, "xdotool", "search", "--name", "^bench$", check=False),
                               "the window")
    x_desktop.x(display, "xdotool", "windowactivate", "--sync", wid.split()[0])
    with open(os.path.join(work, "t.kod"), "w", encoding="utf-8") as f:
        f.write(f'digita "{TEXT}" &\n')

    def characters():
        """The text of every key the window received but the modifiers, in order."""
        with open(output, encoding="utf-8", newline="") as f:
            return [line.rstrip("\n").split(" ", 3)[3] for line in f
                    if line.startswith("key ") and not line.startswith(MODIFIERS)]

    def rate(command, wrong):
        before = len(characters())
        start = time.monotonic()
        subprocess.run(command, env=env, cwd=work, check=True, stdout=subprocess.DEVNULL)
        x_desktop.eventually(lambda: len(characters()) >= before + len(TEXT), "every character", timeout=120)
        elapsed = time.monotonic() - start
        got = characters()[before:before + len(TEXT)]
        wrong.append(sum(1 for a, b in zip(got, TEXT) if a != b))
        return len(TEXT) / elapsed

    ours, anchor, ours_wrong, anchor_wrong = [], [], [], []
    for _ in range(RUNS):
        ours.append(rate([KODAL, "t.kod"], ours_wrong))
        anchor.append(rate(["xdotool", "type", "--delay", "0", TEXT], anchor_wrong))
    print(f"DIGITA        {statistics.median(ours):8.0f} characters/s (median of {RUNS}), "
          f"{max(ours_wrong)} characters wrong at most")
    print(f"xdotool type  {statistics.median(anchor):8.0f} characters/s (--delay 0), "
          f"{max(anchor_wrong)} characters wrong at most")
    print(f"ratio         {statistics.median(ours) / statistics.median(anchor):8.2f}")
    window.kill()
    window.wait()
finally:
    x_desktop.stop(desktop)
    shutil.rmtree(work, True)
