#!/usr/bin/env python3
"""The web server of the downloader tests: HTTP or HTTPS on loopback.

Prints its port on the first line of standard output, then serves until it
is terminated. Every request is appended to the record file as one line:
"<method> <path> auth=<yes|no>" (yes: it carried credentials of any kind,
for the server or for a proxy). Paths:

  /bytes/<n>            200, Content-Length n, n bytes of a fixed pattern
  /chunked/<n>          200, chunked transfer coding, no Content-Length
  /close-delimited/<n>  200, no length at all: the body ends with the connection
  /short/<n>            Content-Length n, half the bytes, then the connection closes
  /stall-body/<n>       Content-Length n, a quarter of the bytes, then nothing
  /stall-headers        the request is read and never answered
  /missing              404 with a small body
  /redirect?to=<url>    302 to <url>
  /auth/<n>             like /bytes/<n> for Basic "bob:hunter2", else 401
  /proxy-auth           407 with a Basic proxy challenge, as if it were a proxy
  /file/<name>          a file of the --root folder, sent with sendfile
  /tmrq/.../<name>      the same, under the download service's own paths
"""
import argparse
import base64
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_server import serve  # noqa: E402

PATTERN = bytes(range(251)) * 64


def pattern_bytes(count):
    whole, rest = divmod(count, len(PATTERN))
    return PATTERN * whole + PATTERN[:rest]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--root", default=".")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls", choices=["any", "1.1", "1.2", "1.3"], default="any")
    args = parser.parse_args()
    lock = threading.Lock()
    expected_auth = "Basic " + base64.b64encode(b"bob:hunter2").decode()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def record(self):
            given = self.headers.get("Authorization") or self.headers.get("Proxy-Authorization")
            auth = "yes" if given else "no"
            with lock, open(args.record, "a", encoding="utf-8") as out:
                out.write(f"{self.command} {self.path} auth={auth}\n")

        def head_only(self):
            return self.command == "HEAD"

        def answer(self, status, body, headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not self.head_only():
                self.wfile.write(body)

        def send_file(self, path):
            with open(path, "rb") as source:
                size = os.fstat(source.fileno()).st_size
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                if not self.head_only():
                    self.connection.sendfile(source)

        def stall(self):
            time.sleep(120)
            self.close_connection = True

        def serve(self):
            self.record()
            url = urllib.parse.urlsplit(self.path)
            parts = url.path.strip("/").split("/")
            kind, count = parts[0], int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
            if kind == "bytes":
                self.answer(200, pattern_bytes(count))
            elif kind == "auth":
                if self.headers.get("Authorization") == expected_auth:
                    self.answer(200, pattern_bytes(count))
                else:
                    self.answer(401, b"who are you", [("WWW-Authenticate", 'Basic realm="fixture"')])
            elif kind == "proxy-auth":
                self.answer(407, b"who are you", [("Proxy-Authenticate", 'Basic realm="fixture"')])
            elif kind == "chunked":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                if not self.head_only():
                    body = pattern_bytes(count)
                    for start in range(0, len(body), 1000):
                        piece = body[start:start + 1000]
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.write(b"0\r\n\r\n")
            elif kind == "close-delimited":
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                if not self.head_only():
                    self.wfile.write(pattern_bytes(count))
                self.close_connection = True
            elif kind == "short":
                self.send_response(200)
                self.send_header("Content-Length", str(count))
                self.end_headers()
                self.wfile.write(pattern_bytes(count // 2))
                self.close_connection = True
            elif kind == "stall-body":
                self.send_response(200)
                self.send_header("Content-Length", str(count))
                self.end_headers()
                self.wfile.write(pattern_bytes(count // 4))
                self.wfile.flush()
                self.stall()
            elif kind == "stall-headers":
                self.stall()
            elif kind == "redirect":
                target = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
                self.answer(302, b"moved", [("Location", target)])
            elif kind == "file" and len(parts) == 2:
                self.send_file(os.path.join(args.root, os.path.basename(parts[1])))
            elif kind == "tmrq":
                # The download service's own paths: the file of the last
                # path element in the --root folder, 404 when there is none.
                path = os.path.join(args.root, os.path.basename(url.path))
                if os.path.isfile(path):
                    self.send_file(path)
                else:
                    self.answer(404, b"not here")
            else:
                self.answer(404, b"not here")

        do_GET = serve
        do_HEAD = serve

        def log_message(self, *unused):
            pass

    serve(Handler, args.cert, args.key, args.tls)


if __name__ == "__main__":
    main()
