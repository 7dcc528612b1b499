"""Serves an unpacked web release on 127.0.0.1 as a well-set web host does (./scripts/serve-web):
each file with its type, the game's files as the release precompressed them (brotli, or gzip)
and the page's other files gzip-compressed for a browser that takes it, the
page and its service worker never kept stale by the browser, and the game's files, named by
their contents, kept as long as it likes (docs/hosting-the-web-release.md).

Usage: serve.py <site directory> <port>
"""

import contextlib
import email.utils
import functools
import gzip
import http.server
import io
import os
import re
import sys

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript",
         ".wasm": "application/wasm", ".data": "application/octet-stream",
         ".webmanifest": "application/manifest+json", ".png": "image/png",
         ".txt": "text/plain; charset=utf-8"}
# PNGs are compressed already.
COMPRESSED = {".html", ".js", ".wasm", ".data", ".webmanifest", ".txt"}
# The game's files' precompressed forms, sent in their place: the smaller first.
PRECOMPRESSED = [("br", ".br"), ("gzip", ".gz")]
# What must be asked for anew each visit, so that a new release is seen on the next one.
FRESH = {"index.html", "sw.js"}
# The game's files are named by their contents: under its name, a file never changes.
NAMED_BY_CONTENTS = re.compile(r"bubbletide\.[0-9a-f]{16}\.[a-z]+")


@functools.lru_cache(maxsize=32)
def compressed(path, modified):
    """The file's bytes gzip-compressed (as they were when last modified at `modified`)."""
    with open(path, "rb") as file:
        return gzip.compress(file.read(), compresslevel=6, mtime=0)


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        extension = os.path.splitext(path)[1]
        takes = self.headers.get("Accept-Encoding", "")
        if not (os.path.isfile(path) and extension in COMPRESSED and "gzip" in takes):
            return super().send_head()
        precompressed = [(coding, path + suffix) for coding, suffix in PRECOMPRESSED
                         if coding in takes and os.path.isfile(path + suffix)]
        modified = os.stat(path).st_mtime
        # As for a file sent as it is: the browser may keep it, and ask whether it changed.
        since = self.headers.get("If-Modified-Since")
        with contextlib.suppress(TypeError, ValueError):
            if since and email.utils.parsedate_to_datetime(since).timestamp() >= int(modified):
                self.send_response(304)
                self.end_headers()
                return None
        coding = "gzip"
        if precompressed:
            coding, packed = precompressed[0]
            with open(packed, "rb") as file:
                body = file.read()
        else:
            body = compressed(path, modified)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", self.date_time_string(int(modified)))
        self.end_headers()
        return io.BytesIO(body)

    def cache_control(self, name):
        """What the response for the file `name` tells the browser about keeping it."""
        if name in FRESH:
            return "no-cache"
        return "max-age=31536000, immutable" if NAMED_BY_CONTENTS.fullmatch(name) else None

    def end_headers(self):
        name = self.path.split("?")[0].rsplit("/", 1)[-1] or "index.html"
        if (keeping := self.cache_control(name)) is not None:
            self.send_header("Cache-Control", keeping)
        # Sent compressed or not by what the browser takes: a cache between must keep both.
        if os.path.splitext(name)[1] in COMPRESSED:
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} <site directory> <port>")
    site, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(Handler, directory=site)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"Bubbletide is at http://127.0.0.1:{port}/ (Ctrl-C stops the server)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
