#!/usr/bin/env python3
"""A local TCP and TLS server for the network tests and benchmarks.

Usage: test_server.py DIR
Makes a self-signed certificate for "localhost" in DIR with the openssl command, listens on
127.0.0.1 and prints one line, "plain=P tls=P garbage=P hsclose=P outro=P cert=FILE", then
serves until it is killed.

  plain    plain TCP; the client's first line names a scenario (SCENARIOS below), or is an
           HTTP GET request line (ROUTES below), or a POST (post below)
  tls      the same after a TLS handshake; POST requests to the chat and speech services
           (POST_ROUTES below) answer like the OpenAI ones
  garbage  answers the client hello with bytes that are not TLS, then closes
  hsclose  reads the client hello and closes in the middle of the handshake
  outro    the tls port's services with a certificate for another name, "outro.exemplo",
           issued by the certificate in FILE: trusted with it, yet not localhost's

A new scenario is one function added to SCENARIOS (a command word) or ROUTES (a path prefix).

The chat and speech services are steered by files in DIR, which a test may change between
requests:
  chat-mode     how the chat answers: bonito (pretty-printed JSON, Content-Length), compacto
                (JSON on one line), pedacos (pretty-printed and chunked, a size line falling
                inside the answer's line), 401 (an error body), vazio (no body), linhafinal
                (bonito ending in an empty line), cortado (the connection closes in the
                middle of the answer's line), semconteudo (a
                completion whose content is null), fechado (the connection closes without a
                byte of reply), silencio (reads the request and never answers), infinito and
                erro-infinito (a 200 or a 500 status, then one line without end until the
                client goes away); 429, 429-decimal, 429-sem, 429-longo (rate_limit_exceeded
                with Retry-After 2, 0.4, none, 3600), cota (429 insufficient_quota), 503; default
                bonito. Streamed (server-sent events, a word to an event): fluxo (chunked, the
                chunks cutting lines and UTF-8 characters), fluxo-corrido (ended by closing),
                fluxo-sem-fim (no [DONE]), fluxo-invalido (a data line that is not JSON),
                fluxo-inteiro (the whole answer in one event), fluxo-lento (150 ms after
                each sentence), lento (bonito 3 s late). Several modes separated by blanks
                steer one request each, in order, counted from the file's last change; the
                last one stays for the requests after them
  stream-wait   a trace file: a stream waits (10 s at most) after its first sentence until the
                trace has said it, and writes stream-waited ("sim", or "nao" when it never did)
  chat-answer   the answer's text, UTF-8; without it the answer says what arrived ("Recebi N
                bytes: " and the last message)
  speech-file   the file whose bytes the speech service sends as its MP3 body
  speech-mode   401: the speech service refuses the key with an error body, as OpenAI does;
                cortado: the whole length announced, half of the audio sent, then closed;
                silencio: the request read and never answered
Every POST is appended to DIR/requests.jsonl: the request line, the headers, the body (as
Latin-1 text, so every byte is kept), and whether the body is UTF-8 and whether it is JSON.
"""
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import threading
import time

SNI = threading.local()


class Peer:
    """A connection with a receive buffer: lines are read in blocks, and what follows a line
    stays for the scenario."""

    def __init__(self, conn):
        self.conn, self.pending = conn, bytearray()

    def read_line(self):
        while b"\n" not in self.pending:
            data = self.conn.recv(65536)
            if not data:
                break
            self.pending += data
        end = self.pending.find(b"\n") + 1 or len(self.pending)
        line = bytes(self.pending[:end])
        del self.pending[:end]
        return line.decode("latin-1").rstrip("\r\n")

    def recv(self, n):
        if self.pending:
            data = bytes(self.pending[:n])
            del self.pending[:n]
            return data
        return self.conn.recv(n)

    def sendall(self, data):
        self.conn.sendall(data)


def pieces(data, size):
    for i in range(0, len(data), size):
        yield data[i:i + size]


# --- scenarios: the first line is "WORD ARGS..." ---

