#!/usr/bin/env python3
"""Local servers for the network tests, on 127.0.0.1 and a free port.

    net_test_server.py server FOLDER [CERT KEY]   HTTP, or HTTPS with CERT and KEY
    net_test_server.py proxy FOLDER                a forwarding and CONNECT proxy

The first line written to standard output is the port. The server writes
every request it receives to FOLDER: request-N.head (the request line and
headers) and request-N.body (the body, byte for byte), and appends
"METHOD PATH" to FOLDER/requests.log. The proxy appends each request line it
forwards to FOLDER/proxy.log.

Paths of the server:
    POST /upload?location=L   reads the body, answers 302 with Location L
    POST /nolocation          reads the body, answers 200 OK without Location
    ANY  /stall               reads nothing and answers nothing for a minute
    POST /slow                reads the body slowly (64 KiB every 20 ms), then 200
    GET  anything else        the file of that path below FOLDER, else 404
"""
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[2]
COUNTER = [0]
LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        with LOCK:
            COUNTER[0] += 1
            n = COUNTER[0]
            with open(os.path.join(FOLDER, "request-%d.head" % n), "wb") as f:
                f.write(self.requestline.encode("latin-1") + b"\r\n")
                for name, value in self.headers.items():
                    f.write(("%s: %s\r\n" % (name, value)).encode("latin-1"))
            with open(os.path.join(FOLDER, "request-%d.body" % n), "wb") as f:
                f.write(body)
            with open(os.path.join(FOLDER, "requests.log"), "a") as f:
                f.write("%s %s\n" % (self.command, self.path))

    def answer(self, status, reason, headers=(), body=b""):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = b""
        while len(data) < length:
            chunk = self.rfile.read(min(65536, length - len(data)))
            if not chunk:
                break
            data += chunk
        return data

    def stall(self):
        time.sleep(60)
        self.close_connection = True

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/stall":
            return self.stall()
        if url.path == "/slow":
            length = int(self.headers.get("Content-Length", "0"))
            while length > 0:
                chunk = self.rfile.read(min(65536, length))
                if not chunk:
                    return
                length -= len(chunk)
                time.sleep(0.02)
            return self.answer(200, "OK")
        body = self.read_body()
        self.record(body)
        if url.path == "/upload":
            query = urllib.parse.parse_qs(url.query)
            location = query.get("location", [""])[0]
            self.answer(302, "Found", [("Location", location)], b"moved")
        elif url.path == "/nolocation":
            self.answer(200, "OK", [("Content-Type", "text/plain")], b"stored")
        else:
            self.answer(404, "Not Found")

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/stall":
            return self.stall()
        self.record(b"")
        relative = os.path.normpath(url.path.lstrip("/"))
        path = os.path.join(FOLDER, relative)
        if relative.startswith("..") or not os.path.isfile(path):
            return self.answer(404, "Not Found")
        with open(path, "rb") as f:
            data = f.read()
        self.answer(200, "OK", [("Content-Type", "text/plain")], data)


class Server(ThreadingHTTPServer):
    daemon_threads = True


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    t = threading.Thread(target=pump, args=(b, a), daemon=True)
    t.start()
    pump(a, b)
    t.join()


class ProxyHandler(socketserver.StreamRequestHandler):
    def handle(self):
        line = self.rfile.readline(65536)
        if not line:
            return
        with LOCK:
            with open(os.path.join(FOLDER, "proxy.log"), "a") as f:
                f.write(line.decode("latin-1").rstrip("\r\n") + "\n")
        method, target, version = line.decode("latin-1").split()
        if method == "CONNECT":
            while self.rfile.readline(65536) not in (b"\r\n", b"\n", b""):
                pass
            host, port = target.rsplit(":", 1)
            upstream = socket.create_connection((host, int(port)))
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.wfile.flush()
            relay(self.connection, upstream)
            return
        url = urllib.parse.urlsplit(target)
        upstream = socket.create_connection((url.hostname, url.port or 80))
        path = url.path + ("?" + url.query if url.query else "")
        upstream.sendall(("%s %s %s\r\n" % (method, path, version)).encode("latin-1"))
        # What the reader has buffered already goes first, then the rest.
        buffered = self.rfile.peek() if hasattr(self.rfile, "peek") else b""
        if buffered:
            upstream.sendall(self.rfile.read(len(buffered)))
        relay(self.connection, upstream)


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def watch_parent():
    """Ends the server when the test that started it is gone."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    threading.Thread(target=watch_parent, daemon=True).start()
    mode = sys.argv[1]
    if mode == "proxy":
        server = Proxy(("127.0.0.1", 0), ProxyHandler)
    else:
        server = Server(("127.0.0.1", 0), Handler)
        if len(sys.argv) > 4:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(sys.argv[3], sys.argv[4])
            server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
