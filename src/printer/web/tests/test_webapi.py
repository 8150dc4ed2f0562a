"""The printer's HTTP API as a CI job meets it: a plain HTTP client (the standard library) beside a raw TCP
client that prints."""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webprinter import Printer, receipt_bytes, PRINTER  # noqa: E402

MIB = 1024 * 1024
DLE_EOT_4 = b"\x10\x04\x04"


class ApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.printer = Printer()
        cls.name = cls.printer.names[0]

    @classmethod
    def tearDownClass(cls):
        cls.printer.cleanup()

    def last(self):
        return self.printer.get_json("/api/printers/%s/receipts?limit=1" % self.name)[0]["number"] \
            if self.printer.get_json("/api/printers/%s/receipts?limit=1" % self.name) else 0

    def test_printers_list_their_line_state_and_counters(self):
        printers = self.printer.get_json("/api/printers")
        self.assertEqual(len(printers), 1)
        p = printers[0]
        for key in ("name", "line", "status", "faults", "receipts", "bytes", "connections"):
            self.assertIn(key, p)
        self.assertEqual(p["name"], self.name)
        self.assertEqual(p["line"], self.printer.lines[0])
        self.assertIn("online", p["status"])

    def connections(self):
        return self.printer.get_json("/api/printers")[0]["connections"]

    def test_connections_count_every_client_the_line_accepted(self):
        after = self.last()
        before = self.connections()
        for text in ("one", "two", "three"):
            self.printer.print_job(receipt_bytes(text))
        self.assertEqual(len(self.printer.wait_receipts(self.name, after, 3)), 3)
        self.assertEqual(self.connections(), before + 3)
        # A job posted over HTTP came over no connection of the line.
        status, _ = self.printer.post("/api/printers/%s/jobs" % self.name, receipt_bytes("posted"),
                                      "application/octet-stream")
        self.assertEqual(status, 200)
        self.assertEqual(self.connections(), before + 3)
        # A client that connects and sends nothing was accepted all the same.
        socket.create_connection(("127.0.0.1", self.printer.tcp_ports[0]), timeout=10).close()
        deadline = time.monotonic() + 10
        while self.connections() != before + 4 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.connections(), before + 4)

    def test_a_receipt_over_tcp_is_in_the_api_and_its_files_are_the_folders(self):
        after = self.last()
        # The wait returns once the receipt is there, not after its whole time.
        result = {}

        def wait():
            started = time.monotonic()
            result["list"] = self.printer.get_json(
                "/api/printers/%s/receipts?after=%d&wait=30" % (self.name, after))
            result["seconds"] = time.monotonic() - started

        waiter = threading.Thread(target=wait)
        waiter.start()
        time.sleep(0.3)
        self.printer.print_job(receipt_bytes('Total 12,000 <b>&"quoted"</b>') + b"\x1b\x7f")
        waiter.join(40)
        self.assertEqual(len(result["list"]), 1)
        self.assertLess(result["seconds"], 25)
        r = result["list"][0]
        self.assertEqual(r["number"], after + 1)
        self.assertEqual(r["text"], ['Total 12,000 <b>&"quoted"</b>'])
        self.assertTrue(r["client"].startswith("127.0.0.1:"))
        self.assertEqual(r["width"], 640)
        self.assertGreater(r["height"], 0)
        self.assertIsNone(r["compare"])
        self.assertGreater(r["bytes"], 20)
        self.assertGreaterEqual(r["duration_ms"], 0)
        stem = os.path.join(self.printer.out, "receipt-%03d" % r["number"])
        for kind in ("png", "log", "bin"):
            with open(stem + "." + kind, "rb") as f:
                self.assertEqual(self.printer.get(r[kind]), f.read(), kind)
        pdf = self.printer.get(r["pdf"])
        self.assertTrue(pdf.startswith(b"%PDF-"))
        # The .bin prints again to the very same picture.
        again = os.path.join(self.printer.dir.name, "again")
        subprocess.run([PRINTER, "--headless", "--out", again, "--input", stem + ".bin"], check=True,
                       timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(stem + ".png", "rb") as a, open(os.path.join(again, "receipt-001.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_pdfs_have_the_papers_size_and_the_history_a_page_a_receipt(self):
        self.printer.print_job(receipt_bytes("one"))
        self.printer.print_job(receipt_bytes("two\nlines"))
        listed = self.printer.wait_receipts(self.name, 0, 2)
        pdf = self.printer.get(listed[-1]["pdf"])
        # 640 dots at 203 dpi: 80 mm, 226.8 points wide; as tall as the paper (a page's size is in whole
        # points).
        box = re.search(rb"/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]", pdf)
        self.assertAlmostEqual(float(box.group(1)), 640 / 203 * 72, delta=1)
        self.assertAlmostEqual(float(box.group(2)), listed[-1]["height"] / 203 * 72, delta=1)
        history = self.printer.get("/api/printers/%s/receipts.pdf" % self.name)
        pages = len(re.findall(rb"/Type\s*/Page\b", history))
        self.assertEqual(pages, len(self.printer.get_json("/api/printers/%s/receipts?after=0" % self.name)))

    def test_the_receipt_in_progress_is_a_picture(self):
        status, headers, body = self.printer.request("GET", "/api/printers/%s/paper.png" % self.name)
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/png")
        self.assertTrue(body.startswith(b"\x89PNG"))
        # Its width, from the PNG header.
        self.assertEqual(int.from_bytes(body[16:20], "big"), 640)

    def test_unknown_commands_are_listed(self):
        after = self.last()
        self.printer.print_job(receipt_bytes("x")[:-3] + b"\x1b\x7f" + b"\x1dV\x00")
        r = self.printer.wait_receipts(self.name, after, 1)[0]
        self.assertTrue(any("1B 7F" in u for u in r["unknown"]), r["unknown"])

    def test_faults_change_the_answer_over_tcp(self):
        # DLE EOT 4: bits 5 and 6 are the paper end.
        self.assertEqual(self.printer.ask(DLE_EOT_4)[0] & 0x60, 0)
        status, state = self.printer.post("/api/printers/%s/faults" % self.name, '{"set": ["paper-end"]}')
        self.assertEqual(status, 200)
        self.assertIn("paper-end", state["faults"])
        self.assertEqual(self.printer.ask(DLE_EOT_4)[0] & 0x60, 0x60)
        status, state = self.printer.post("/api/printers/%s/faults" % self.name, '{"clear": ["paper-end"]}')
        self.assertEqual(status, 200)
        self.assertNotIn("paper-end", state["faults"])
        self.assertEqual(self.printer.ask(DLE_EOT_4)[0] & 0x60, 0)
        status, state = self.printer.post("/api/printers/%s/feed" % self.name, "")
        self.assertEqual(status, 200)

    def test_bad_requests_name_their_reason(self):
        path = "/api/printers/%s/faults" % self.name
        for body, reason in [("{", "not JSON"), ("[1]", "not a JSON object"), ('{"set": "paper-end"}', "list"),
                             ('{"set": [1]}', "list"), ("{}", "no fault"),
                             ('{"set": ["paper-end", "on-fire"]}', "on-fire")]:
            with self.subTest(body=body):
                status, answer = self.printer.post(path, body)
                self.assertEqual(status, 400)
                self.assertIn(reason, answer["error"])
        # A refused list changes nothing, not even its valid words.
        self.assertNotIn("paper-end", self.printer.get_json("/api/printers")[0]["faults"])
        for query in ("after=x", "limit=100000", "wait=3600", "before=-1"):
            with self.subTest(query=query):
                status, _, body = self.printer.request("GET", "/api/printers/%s/receipts?%s" % (self.name, query))
                self.assertEqual(status, 400)
                self.assertIn("error", json.loads(body))

    def test_unknown_printers_receipts_and_paths_are_404_json(self):
        for path in ("/api/printers/nosuch", "/api/printers/nosuch/receipts",
                     "/api/printers/%s/receipts/999999.png" % self.name, "/nosuch",
                     "/api/printers/%s/receipts/1.exe" % self.name):
            with self.subTest(path=path):
                status, headers, body = self.printer.request("GET", path)
                self.assertEqual(status, 404)
                self.assertIn("error", json.loads(body))

    def test_no_path_leaves_the_out_folder(self):
        # A file the server must never hand out, beside the out folder.
        with open(os.path.join(self.printer.dir.name, "secret.txt"), "w") as f:
            f.write("secret")
        base = "/api/printers/%s/receipts/" % self.name
        for path in ("../../../secret.txt", "%2e%2e/%2e%2e/secret.txt", "%2E%2E%2F%2E%2E%2Fsecret.txt",
                     ".%2e/secret.txt", "%252e%252e/secret.txt", "..%5csecret.txt", "..\\secret.txt",
                     "1.png/../../../secret.txt"):
            with self.subTest(path=path):
                status, _, body = self.printer.request("GET", base + path)
                self.assertEqual(status, 404)
                self.assertNotIn(b"secret", body.replace(b"secret.txt", b""))
        status, _, _ = self.printer.request("GET", "/../../etc/passwd")
        self.assertEqual(status, 404)

    def test_jobs_print_as_received_and_answer_their_receipts(self):
        after = self.last()
        job = receipt_bytes("first") + receipt_bytes("second")
        status, made = self.printer.post("/api/printers/%s/jobs" % self.name, job, "application/octet-stream")
        self.assertEqual(status, 200)
        self.assertEqual([r["text"] for r in made], [["first"], ["second"]])
        self.assertEqual([r["number"] for r in made], [after + 1, after + 2])
        self.assertEqual(b"".join(self.printer.get(r["bin"]) for r in made), job)
        status, answer = self.printer.post("/api/printers/%s/jobs" % self.name, b"", "application/octet-stream")
        self.assertEqual(status, 400)

    def test_cross_site_pages_may_not_change_anything(self):
        own = "http://127.0.0.1:%d" % self.printer.port
        for path, body in (("faults", '{"set": ["cover-open"]}'), ("feed", ""), ("jobs", receipt_bytes("x"))):
            for origin in ("http://evil.example", "http://evil.example:%d" % self.printer.port, "null"):
                with self.subTest(path=path, origin=origin):
                    # A rebinding page sends the server's own Host with its own Origin.
                    status, answer = self.printer.post("/api/printers/%s/%s" % (self.name, path), body,
                                                       headers={"Origin": origin,
                                                                "Host": "127.0.0.1:%d" % self.printer.port})
                    self.assertEqual(status, 403)
        self.assertNotIn("cover-open", self.printer.get_json("/api/printers")[0]["faults"])
        status, _ = self.printer.post("/api/printers/%s/feed" % self.name, "", headers={"Origin": own})
        self.assertEqual(status, 200)

    def test_bodies_and_headers_are_bounded(self):
        path = "/api/printers/%s/jobs" % self.name
        status, _, _ = self.printer.request("POST", path, b"\0" * (16 * MIB + 1),
                                            {"Content-Type": "application/octet-stream"})
        self.assertEqual(status, 413)
        status, _, _ = self.printer.request("GET", "/api/printers", headers={"X-Big": "a" * MIB})
        self.assertIn(status, (400, 431))
        # A body of the full size is taken (NUL bytes print nothing).
        status, answer = self.printer.post(path, b"\0" * (16 * MIB), "application/octet-stream")
        self.assertEqual(status, 200)
        self.assertEqual(answer, [])
        # Nothing else was held up.
        self.assertEqual(self.printer.get_json("/api/printers")[0]["name"], self.name)

    def test_an_idle_connection_is_closed(self):
        with socket.create_connection((self.printer.host, self.printer.port), timeout=30) as s:
            started = time.monotonic()
            self.assertEqual(s.recv(1), b"")
            self.assertLess(time.monotonic() - started, 25)


class StreamTest(unittest.TestCase):
    def setUp(self):
        self.printer = Printer()
        self.name = self.printer.names[0]

    def tearDown(self):
        self.printer.cleanup()

    def open_stream(self, last=None, rcvbuf=None):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.settimeout(30)
        s.connect((self.printer.host, self.printer.port))
        s.sendall(("GET /api/events HTTP/1.1\r\nHost: x\r\n%s\r\n" %
                   ("Last-Event-ID: %d\r\n" % last if last is not None else "")).encode())
        return s

    @staticmethod
    def read_status(s):
        head = b""
        while b"\r\n" not in head:
            chunk = s.recv(1)
            if not chunk:
                return None
            head += chunk
        return int(head.split()[1])

    @staticmethod
    def event_ids(data):
        """The ids of the events in a stream's bytes (not of the line that only says where it starts)."""
        ids = []
        for block in data.split(b"\n\n"):
            lines = block.split(b"\n")
            if any(line.startswith(b"event: ") for line in lines):
                ids += [int(line[4:]) for line in lines if line.startswith(b"id: ")]
        return ids

    def test_events_follow_printing_and_a_reconnect_replays_them(self):
        s = self.open_stream()
        self.assertEqual(self.read_status(s), 200)
        self.printer.print_job(receipt_bytes("live"))
        data = b""
        while b"event: receipt" not in data or not data.split(b"event: receipt", 1)[1].count(b"\n\n"):
            data += s.recv(65536)
        # The byte count reaches the page too, once the job has stopped moving it, beside the one
        # connection the job came over.
        job = len(receipt_bytes("live"))
        counters = ('"bytes":%d,"connections":1,"faults"' % job).encode()
        while counters not in data.split(b"event: receipt", 1)[1]:
            data += s.recv(65536)
        s.close()
        receipt = data.split(b"event: receipt\ndata: ", 1)[1].split(b"\n", 1)[0]
        self.assertEqual(json.loads(receipt)["text"], ["live"])
        self.assertEqual(json.loads(receipt)["printer"], self.name)
        ids = self.event_ids(data)
        # Reconnecting with the first id seen: everything after it, then what printed meanwhile.
        self.printer.print_job(receipt_bytes("while away"))
        s = self.open_stream(last=ids[0])
        self.assertEqual(self.read_status(s), 200)
        replay = b""
        while b"while away" not in replay:
            replay += s.recv(65536)
        s.close()
        replayed = self.event_ids(replay)
        self.assertEqual(replayed[:len(ids) - 1], ids[1:])
        self.assertIn(b"while away", replay)

    def test_an_unread_stream_is_dropped_and_does_not_hold_printing(self):
        stuck = self.open_stream(rcvbuf=4096)
        self.assertEqual(self.read_status(stuck), 200)
        # Receipts of a thousand unknown commands each: their events, listing them, are many times what a
        # stream may hold back and what the sockets' buffers take.
        rounds, receipts = 10, 100
        job = b"".join(receipt_bytes("%d" % i)[:-3] + b"\x1b\x7f" * 1000 + b"\x1dV\x00" for i in range(receipts))
        for i in range(rounds):
            self.printer.print_job(job)
        got = self.printer.wait_receipts(self.name, 0, rounds * receipts, seconds=300)
        self.assertEqual(len(got), rounds * receipts)
        # The stream was dropped: read on, it ends instead of waiting for more.
        stuck.settimeout(60)
        read = 0
        while True:
            chunk = stuck.recv(65536)
            if not chunk:
                break
            read += len(chunk)
        stuck.close()
        self.assertLess(read, 64 * MIB)
        # Another reader is served as before.
        s = self.open_stream()
        self.assertEqual(self.read_status(s), 200)
        s.close()

    def test_streams_are_bounded_and_the_api_still_answers(self):
        streams = []
        statuses = []
        try:
            for _ in range(200):
                s = self.open_stream()
                streams.append(s)
            for s in streams:
                statuses.append(self.read_status(s))
            opened = statuses.count(200)
            self.assertGreater(opened, 0)
            self.assertLessEqual(opened, 64)
            self.assertEqual(statuses.count(503), 200 - opened)
            # With every stream the server allows open, a receipt still prints and is listed at once.
            self.printer.print_job(receipt_bytes("beside 200 streams"))
            got = self.printer.wait_receipts(self.name, 0, 1, seconds=20)
            self.assertEqual(got[0]["text"], ["beside 200 streams"])
        finally:
            for s in streams:
                s.close()


class CompareTest(unittest.TestCase):
    def test_the_golden_verdict_and_its_difference(self):
        work = tempfile.TemporaryDirectory()
        try:
            golden = os.path.join(work.name, "golden")
            job = os.path.join(work.name, "job.bin")
            with open(job, "wb") as f:
                f.write(receipt_bytes("golden") + receipt_bytes("second"))
            subprocess.run([PRINTER, "--headless", "--out", os.path.join(work.name, "made"), "--input", job,
                            "--compare", golden, "--update-golden"], check=True, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            printer = Printer("--compare", golden)
            try:
                name = printer.names[0]
                printer.print_job(receipt_bytes("golden"))
                printer.print_job(receipt_bytes("not the second"))
                first, second = printer.wait_receipts(name, 0, 2)
                self.assertEqual(first["compare"], {"match": True, "dots": 0})
                self.assertFalse(second["compare"]["match"])
                self.assertGreater(second["compare"]["dots"], 0)
                self.assertTrue(printer.get(second["diff"]).startswith(b"\x89PNG"))
            finally:
                printer.cleanup()
        finally:
            work.cleanup()


class TokenAndRestartTest(unittest.TestCase):
    def test_a_token_is_asked_of_every_change(self):
        printer = None
        token_dir = tempfile.TemporaryDirectory()
        try:
            path = os.path.join(token_dir.name, "token")
            with open(path, "w") as f:
                f.write("t0ken-42\n")
            printer = Printer("--http-token", path)
            url = "/api/printers/%s/faults" % printer.names[0]
            for headers, expected in (({}, 401), ({"Authorization": "Bearer wrong"}, 401),
                                      ({"Authorization": "Bearer t0ken-42"}, 200)):
                with self.subTest(headers=headers):
                    status, _ = printer.post(url, '{"set": ["cover-open"]}', headers=headers)
                    self.assertEqual(status, expected)
            # Reading needs no token.
            self.assertIn("cover-open", printer.get_json("/api/printers")[0]["faults"])
        finally:
            if printer:
                printer.cleanup()
            token_dir.cleanup()

    def test_a_restart_lists_the_receipts_already_there(self):
        first = Printer()
        try:
            first.print_job(receipt_bytes("before the restart"))
            before = first.wait_receipts(first.names[0], 0, 1)
            self.assertEqual(len(before), 1)
            first.stop()
            # The same folder, and the same name: one printer of the run names itself as before only by
            # its port, so the folder is that of a single printer.
            second = Printer(out=first.out)
            try:
                listed = second.get_json("/api/printers/%s/receipts" % second.names[0])
                self.assertEqual(len(listed), 1)
                self.assertEqual(listed[0]["text"], ["before the restart"])
                self.assertEqual(listed[0]["client"], before[0]["client"])
                second.print_job(receipt_bytes("after"))
                self.assertEqual(second.wait_receipts(second.names[0], 1, 1)[0]["number"], 2)
            finally:
                second.cleanup()
        finally:
            first.cleanup()

    def test_the_command_line_refuses_what_cannot_serve(self):
        for args, message in ((["--http", "0"], "--out"), (["--http", "nohost:", "--out", "x"], "--http"),
                              (["--http", "0", "--http-token", "/nonexistent", "--out", "x"], "--http-token"),
                              (["--http-token", "/nonexistent", "--out", "x"], "--http-token needs --http")):
            with self.subTest(args=args):
                done = subprocess.run([PRINTER, "--headless", "--tcp", "0", *args], capture_output=True,
                                      text=True, timeout=30)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)

    def test_every_address_is_warned_of(self):
        printer = Printer()
        printer.cleanup()
        done = subprocess.Popen([PRINTER, "--headless", "--out", printer.out, "--tcp", "0", "--http", "0.0.0.0:0"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            done.stdout.readline()
            self.assertTrue(done.stdout.readline().startswith("http://0.0.0.0:"))
        finally:
            done.terminate()
            _, err = done.communicate(timeout=10)
        self.assertIn("every host on the network", err)


if __name__ == "__main__":
    unittest.main()
