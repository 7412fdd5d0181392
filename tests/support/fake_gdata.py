"""What the fake Google Data services of the tests share (standard library only): the account with
its client-login sign-in and tokens, faults on demand, the If-Match rule, the resumable upload's
session and chunks, and the request log. Each service's handler derives from Handler and serves
through fake_service.serve (over HTTPS when given a certificate).

The sign-in (POST /accounts/ClientLogin) needs the form keys "accountType" (HOSTED_OR_GOOGLE),
"Email", "Passwd", "service" (one of the account's services) and "source", sent as
application/x-www-form-urlencoded (else 400 "Error=BadRequest"); a wrong login or password is
403 "Error=BadAuthentication". Every other request needs the service's "GData-Version" (else 400)
and "Authorization: GoogleLogin auth=<token>" with a token of the service it asks that has not
expired (else 401).

Uploads: the session is opened with "Slug", "X-Upload-Content-Type" and "X-Upload-Content-Length"
(answered 200 with its address in "Location"); then PUTs of the bytes in order, each with
"Content-Range: bytes a-b/total" ("bytes */0" for an empty file): the total must be the stated
length, a the count received so far, the body b-a+1 bytes, of the session's type (else 400).
Each is answered 308 with "Range: bytes=0-<last received>", the last by the service with the new
entry. The bytes are read in blocks, never held whole: kept when small, else their size and MD5.

Faults (set_fault): "error" (500), "malformed" (XML cut short), "stall" (no answer), "expire"
(401 as for an expired token), "bad_auth" (a sign-in refused with 403 BadAuthentication) and for
chunks "cut" (the connection closed halfway through the body) and "range" (a 308 with a Range
short of what was sent); "malformed" on "chunk" is the entry at the end.
"""

import hashlib
import html
import secrets
import threading
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler

import fake_service

# An uploaded entry's bytes are kept up to this size; beyond it their size and MD5 only.
KEPT_UPLOAD = 1 << 20
BLOCK = 1 << 20
AUTH_PREFIX = 'GoogleLogin auth='
ATOM = 'http://www.w3.org/2005/Atom'


def esc(text):
    return html.escape(str(text), quote=True)


def document(body):
    return ("<?xml version='1.0' encoding='UTF-8'?>" + body).encode('utf-8')


def entry_document(entry, namespaces):
    """An entry written alone, as a reply: its root declares the namespaces a feed would."""
    return document(entry.replace('<entry ', '<entry %s ' % namespaces, 1))


def entry_root(body):
    """The root element of a body that is an Atom entry; None for any other body."""
    try:
        root = ET.fromstring(body)
    except ET.ParseError:
        return None
    return root if root.tag == '{%s}entry' % ATOM else None


class Account:
    def __init__(self, login, password, services, log_path):
        self.lock = threading.Lock()
        self.login = login
        self.password = password
        self.services = services
        self.requests = fake_service.RequestLog(log_path)
        self.stopping = threading.Event()
        self.tokens = {}    # token -> service
        self.expired = set()
        self.faults = {}    # what -> [fault, times]
        self.sessions = {}  # session id -> upload session

    def take_fault(self, on):
        with self.lock:
            fault = self.faults.get(on)
            if fault is None:
                return None
            fault[1] -= 1
            if fault[1] <= 0:
                del self.faults[on]
            return fault[0]

    def set_fault(self, on, fault, times=1):
        # Faults met once the answer is under way are kept apart from those met before it.
        if fault == 'no_id':
            on = 'feed_entry'
        elif on == 'chunk' and fault == 'malformed':
            on = 'entry'
        elif on != 'chunk' and fault == 'cut':
            on += '_body'
        with self.lock:
            self.faults[on] = [fault, times]

    def expire(self):
        with self.lock:
            self.expired.update(self.tokens)


