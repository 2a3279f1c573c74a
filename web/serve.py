#!/usr/bin/env python3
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
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True

    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".html": "text/html; charset=utf-8",
        ".css": "text/css",
    }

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
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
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
