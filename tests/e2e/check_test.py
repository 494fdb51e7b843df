#!/usr/bin/env python3
"""kodal --check: a table of broken scripts, each with the findings it must give (file:line:
message) and exit status 1; the programs' scripts, the examples and the script tests that are
meant to run cleanly pass with status 0; and nothing is ever run (a script that would write a
file, start a program or speak leaves no trace). Usage: check_test.py KODAL BUILD_DIR"""
import glob
import os
import re
import subprocess
import sys
import tempfile

KODAL = os.path.abspath(sys.argv[1])
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

BROKEN = [
    ("comando desconhecido", "escreve \"a\"\nescrev \"b\"\n", ["2: Comando inválido: ESCREV"]),
    ("palavra colada", "escreve\"a\"\n", ["1: Comando inválido: ESCREVE\"A\""]),
    ("comando de um SE de uma linha", "seja x 1\nse x = 1 faz\n", ["2: Comando inválido: FAZ"]),
    ("SE sem FIM SE", "seja x 1\nse x = 2\n  escreve \"a\"\n", ["2: SE sem FIM SE nem SENÃO"]),
    ("SE aninhado fecha o de fora", "se 1 = 2\nse 2 = 2\nescreve\nfim se\n", ["1: SE sem FIM SE nem SENÃO"]),
    ("SENÃO sem FIM SE", "se 1 = 1\nescreve\nsenão\nescreve\n", ["3: SENÃO sem FIM SE"]),
    ("condição inválida", "se xx\nfim se\n", ["1: Condição inválida: xx"]),
    ("ENQUANTO sem FIM", "seja i 0\nenquanto i < 3\nsoma i 1\n", ["2: ENQUANTO sem FIM ENQUANTO"]),
    ("REPETE sem FIM", "repete i 3\nescreve i\n", ["1: REPETE sem FIM REPETE"]),
    ("FIM ENQUANTO sem abertura", "escreve\nfim enquanto\n", ["2: FIM ENQUANTO sem ENQUANTO"]),
    ("FIM REPETE sem abertura", "fim repete\n", ["1: FIM REPETE sem REPETE"]),
    ("FIM sozinho", "fim\n", ["1: FIM sem o que termina (SE, ENQUANTO ou REPETE)"]),
    ("rótulos", "desvia @fim\nchama @sub\nchama\n@Fim\n",
     ["2: Rótulo inexistente: @sub", "3: CHAMA sem rótulo"]),
    ("linhas demais", "escreve\n" * 5001, ["5001: um script tem no máximo 5000 linhas; este tem 5001"]),
]

CLEAN = [
    ("blocos e laços", "seja i 0\nenquanto i < 3\n  soma i 1\n  se i = 2\n    escreve i\n  senão\n"
     "    escreve \"x\"\n  fim se\nfim enquanto\nrepete j 2\nfim repete\nchama @sub\ntermina\n@SUB\nretorna\n"),
    # A list made by the run: the condition is known only then.
    ("lista do script", "lista [cores] cria\nlista [cores] adiciona \"azul\"\nse \"azul\" em [cores] escreve \"sim\"\n"),
    ("rótulo num valor", "seja r \"fim\"\ndesvia r\n@fim\n"),
]


# Script tests that run a fault on purpose, to test what it does when it runs.
ON_PURPOSE = {("se-blocos.kod", 30), ("se-sem-fim.kod", 4), ("se-sem-fim.kod", 6),
              ("blocos-saltos.kod", 66)}  # a bare ENQUANTO in a false block: an opener that never runs


def script_test_text(path):
    """A script test as its runner runs it: its own lines, then those of the programs it names."""
    def read(p):
        raw = open(p, "rb").read()
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return raw.decode("cp1252")
    text = read(path)
    for m in re.finditer(r"^\s*\*\s*programa:\s*(\S+)", text, re.M):
        text = text.rstrip("\n") + "\n" + read(os.path.join(ROOT, m.group(1)))
    return text


def unexpected_findings(path, work):
    """The findings on a script test that it does not put there on purpose: its assertion lines
    (`se ... falhou`, `naoexiste`), the line its run is expected to fail at, the table above."""
    text = script_test_text(path)
    failing = re.search(r"^\s*\*\s*fim:\s*failed\s+(\d+)", text, re.M)
    lines = text.split("\n")
    copy = os.path.join(work, "teste.kod")
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text)
    _, out, err = check(copy)
    found = []
    for m in re.finditer(r"^.*?:(\d+): (.*)$", out, re.M):
        n = int(m.group(1))
        source = lines[n - 1] if n <= len(lines) else ""
        if re.search(r"falhou|naoexiste", source, re.I) or (failing and int(failing.group(1)) == n):
            continue
        if (os.path.basename(path), n) not in ON_PURPOSE:
            found.append(f"{n}: {m.group(2)}")
    return found + ([err] if err else [])


def check(path):
    p = subprocess.run([KODAL, "--check", path], capture_output=True, text=True, timeout=30)
    return p.returncode, p.stdout, p.stderr


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        def script(name, text):
            path = os.path.join(work, name.replace(" ", "_") + ".kod")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return path

        for name, text, expected in BROKEN:
            path = script(name, text)
            status, out, err = check(path)
            lines = [line[len(path) + 1:] for line in out.splitlines()]
            if status != 1 or lines != expected:
                failures.append(f"{name}: status {status}, findings {lines}, expected {expected} {err}")

        for name, text in CLEAN:
            status, out, err = check(script(name, text))
            if status != 0:
                failures.append(f"{name}: status {status}: {out}{err}")

        # Nothing runs: a script that would write a file, start a program and speak.
        marker = os.path.join(work, "marca.txt")
        path = script("efeitos", f'abre #1 "{marker}"\nescreve #1 "x"\nfecha #1\n'
                      f'executa "touch {marker}.2"\nfala "oi"\nnaoexiste\n')
        status, out, _ = check(path)
        if status != 1 or os.path.exists(marker) or os.path.exists(marker + ".2"):
            failures.append(f"the check ran the script: status {status}, {out}")

        status, _, err = check(os.path.join(work, "ausente.kod"))
        if status != 2 or "não pode ser aberto" not in err:
            failures.append(f"a missing file: status {status}, {err}")

        for path in sorted(glob.glob(os.path.join(ROOT, "tests", "scripts", "*.kod"))):
            found = unexpected_findings(path, work)
            if found:
                failures.append(f"{os.path.relpath(path, ROOT)}: {found}")

    # Every program and example is clean, as shipped.
    for path in sorted(glob.glob(os.path.join(ROOT, "programs", "*.kod")) +
                       glob.glob(os.path.join(ROOT, "examples", "*.kod"))):
        status, out, err = check(path)
        if status != 0:
            failures.append(f"{os.path.relpath(path, ROOT)}: {out}{err}")

    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
