#!/usr/bin/env python3
"""docs/KODAL.md against the interpreter: one "###" heading for every word of the command table
(interpreter/commands.cpp) and for nothing else, an example under each, and every example run.

An example is a ```kodal block followed, before the next heading or script, by blocks that say
how it runs and what it leaves:
  ```linha     the command line, "kodal exemplo.kod ARGS..."; $PORTA and $PORTA_TLS are the
               ports of the local test server (plain and TLS, whose certificate Tirel.ini
               trusts), $PORTA_LIVRE a port where nothing listens
  ```ambiente  NAME=value lines, the environment of the run
  ```teclas    the key script (TIREL_KEYS); its lines are joined
  ```tela      the screen at the end, exactly (trailing blanks and empty rows not counted); required
  ```fala      texts that are spoken, in this order (others may come between)
  ```traço     trace events "kind detail", in this order (others may come between); "*" stands
               for any text, such as the installed directory of a recorded sound
Each example runs in a directory of its own; it must end (status 0) or fail with the run's
report (status 1), never run out of keys.

usage: kodal_reference_test.py KODAL BUILD_DIR
"""
import os
import re
import shlex
import socket
import sys
import tempfile
import unittest
from contextlib import ExitStack
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

import kodal_run

KODAL = os.path.abspath(sys.argv[1])
MANUAL = os.path.join(kodal_run.SOURCE, "docs", "KODAL.md")
TABLE = os.path.join(kodal_run.SOURCE, "interpreter", "commands.cpp")
ATTACHED = ("linha", "ambiente", "teclas", "tela", "fala", "traço")
SERVER_PORTS = ("$PORTA_TLS", "$PORTA_LIVRE", "$PORTA")


@dataclass
class Example:
    line: int  # of the ```kodal fence in the manual
    heading: str
    script: str
    blocks: dict = field(default_factory=dict)


