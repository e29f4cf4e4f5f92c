#!/usr/bin/env python3
"""A measurement endpoint for the SDK tests: HTTPS on loopback.

Prints its port on the first line of standard output, then serves until it
is terminated. Every request is appended to the record file as one JSON
line (method, path, query, headers, body). The answer's status is 204, or
the number in the event parameter "want_status" when the body carries one;
the validation path answers 200 with a small JSON document.
"""
import argparse
import json
import ssl
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def wanted_status(body):
    try:
        document = json.loads(body)
        return int(document["events"][0]["params"]["want_status"])
    except (ValueError, KeyError, IndexError, TypeError):
        return 204


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--tls", choices=["any", "1.2", "1.3"], default="any")
    args = parser.parse_args()
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            url = urllib.parse.urlsplit(self.path)
            record = {
                "method": "POST",
                "path": url.path,
                "query": urllib.parse.parse_qs(url.query, keep_blank_values=True),
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", errors="replace"),
                "body_bytes": len(body),
            }
            with lock, open(args.record, "a", encoding="utf-8") as out:
                out.write(json.dumps(record) + "\n")
            if url.path.startswith("/debug/"):
                status, answer = 200, b'{"validationMessages":[]}'
            else:
                status, answer = wanted_status(body), b""
            self.send_response(status)
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def log_message(self, *unused):
            pass

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # refused handshakes are part of the tests

    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.tls == "1.2":
        context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_2
    elif args.tls == "1.3":
        context.minimum_version = ssl.TLSVersion.TLSv1_3
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
