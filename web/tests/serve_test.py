#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
"""The page's server (web/serve.py) run as a program over a small site of its own, with
links out of it, and driven over loopback sockets: many clients at once, an idle one,
crafted paths and Host headers, a client that leaves in the middle of a reply.

    python3 web/tests/serve_test.py
"""
import concurrent.futures
import http.client
import os
import re
import socket
import subprocess
import struct
import sys
import tempfile
import time
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "serve.py")
# The server's own limit for a silent connection (web/serve.py), and the slack allowed.
IDLE_SECONDS = 10
BIG_BYTES = 8 << 20


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        top = cls.temp.name
        site = os.path.join(top, "site")
        outside = os.path.join(top, "outside")
        os.makedirs(os.path.join(site, "inner"))
        os.makedirs(outside)
        files = {
            "site/index.html": b"<!doctype html><title>page</title>",
            "site/inner/file.txt": b"inner",
            "site/big.bin": bytes(BIG_BYTES),
            "outside/secret.txt": b"secret",
            "outside/index.html": b"outside index",
        }
        for name, data in files.items():
            with open(os.path.join(top, name), "wb") as f:
                f.write(data)
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(site, "out-file"))
        os.symlink(outside, os.path.join(site, "out-folder"))
        os.symlink("../outside/secret.txt", os.path.join(site, "inner", "up"))
        os.symlink("inner/file.txt", os.path.join(site, "in-link"))
        cls.errors = os.path.join(top, "errors.txt")
        with open(cls.errors, "w") as errors:
            cls.server = subprocess.Popen([sys.executable, SERVE, site, "0"],
                                          stdout=subprocess.PIPE, stderr=errors, text=True)
        line = cls.server.stdout.readline()
        m = re.match(r"Serving http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            cls.server.kill()
            raise RuntimeError("no address from serve.py: %r" % line)
        cls.port = int(m.group(1))

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(10)
        cls.server.stdout.close()
        cls.temp.cleanup()

    def get(self, path, host=None, timeout=5):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            c.putrequest("GET", path, skip_host=True)
            c.putheader("Host", host if host is not None else "127.0.0.1:%d" % self.port)
            c.endheaders()
            r = c.getresponse()
            return r.status, r.read(), r
        finally:
            c.close()

    def raw(self, data):
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
            s.sendall(data)
            reply = b""
            while chunk := s.recv(65536):
                reply += chunk
        return reply

    def test_files_and_links(self):
        cases = [
            ("/", 200, b"<!doctype html><title>page</title>"),
            ("/inner/file.txt", 200, b"inner"),
            ("/in-link", 200, b"inner"),        # a link that stays inside
            ("/out-file", 404, None),            # links whose target is outside
            ("/out-folder/secret.txt", 404, None),
            ("/out-folder/", 404, None),
            ("/inner/up", 404, None),
            ("/../outside/secret.txt", 404, None),
            ("/%2e%2e/outside/secret.txt", 404, None),
            ("/inner/", 404, None),              # no listing of a folder
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                got, data, _ = self.get(path)
                self.assertEqual(got, status)
                if body is not None:
                    self.assertEqual(data, body)
                self.assertNotIn(b"secret", data)

    def test_nul_in_the_path(self):
        for path in (b"/a%00b", b"/inner/file.txt%00.html", b"/a\0b"):
            with self.subTest(path=path):
                reply = self.raw(b"GET " + path + b" HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                                 b"Connection: close\r\n\r\n" % self.port)
                self.assertRegex(reply, rb"^HTTP/1\.[01] 400 ")

    def test_host_header(self):
        port = self.port
        cases = [
            ("127.0.0.1:%d" % port, 200),
            ("localhost:%d" % port, 200),
            ("LOCALHOST:%d" % port, 200),
            ("[::1]:%d" % port, 200),
            ("attacker.example:%d" % port, 421),
            ("attacker.example", 421),
            ("127.0.0.1", 421),
            ("127.0.0.1:%d" % (port + 1 if port < 65535 else port - 1), 421),
            ("", 421),
        ]
        for host, status in cases:
            with self.subTest(host=host):
                got, data, _ = self.get("/", host=host)
                self.assertEqual(got, status)
                if status != 200:
                    self.assertNotIn(b"<title>page", data)

    def test_server_header_names_no_versions(self):
        _, _, r = self.get("/")
        self.assertNotRegex(r.getheader("Server") or "", r"(?i)python|\d+\.\d+")

    def test_many_clients_at_once(self):
        start = time.monotonic()

        def one(_):
            status, data, _ = self.get("/inner/file.txt", timeout=10)
            return status, data, time.monotonic() - start

        with concurrent.futures.ThreadPoolExecutor(200) as pool:
            results = list(pool.map(one, range(200)))
        self.assertEqual([(s, d) for s, d, _ in results], [(200, b"inner")] * 200)
        self.assertLess(max(t for _, _, t in results), 2.0)

    def test_idle_connection_is_closed(self):
        with socket.create_connection(("127.0.0.1", self.port)) as s:
            s.settimeout(IDLE_SECONDS + 5)
            start = time.monotonic()
            self.assertEqual(s.recv(1), b"")
            self.assertGreater(time.monotonic() - start, 1)
        # The server still answers.
        self.assertEqual(self.get("/")[0], 200)

    def test_clients_that_leave_leave_no_trace(self):
        for _ in range(5):
            with socket.create_connection(("127.0.0.1", self.port)) as s:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.sendall(b"GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.port)
                s.recv(100)
                # A reset rather than an orderly close.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.assertEqual(self.get("/")[0], 200)
        time.sleep(0.5)
        with open(self.errors) as f:
            self.assertEqual(f.read(), "")


if __name__ == "__main__":
    unittest.main()