def command_words():
    """The words of the command table, as Windows-1252 escapes decode."""
    with open(TABLE, encoding="utf-8") as f:
        text = f.read()
    words = re.findall(r'CommandEntry\{"((?:[^"\\]|\\x[0-9A-Fa-f]{2})+)"', text)
    return {re.sub(r"\\x([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]).decode("cp1252"), w)
            for w in words}


def parse_manual():
    """(command headings {word: line}, sections {heading: has an example}, examples); a
    command's section is its "###" heading's, and only commands have "###" headings."""
    with open(MANUAL, encoding="utf-8") as f:
        lines = f.read().split("\n")
    headings, sections, examples = {}, {}, []
    heading, current, fence = "", None, None
    for number, line in enumerate(lines, 1):
        if fence is not None:
            if line.startswith("```"):
                kind, start, body = fence
                if kind == "kodal":
                    current = Example(start, heading, "\n".join(body) + "\n")
                    examples.append(current)
                    if heading in sections:
                        sections[heading] = True
                elif kind in ATTACHED:
                    if current is None or kind in current.blocks:
                        raise AssertionError(f"KODAL.md:{start}: a {kind} block without its own script")
                    current.blocks[kind] = body
                fence = None
            else:
                fence[2].append(line)
            continue
        if line.startswith("```"):
            fence = (line[3:].strip().split(" ")[0], number, [])
        elif line.startswith("#"):
            heading, current = line.lstrip("#").strip(), None
            if line.startswith("### "):
                sections[heading] = False
                for word in re.split(r"\s*[/,]\s*", heading.replace("`", "")):
                    headings[word] = number
    if fence is not None:
        raise AssertionError(f"KODAL.md:{fence[1]}: a block that is never closed")
    return headings, sections, examples


def lines_of(block):
    rows = [row.rstrip() for row in block]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def subsequence(wanted, got, same=str.__eq__):
    """The first wanted item not found in order, or None."""
    pos = 0
    for w in wanted:
        while pos < len(got) and not same(w, got[pos]):
            pos += 1
        if pos == len(got):
            return w
        pos += 1
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return str(s.getsockname()[1])


def like(pattern, text):
    """pattern with "*" for any text."""
    return re.fullmatch(".*".join(re.escape(piece) for piece in pattern.split("*")), text, re.S) is not None


def run_example(example, server):
    """The differences between what the example says and what the interpreter did."""
    args = []
    if "linha" in example.blocks:
        words = shlex.split(" ".join(example.blocks["linha"]))
        if words[:2] != ["kodal", "exemplo.kod"]:
            return [f"the command line must start with 'kodal exemplo.kod': {words}"]
        args = words[2:]
    uses_server = any(p in a for a in args for p in SERVER_PORTS)
    if uses_server and server is None:
        return ["the test server did not start"]
    for name in SERVER_PORTS:
        args = [a.replace(name, server[name]) for a in args] if uses_server else args
    env = dict(line.split("=", 1) for line in lines_of(example.blocks.get("ambiente", [])))
    keys = "".join(l.strip() for l in example.blocks.get("teclas", []))
    with tempfile.TemporaryDirectory(prefix="kodal-manual-") as home:
        if uses_server:
            kodal_run.write_ini(home, {"TIREL": {"SSL_ARQUIVO_CA": server["cert"]}})
        script = os.path.join(home, "exemplo.kod")
        with open(script, "w", encoding="utf-8") as f:
            f.write(example.script)
        r = kodal_run.run(KODAL, "exemplo.kod", args, keys, home, env)
    problems = []
    if r.status not in (0, 1) or (r.status == 1) != str(r.end).startswith("failed"):
        problems.append(f"exit status {r.status}, end {r.end!r}; stderr: {r.stderr!r}")
    wanted = lines_of(example.blocks["tela"])
    if r.rows != wanted:
        problems.append("screen differs; wanted:\n    " + "\n    ".join(wanted) + "\n  got:\n    " +
                        "\n    ".join(r.rows))
    said = [text.rstrip() for text in r.of("say")]
    missing = subsequence(lines_of(example.blocks.get("fala", [])), said)
    if missing is not None:
        problems.append(f"not spoken (in this order): {missing!r}; spoken: {r.of('say')!r}")
    events = [f"{k} {d}".rstrip() for k, d in r.trace]
    missing = subsequence(lines_of(example.blocks.get("traço", [])), events, like)
    if missing is not None:
        problems.append(f"trace event missing (in this order): {missing!r}; trace: {events!r}")
    return problems


class ReferenceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headings, cls.sections, cls.examples = parse_manual()

    def test_every_command_word_has_a_heading_and_every_heading_is_a_command(self):
        words = command_words()
        self.assertGreater(len(words), 80, "the command table was not read")
        self.assertEqual(sorted(words - self.headings.keys()), [], "command words without a heading")
        extra = {w: n for w, n in self.headings.items() if w not in words}
        self.assertEqual(extra, {}, "headings (with their lines) that name no command")

    def test_every_command_has_an_example(self):
        self.assertEqual([h for h, has in self.sections.items() if not has], [])

    def test_every_example_runs_as_written(self):
        for example in self.examples:
            if "tela" not in example.blocks:
                self.fail(f"KODAL.md:{example.line}: an example without its tela block")
        needs_server = any("$PORTA" in " ".join(e.blocks.get("linha", [])) for e in self.examples)
        with tempfile.TemporaryDirectory(prefix="kodal-manual-server-") as served, ExitStack() as stack:
            server = None
            if needs_server:
                info = stack.enter_context(kodal_run.test_server(served))
                server = {"$PORTA": info["plain"], "$PORTA_TLS": info["tls"], "$PORTA_LIVRE": free_port(),
                          "cert": info["cert"]}
            with ThreadPoolExecutor(max_workers=2) as pool:
                results = list(pool.map(lambda e: run_example(e, server), self.examples))
        for example, problems in zip(self.examples, results):
            with self.subTest(line=example.line, heading=example.heading):
                self.assertEqual(problems, [], f"KODAL.md:{example.line} ({example.heading})")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
