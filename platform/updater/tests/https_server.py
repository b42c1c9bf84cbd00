#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the updater's tests.

Usage: https_server.py CERT KEY ROUTES PORT_FILE

ROUTES is a JSON file, read again for every request, mapping a path to how it is answered:
  {"file": "body file", "status": 200, "mode": "length", "chunks": [4, 4, 2],
   "location": "address for a redirect", "pause": 0.1}
Modes: "length" (Content-Length, body in `chunks`), "nolength" (no length, closed at the end),
"drop" (announces the whole length, sends half, closes), "silent" (sends nothing for 60 s),
"endless" (no length, never ends), "redirect" (status and Location only), "trickle"
(Content-Length, then the body `step` bytes at a time, default 1, each after `pause`).
The port is written to PORT_FILE once the server listens.
"""
import http.server
import json
import os
import ssl
import sys
import time

cert, key, routes_path, port_file = sys.argv[1:5]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open("requests.log", "a") as log:
            log.write(self.path + "\n")
        with open(routes_path) as f:
            routes = json.load(f)
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        mode = route.get("mode", "length")
        body = b""
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        pause = route.get("pause", 0.05)
        self.send_response(route.get("status", 200))
        if mode == "redirect":
            self.send_header("Location", route["location"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "silent":
            self.end_headers()
            self.wfile.flush()
            time.sleep(60)
            return
        if mode in ("length", "drop", "trickle"):
            self.send_header("Content-Length", str(route.get("announce", len(body))))
        self.end_headers()
        self.wfile.flush()
        if mode == "endless":
            block = b"x" * 65536
            while True:
                self.wfile.write(block)
        if mode == "drop":
            body = body[: len(body) // 2]
        sizes = route.get("chunks") or [len(body)]
        if mode == "trickle":
            step = route.get("step", 1)
            sizes = [step] * ((len(body) + step - 1) // step)
        at = 0
        for size in sizes:
            if at >= len(body):
                break
            time.sleep(pause)
            self.wfile.write(body[at : at + size])
            self.wfile.flush()
            at += size
        if at < len(body):
            self.wfile.write(body[at:])
        time.sleep(pause)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so a silent client holds up no other.
        try:
            tls = context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        self.RequestHandlerClass(tls, client_address, self)

    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
