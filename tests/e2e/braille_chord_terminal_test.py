#!/usr/bin/env python3
"""Braille chord typing in the terminal front end, through a terminal of our own on a pty that
answers as one offering the keyboard protocol with key releases does (and as one that does not):
the program asks, pushes the protocol's flags while chord typing is on, reads a chord from press
and release sequences, and pops the flags as it ends. Usage: braille_chord_terminal_test.py KODAL"""
import os
import pty
import select
import sys
import tempfile
import time

KODAL = os.path.abspath(sys.argv[1])
ASK = b"\x1b[?u\x1b[c"
PUSH = b"\x1b[>27u"
POP = b"\x1b[<u"
SCRIPT = """le mudo a &
le mudo b &
tela limpa
escreve mudo "acorde " a
escreve mudo "depois " b
"""
# F and D pressed together and released one by one (dots 1-2: b), then Enter.
CHORD = b"\x1b[102u\x1b[100u\x1b[102;1:3u\x1b[100;1:3u\x1b[13u"


def run(work, offers):
    env = dict(os.environ, XDG_CONFIG_HOME=work, XDG_STATE_HOME=work, XDG_DATA_HOME=work,
               TIREL_AUDIO="null", TIREL_SCREEN=os.path.join(work, "tela.txt"), LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(KODAL, [KODAL, "--frontend", "terminal", "script.kod"], env)
    seen, answered, typed = b"", False, False
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            seen += data
        if not answered and ASK in seen:
            os.write(fd, (b"\x1b[?0u" if offers else b"") + b"\x1b[?62;22c")
            answered = True
        if answered and not typed and (PUSH in seen or b"soltas." in seen):
            os.write(fd, CHORD if offers else b"x\r")
            typed = True
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    path = os.path.join(work, "tela.txt")
    screen = open(path, encoding="utf-8").read() if os.path.exists(path) else "(no screen file)"
    return seen, os.waitstatus_to_exitcode(status), screen


def main():
    failures = []
    for offers in (True, False):
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(os.path.join(work, "tirel"))
            with open(os.path.join(work, "tirel", "Tirel.ini"), "w", encoding="latin-1") as f:
                f.write("[BRAILLE]\r\nMODO=1\r\n")
            with open(os.path.join(work, "script.kod"), "w", encoding="utf-8") as f:
                f.write(SCRIPT)
            seen, code, screen = run(work, offers)
            name = "offered" if offers else "not offered"
            checks = [("exit status 0", code == 0)]
            if offers:
                pushed = ASK in seen and PUSH in seen[seen.index(ASK):]
                checks += [("flags pushed after the answer", pushed),
                           ("flags popped at the end", pushed and POP in seen[seen.rindex(PUSH):]),
                           ("the chord typed b", "acorde b" in screen),
                           ("Enter after it", "depois #13" in screen)]
            else:
                checks += [("no flags pushed", PUSH not in seen),
                           ("told once", seen.count(b"soltas.") == 1),
                           # Without releases the keys type as they always do.
                           ("keys read", "acorde x" in screen and "depois #13" in screen)]
            for what, ok in checks:
                if not ok:
                    failures.append(f"{name}: {what}")
            if failures:
                print(f"--- {name}: screen\n{screen}\n--- output tail\n{seen[-600:]!r}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
