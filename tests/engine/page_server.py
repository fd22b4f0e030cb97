#!/usr/bin/env python3
"""Loopback web server for the engine tests and benchmarks.

  page_server.py PROGRAM.exe [program arguments]

Serves on 127.0.0.1 (never another address), plain HTTP and, with a
self-signed certificate made at start, HTTPS; runs the program under the
Wine emulator (VELLOMO_EMULATOR) with VELLOMO_PAGE_SERVER=127.0.0.1:<port>
and VELLOMO_PAGE_SERVER_TLS=127.0.0.1:<port>, and exits with its exit code.
Requests for other hosts (the program using this server as its proxy) are
served the same way.

Paths:
  /pages/NAME            a file of tests/engine/pages
  /html?b=TEXT           TEXT as an HTML page (TEXT url-encoded)
  /slow?ms=N&b=TEXT      like /html after N milliseconds
  /hold?key=K&b=TEXT     like /html once /__release?key=K came (at most 60 s)
  /set-cookie?c=NAME=VALUE[&c=...]  a page that sets the cookies
  /status?code=N         an empty answer with that status
  /redirect?to=URL       302 to URL
  /font.ttf              a few bytes served as a font from the network
  /repeat?head=TEXT&b=PIECE&n=N&tail=END  TEXT, then PIECE N times, then END, as an HTML page
  /big?n=N               N bytes of "x"
  /trickle?pieces=N&ms=M N pieces of 100 bytes, one every M milliseconds
  /__journal             every request so far, JSON: method, path, query, headers
  /__reset               empties the journal
  /__release?key=K       lets the /hold answers for K go, now and later
"""

import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = "127.0.0.1"
PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


class Gates:
    """Named gates a test opens when it is ready for a held answer."""

    def __init__(self):
        self.lock = threading.Lock()
        self.events = {}

    def get(self, key):
        with self.lock:
            return self.events.setdefault(key, threading.Event())


GATES = Gates()


class Journal:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def add(self, entry):
        with self.lock:
            self.entries.append(entry)

    def dump(self):
        with self.lock:
            return json.dumps(self.entries)

    def reset(self):
        with self.lock:
            self.entries = []


JOURNAL = Journal()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        # Headers and body go out as separate writes: without this, a reused
        # connection waits for the client's delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        split = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(split.query, keep_blank_values=True)
        path = split.path
        if path == "/__journal":
            return self.send(200, JOURNAL.dump(), "application/json")
        if path == "/__reset":
            JOURNAL.reset()
            return self.send(200, "ok", "text/plain")
        if path == "/__release":
            GATES.get(query.get("key", [""])[0]).set()
            return self.send(200, "ok", "text/plain")
        JOURNAL.add({"method": "GET", "path": path, "query": split.query,
                     "headers": [[k, v] for k, v in self.headers.items()]})
        if path.startswith("/pages/"):
            name = os.path.basename(path[len("/pages/"):])
            full = os.path.join(PAGES, name)
            if not os.path.isfile(full):
                return self.send(404, "not found", "text/plain")
            with open(full, "rb") as f:
                return self.send(200, f.read())
        if path == "/html":
            return self.send(200, query.get("b", [""])[0])
        if path == "/slow":
            time.sleep(int(query.get("ms", ["1000"])[0]) / 1000.0)
            return self.send(200, query.get("b", ["<p>slow</p>"])[0])
        if path == "/hold":
            GATES.get(query.get("key", [""])[0]).wait(60)
            return self.send(200, query.get("b", ["<p>held</p>"])[0])
        if path == "/set-cookie":
            cookies = [("Set-Cookie", c) for c in query.get("c", [])]
            return self.send(200, "<p>cookies</p>", headers=cookies)
        if path == "/status":
            return self.send(int(query.get("code", ["500"])[0]), "")
        if path == "/redirect":
            return self.send(302, "", headers=[("Location", query.get("to", ["/"])[0])])
        if path == "/font.ttf":
            return self.send(200, b"network-font", "font/ttf")
        if path == "/repeat":
            # A page of any size: the head, the piece n times, the tail.
            piece = query.get("b", [""])[0].encode()
            head = query.get("head", [""])[0].encode()
            tail = query.get("tail", [""])[0].encode()
            return self.send(200, head + piece * int(query.get("n", ["1"])[0]) + tail)
        if path == "/big":
            return self.send(200, b"x" * int(query.get("n", ["0"])[0]), "text/plain")
        if path == "/trickle":
            pieces = int(query.get("pieces", ["10"])[0])
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(pieces * 100))
            self.end_headers()
            try:
                for _ in range(pieces):
                    self.wfile.write(b"y" * 100)
                    self.wfile.flush()
                    time.sleep(int(query.get("ms", ["500"])[0]) / 1000.0)
            except OSError:  # the client gave up
                self.close_connection = True
            return None
        return self.send(404, "not found", "text/plain")


def tls_server(folder):
    """An HTTPS listener with a certificate no client trusts."""
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "2", "-subj", "/CN=localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    server = ThreadingHTTPServer((HOST, 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    server = ThreadingHTTPServer((HOST, 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    folder = tempfile.mkdtemp(prefix="page_server_")
    secure = tls_server(folder)
    threading.Thread(target=secure.serve_forever, daemon=True).start()
    program = os.path.abspath(sys.argv[1])
    emulator = os.environ.get("VELLOMO_EMULATOR")
    command = ([emulator] if emulator else []) + [program] + sys.argv[2:]
    env = dict(os.environ)
    env["VELLOMO_PAGE_SERVER"] = "%s:%d" % (HOST, server.server_address[1])
    env["VELLOMO_PAGE_SERVER_TLS"] = "%s:%d" % (HOST, secure.server_address[1])
    try:
        return subprocess.call(command, env=env, cwd=os.path.dirname(program), timeout=600)
    finally:
        server.shutdown()
        secure.shutdown()
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


if __name__ == "__main__":
    sys.exit(main())
