#!/usr/bin/env python3
"""Test double of the maker's web services and of the HTTP-DNS service.

Never shipped. Listens on 127.0.0.1 only, one listener per service:

  update  HTTPS  /wenro-common-cloud/anon/autoBuild/get   update check
  config  HTTPS  /api/getChannelConfig                    channel configuration
  health  HTTPS  /domain/health/check/<n>                 domain health check
  dns     HTTP   /<account>/sign_d                        HTTP-DNS lookup
  alt     HTTPS  (any of the above)                       the address that HTTP-DNS hands out
  control HTTP   /__info /__journal /__reset /__scenario  for tests and the demo

Every listener answers every service path (the path decides the answer's
format); the listener's scenario decides the behaviour:

  ok           a well-formed answer (update: no newer version; config: not checking)
  no_update    update: the newest version equals the requested "ver"
  update       update: a newer version with a download block
  checking     config: "is_checking" 1
  no_flag      config: "data" without "is_checking"
  status_500   config: "status_code" 500
  bad_sign     health: a "HealthCheck" header that does not match
  no_header    health: no "HealthCheck" header
  dup_header   health: the right header followed by a wrong second one
  empty_ips    dns: "ips" is an empty array
  no_ips       dns: no "ips" member
  bad_ip       dns: "ips"[0] is not an IPv4 address
  malformed    a body that is not JSON
  wrong_types  JSON of the right shape with members of the wrong types
  empty        status 200 and an empty body
  error_page   status 500 with an HTML body
  slow         answers only after --slow seconds (just past the client's time-out)
  delay        answers as ok after --delay seconds (well within the time-out)
  closed       reads the request and closes the connection without a reply
  partial      sends the headers and half of the body it announced, then closes
  silent       reads the request and says nothing until the client goes (40 s at most)
  trickle_headers  sends the status line, then header bytes one every 0.5 s
                   (40 s), then an ok answer
  trickle_body sends the headers of an ok answer at once, its body one byte
               every 0.5 s
  late         answers as ok after 20 s
  refused      the listener stops listening (connections are refused)
  body         answers the body given with the scenario (any text)

A scenario may be a comma-separated sequence: each request takes the next
one, the last one sticks ("slow,ok": the first request is slow, then ok).

Control (plain HTTP on the control listener):
  GET /__info                          ports and settings as JSON
  GET /__journal                       every request so far as a JSON array of
                                       {listener, path, query, host, ...}
  GET /__reset                         empties the journal, every scenario back to ok
  GET /__scenario?listener=L&name=S[&body=B]

Run:
  fake_services.py [--scenario LISTENER=NAME ...] [--slow SECONDS] [--delay SECONDS]
                   [--account N] [--services-ini PATH] [--ready-file PATH]

--services-ini writes a bin\\config\\services.ini that points the launcher at
this process; the ready line (one JSON object) goes to stdout and to
--ready-file.
"""

import argparse
import hashlib
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HOST = "127.0.0.1"
LISTENERS = ("update", "config", "health", "dns", "alt")
TLS_LISTENERS = ("update", "config", "health", "alt")
DNS_SECRET = "-3c9d0b7e51a24f86d0e2b9a47c15f8e3-"
NEWEST_VERSION = "99.0.0.1"
LATE_SECONDS = 20       # "late" answers after this
STALL_SECONDS = 40      # "silent" and "trickle_headers" hold a connection this long
TRICKLE_SECONDS = 0.5   # between two trickled bytes


def health_sign(timestamp_text):
    """The expected "healthcheck" header for a decimal time stamp text."""
    inner = hashlib.sha256(timestamp_text[::-1].encode()).hexdigest()
    return hashlib.md5(inner[::-1].encode()).hexdigest()


def dns_sign(host, t):
    return hashlib.md5((host + DNS_SECRET + t).encode()).hexdigest()


def make_certificate(folder):
    """A self-signed certificate made at run time; TLS is not verified by
    the client, the certificate only has to exist."""
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "2", "-subj", "/CN=localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return cert, key


