#!/usr/bin/env python3
"""One photo for every GET, over HTTPS on 127.0.0.1, each answer after a delay, as a distant
photo service would give it: for bench/slide_show_vs_curl.sh.
   delayed_photo_server.py --photo FILE --delay MS --cert PEM --key PEM
Prints "port <n>" once it listens; connections are kept alive (HTTP/1.1)."""
import argparse
import http.server
import ssl
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--photo", required=True)
parser.add_argument("--delay", type=int, default=0)
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
options = parser.parse_args()
with open(options.photo, "rb") as f:
    photo = f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        time.sleep(options.delay / 1000)
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(photo)))
        self.end_headers()
        self.wfile.write(photo)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(options.cert, options.key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("port", server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(0)
