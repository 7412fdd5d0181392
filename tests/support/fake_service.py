"""What the fake services of the tests share (standard library only): the handler's way of
answering, the request log, serving on a free port of 127.0.0.1, and the loop of JSON commands
on standard input (one JSON answer a line on standard output; the end of the input ends it)."""

import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    service = None  # set per server by serve()
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def send(self, code, body, content_type='text/xml; charset=utf-8'):
        self.send_response(code)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def send_head(self, size, content_type='application/octet-stream'):
        """A 200 answer's head for a body of size bytes that the caller sends after it."""
        self.send_response(200)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(size))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.close_connection = True


class RequestLog:
    """One JSON line a request, appended from any thread."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, entry):
        with self.lock:
            with open(self.path, 'a', encoding='utf-8') as log:
                log.write(json.dumps(entry) + '\n')


class Server(ThreadingHTTPServer):
    """With an ssl.SSLContext as tls, HTTPS; the handshake runs in the connection's own thread, so
    that one client cannot hold the others."""
    daemon_threads = True
    tls = None

    def finish_request(self, request, client_address):
        if self.tls:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def tls_context(certificate, key):
    """A server's TLS with the certificate (PEM) and its key."""
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(certificate, key)
    return tls


def serve(handler, service, name=None, tls=None):
    """Serves handler, bound to service, on a free port and says it: "port N" or "<name> port N".
    Over HTTPS with an ssl.SSLContext as tls."""
    bound = type(name or 'handler', (handler,), {'service': service})
    server = Server(('127.0.0.1', 0), bound)
    server.tls = tls
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, kwargs={'poll_interval': 0.05}, daemon=True).start()
    port = server.server_address[1]
    print(('%s port %d' % (name, port)) if name else 'port %d' % port, flush=True)
    return server


def run_commands(answer, stop):
    """Answers each command with answer(command), a dict, until the input ends; then sets stop."""
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            reply = answer(json.loads(line))
        except (ValueError, KeyError, TypeError, OSError) as error:
            reply = {'error': str(error)}
        sys.stdout.write(json.dumps(reply) + '\n')
        sys.stdout.flush()
    stop.set()
