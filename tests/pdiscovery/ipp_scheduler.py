#!/usr/bin/env python3
"""A print scheduler on loopback that answers the list-printers request.

Prints its port on the first line of standard output, then serves until it
is terminated. Every IPP request is answered with the queues given as
--queue "name|make and model|device URI" (any number), or, without any,
with "not found" as a scheduler without queues answers.
"""
import argparse
import os
import struct
import sys
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_server import serve  # noqa: E402

OPERATION_GROUP, PRINTER_GROUP, END = 0x01, 0x04, 0x03
TEXT, NAME, URI, CHARSET, LANGUAGE = 0x41, 0x42, 0x45, 0x47, 0x48
STATUS_OK, STATUS_NOT_FOUND = 0x0000, 0x0406


def attribute(tag, name, value):
    name, value = name.encode(), value.encode()
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--queue", action="append", default=[])
    args = parser.parse_args()
    queues = [entry.split("|") for entry in args.queue]

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            request_id = struct.unpack(">I", request[4:8])[0] if len(request) >= 8 else 1
            body = struct.pack(">BBHI", 2, 0, STATUS_OK if queues else STATUS_NOT_FOUND, request_id)
            body += bytes([OPERATION_GROUP]) + attribute(CHARSET, "attributes-charset", "utf-8")
            body += attribute(LANGUAGE, "attributes-natural-language", "en")
            for name, model, uri in queues:
                body += bytes([PRINTER_GROUP]) + attribute(NAME, "printer-name", name)
                body += attribute(TEXT, "printer-make-and-model", model) + attribute(URI, "device-uri", uri)
            body += bytes([END])
            self.send_response(200)
            self.send_header("Content-Type", "application/ipp")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    serve(Handler)


if __name__ == "__main__":
    main()
