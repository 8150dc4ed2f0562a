"""The simulated printer with its web server, started for a test: its TCP line, its page's address, and
small clients for both (the standard library only)."""

import http.client
import json
import os
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

PRINTER = os.environ.get("QV_PRINTER_BINARY", "quorvane-printer")

# A receipt: initialise, the text, feed and a full cut.
def receipt_bytes(text):
    return b"\x1b@" + text.encode("cp949") + b"\n\x1bd\x03\x1dV\x00"


class Printer:
    def __init__(self, *extra, out=None, printers=1):
        self.dir = tempfile.TemporaryDirectory(prefix="qv-web-")
        self.out = out or os.path.join(self.dir.name, "out")
        args = [PRINTER, "--headless", "--out", self.out]
        for _ in range(printers):
            args += ["--tcp", "0"]
        args += ["--http", "0", *extra]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = [self.process.stdout.readline().strip() for _ in range(printers)]
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("http://"):
            self.stop()
            raise RuntimeError("no page address: %r %r" % (self.lines, self.process.stderr.read()))
        self.host, port = self.url[len("http://"):].rstrip("/").rsplit(":", 1)
        self.port = int(port)
        self.tcp_ports = [int(line.rsplit(":", 1)[1]) for line in self.lines]
        self.names = [str(p) for p in self.tcp_ports]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()

    def cleanup(self):
        self.stop()
        self.dir.cleanup()

    # --- The TCP line. ---
    def print_job(self, data, printer=0):
        with socket.create_connection(("127.0.0.1", self.tcp_ports[printer]), timeout=10) as s:
            s.sendall(data)
            s.shutdown(socket.SHUT_WR)
            s.settimeout(10)
            while s.recv(4096):
                pass

    def ask(self, request, printer=0):
        """Sends a real-time request (DLE EOT n) and returns the printer's answer byte."""
        with socket.create_connection(("127.0.0.1", self.tcp_ports[printer]), timeout=10) as s:
            s.sendall(request)
            return s.recv(1)

    # --- HTTP. ---
    def request(self, method, path, body=None, headers=None):
        """(status, headers, body) for any request, sent exactly as given (no path normalisation)."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=30)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def get(self, path):
        with urllib.request.urlopen(self.url.rstrip("/") + path, timeout=70) as response:
            return response.read()

    def get_json(self, path):
        return json.loads(self.get(path))

    def post(self, path, body, content_type="application/json", headers=None):
        status, _, data = self.request("POST", path, body,
                                       {"Content-Type": content_type, **(headers or {})})
        return status, json.loads(data) if data else None

    def wait_receipts(self, name, after, count, seconds=20):
        """The receipts above `after`, waiting (by the API's own wait) until there are `count` of them."""
        deadline = time.monotonic() + seconds
        while True:
            got = self.get_json("/api/printers/%s/receipts?after=%d&wait=5" % (name, after))
            if len(got) >= count or time.monotonic() > deadline:
                return got