class State:
    """Scenarios and the journal, shared by every listener thread."""

    def __init__(self, account, slow_seconds, delay_seconds):
        self.lock = threading.Lock()
        self.account = account
        self.slow_seconds = slow_seconds
        self.delay_seconds = delay_seconds
        self.journal = []
        self.scenarios = {}
        self.ports = {}
        self.listeners = {}
        for name in LISTENERS:
            self.scenarios[name] = (["ok"], "")

    def next_scenario(self, listener):
        with self.lock:
            names, body = self.scenarios[listener]
            name = names[0]
            if len(names) > 1:
                self.scenarios[listener] = (names[1:], body)
            return name, body

    def record(self, entry):
        with self.lock:
            entry["seq"] = len(self.journal)
            self.journal.append(entry)

    def info(self):
        return {"host": HOST, "ports": dict(self.ports), "account": self.account,
                "slow_seconds": self.slow_seconds, "newest_version": NEWEST_VERSION}


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, listener, state, tls):
        self.listener = listener
        self.state = state
        self.tls = tls
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the request's own thread, so a slow or
        # broken client never holds up accept().
        if self.tls is not None:
            try:
                request.settimeout(10)
                request = self.tls.wrap_socket(request, server_side=True)
            except (OSError, ssl.SSLError):
                return
        try:
            super().finish_request(request, client_address)
        except (OSError, ssl.SSLError):
            pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeServices/1"

    def log_message(self, fmt, *args):
        pass

    trickle_body = False
    headers_started = False

    # -- helpers ---------------------------------------------------------
    def send(self, status, body, headers=()):
        data = body.encode() if isinstance(body, str) else body
        if not self.headers_started:
            self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.trickle_body:
            self.wfile.flush()
            for byte in data:
                time.sleep(TRICKLE_SECONDS)
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
        else:
            self.wfile.write(data)
        self.close_connection = True

    def send_rest_of_ok(self, service, params):
        # The status line went out already: only headers and body follow.
        self.headers_started = True
        if service is None:
            return self.send(404, "{}")
        return getattr(self, "answer_" + service)("ok", params)

    def do_GET(self):
        try:
            self.serve()
        except (OSError, ssl.SSLError):
            self.close_connection = True

    # -- routing ---------------------------------------------------------
    def serve(self):
        state = self.server.state
        split = urllib.parse.urlsplit(self.path)
        listener = self.server.listener
        if listener == "control":
            return self.control(split)
        entry = {"listener": listener, "path": split.path, "query": split.query,
                 "host": self.headers.get("Host", "")}
        service = self.service_of(split.path)
        entry["service"] = service
        params = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        if service == "dns":
            t = params.get("t", "")
            entry["sign_ok"] = params.get("s", "") == dns_sign(params.get("host", ""), t)
            entry["t_offset"] = int(t) - int(time.time()) if t.isdigit() else None
        state.record(entry)

        scenario, custom = state.next_scenario(listener)
        if scenario == "slow":
            time.sleep(state.slow_seconds)
            scenario = "ok"
        elif scenario == "delay":
            time.sleep(state.delay_seconds)
            scenario = "ok"
        if scenario == "late":
            time.sleep(LATE_SECONDS)
            scenario = "ok"
        if scenario == "closed":
            self.close_connection = True
            return
        if scenario == "silent":
            self.close_connection = True
            self.connection.settimeout(STALL_SECONDS)
            try:
                self.connection.recv(1)  # returns when the client goes
            except OSError:
                pass
            return
        if scenario == "trickle_headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            self.wfile.flush()
            for byte in b"X-Pad: " + b"a" * int(STALL_SECONDS / TRICKLE_SECONDS) + b"\r\n":
                time.sleep(TRICKLE_SECONDS)
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
            scenario = "ok"
            self.trickle_body = False
            return self.send_rest_of_ok(service, params)
        if scenario == "trickle_body":
            self.trickle_body = True
            scenario = "ok"
        if scenario == "partial":
            body = b'{"code": 0, "data": {"version": "99.0.0.1"}}'
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if scenario == "empty":
            return self.send(200, "")
        if scenario == "malformed":
            return self.send(200, "{\"code\": 0, \"data\": {")
        if scenario == "error_page":
            return self.send(500, "<html><body>Internal Server Error</body></html>")
        if scenario == "body":
            return self.send(200, custom)
        if service is None:
            return self.send(404, "{}")
        return getattr(self, "answer_" + service)(scenario, params)

    @staticmethod
    def service_of(path):
        if path == "/wenro-common-cloud/anon/autoBuild/get":
            return "update"
        if path == "/api/getChannelConfig":
            return "config"
        if path.startswith("/domain/health/check/"):
            return "health"
        if path.endswith("/sign_d"):
            return "dns"
        return None

    # -- the four services -----------------------------------------------
    def answer_update(self, scenario, params):
        if scenario == "wrong_types":
            return self.send(200, json.dumps({"code": "0", "data": []}))
        if scenario == "update":
            version = NEWEST_VERSION
        else:
            version = params.get("ver", "")
        data = {"version": version,
                "blockurl": [{"url": "https://download.vellomo.invalid/Vellomo_%s.zip" % version,
                              "md5": "0123456789abcdef0123456789abcdef"}]}
        return self.send(200, json.dumps({"code": 0, "msg": "ok", "data": data}))

    def answer_config(self, scenario, params):
        if scenario == "wrong_types":
            return self.send(200, json.dumps({"status_code": "1000", "data": {"is_checking": 0}}))
        if scenario == "status_500":
            return self.send(200, json.dumps({"status_code": 500, "data": None}))
        data = {"channel": params.get("channel", "")}
        if scenario == "checking":
            data["is_checking"] = 1
        elif scenario != "no_flag":
            data["is_checking"] = 0
        return self.send(200, json.dumps({"status_code": 1000, "data": data}))

    def answer_health(self, scenario, params):
        stamp = int(time.time())
        if scenario == "wrong_types":
            return self.send(200, json.dumps({"timestamp": str(stamp)}),
                             [("HealthCheck", health_sign(str(stamp)))])
        body = json.dumps({"timestamp": stamp})
        sign = health_sign(str(stamp))
        if scenario == "bad_sign":
            headers = [("HealthCheck", health_sign(str(stamp + 1)))]
        elif scenario == "no_header":
            headers = []
        elif scenario == "dup_header":
            headers = [("HealthCheck", sign), ("HealthCheck", "0" * 32)]
        else:
            headers = [("HealthCheck", sign)]
        return self.send(200, body, headers)

    def answer_dns(self, scenario, params):
        state = self.server.state
        if scenario == "wrong_types":
            return self.send(200, json.dumps({"host": params.get("host", ""), "ips": [{"ip": HOST}]}))
        if scenario == "empty_ips":
            ips = []
        elif scenario == "bad_ip":
            ips = ["evil.invalid/x?y="]
        elif scenario == "no_ips":
            return self.send(200, json.dumps({"host": params.get("host", "")}))
        else:
            ips = ["%s:%d" % (HOST, state.ports["alt"])]
        return self.send(200, json.dumps({"host": params.get("host", ""), "ips": ips, "ttl": 60}))

    # -- control ---------------------------------------------------------
    def control(self, split):
        state = self.server.state
        params = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        if split.path == "/__info":
            return self.send(200, json.dumps(state.info()))
        if split.path == "/__journal":
            with state.lock:
                return self.send(200, json.dumps(state.journal))
        if split.path == "/__reset":
            with state.lock:
                state.journal = []
            for name in LISTENERS:
                set_scenario(state, name, "ok", "")
            return self.send(200, "{}")
        if split.path == "/__scenario":
            listener = params.get("listener", "")
            if listener not in LISTENERS:
                return self.send(400, json.dumps({"error": "unknown listener"}))
            set_scenario(state, listener, params.get("name", "ok"), params.get("body", ""))
            return self.send(200, "{}")
        return self.send(404, "{}")


