#!/usr/bin/env python3
"""A screen that scrolls in the terminal front end: the terminal is sent the new rows and a
scroll, not the whole grid again (bytes on the terminal at most 1.5 times the text of 2,000
written lines), and a real terminal (tmux) then shows exactly the last rows of the grid.
Usage: terminal_scroll_test.py KODAL BUILD_DIR"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

KODAL = os.path.abspath(sys.argv[1])


def line(i):
    return f"linha numero {i:05d} com algum texto para rolar a tela"


def write_script(work, count):
    path = os.path.join(work, f"rola{count}.kod")
    with open(path, "w", encoding="utf-8") as f:
        f.write("tela limpa\n")
        for i in range(count):
            f.write(f'escreve mudo "{line(i)}"\n')
        f.write("le mudo a &\n")
    return path


def environment(work):
    env = dict(os.environ, TIREL_AUDIO="null", TERM="xterm-256color", LC_ALL="C.UTF-8",
               XDG_CONFIG_HOME=work, XDG_STATE_HOME=work, XDG_DATA_HOME=work)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def bytes_on_a_pty(work, count):
    """Everything the program sends to its terminal while it writes `count` lines."""
    script = write_script(work, count)
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(KODAL, [KODAL, "--frontend", "terminal", script], environment(work))
    total, answered, typed = 0, False, False
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 2)
        if not ready:
            if answered and not typed:  # all written and waiting for the key
                os.write(fd, b"x")
                typed = True
                continue
            break
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        total += len(data)
        if not answered and b"\x1b[c" in data:
            os.write(fd, b"\x1b[?62;22c")  # a terminal without the keyboard protocol
            answered = True
    os.waitpid(pid, 0)
    os.close(fd)
    return total


def shown_in_tmux(work, count):
    sock = os.path.join(work, "tmux.sock")
    script = write_script(work, count)
    env = environment(work)
    command = " ".join(f"{k}={v}" for k, v in env.items() if k.startswith(("TIREL_", "XDG_", "LC_", "TERM")))
    subprocess.run(["tmux", "-S", sock, "new-session", "-d", "-x", "90", "-y", "30",
                    f"env -u DISPLAY {command} {KODAL} --frontend terminal {script}"], check=True)
    want = [line(i) for i in range(count - 24, count)]
    try:
        deadline = time.monotonic() + 30
        rows = []
        while time.monotonic() < deadline:
            rows = subprocess.run(["tmux", "-S", sock, "capture-pane", "-p"], capture_output=True,
                                  text=True).stdout.split("\n")
            if [r.rstrip() for r in rows[:24]] == want:
                return None
            time.sleep(0.1)
        return "\n".join(rows[:26])
    finally:
        subprocess.run(["tmux", "-S", sock, "kill-server"], capture_output=True)


def main():
    with tempfile.TemporaryDirectory() as work:
        count = 2000
        text = sum(len(line(i)) + 2 for i in range(count))
        sent = bytes_on_a_pty(work, count)
        if sent > 1.5 * text:
            sys.exit(f"FAIL: {sent} bytes sent for {text} bytes of text ({sent / text:.2f} times)")
        if shutil.which("tmux"):
            wrong = shown_in_tmux(work, 60)
            if wrong is not None:
                sys.exit(f"FAIL: tmux does not show the last 24 lines written:\n{wrong}")
    print(f"ok: {sent / text:.2f} times the text")


if __name__ == "__main__":
    main()
