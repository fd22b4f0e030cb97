#!/usr/bin/env python3
"""Serves the launcher page on loopback, for the demo and the end-to-end tests.

Never shipped. One port on 127.0.0.1 speaks plain HTTP and HTTPS alike (the
first byte of a connection decides), because the launcher loads its page
from "http://host:port/" and checks the same host's health over HTTPS:

  /domain/health/check/<n>   the signed health answer (or a bad one, --health bad)
  anything else              the page: the demo page, or a test page whose
                             script the tests choose

Every request is journalled (path, query, Host header, TLS or not).

--press ID[,ID...]: the first page served presses its button ID two seconds
after it has loaded, once; with more IDs, the next page served (a restarted
launcher's) presses the next, and so on; later pages are as they are. The
demo's check shows the crash loop and the tray that way.

Run:
  demo_page_server.py [--page FILE] [--port N] [--health ok|bad] [--press ID[,ID...]] [--ready-file PATH]
"""

import argparse
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_services  # noqa: E402

HOST = "127.0.0.1"
DEMO_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo", "launcher_page.html")

TEST_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>test</title></head>
<body style="background-color:#203040;color:#ffffff">
<div id="state">test page</div>
<script>
%s
</script>
</body></html>
"""


class PageServer:
    """The page and health listener; start() in a thread of this process."""

    def __init__(self, page_file=DEMO_PAGE, port=0, health="ok", press=None):
        self.lock = threading.Lock()
        self.press = list(press or [])  # Button ids, one for each page served next.
        self.journal = []
        self.health = health
        self.page_file = page_file
        self.test_script = None
        self.folder = None
        import tempfile
        self.folder = tempfile.mkdtemp(prefix="page-server-")
        cert, key = fake_services.make_certificate(self.folder)
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(cert, key)
        self.server = _Server((HOST, port), _Handler, self)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def url(self):
        return "http://%s:%d/" % (HOST, self.port)

    def set_test_script(self, script):
        """Serve a test page running script instead of the page file."""
        with self.lock:
            self.test_script = script

    def set_health(self, health):
        with self.lock:
            self.health = health

    def requests(self):
        with self.lock:
            return list(self.journal)

    def page_body(self):
        with self.lock:
            script = self.test_script
        if script is not None:
            return TEST_PAGE % script
        with open(self.page_file, encoding="utf-8") as f:
            body = f.read()
        with self.lock:
            press = self.press.pop(0) if self.press else None
        if press:
            script = ('<script>setTimeout(function () { document.getElementById(%s).click(); }, 2000);</script>\n'
                      % json.dumps(press))
            body = body.replace("</body>", script + "</body>", 1)
        return body

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        import shutil
        shutil.rmtree(self.folder, ignore_errors=True)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, owner):
        self.owner = owner
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        request.settimeout(10)
        tls = False
        try:
            first = request.recv(1, socket.MSG_PEEK)
            if first == b"\x16":  # A TLS handshake record.
                request = self.owner.tls.wrap_socket(request, server_side=True)
                tls = True
        except (OSError, ssl.SSLError):
            return
        try:
            self.RequestHandlerClass(request, client_address, self, tls)
        except (OSError, ssl.SSLError):
            pass


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, request, client_address, server, tls):
        self.tls = tls
        super().__init__(request, client_address, server)

    def log_message(self, fmt, *args):
        pass

    def send(self, status, body, content_type, headers=()):
        data = body.encode("utf-8")
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_GET(self):
        owner = self.server.owner
        split = urllib.parse.urlsplit(self.path)
        entry = {"path": split.path, "query": split.query, "host": self.headers.get("Host", ""),
                 "tls": self.tls, "time": time.time()}
        with owner.lock:
            owner.journal.append(entry)
            health = owner.health
        if split.path.startswith("/domain/health/check/"):
            stamp = int(time.time())
            sign = fake_services.health_sign(str(stamp if health == "ok" else stamp + 1))
            return self.send(200, json.dumps({"timestamp": stamp}), "application/json", [("HealthCheck", sign)])
        if split.path == "/favicon.ico":
            return self.send(404, "", "text/plain")
        return self.send(200, owner.page_body(), "text/html; charset=utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default=DEMO_PAGE)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--health", choices=("ok", "bad"), default="ok")
    parser.add_argument("--press", metavar="ID[,ID...]",
                        help="the first page presses the first button once, the next page the next, ...")
    parser.add_argument("--ready-file")
    args = parser.parse_args()
    server = PageServer(args.page, args.port, args.health, args.press.split(",") if args.press else None)
    fake_services.serve_until_interrupted({"url": server.url(), "port": server.port}, args.ready_file,
                                          server.close)


if __name__ == "__main__":
    sys.exit(main())
