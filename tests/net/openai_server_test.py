#!/usr/bin/env python3
"""Self-test of the OpenAI-like services of test_server.py, through Python's own http.client:
each chat mode, the 401 body, the speech body, and the record of the requests."""
import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_server.py")
ANSWER = 'Olá "mundo" \\ C:\\temp\nsegunda linha ### **fim** ' + "x" * 300


def start(directory):
    proc = subprocess.Popen([sys.executable, SERVER, directory], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    fields = dict(kv.split("=", 1) for kv in proc.stdout.readline().decode().split())
    return proc, int(fields["tls"]), fields["cert"]


def write(directory, name, text):
    with open(os.path.join(directory, name), "w", encoding="utf-8") as f:
        f.write(text)


def post(port, context, path, body, key="sk-teste"):
    conn = http.client.HTTPSConnection("localhost", port, context=context, timeout=10)
    headers = {"Content-Type": "application/json"}
    if key:
        headers["Authorization"] = "Bearer " + key
    conn.request("POST", path, body=body, headers=headers)
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    return resp, data


def raw_post(port, context, body):
    """The reply's bytes as they come, so the chunk framing can be looked at."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        with context.wrap_socket(sock, server_hostname="localhost") as tls:
            tls.sendall(b"POST /v1/chat/completions HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer k\r\n"
                        b"Content-Length: %d\r\nConnection: Close\r\n\r\n" % len(body) + body)
            data = b""
            while True:
                piece = tls.recv(65536)
                if not piece:
                    return data
                data += piece


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def main():
    body = json.dumps({"model": "gpt-4o", "messages": [{"role": "user", "content": "Olá"}]},
                      ensure_ascii=False).encode()
    with tempfile.TemporaryDirectory(prefix="nixe-server-") as directory:
        proc, port, cert = start(directory)
        try:
            context = ssl.create_default_context(cafile=cert)
            write(directory, "chat-answer", ANSWER)

            write(directory, "chat-mode", "bonito")
            resp, data = post(port, context, "/v1/chat/completions", body)
            check(resp.status == 200 and resp.getheader("Content-Length") == str(len(data)), "bonito: length")
            lines = [l for l in data.decode().split("\n") if '"content": "' in l]
            check(len(lines) == 1 and lines[0].strip().endswith('",'), f"bonito: content line {lines}")
            check(json.loads(data)["choices"][0]["message"]["content"] == ANSWER, "bonito: answer")

            write(directory, "chat-mode", "compacto")
            resp, data = post(port, context, "/v1/chat/completions", body)
            check(b"\n" not in data and b'"content":"' in data, "compacto: one line, no blank")
            check(json.loads(data)["choices"][0]["message"]["content"] == ANSWER, "compacto: answer")

            write(directory, "chat-mode", "pedacos")
            resp, data = post(port, context, "/v1/chat/completions", body)
            check(resp.getheader("Transfer-Encoding") == "chunked", "pedacos: chunked")
            check(json.loads(data)["choices"][0]["message"]["content"] == ANSWER, "pedacos: answer")
            raw = raw_post(port, context, body)
            framed = raw.split(b"\r\n\r\n", 1)[1]
            content_line = next(l for l in framed.split(b"\n") if b'"content": "' in l)
            check(not content_line.rstrip(b"\r").endswith(b'",'), "pedacos: a size line cuts the answer's line")

            write(directory, "chat-mode", "401")
            resp, data = post(port, context, "/v1/chat/completions", body)
            check(resp.status == 401 and json.loads(data)["error"]["code"] == "invalid_api_key", "401 body")

            write(directory, "chat-mode", "vazio")
            resp, data = post(port, context, "/v1/chat/completions", body)
            check(resp.status == 200 and data == b"", "vazio")

            write(directory, "chat-mode", "cortado")
            resp, data = post(port, context, "/v1/chat/completions", body)
            check(b'"content": "' in data and not data.endswith(b"\n"), "cortado")

            write(directory, "chat-mode", "semconteudo")
            resp, data = post(port, context, "/v1/chat/completions", body)
            message = json.loads(data)["choices"][0]["message"]
            check(message["content"] is None and message["refusal"] == ANSWER, "semconteudo: null content")
            check(b'"content": "' not in data and b'"content":"' not in data, "semconteudo: no content text")

            write(directory, "chat-mode", "fechado")
            try:
                resp, data = post(port, context, "/v1/chat/completions", body)
                check(False, f"fechado: a reply came ({resp.status})")
            except (http.client.RemoteDisconnected, ConnectionError):
                pass
            write(directory, "chat-mode", "bonito")

            audio = os.path.join(directory, "som.mp3")
            with open(audio, "wb") as f:
                f.write(b"ID3\x03\x00" + bytes(range(256)))
            write(directory, "speech-file", audio)
            resp, data = post(port, context, "/v1/audio/speech", b'{"model": "tts-1-hd","input":"x","voice":"nova"}')
            check(resp.status == 200 and resp.getheader("Content-Type") == "audio/mpeg", "speech: status")
            check(data == b"ID3\x03\x00" + bytes(range(256)), "speech: body")
            resp, _ = post(port, context, "/v1/audio/speech", b"{}", key=None)
            check(resp.status == 401, "speech without a key")

            post(port, context, "/v1/chat/completions", b'{"content": "\xe9"}')
            with open(os.path.join(directory, "requests.jsonl"), encoding="utf-8") as f:
                records = [json.loads(l) for l in f]
            check(len(records) == 12, f"{len(records)} requests recorded")
            first = records[0]
            check(first["request"] == "POST /v1/chat/completions HTTP/1.1", first["request"])
            check(first["utf8"] and first["json"] and first["headers"]["authorization"] == "Bearer sk-teste",
                  "a valid body")
            check(first["body"].encode("latin-1") == body, "the body's bytes kept")
            check(not records[-1]["utf8"] and not records[-1]["json"], "a Latin-1 body is flagged")

            # One mode per request, counted from the file's change; the last one stays.
            write(directory, "chat-mode", "vazio 401 compacto")
            seen = [post(port, context, "/v1/chat/completions", body) for _ in range(4)]
            check([(r.status, bool(d)) for r, d in seen] == [(200, False), (401, True), (200, True), (200, True)],
                  f"mode sequence {[(r.status, len(d)) for r, d in seen]}")
            check(b"\n" not in seen[3][1], "the last mode stays")
        finally:
            proc.stdin.close()
            proc.wait(timeout=10)
    print("ok")


if __name__ == "__main__":
    main()
