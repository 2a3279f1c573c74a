#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
"""Serves the page of the browser build on this machine only.

    web/serve.py [--not-isolated] SITE_FOLDER [PORT]

Binds 127.0.0.1, serves the files of SITE_FOLDER and nothing above it, and sends the two
headers that make the page cross-origin isolated (so that it may use shared memory, which
the painter's worker threads need); --not-isolated leaves them out, as an ordinary web
server does. PORT 0 takes a free port; the first line of the output
gives the address in use.
"""
import functools
import os
import http.server
import socket
import sys
import urllib.parse

# A connection that sends nothing for this long is closed, so that idle or stalled
# clients do not hold a thread each for ever. A browser opens a new one when it needs it.
IDLE_SECONDS = 10

# Connections the system holds for the server before it accepts them: a page opened in
# many tabs at once, or a test's parallel requests, must not be turned away or retried
# seconds later (the system caps it at its own limit, net.core.somaxconn).
WAITING_CONNECTIONS = 1024


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True
    timeout = IDLE_SECONDS

    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".html": "text/html; charset=utf-8",
        ".css": "text/css",
        ".webmanifest": "application/manifest+json",
        ".md": "text/plain; charset=utf-8",
    }

    # The reply names the server without its version or Python's.
    def version_string(self):
        return "serve.py"

    def parse_request(self):
        if not super().parse_request():
            return False
        # A page of another site that has its name point to this machine (DNS rebinding)
        # sends its own name in Host: the site answers only under its own addresses.
        port = self.server.server_address[1]
        names = ("127.0.0.1", "localhost", "[::1]")
        hosts = {"%s:%d" % (name, port) for name in names}
        if port == 80:
            hosts.update(names)
        if (self.headers.get("Host") or "").lower() not in hosts:
            self.send_error(421, "Not this server's address")
            return False
        # Python's file functions refuse a NUL in a name with an exception.
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if "\0" in urllib.parse.unquote(path, errors="surrogatepass"):
            self.send_error(400, "NUL in the path")
            return False
        return True

    def translate_path(self, path):
        # A symbolic link inside the site may point outside it: only files whose real
        # place is inside the site's real folder are served. Others give "" (404).
        local = super().translate_path(path)
        root = os.path.realpath(self.directory)

        def inside(name):
            real = os.path.realpath(name)
            return real == root or real.startswith(root + os.sep)

        # A folder is answered with its index page, which must be inside too.
        if not inside(local) or (os.path.isdir(local) and not inside(os.path.join(local, "index.html"))):
            return ""
        return local

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = WAITING_CONNECTIONS

    # A client that goes away in the middle of a reply (a reload, a closed tab) is no
    # fault of the server's: nothing is printed for it.
    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, socket.timeout)):
            return
        super().handle_error(request, client_address)


def main():
    args = sys.argv[1:]
    if args and args[0] == "--not-isolated":
        Handler.isolated = False
        args = args[1:]
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    site = args[0]
    if not os.path.isdir(site):
        sys.exit("serve.py: no folder %s (scripts/setup-web.sh builds it)" % site)
    try:
        port = int(args[1]) if len(args) == 2 else 8000
        if not 0 <= port <= 65535:
            raise ValueError
    except ValueError:
        sys.exit("serve.py: the port must be a number from 0 to 65535, not %r" % args[1])
    handler = functools.partial(Handler, directory=site)
    try:
        server = Server(("127.0.0.1", port), handler)
    except OSError as e:
        sys.exit("serve.py: cannot serve on 127.0.0.1:%d: %s" % (port, e.strerror or e))
    with server:
        print("Serving http://127.0.0.1:%d/ (Ctrl-C ends)" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
