#!/usr/bin/env python3
"""Runs bench_voices with a speech-dispatcher of its own (tests/e2e/speechd_private.py), or
without one, saying why, when the service's packages are missing.

usage: voices.py BUILD_DIR [RUNS]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from speechd_private import PrivateSpeechd, Unavailable  # noqa: E402

bench = os.path.join(os.path.abspath(sys.argv[1]), "bench", "bench_voices")
runs = sys.argv[2] if len(sys.argv) > 2 else "15"
with tempfile.TemporaryDirectory(prefix="bench-voices-") as tmp:
    try:
        service = PrivateSpeechd(tmp)
    except Unavailable as e:
        print(f"speech-dispatcher: {e}")
        sys.exit(subprocess.run([bench, runs]).returncode)
    with service as sd:
        sys.exit(subprocess.run([bench, runs], env=dict(os.environ, SPEECHD_ADDRESS=sd.address)).returncode)
