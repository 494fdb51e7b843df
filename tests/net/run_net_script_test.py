#!/usr/bin/env python3
"""Runs one network script test: starts test_server.py, puts its ports and certificate into a
copy of the script, runs the copy with run_script_test.py and stops the server.

In the script (its code and its expectation lines alike):
  @PLAIN@ @TLS@ @GARBAGE@ @HSCLOSE@   the server's ports (see test_server.py)
  @CA@                                the certificate the TLS port presents
  @FREEPORT@                          a port nothing listens on, for SERVE

usage: run_net_script_test.py KODAL SCRIPT
"""
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    kodal, script = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kodal-net-") as tmp:
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "test_server.py"), tmp],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            fields = dict(item.split("=", 1) for item in server.stdout.readline().split())
            if not {"plain", "tls", "garbage", "hsclose", "cert"} <= fields.keys():
                print("the test server did not start")
                return 1
            values = {"@PLAIN@": fields["plain"], "@TLS@": fields["tls"], "@GARBAGE@": fields["garbage"],
                      "@HSCLOSE@": fields["hsclose"], "@CA@": fields["cert"], "@FREEPORT@": str(free_port())}
            with open(script, encoding="utf-8") as f:
                text = f.read()
            for key, value in values.items():
                text = text.replace(key, value)
            copy = os.path.join(tmp, os.path.basename(script))
            with open(copy, "w", encoding="utf-8") as f:
                f.write(text)
            run = subprocess.run([sys.executable, os.path.join(HERE, "..", "scripts", "run_script_test.py"),
                                  kodal, copy])
            return run.returncode
        finally:
            server.stdin.close()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    sys.exit(main())
