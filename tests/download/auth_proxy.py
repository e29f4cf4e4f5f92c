#!/usr/bin/env python3
"""A forward proxy for the downloader tests that asks for Basic authentication.

Prints its port on the first line of standard output, then serves until it
is terminated. A request without the right Proxy-Authorization gets 407
with a Basic challenge; otherwise GET and HEAD are forwarded to the origin
and CONNECT opens a tunnel. Every request is appended to the record file as
"<method> <target> auth=<none|right|wrong>".
"""
import argparse
import base64
import http.client
import os
import select
import socket
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_server import serve  # noqa: E402

HOP_BY_HOP = {"connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "te", "trailer",
              "transfer-encoding", "upgrade", "content-length"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()
    lock = threading.Lock()
    expected = "Basic " + base64.b64encode(f"{args.user}:{args.password}".encode()).decode()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def admitted(self):
            given = self.headers.get("Proxy-Authorization")
            verdict = "none" if given is None else "right" if given == expected else "wrong"
            with lock, open(args.record, "a", encoding="utf-8") as out:
                out.write(f"{self.command} {self.path} auth={verdict}\n")
            if verdict == "right":
                return True
            body = b"proxy authentication required"
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="fixture-proxy"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return False

        def forward(self):
            if not self.admitted():
                return
            url = urllib.parse.urlsplit(self.path)
            upstream = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=60)
            path = url.path + ("?" + url.query if url.query else "")
            upstream.request(self.command, path, headers={"Host": url.netloc})
            answer = upstream.getresponse()
            body = answer.read()
            self.send_response(answer.status, answer.reason)
            for name, value in answer.getheaders():
                if name.lower() not in HOP_BY_HOP:
                    self.send_header(name, value)
            # A forwarded answer names the proxy it passed, as HTTP asks.
            self.send_header("Via", "1.1 fixture-proxy")
            self.send_header("Content-Length", answer.getheader("Content-Length", str(len(body))))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            upstream.close()

        do_GET = forward
        do_HEAD = forward

        def do_CONNECT(self):
            if not self.admitted():
                return
            host, _, port = self.path.rpartition(":")
            upstream = socket.create_connection((host, int(port)), timeout=60)
            self.send_response(200, "Connection established")
            self.end_headers()
            sockets = [self.connection, upstream]
            while True:
                readable, _, _ = select.select(sockets, [], [], 60)
                if not readable:
                    break
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        upstream.close()
                        self.close_connection = True
                        return
                    (upstream if source is self.connection else self.connection).sendall(data)

        def log_message(self, *unused):
            pass

    serve(Handler)


if __name__ == "__main__":
    main()