def send(conn, args):
    """send CHUNK DELAY_MS close|hold HEX: the bytes in pieces, a pause between them; then close,
    or hold the connection silent until the client closes it."""
    size, delay, then, data = int(args[0]), int(args[1]), args[2], bytes.fromhex(args[3] if len(args) > 3 else "")
    for piece in pieces(data, max(size, 1)):
        conn.sendall(piece)
        time.sleep(delay / 1000)
    if then == "hold":
        while conn.recv(4096):
            pass


def recv(conn, args):
    """recv N: reads exactly N bytes and answers with their hex on one line."""
    want, data = int(args[0]), bytearray()
    while len(data) < want:
        b = conn.recv(want - len(data))
        if not b:
            break
        data += b
    conn.sendall(data.hex().encode() + b"\n")


def huge(conn, args):
    """huge N: one line of N "x" bytes, then the line "after"."""
    left = int(args[0])
    while left > 0:
        n = min(left, 65536)
        conn.sendall(b"x" * n)
        left -= n
    conn.sendall(b"\nafter\n")


def endless(conn, args):
    """endless: "x" bytes without a line end until the client goes away."""
    block = b"x" * 65536
    while True:
        conn.sendall(block)


def sni(conn, args):
    """sni: the server name the client hello carried ("-" for none)."""
    conn.sendall(("sni=%s\r\n" % (getattr(SNI, "name", None) or "-")).encode())


def raw(conn, args):
    """raw HEX: the bytes written under TLS, straight to the socket (a broken record)."""
    os.write(conn.conn.fileno(), bytes.fromhex(args[0]))
    time.sleep(0.5)


def dial(conn, args):
    """dial PORT TEXT...: connects to 127.0.0.1:PORT (retrying while nothing listens there yet),
    sends TEXT with CR LF and answers on this connection with the line the other end sends."""
    port, text = int(args[0]), " ".join(args[1:])
    deadline = time.monotonic() + 10
    while True:
        try:
            out = socket.create_connection(("127.0.0.1", port))
            break
        except OSError:
            if time.monotonic() > deadline:
                return
            time.sleep(0.05)
    with out:
        out.sendall(text.encode("latin-1") + b"\r\n")
        conn.sendall(b"dial:" + Peer(out).read_line().encode("latin-1") + b"\n")


SCENARIOS = {"send": send, "recv": recv, "huge": huge, "endless": endless, "sni": sni, "raw": raw,
             "dial": dial}


# --- HTTP: "GET PATH HTTP/1.1", headers, empty line ---