class Listener:
    """One service's listening socket; "refused" closes it, anything else
    opens it again on the same port."""

    def __init__(self, name, state, tls, port=0):
        self.name = name
        self.state = state
        self.tls = tls
        self.port = port
        self.server = None
        self.lock = threading.Lock()

    def start(self):
        with self.lock:
            if self.server is not None:
                return
            for _ in range(50):
                try:
                    self.server = Server((HOST, self.port), Handler, self.name, self.state, self.tls)
                    break
                except OSError:
                    if self.port == 0:
                        raise
                    time.sleep(0.05)
            if self.server is None:
                raise OSError("cannot listen again on port %d" % self.port)
            self.port = self.server.server_address[1]
            threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                             daemon=True).start()

    def stop(self):
        with self.lock:
            if self.server is None:
                return
            self.server.shutdown()
            self.server.server_close()
            self.server = None


def set_scenario(state, listener, name, body):
    names = [n for n in name.split(",") if n] or ["ok"]
    with state.lock:
        state.scenarios[listener] = (names, body)
    # Only a listener whose current scenario is "refused" stops listening.
    if names[0] == "refused":
        state.listeners[listener].stop()
    else:
        state.listeners[listener].start()


def services_ini_text(state):
    p = state.ports
    lines = ["; Written by tools/fake_services.py: every service points at 127.0.0.1.",
             "[services]",
             "update_host=localhost:%d" % p["update"],
             "config_host=localhost:%d" % p["config"],
             "product_host=localhost:%d" % p["alt"],
             "httpdns_account=%s" % state.account]
    for i in range(1, 5):
        lines.append("httpdns%d=%s:%d" % (i, HOST, p["dns"]))
    for i in range(1, 6):
        lines.append("domain%d=localhost:%d" % (i, p["health"]))
        lines.append("test_domain%d=%s:%d" % (i, HOST, p["health"]))
    return "\r\n".join(lines) + "\r\n"


