#!/usr/bin/env python3
"""Serves the page's folder (the web build's page/) on 127.0.0.1 only and prints the page's
address. Only files are served: a folder's address is its index.html or nothing, never a list.

Usage: serve.py FOLDER [PORT]   (PORT 0 or none: any free port)
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        # A rebuilt page is fetched afresh, never taken from the browser's cache.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def list_directory(self, path):
        self.send_error(404, "File not found")
        return None

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    folder = sys.argv[1]
    text = sys.argv[2] if len(sys.argv) == 3 else "0"
    if not (text.isascii() and text.isdigit() and int(text) <= 65535):
        sys.exit(f'serve.py: port "{text}" is not a number from 0 to 65535')
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", int(text)), handler)
    except OSError as error:
        sys.exit(f"serve.py: cannot serve on 127.0.0.1 port {text}: {error.strerror}")
    with server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