def bulk(conn, rest, headers):
    """/bulk/N: N bytes of 78-character lines ending in CR LF."""
    total = int(rest)
    line = b"0123456789" * 7 + b"abcdefgh\r\n"
    # Made in one step: a benchmark's reader must not wait for the server to build the reply.
    body = (line * (total // len(line) + 1))[:total]
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                 b"Connection: close\r\n\r\n" % len(body))
    for piece in pieces(body, 1 << 20):
        conn.sendall(piece)


def pattern(n, start=0):
    """The bytes the script tests call a pattern: byte i is i % 251."""
    return (bytes(range(251)) * (n // 251 + 1))[start:n]


def reply(conn, status, headers=(), body=b""):
    head = "HTTP/1.1 %s\r\n" % status + "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
    conn.sendall(head.encode("latin-1") + body)


def file_route(conn, rest, headers):
    """/file/N: N pattern bytes; "Range: bytes=K-" gives 206 from K, or 416 when K >= N."""
    total = int(rest)
    wanted = headers.get("range", "")
    if wanted.startswith("bytes=") and wanted.endswith("-"):
        start = int(wanted[6:-1])
        if start >= total:
            return reply(conn, "416 Range Not Satisfiable", [("Content-Range", "bytes */%d" % total),
                                                               ("Content-Length", "0")])
        return reply(conn, "206 Partial Content",
                     [("Content-Type", "application/octet-stream"),
                      ("Content-Range", "bytes %d-%d/%d" % (start, total - 1, total)),
                      ("Content-Length", str(total - start)), ("Connection", "close")], pattern(total, start))
    reply(conn, "200 OK", [("Content-Type", "application/octet-stream"), ("Content-Length", str(total)),
                           ("Connection", "close")], pattern(total))


def moved_route(absolute):
    """/moved-abs/PATH and /moved-rel/PATH: 302 to /PATH, as a full URL or as a path."""
    def route(conn, rest, headers):
        if absolute:
            scheme = "https" if isinstance(conn.conn, ssl.SSLSocket) else "http"
            host = "localhost" if scheme == "https" else "127.0.0.1"
            target = "%s://%s:%d/%s" % (scheme, host, conn.conn.getsockname()[1], rest)
        else:
            target = "/" + rest
        reply(conn, "302 Found", [("Location", target), ("Content-Length", "0")])
    return route


def loop_route(conn, rest, headers):
    """/loop: redirects to itself for ever."""
    reply(conn, "301 Moved Permanently", [("Location", "/loop"), ("Content-Length", "0")])


def status_route(conn, rest, headers):
    """/status/CODE: that status with a small error page."""
    page = b"<html>erro %s</html>\r\n" % rest.encode()
    reply(conn, "%s Erro" % rest, [("Content-Type", "text/html"), ("Content-Length", str(len(page)))], page)


def text_route(conn, rest, headers):
    """/text: a page without Content-Length, lines ended by LF and by CR LF, the last one
    unterminated; the connection's end ends it."""
    reply(conn, "200 OK", [("Content-Type", "text/html; charset=iso-8859-1"), ("Connection", "close")],
          "<p>um</p>\nsegunda linha\r\n\u00faltima".encode("latin-1"))


def audio_route(conn, rest, headers):
    """/audio/N: N pattern bytes of audio without Content-Length, ended by closing."""
    reply(conn, "200 OK", [("Content-Type", "audio/mpeg"), ("Connection", "close")], pattern(int(rest)))


def liar_route(conn, rest, headers):
    """/liar/N/M: claims N bytes, sends M of them and closes."""
    claimed, sent = (int(x) for x in rest.split("/"))
    reply(conn, "200 OK", [("Content-Type", "application/octet-stream"), ("Content-Length", str(claimed))],
          pattern(sent))


def chunked_route(conn, rest, headers):
    """/chunked/text, /chunked/audio/N, /chunked/cut/N: a body in chunks of awkward sizes (a
    page of lines, N pattern bytes of audio, or N bytes cut off before the last chunk)."""
    kind, _, size = rest.partition("/")
    if kind == "text":
        body, content = "linha um\r\nlinha dois\nfim".encode("latin-1"), "text/plain"
    else:
        body, content = pattern(int(size)), "audio/mpeg"
    reply(conn, "200 OK", [("Content-Type", content), ("Transfer-Encoding", "chunked"), ("Connection", "close")])
    sizes, pos = [1, 7, 4096, 5000], 0
    while pos < len(body):
        piece = body[pos:pos + sizes[0]]
        sizes = sizes[1:] + sizes[:1]
        conn.sendall(b"%x;ext=1\r\n" % len(piece) + piece + b"\r\n")
        pos += len(piece)
    if kind != "cut":
        conn.sendall(b"0\r\nX-Trailer: 1\r\n\r\n")


# --- hostile servers: they answer nothing, never stop, or stop where no answer may stop ---

def hold(conn):
    """Silence until the client goes away."""
    while conn.recv(4096):
        pass


def silent_route(conn, rest, headers):
    """/silent: accepts the request and never answers."""
    hold(conn)


def stall_route(conn, rest, headers):
    """/stall/N: the head of audio without a length and N pattern bytes, then silence."""
    reply(conn, "200 OK", [("Content-Type", "audio/mpeg"), ("Connection", "close")], pattern(int(rest)))
    hold(conn)


ENDLESS_HEADS = {"text": "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                 "audio": "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n",
                 "head": "HTTP/1.1 200 OK\r\nX-Sem-Fim: "}


def endless_route(conn, rest, headers):
    """/endless/text, /endless/audio, /endless/head: "x" bytes without a line end until the
    client goes away, as a page or audio without a length, or as one header line."""
    conn.sendall(ENDLESS_HEADS[rest].encode())
    endless(conn, [])


def cut_head_route(conn, rest, headers):
    """/cut-head: closes in the middle of the head."""
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Ty")


def bad_chunk_route(conn, rest, headers):
    """/bad-chunk: a chunked page whose second size line is no number."""
    reply(conn, "200 OK", [("Content-Type", "text/plain"), ("Transfer-Encoding", "chunked"), ("Connection", "close")],
          b"4\r\num\r\n\r\nzz\r\ndois\r\n0\r\n\r\n")


ROUTES = {"/bulk/": bulk, "/chunked/": chunked_route, "/file/": file_route, "/moved-abs/": moved_route(True),
          "/moved-rel/": moved_route(False), "/loop": loop_route, "/status/": status_route,
          "/text": text_route, "/audio/": audio_route, "/liar/": liar_route, "/silent": silent_route,
          "/stall/": stall_route, "/endless/": endless_route, "/cut-head": cut_head_route,
          "/bad-chunk": bad_chunk_route}


# --- The OpenAI-like services, POST only ---

STATE_DIR = "."
RECORD_LOCK = threading.Lock()


def state(name, default):
    try:
        with open(os.path.join(STATE_DIR, name), encoding="utf-8") as f:
            return f.read().strip("\n") or default
    except OSError:
        return default


def record(request_line, headers, body):
    try:
        text = body.decode("utf-8")
        utf8 = True
    except UnicodeDecodeError:
        text, utf8 = None, False
    try:
        json.loads(text) if utf8 else None
        is_json = utf8
    except ValueError:
        is_json = False
    entry = {"request": request_line, "headers": headers, "body": body.decode("latin-1"),
             "utf8": utf8, "json": is_json}
    with RECORD_LOCK, open(os.path.join(STATE_DIR, "requests.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def api_reply(conn, status, body, content_type="application/json", extra=b""):
    conn.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Type: " + content_type.encode() +
                 b"\r\nContent-Length: %d\r\n" % len(body) + extra + b"Connection: close\r\n\r\n" + body)


def completion(answer):
    return {"id": "chatcmpl-teste", "object": "chat.completion", "created": 1700000000, "model": "gpt-4o",
            "choices": [{"index": 0, "message": {"role": "assistant", "content": answer, "refusal": None},
                         "logprobs": None, "finish_reason": "stop"}],
            "usage": USAGE}


# What every reply says it cost: a test adds these up
USAGE = {"prompt_tokens": 11, "completion_tokens": 7, "total_tokens": 18}


def chunked(body, cut):
    """The body in chunks, one boundary at cut; every size line in lower-case hex."""
    out = b""
    for piece in (body[:cut], body[cut:]):
        if piece:
            out += b"%x\r\n" % len(piece) + piece + b"\r\n"
    return out + b"0\r\n\r\n"


CHAT_MODES = {"text": None, "count": 0}


def chat_mode():
    """The mode for this request: the count starts again whenever the file changes."""
    text = state("chat-mode", "bonito")
    with RECORD_LOCK:
        if text != CHAT_MODES["text"]:
            CHAT_MODES.update(text=text, count=0)
        n = CHAT_MODES["count"]
        CHAT_MODES["count"] += 1
    modes = text.split() or ["bonito"]
    return modes[min(n, len(modes) - 1)]


def silent(conn):
    """Holds the connection without a byte until the client goes away."""
    try:
        while conn.conn.recv(65536):
            pass
    except OSError:
        pass


def endless_reply(conn, status):
    try:
        conn.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
        block = b"x" * 65536
        while True:
            conn.sendall(block)
    except OSError:
        pass


# The service's refusals as OpenAI words them: status, Retry-After (none when empty), code
SERVICE_ERRORS = {
    "429": (b"429 Too Many Requests", "2", "rate_limit_exceeded"),
    "429-decimal": (b"429 Too Many Requests", "0.4", "rate_limit_exceeded"),
    "429-sem": (b"429 Too Many Requests", "", "rate_limit_exceeded"),
    "429-longo": (b"429 Too Many Requests", "3600", "rate_limit_exceeded"),
    "cota": (b"429 Too Many Requests", "", "insufficient_quota"),
    "503": (b"503 Service Unavailable", "", "server_error"),
}


def stream_events(answer, mode, usage):
    """The answer as server-sent events, a word to a piece, as the service streams it; a marker
    (None) after the piece that ends the first sentence; the usage last when asked for."""
    def event(delta, finish=None, choices=True, **more):
        chunk = {"id": "chatcmpl-teste", "object": "chat.completion.chunk", "created": 1700000000,
                 "model": "gpt-4o", "choices": [{"index": 0, "delta": delta, "finish_reason": finish}] if choices else []}
        chunk.update(more)
        return b"data: " + json.dumps(chunk, ensure_ascii=False, separators=(",", ":")).encode() + b"\n\n"
    words = [answer] if mode == "fluxo-inteiro" else re.findall(r"\S+\s*|\s+", answer)
    out, marked = [b": comentario\n\n", event({"role": "assistant", "content": ""})], False
    for i, word in enumerate(words):
        out.append(event({"content": word}))
        if mode == "fluxo-invalido" and i == 1:
            out.append(b'data: {"choices":[{"delta":{"content":"perdido\n\n')
        if not marked and re.search(r"[.!?]\s", word):
            out.append(None)
            marked = True
    out.append(event({}, "stop"))
    if usage:
        out.append(event({}, choices=False, usage=USAGE))
    if mode != "fluxo-sem-fim":
        out.append(b"data: [DONE]\n\n")
    return out


def wait_for_trace(words):
    """Holds the stream until the program's trace has said the first sentence (10 s at most);
    stream-waited tells the test whether it had."""
    trace = state("stream-wait", "")
    if not trace:
        return
    first = "say\t" + words.split(". ")[0]
    deadline, said = time.monotonic() + 10, False
    while not said and time.monotonic() < deadline:
        try:
            with open(trace, encoding="utf-8", errors="replace") as f:
                said = first in f.read()
        except OSError:
            pass
        time.sleep(0.01)
    with open(os.path.join(STATE_DIR, "stream-waited"), "w") as f:
        f.write("sim" if said else "nao")


def stream(conn, answer, mode, usage):
    """fluxo: chunked, in chunks of awkward sizes that cut lines and UTF-8 characters;
    fluxo-corrido, fluxo-sem-fim, fluxo-invalido, fluxo-inteiro: ended by closing, in small
    writes; fluxo-lento: 150 ms after each sentence."""
    chunked = mode == "fluxo"
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n" +
                 (b"Transfer-Encoding: chunked\r\n" if chunked else b"") + b"Connection: close\r\n\r\n")
    sizes = [5, 1, 13, 2, 29]
    for part in stream_events(answer, mode, usage):
        if part is None:
            wait_for_trace(answer)
            continue
        part_text = part
        while part:
            piece, part = part[:sizes[0]], part[sizes[0]:]
            sizes = sizes[1:] + sizes[:1]
            conn.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n" if chunked else piece)
        if mode == "fluxo-lento" and re.search(rb"[.!?]\s", part_text):
            time.sleep(0.15)
    if chunked:
        conn.sendall(b"0\r\n\r\n")


def chat(conn, headers, body):
    mode = chat_mode()
    if mode == "fechado":
        return None
    if mode == "silencio":
        return silent(conn)
    if mode in ("infinito", "erro-infinito"):
        return endless_reply(conn, b"200 OK" if mode == "infinito" else b"500 Internal Server Error")
    if mode in SERVICE_ERRORS:
        status, retry, code = SERVICE_ERRORS[mode]
        error = {"error": {"message": "Erro simulado: " + code, "type": code, "param": None, "code": code}}
        extra = b"Retry-After: %s\r\n" % retry.encode() if retry else b""
        return api_reply(conn, status, json.dumps(error, indent=2).encode() + b"\n", extra=extra)
    if mode == "401" or not headers.get("authorization", "").startswith("Bearer "):
        error = {"error": {"message": "Incorrect API key provided.", "type": "invalid_request_error",
                           "param": None, "code": "invalid_api_key"}}
        return api_reply(conn, b"401 Unauthorized", json.dumps(error, indent=2).encode() + b"\n")
    answer = state("chat-answer", "")
    if not answer:
        # Without a set answer, say what arrived: a test sees the question came through whole.
        try:
            asked = json.loads(body.decode("utf-8"))["messages"][-1]["content"]
            answer = "Recebi %d bytes: %s" % (len(body), asked)
        except (ValueError, KeyError, IndexError, TypeError):
            answer = "Olá! Como posso ajudar?"
    if mode.startswith("fluxo"):
        try:
            usage = json.loads(body.decode("utf-8"))["stream_options"]["include_usage"] is True
        except (ValueError, KeyError, TypeError):
            usage = False
        return stream(conn, answer, mode, usage)
    if mode == "lento":
        time.sleep(3)  # the whole answer made before it is sent
    pretty = json.dumps(completion(answer), indent=2, ensure_ascii=False).encode() + b"\n"
    start = pretty.index(b'"content": "') + len(b'"content": "')
    if mode == "compacto":
        return api_reply(conn, b"200 OK", json.dumps(completion(answer), ensure_ascii=False,
                                                 separators=(",", ":")).encode())
    if mode == "pedacos":
        middle = start + len(answer.encode()) // 2
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                     b"Connection: close\r\n\r\n" + chunked(pretty, middle))
        return None
    if mode == "vazio":
        return api_reply(conn, b"200 OK", b"")
    if mode == "linhafinal":
        return api_reply(conn, b"200 OK", pretty + b"\r\n")
    if mode == "semconteudo":
        refused = completion(None)
        refused["choices"][0]["message"]["refusal"] = answer
        return api_reply(conn, b"200 OK", json.dumps(refused, indent=2, ensure_ascii=False).encode() + b"\n")
    if mode == "cortado":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
                     pretty[:start + len(answer.encode()) // 2])
        return None
    return api_reply(conn, b"200 OK", pretty)


def speech(conn, headers, body):
    if not headers.get("authorization", "").startswith("Bearer "):
        return api_reply(conn, b"401 Unauthorized", b'{"error": {"message": "Missing API key."}}\n')
    mode = state("speech-mode", "")
    if mode == "401":
        return api_reply(conn, b"401 Unauthorized", b'{"error": {"message": "Incorrect API key provided."}}\n')
    if mode == "silencio":
        return silent(conn)
    try:
        with open(state("speech-file", ""), "rb") as f:
            audio = f.read()
    except OSError:
        return api_reply(conn, b"500 Internal Server Error", b'{"error": {"message": "no speech-file"}}\n')
    if mode == "cortado":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: %d\r\n"
                     b"Connection: close\r\n\r\n" % len(audio) + audio[:len(audio) // 2])
        return None
    return api_reply(conn, b"200 OK", audio, "audio/mpeg")


POST_ROUTES = {"/v1/chat/completions": chat, "/v1/audio/speech": speech}


def read_headers(conn):
    headers = {}
    while True:
        line = conn.read_line()
        if not line:
            return headers
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return headers


def http(conn, target):
    headers = read_headers(conn)
    for prefix, route in ROUTES.items():
        if target.startswith(prefix):
            return route(conn, target[len(prefix):], headers)
    conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")


def post(conn, request_line, target):
    """POST with a Content-Length body, recorded. The chat and speech services answer as the
    OpenAI ones do; /echo answers the body as it came; any other path answers a JSON chat reply
    whose "content" line tells what was asked."""
    headers = read_headers(conn)
    want, body = int(headers.get("content-length", "0") or 0), bytearray()
    while len(body) < want:
        data = conn.recv(want - len(body))
        if not data:
            break
        body += data
    body = bytes(body)
    record(request_line, headers, body)
    answer_post(conn, target, headers, body)
    linger(conn)


def linger(conn):
    """Ends the reply and reads what the client still sends (the chat program ends its request
    with an empty line after the body) until it closes: closing on unread bytes would reset the
    connection and could throw the answer away at the client. Reading it before answering
    would hold every answer back by the wait for bytes that may never come."""
    try:
        conn.conn.shutdown(socket.SHUT_WR)  # on a TLS socket, the TCP end: no close_notify
        conn.conn.settimeout(10)
        while conn.conn.recv(65536):
            pass
    except OSError:
        pass


def answer_post(conn, target, headers, body):
    route = POST_ROUTES.get(target)
    if route:
        return route(conn, headers, body)
    if target == "/echo":
        return reply(conn, "200 OK", [("Content-Type", "text/plain"), ("Connection", "close")], body)
    try:
        asked = json.loads(body.decode("utf-8"))["messages"][-1]["content"]
        answer = "Recebi %d bytes: %s" % (len(body), asked)
    except (ValueError, KeyError, IndexError, TypeError):
        return reply(conn, "400 Bad Request", [("Connection", "close")], b"json invalido\r\n")
    text = json.dumps({"role": "assistant", "content": answer, "refusal": None}, indent=2, ensure_ascii=False)
    page = ("{\n  \"id\": \"local\",\n  \"message\": " + text.replace("\n", "\n  ") + "\n}\n").encode("utf-8")
    reply(conn, "200 OK", [("Content-Type", "application/json"), ("Connection", "close")], page)


def serve(sock):
    conn = Peer(sock)
    request_line = conn.read_line()
    words = request_line.split()
    if words and words[0] == "POST" and len(words) > 1:
        post(conn, request_line, words[1])
    elif words and words[0] == "GET" and len(words) > 1:
        http(conn, words[1])
    elif words and words[0] in SCENARIOS:
        SCENARIOS[words[0]](conn, words[1:])


def close(conn):
    try:
        conn.close()
    except OSError:
        pass


def handle_plain(conn):
    try:
        serve(conn)
    except (OSError, ValueError, IndexError, KeyError):
        pass
    close(conn)


def handle_tls(context):
    def handle(conn):
        SNI.name = None
        try:
            conn.settimeout(30)
            tls = context.wrap_socket(conn, server_side=True)
            tls.settimeout(None)
            serve(tls)
            tls.close()
        except (OSError, ValueError, IndexError):
            pass
        close(conn)
    return handle


def handle_garbage(conn):
    try:
        conn.recv(4096)
        conn.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n" + bytes(range(256)) * 4)
    except OSError:
        pass
    close(conn)


def handle_hsclose(conn):
    try:
        conn.recv(4096)
    except OSError:
        pass
    close(conn)


def listen(handler):
    server = socket.create_server(("127.0.0.1", 0))

    def loop():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=handler, args=(conn,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()
    return server.getsockname()[1]


def make_certificate(directory, name, issuer=None):
    """A certificate for the DNS name, self-signed or issued by the (cert, key) pair given."""
    cert, key = os.path.join(directory, name + ".pem"), os.path.join(directory, name + "-key.pem")
    signing = ["-CA", issuer[0], "-CAkey", issuer[1]] if issuer else []
    subprocess.run(["openssl", "req", "-x509"] + signing + ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=" + name,
                    "-addext", "subjectAltName=DNS:" + name],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def server_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    def remember_sni(sslobj, name, ctx):
        SNI.name = name
    context.sni_callback = remember_sni
    return context


def main():
    global STATE_DIR
    STATE_DIR = sys.argv[1]
    cert, key = make_certificate(sys.argv[1], "localhost")
    other = make_certificate(sys.argv[1], "outro.exemplo", issuer=(cert, key))
    ports = {
        "plain": listen(handle_plain),
        "tls": listen(handle_tls(server_context(cert, key))),
        "garbage": listen(handle_garbage),
        "hsclose": listen(handle_hsclose),
        "outro": listen(handle_tls(server_context(*other))),
    }
    print(" ".join("%s=%d" % kv for kv in ports.items()) + " cert=" + cert, flush=True)
    # Ends when the test kills it, or when the test dies and closes this pipe.
    sys.stdin.read()


if __name__ == "__main__":
    main()