class Handler(BaseHTTPRequestHandler):
    """The service's handler; fake_service.serve binds `service` to its Account."""
    service = None
    protocol_version = 'HTTP/1.1'
    VERSION = None            # the "GData-Version" every request needs
    SERVICE = None            # the sign-in service most requests need a token of
    MALFORMED = b''           # what "malformed" answers
    ERROR_TYPE = 'application/vnd.google.gdata.error+xml'

    @property
    def store(self):
        return self.service

    def log_message(self, *args):
        pass

    # --- answers ------------------------------------------------------------------------------

    def send(self, code, body, content_type='application/atom+xml; charset=UTF-8', headers=()):
        self.send_response(code)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def text(self, code, words):
        self.send(code, (words + '\n').encode('utf-8'), 'text/plain; charset=UTF-8')

    def stall(self):
        self.store.stopping.wait(30)
        self.close_connection = True

    def head(self, size, content_type):
        self.send_response(200)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(size))
        self.end_headers()

    def break_off(self):
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(2)

    def cut(self, body, content_type='application/atom+xml; charset=UTF-8'):
        """The head of the whole body, half of it, and the connection closed."""
        self.head(len(body), content_type)
        self.wfile.write(body[:len(body) // 2])
        self.break_off()

    def stream(self, size, block, content_type, cut=False):
        """A 200 of size bytes made of block (see pattern_block), never held whole; cut, half of
        them and the connection closed."""
        self.head(size, content_type)
        left = size // 2 if cut else size
        while left > 0:
            piece = block[:left]
            self.wfile.write(piece)
            left -= len(piece)
        if cut:
            self.break_off()

    def faulted(self, on):
        fault = self.store.take_fault(on)
        if fault is None:
            return False
        if fault == 'error':
            self.send(500, b'<errors><error><internalReason>Internal Error</internalReason></error></errors>',
                      self.ERROR_TYPE)
        elif fault == 'malformed':
            self.send(200, self.MALFORMED)
        elif fault == 'stall':
            self.stall()
        elif fault == 'expire':
            self.text(401, 'Token expired')
        elif fault == 'bad_auth':
            self.text(403, 'Error=BadAuthentication')
        else:
            return False
        return True

    # --- the request ------------------------------------------------------------------------------

    def base(self):
        scheme = 'https' if getattr(self.server, 'tls', None) else 'http'
        return '%s://%s' % (scheme, self.headers.get('Host', '127.0.0.1'))

    def body(self):
        length = int(self.headers.get('Content-Length', '0') or '0')
        return self.rfile.read(length) if length > 0 else b''

    def drain(self):
        """Reads a body the request will not use, so the connection stays in step."""
        left = int(self.headers.get('Content-Length', '0') or '0')
        while left > 0:
            block = self.rfile.read(min(BLOCK, left))
            if not block:
                break
            left -= len(block)

    def token_service(self):
        header = self.headers.get('Authorization') or ''
        if not header.startswith(AUTH_PREFIX):
            return None
        return self.store.tokens.get(header[len(AUTH_PREFIX):])

    def auth(self, service=None):
        header = self.headers.get('Authorization')
        if header is None:
            return 'none'
        if not header.startswith(AUTH_PREFIX):
            return 'bad'
        token = header[len(AUTH_PREFIX):]
        if token in self.store.expired:
            return 'expired'
        return 'ok' if self.store.tokens.get(token) == (service or self.SERVICE) else 'bad'

    def service_needed(self):
        """The service whose token this request needs."""
        return self.SERVICE

    def log(self, body_summary=None, **more):
        url = urllib.parse.urlsplit(self.path)
        entry = {'method': self.command, 'path': urllib.parse.unquote(url.path),
                 'raw_path': url.path,
                 'query': urllib.parse.parse_qsl(url.query, keep_blank_values=True),
                 'if_match': self.headers.get('If-Match'),
                 'version': self.headers.get('GData-Version'),
                 'agent': self.headers.get('User-Agent'),
                 'auth': self.auth(self.service_needed()), 'token_service': self.token_service(),
                 'slug': self.headers.get('Slug'), 'upload_type': self.headers.get('X-Upload-Content-Type'),
                 'upload_length': self.headers.get('X-Upload-Content-Length'),
                 'content_range': self.headers.get('Content-Range'),
                 'content_type': self.headers.get('Content-Type'), 'length': self.headers.get('Content-Length'),
                 'body': body_summary}
        entry.update(more)
        self.store.requests.write(entry)

    # --- the service ------------------------------------------------------------------------------

    def refused(self, on, service=None):
        """True when the request was answered already: a fault, a version or a sign-in refused."""
        if self.faulted(on):
            return True
        if self.headers.get('GData-Version') != self.VERSION:
            self.text(400, 'Invalid request: GData-Version %s is required' % self.VERSION)
            return True
        auth = self.auth(service)
        if auth != 'ok':
            self.text(401, 'Token expired' if auth == 'expired' else 'Token invalid')
            return True
        return False

    def precondition(self, etag, weak=False):
        """True when If-Match lets the change through; else answered (428 without, 412 another)."""
        given = self.headers.get('If-Match')
        if given is None:
            if weak:
                return True
            self.text(428, 'If-Match is required for an entry with a strong ETag')
            return False
        if given == '*' and not weak:
            return True
        if weak or given != etag:
            self.text(412, 'Precondition Failed: the entry has changed')
            return False
        return True

    def editable(self, on, find, etag_of):
        """The entry a PUT or DELETE names (find(decoded path)), once the change may go ahead: no
        fault, the version and sign-in right, the entry there and If-Match its ETag (etag_of(entry)
        gives it and whether it is weak); None when the request is answered already."""
        if self.refused(on):
            return None
        entry = find(urllib.parse.unquote(urllib.parse.urlsplit(self.path).path))
        if entry is None:
            self.text(404, 'Not Found')
            return None
        return entry if self.precondition(*etag_of(entry)) else None

    def client_login(self, body):
        form = dict(urllib.parse.parse_qsl(body.decode('utf-8', 'replace'), keep_blank_values=True))
        self.log(None, service=form.get('service'), email=form.get('Email'),
                 content_type=self.headers.get('Content-Type'))
        if self.faulted('login'):
            return
        keys = {'accountType', 'Email', 'Passwd', 'service', 'source'}
        if self.headers.get('Content-Type', '').split(';')[0] != 'application/x-www-form-urlencoded' \
                or not keys <= set(form) or form['accountType'] != 'HOSTED_OR_GOOGLE' \
                or form['service'] not in self.store.services:
            return self.text(400, 'Error=BadRequest')
        if form['Email'] != self.store.login or form['Passwd'] != self.store.password:
            return self.text(403, 'Error=BadAuthentication')
        token = '%s-%s' % (form['service'], secrets.token_urlsafe(24))
        with self.store.lock:
            self.store.tokens[token] = form['service']
        self.text(200, 'SID=%s\nLSID=%s\nAuth=%s' % (secrets.token_hex(8), secrets.token_hex(8), token))

    # --- uploads ------------------------------------------------------------------------------

    def open_session(self, fields, address):
        """Opens an upload session holding `fields` once its headers are right; its address is
        `address` with the session's id added."""
        upload_type = self.headers.get('X-Upload-Content-Type')
        slug = self.headers.get('Slug')
        try:
            total = int(self.headers.get('X-Upload-Content-Length', ''))
        except ValueError:
            total = -1
        if not upload_type or not slug or total < 0:
            return self.text(400, 'Invalid request: Slug, X-Upload-Content-Type and X-Upload-Content-Length '
                                  'are required')
        session = secrets.token_urlsafe(12)
        with self.store.lock:
            self.store.sessions[session] = dict(fields, type=upload_type, slug=slug, total=total, received=0,
                                                md5=hashlib.md5(), kept=bytearray())
        self.send(200, b'', 'text/plain', headers=[('Location', '%s?upload_id=%s' % (address, session))])

    def chunk(self, query, finish):
        """One PUT of an upload session's bytes; finish(session) answers the last one."""
        self.log()
        session_id = dict(urllib.parse.parse_qsl(query)).get('upload_id')
        fault = self.store.take_fault('chunk')
        if fault == 'stall':
            return self.stall()
        if fault in ('error', 'expire'):
            self.drain()
            return self.text(500, 'Internal Error') if fault == 'error' else self.text(401, 'Token expired')
        if self.refused('chunk'):
            return self.drain()
        session = self.store.sessions.get(session_id)
        if session is None:
            self.drain()
            return self.text(404, 'Not Found: no upload session')
        words = self.headers.get('Content-Range', '')
        try:
            length = int(self.headers.get('Content-Length', ''))
            unit, _, rest = words.partition(' ')
            span, _, total = rest.partition('/')
            total = int(total)
            if unit != 'bytes':
                raise ValueError
            if span == '*':
                first, last = session['received'], session['received'] - 1
            else:
                first, last = (int(n) for n in span.split('-'))
        except ValueError:
            self.drain()
            return self.text(400, 'Invalid request: Content-Range "bytes a-b/total" is required')
        if total != session['total'] or first != session['received'] or last - first + 1 != length \
                or last >= total or (span == '*' and total != first):
            self.drain()
            return self.text(400, 'Invalid request: the range %s does not follow %d of %d bytes'
                             % (words, session['received'], session['total']))
        if session['type'] != (self.headers.get('Content-Type') or '').split(';')[0]:
            self.drain()
            return self.text(400, 'Invalid request: the chunk is not of the upload\'s type')
        left = length if fault != 'cut' else length // 2
        while left > 0:
            block = self.rfile.read(min(BLOCK, left))
            if not block:
                # The client went: what arrived stays, the session open.
                self.close_connection = True
                return
            left -= len(block)
            session['md5'].update(block)
            if session['total'] <= KEPT_UPLOAD:
                session['kept'] += block
            session['received'] += len(block)
        if fault == 'cut':
            return self.break_off()
        received = session['received']
        if received < session['total']:
            shown = received - 1 if fault != 'range' else max(received - 2, 0)
            return self.send(308, b'', 'text/plain', headers=[('Range', 'bytes=0-%d' % shown)])
        with self.store.lock:
            del self.store.sessions[session_id]
        finish(dict(session, data=bytes(session['kept']) if session['total'] <= KEPT_UPLOAD else None,
                    md5=session['md5'].hexdigest()))


def pattern_block(seed):
    """A block of what a body made of the seed is: its byte at offset n is block[n % BLOCK]."""
    line = ('%s|' % seed).encode('utf-8')
    return (line * (BLOCK // len(line) + 1))[:BLOCK]


def parse_args(parser):
    """The arguments every fake of the family takes, and those the parser has already."""
    parser.add_argument('--log', required=True)
    parser.add_argument('--login', required=True)
    parser.add_argument('--password', required=True)
    return parser.parse_args()


def common_command(account, cmd):
    """The answer to a command every fake of the family takes; None for another."""
    kind = cmd['cmd']
    if kind == 'sessions':
        return {'open': len(account.sessions)}
    if kind == 'expire':
        account.expire()
        return {}
    if kind == 'fault':
        account.set_fault(cmd['on'], cmd['kind'], cmd.get('times', 1))
        return {}
    return None


def serve_commands(handler, account, command, tls=None):
    """Serves handler for the account on a free port of 127.0.0.1 (saying "port N") and answers
    the commands on standard input, command(cmd)'s else the family's, until the input ends."""
    server = fake_service.serve(handler, account, tls=tls)

    def answer(cmd):
        reply = command(cmd)
        if reply is None:
            reply = common_command(account, cmd)
        return reply if reply is not None else {'error': 'unknown command'}

    fake_service.run_commands(answer, account.stopping)
    server.shutdown()
