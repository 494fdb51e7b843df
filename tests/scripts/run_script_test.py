#!/usr/bin/env python3
r"""Runs one Kodal script in the headless front end and checks the expectations written in
its own comment lines:

  * teclas: abc{Enter}        key script (several lines are joined)
  * ini: [VIDEO] CORFUNDO=1   a line of Tirel.ini, written before the run
  * args: um dois             command-line parameters of the script
  * ambiente: NOME=valor      an environment variable of the run
  * tela: texto               screen rows; consecutive "tela" lines are consecutive rows
  * fala: texto               spoken texts, in this order (others may come between)
  * traço: kind detalhe       trace events, in this order (others may come between)
  * fim: ended | silent | failed N   how the run ends (without fim: or saída:, "ended")
  * saída: N                  exit status (default 0, or 1 when the run failed)
  * erro: texto               standard error contains this
  * fixo: NOME = texto        a file made before the run (cp1252; escapes \r \n \t \xNN \\)
  * fixo: NOME bytes N        a file of N bytes, byte i being i % 251
  * fixo: NOME/               a directory made before the run
  * fixo: NOME de CAMINHO     a copy of this repository file (binary fixtures in tests/fixtures)
  * arquivo: NOME = texto     after the run the file holds exactly this text
  * arquivo: NOME bytes N     after the run the file holds the N-byte pattern above
  * arquivo: NOME ausente     after the run there is no such file
  * programa: CAMINHO         the lines of this repository file run after the test's own, so
                              the test can call the routines of a program's script
  * caso: A | B               one row of a table: the script runs once per row, in a fresh
                              directory, with @1@, @2@ ... in its lines replaced by the row's
                              fields, and every expectation holds for every row
Names are relative to the run's directory, a fresh temporary directory.

usage: run_script_test.py KODAL SCRIPT
"""
import os
import re
import subprocess
import sys
import tempfile

EXPECT = re.compile(r"^\s*\*\s*(teclas|ini|args|ambiente|tela|fala|traço|fim|saída|erro|fixo|arquivo|programa|caso):\s?(.*)$")
FIELD = re.compile(rb"@(\d+)@")
FILE_SPEC = re.compile(r"^(\S+?)(/|\s+=\s?(.*)|\s+bytes\s+(\d+)|\s+de\s+(\S+)|\s+ausente)$")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]{2}|[rnt\\])")


