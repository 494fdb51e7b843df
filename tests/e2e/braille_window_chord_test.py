#!/usr/bin/env python3
"""Braille chord typing in the window, on a desktop of the test's own (Xvfb, openbox), with keys
pressed and released through XTEST as a keyboard does: chords in mode 1, then Ctrl+Alt+Shift+F11
to mode 2 with its number and capital signs, then Ctrl+Alt+Shift+F12 back to plain typing. (An X
server keeps Ctrl+Alt+F11 and F12 for switching consoles: with Shift they reach the window.)

usage: braille_window_chord_test.py KODAL BUILD_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402  (its desktop and program harness)

setUpModule = w.setUpModule
tearDownModule = w.tearDownModule

SCRIPT = "".join(f"le mudo {v} &\n" for v in "abcdefg") + 'espera 5\n'


class BrailleWindowChords(unittest.TestCase):
    def chord(self, *keys):
        """The keys pressed together, released in the order given."""
        args = [a for k in keys for a in ("keydown", k)] + [a for k in keys for a in ("keyup", k)]
        w.x("xdotool", *args)

    def test_chords_in_both_modes(self):
        p = w.Program(self, SCRIPT, "tirel acordes", ini=w.INI + b"[BRAILLE]\r\nMODO=1\r\n")
        w.eventually(lambda: "modo 1" in p.trace("braille"), "chord typing on")
        p.activate()
        self.chord("f", "d")                          # b
        self.chord("space", "f", "k", "j")            # space + dots 1-4-5 (d): Ctrl+D, byte 4
        p.keys("ctrl+alt+shift+F11")
        w.eventually(lambda: "modo 2" in p.trace("braille"), "mode 2")
        self.chord("s", "j", "k", "l")                # number sign
        self.chord("f")                               # 1
        self.chord("space")                           # ends the number
        self.chord("j", "l")                          # capital sign
        self.chord("f")                               # A
        p.keys("ctrl+alt+shift+F12")
        w.eventually(lambda: "modo 0" in p.trace("braille"), "chord typing off")
        p.keys("x", "Return")
        self.assertEqual(p.wait_for_keys(7), ["b", "{Ctrl+d}", "1", "{Space}", "A", "x", "{Enter}"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