class FakeServices:
    """The whole double, started in-process (tests) or from main()."""

    def __init__(self, account="100000", slow_seconds=3.4, delay_seconds=0.3):
        self.state = State(account, slow_seconds, delay_seconds)
        self.folder = tempfile.mkdtemp(prefix="fake-services-")
        cert, key = make_certificate(self.folder)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        for name in LISTENERS:
            listener = Listener(name, self.state, tls if name in TLS_LISTENERS else None)
            listener.start()
            self.state.listeners[name] = listener
            self.state.ports[name] = listener.port
        self.control = Listener("control", self.state, None)
        self.control.start()
        self.state.ports["control"] = self.control.port

    def set_scenario(self, listener, name, body=""):
        set_scenario(self.state, listener, name, body)

    def write_services_ini(self, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(services_ini_text(self.state))

    def close(self):
        for listener in list(self.state.listeners.values()) + [self.control]:
            listener.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def serve_until_interrupted(info, ready_file, close):
    """Announces a running double as one JSON line on stdout (and in
    ready_file when given), then lets it serve until interrupted; close ends
    it."""
    ready = json.dumps(info)
    if ready_file:
        with open(ready_file, "w") as f:
            f.write(ready + "\n")
    print(ready, flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    finally:
        close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scenario", action="append", default=[], metavar="LISTENER=NAME")
    parser.add_argument("--slow", type=float, default=3.4, help="seconds of the slow scenario")
    parser.add_argument("--delay", type=float, default=0.3, help="seconds of the delay scenario")
    parser.add_argument("--account", default="100000")
    parser.add_argument("--services-ini", help="write a services.ini for the launcher here")
    parser.add_argument("--ready-file", help="write the ready line here as well")
    args = parser.parse_args()

    fake = FakeServices(args.account, args.slow, args.delay)
    for item in args.scenario:
        listener, _, name = item.partition("=")
        if listener not in LISTENERS:
            parser.error("unknown listener %r" % listener)
        fake.set_scenario(listener, name)
    if args.services_ini:
        fake.write_services_ini(args.services_ini)
    serve_until_interrupted(fake.state.info(), args.ready_file, fake.close)


if __name__ == "__main__":
    sys.exit(main())