def unescape(text):
    """The bytes a cp1252 text with \\r \\n \\t \\xNN \\\\ escapes stands for."""
    out, pos = bytearray(), 0
    for m in ESCAPE.finditer(text):
        out += text[pos:m.start()].encode("cp1252")
        e = m.group(1)
        out += bytes([int(e[1:], 16)]) if e[0] == "x" else {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\"}[e]
        pos = m.end()
    return bytes(out + text[pos:].encode("cp1252"))


def pattern(n):
    return bytes(i % 251 for i in range(n))


def file_spec(value):
    """(name, kind, content) of a fixo/arquivo line: kind is dir, bytes or absent."""
    m = FILE_SPEC.match(value)
    if not m:
        raise SystemExit(f"bad file expectation: {value}")
    name, rest, text, count, copied = m.groups()
    if rest == "/":
        return name, "dir", None
    if text is not None or rest.lstrip().startswith("="):
        return name, "bytes", unescape(text or "")
    if count is not None:
        return name, "bytes", pattern(int(count))
    if copied is not None:
        with open(os.path.join(ROOT, copied), "rb") as f:
            return name, "bytes", f.read()
    return name, "absent", None


def parse(script):
    exp = {"teclas": "", "ini": [], "args": [], "ambiente": [], "tela": [], "fala": [], "traço": [],
           "fim": None, "saída": None, "erro": [], "fixo": [], "arquivo": [], "programa": [], "caso": []}
    with open(script, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = EXPECT.match(line.rstrip("\r\n"))
            if not m:
                continue
            kind, value = m.groups()
            if kind == "teclas":
                exp["teclas"] += value
            elif kind == "args":
                exp["args"] += value.split()
            elif kind in ("fim", "saída"):
                exp[kind] = (number, value)
            else:
                exp[kind].append((number, value))
    return exp


def write_ini(path, lines):
    sections = {}
    for _, value in lines:
        m = re.match(r"\[(.+?)\]\s*(.*)$", value)
        if not m:
            raise SystemExit(f"bad ini expectation: {value}")
        sections.setdefault(m.group(1), []).append(m.group(2))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        for section, entries in sections.items():
            f.write(f"[{section}]\r\n".encode("cp1252"))
            for e in entries:
                f.write(f"{e}\r\n".encode("cp1252"))


def subsequence(wanted, got):
    """Index of the first wanted item not found in order, or None."""
    pos = 0
    for i, w in enumerate(wanted):
        while pos < len(got) and got[pos] != w:
            pos += 1
        if pos == len(got):
            return i
        pos += 1
    return None


def script_text(script, exp, row):
    """The script's bytes as run: the programs appended, a table row's fields put in."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(script)))
    text = b""
    for path in [script] + [os.path.join(root, v) for _, v in exp["programa"]]:
        with open(path, "rb") as f:
            text += f.read().rstrip(b"\n") + b"\n"
    if row is None:
        return text

    def field(m):
        n = int(m.group(1))
        if not 1 <= n <= len(row):
            raise SystemExit(f"{script}: @{n}@ has no field in the row {row!r}")
        return row[n - 1].encode("utf-8")
    return FIELD.sub(field, text)


def main():
    kodal, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    exp = parse(script)
    rows = [[field.strip() for field in v.split(" | ")] for _, v in exp["caso"]] or [None]
    failures = []
    for row in rows:
        failures += run_row(kodal, script, exp, row)
    for f in failures:
        print(f)
    return 1 if failures else 0


def run_row(kodal, script, exp, row):
    """The failures of one run of the script (one row of its table)."""
    failures = []
    case = "" if row is None else f" [caso: {' | '.join(row)}]"
    with tempfile.TemporaryDirectory(prefix="kodal-test-") as tmp:
        env = dict(os.environ)
        env.update({
            "HOME": tmp, "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
            "TIREL_FRONTEND": "headless", "TIREL_KEYS": exp["teclas"],
            "TIREL_TRACE": os.path.join(tmp, "trace"), "TIREL_SCREEN": os.path.join(tmp, "screen"),
            "TIREL_AUDIO": "null",
        })
        # The developer's own service settings never reach a test.
        for name in ("TIREL_KEYS_FILE", "OPENAI_API_KEY", "NIXE_MODELO"):
            env.pop(name, None)
        env.update(value.split("=", 1) for _, value in exp["ambiente"])
        if exp["ini"]:
            write_ini(os.path.join(tmp, "config", "tirel", "Tirel.ini"), exp["ini"])
        for _, value in exp["fixo"]:
            name, kind, content = file_spec(value)
            path = os.path.join(tmp, name)
            if kind == "dir":
                os.makedirs(path, exist_ok=True)
            elif kind == "bytes":
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content)
        run_script = script
        if exp["programa"] or row is not None:
            run_script = tmp + ".kod"
            with open(run_script, "wb") as out:
                out.write(script_text(script, exp, row))
        try:
            run = subprocess.run([kodal, run_script] + exp["args"], env=env, cwd=tmp, capture_output=True,
                                 timeout=30)
        except subprocess.TimeoutExpired:
            return [f"{script}:{case} timed out (a key wait that never ends?)"]
        finally:
            if run_script != script:
                os.remove(run_script)
        stderr = run.stderr.decode("utf-8", "replace")
        screen = []
        if os.path.exists(env["TIREL_SCREEN"]):
            with open(env["TIREL_SCREEN"], encoding="utf-8") as f:
                screen = f.read().split("\n")[:25]
        files = []
        for number, value in exp["arquivo"]:
            name, kind, content = file_spec(value)
            path = os.path.join(tmp, name)
            got = None
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    got = f.read()
            files.append((number, name, kind, content, got))
        trace = []
        if os.path.exists(env["TIREL_TRACE"]):
            with open(env["TIREL_TRACE"], encoding="utf-8") as f:
                trace = [tuple(l.rstrip("\n").split("\t", 1)) for l in f if "\t" in l]

    def fail(number, what):
        failures.append(f"{script}:{number}:{case} {what}")

    if exp["tela"]:
        rows = [v for _, v in exp["tela"]]
        starts = [i for i in range(len(screen) - len(rows) + 1) if screen[i:i + len(rows)] == rows]
        if not starts:
            fail(exp["tela"][0][0], "screen differs; wanted rows:\n    " + "\n    ".join(rows) +
                 "\n  screen:\n    " + "\n    ".join(screen))
    says = [d for k, d in trace if k == "say"]
    missing = subsequence([v for _, v in exp["fala"]], says)
    if missing is not None:
        number, value = exp["fala"][missing]
        fail(number, f"not spoken (in this order): {value!r}\n  spoken: {says!r}")
    wanted_events = [tuple(v.split(" ", 1)) if " " in v else (v, "") for _, v in exp["traço"]]
    missing = subsequence(wanted_events, trace)
    if missing is not None:
        number, value = exp["traço"][missing]
        fail(number, f"trace event missing (in this order): {value!r}\n  trace: {trace!r}")
    ends = [d for k, d in trace if k == "end"]
    # A script that states nothing about its end must end well: a failure is never taken as meant.
    want_end = exp["fim"] or (None if exp["saída"] else (1, "ended"))
    if want_end is not None and ends != [want_end[1]]:
        fail(want_end[0], f"end {want_end[1]!r} wanted, trace has {ends!r}")
    want_status = int(exp["saída"][1]) if exp["saída"] else (1 if any(e.startswith("failed") for e in ends) else 0)
    if run.returncode != want_status:
        fail(exp["saída"][0] if exp["saída"] else 1,
             f"exit status {run.returncode}, wanted {want_status}; stderr: {stderr!r}")
    for number, name, kind, content, got in files:
        if kind == "absent" and got is not None:
            fail(number, f"{name} should not exist")
        elif kind == "bytes" and got != content:
            shown = got if got is None or len(got) < 200 else f"{len(got)} bytes"
            fail(number, f"{name} holds {shown!r}, wanted {content if len(content) < 200 else len(content)!r}")
    for number, value in exp["erro"]:
        if value not in stderr:
            fail(number, f"standard error lacks {value!r}; it has {stderr!r}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
