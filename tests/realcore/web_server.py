#!/usr/bin/python3
"""The world's web: plain HTTP and HTTPS on the web's IPv4 and IPv6 addresses.

  /              a plain page
  /ip            {"ip": "<the peer's address>"}
  /generate_204  204, for connection checks
  /files/NAME    a file of the files directory, for downloads
  /bytes/N       N bytes, for downloads of any size; ?rate=R sends R bytes a second, evenly, as a stream
                 whose pace the sender sets (a reader's own limit comes in bursts as buffers fill)
  POST /upload   reads the body and answers {"bytes": <its length>}, for uploads

Every request is logged, one line each: "<peer> <scheme> <host> <method> <path> <status>".
"""
import argparse
import http.server
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time

log_lock = threading.Lock()
log_file = None


def peer_text(address):
    host = address[0]
    return host[7:] if host.startswith("::ffff:") else host


class Handler(http.server.SimpleHTTPRequestHandler):
    server_version = "world-web"
    protocol_version = "HTTP/1.1"
    timeout = 15  # an idle or silent connection ends

    def __init__(self, *args, files=None, scheme="http", **kwargs):
        self.scheme = scheme
        super().__init__(*args, directory=files, **kwargs)

    def _answer(self, status, body=b"", content_type="text/plain; charset=utf-8"):
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and status != 204:
            self.wfile.write(body)

    def _route(self):
        self.requested = self.path
        path = self.path.split("?", 1)[0]
        if path == "/":
            self._answer(200, b"the world's web page\n")
        elif path == "/ip":
            body = json.dumps({"ip": peer_text(self.client_address)}).encode()
            self._answer(200, body, "application/json")
        elif path == "/generate_204":
            self._answer(204)
        elif path.startswith("/bytes/") and self.command == "GET":
            query = dict(part.split("=", 1) for part in self.path.partition("?")[2].split("&") if "=" in part)
            self._send_bytes(int(path[len("/bytes/"):]), int(query.get("rate", "0")))
        elif path.startswith("/files/"):
            self.path = self.path[len("/files"):]
            super().do_GET() if self.command == "GET" else super().do_HEAD()
        else:
            self._answer(404, b"not found\n")

    def _send_bytes(self, count, rate=0):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(count))
        self.end_headers()
        # Paced in slices of 20 ms, each on time from the start: the pace does not drift.
        step = rate // 50 if rate else 64 * 1024
        chunk = os.urandom(max(step, 1))
        started = time.monotonic()
        sent = 0
        while sent < count:
            piece = chunk[:min(count - sent, len(chunk))]
            self.wfile.write(piece)
            sent += len(piece)
            if rate:
                ahead = started + sent / rate - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)

    def do_POST(self):
        self.requested = self.path
        if self.path.split("?", 1)[0] != "/upload":
            self._answer(404, b"not found\n")
            return
        left = int(self.headers.get("Content-Length", "0"))
        received = 0
        while left > 0:
            piece = self.rfile.read(min(left, 64 * 1024))
            if not piece:
                break
            received += len(piece)
            left -= len(piece)
        self._answer(200, json.dumps({"bytes": received}).encode(), "application/json")

    do_GET = _route
    do_HEAD = _route

    def log_request(self, code="-", size="-"):
        line = "%s %s %s %s %s %s\n" % (peer_text(self.client_address), self.scheme,
                                        self.headers.get("Host", "-"), self.command,
                                        getattr(self, "requested", self.path), getattr(code, "value", code))
        with log_lock:
            log_file.write(line)
            log_file.flush()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # No reverse lookup of the address (the base class asks DNS for a name it only shows).
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def serve(address, port, files, context=None):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET

    class Bound(Server):
        address_family = family

    scheme = "https" if context else "http"
    server = Bound((address, port), lambda *a, **k: Handler(*a, files=files, scheme=scheme, **k))
    if context:
        # The handshake happens in the connection's own thread, so a silent client holds up no other.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--address", action="append", required=True, help="repeatable: IPv4 or IPv6")
    parser.add_argument("--http-port", type=int, default=80)
    parser.add_argument("--https-port", type=int, default=443)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    global log_file
    log_file = open(args.log, "a", encoding="utf-8")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    for address in args.address:
        serve(address, args.http_port, args.files)
        serve(address, args.https_port, args.files, context)
    print("web: serving on", ", ".join(args.address), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
