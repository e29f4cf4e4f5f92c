"""Runs a test's HTTP request handler on loopback, as HTTP or as HTTPS.

serve() prints the port on the first line of standard output, then serves
(one thread per connection) until the process is terminated. Scripts import
it after putting this folder on sys.path.
"""
import ssl
from http.server import ThreadingHTTPServer


class _Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are part of the tests


def serve(handler, cert=None, key=None, tls="any"):
    """tls: "any", or the only version offered: "1.1", "1.2", or "1.3" and newer."""
    server = _Server(("127.0.0.1", 0), handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        if tls == "1.1":
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
            context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_1
        elif tls == "1.2":
            context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_2
        elif tls == "1.3":
            context.minimum_version = ssl.TLSVersion.TLSv1_3
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()
