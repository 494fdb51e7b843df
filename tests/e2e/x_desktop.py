"""A virtual desktop for the tests: an X server (Xvfb) on a display number it chooses itself
(-displayfd) and a window manager (openbox). Exits with 77 (skipped) when a tool is missing."""
import os
import shutil
import subprocess
import sys
import time


def eventually(check, what, timeout=15.0):
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def x(display, *args, check=True):
    """An X tool's output on that display."""
    p = subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    if check and p.returncode != 0:
        raise AssertionError(f"{args}: {p.stderr}")
    return p.stdout.strip()


def start(tools=()):
    """The display's name and the processes to stop, the window manager up and running."""
    for tool in ("Xvfb", "openbox", "xprop") + tuple(tools):
        if not shutil.which(tool):
            print(f"{tool} is not installed: skipped")
            sys.exit(77)
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = ":" + f.readline().strip()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        eventually(lambda: "window id" in x(display, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                   "openbox", timeout=30)
    except AssertionError:
        stop([xvfb, wm])
        raise
    return display, [xvfb, wm]


def stop(processes):
    for p in reversed(processes):
        p.terminate()
        p.wait()
