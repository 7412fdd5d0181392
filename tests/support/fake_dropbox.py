# A Dropbox REST service (API version "0", root "dropbox") for the tests and benchmarks, python3
# standard library only. Two servers on 127.0.0.1, the API one and the content one; it prints
# "port <api>" and then "content port <content>" once both listen, and ends on SIGTERM.
#
# The account's files are the folder given by --root. Every request must carry a valid OAuth 1.0
# HMAC-SHA1 signature (in the Authorization header or in the query), made with the consumer pair
# and, after /token, the access pair it handed out; anything else is answered 401.
#
# Thumbnails: a PNG or JPEG file is its own thumbnail (its bytes as stored); another picture
# (gif, bmp, tiff) gets one fixed 8x8 PNG made here with zlib.
#
# Failures on demand come from the JSON control file (--control), read at every request:
#   {"faults": {"<request path>": "<kind>"}, "fail_upload": <n>}
# with the kinds "404", "500", "expired" (401 as for a token the service no longer knows),
# "malformed" (200 with a body that is not JSON), "cut" (a Content-Length larger than what is
# sent, then the connection closes) and "stall" (the request is read and never answered); the
# path is the one of the request line, decoded ("/0/metadata/dropbox/Docs"). fail_upload makes
# the n-th upload (counted from 1 since the start) answer 500.
#
# Each request is one JSON line of the log (--log): method, path, params (query and form, OAuth
# ones left out), token, signature_ok and the status answered.
import argparse
import base64
import email.utils
import hashlib
import hmac
import json
import mimetypes
import os
import shutil
import socket
import ssl
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, quote, unquote, urlsplit

API_VERSION = "0"
MAX_FORM = 1 << 20
THUMBNAIL_SIZES = {"small", "medium", "large", "s", "m", "l", "xl"}
PICTURES = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff"}
ICONS = {
    "pdf": "page_white_acrobat",
    "txt": "page_white_text",
    "doc": "page_white_word",
    "docx": "page_white_word",
    "xls": "page_white_excel",
    "zip": "page_white_compressed",
    "mp3": "page_white_sound",
    "mp4": "page_white_film",
    "mov": "page_white_film",
}


def png_8x8():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + b"\x80\x80\x80" * 8 for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PLACEHOLDER_THUMBNAIL = png_8x8()


def oauth_escape(text):
    return quote(text, safe="~-._")


class Refused(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


class Account:
    def __init__(self, args):
        self.root = os.path.realpath(args.root)
        self.consumer_key = args.consumer_key
        self.consumer_secret = args.consumer_secret
        self.email = args.email
        self.password = args.password
        self.control = args.control
        self.log_path = args.log
        self.lock = threading.Lock()
        self.tokens = {}  # token -> secret
        self.nonces = set()
        self.uploads = 0

    def controls(self):
        if not self.control:
            return {}
        try:
            with open(self.control, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def log(self, entry):
        if not self.log_path:
            return
        with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    # Where a path of the account lives on disk; never outside the root, never through a link.
    def local(self, path):
        if path and not path.startswith("/"):
            raise Refused(403, "Path '%s' is not absolute" % path)
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") or "\x00" in p for p in parts):
            raise Refused(403, "Path '%s' is not allowed" % path)
        walked = self.root
        for p in parts:
            walked = os.path.join(walked, p)
            if os.path.islink(walked):
                raise Refused(403, "Path '%s' is not allowed" % path)
        return walked, "/" + "/".join(parts)

    def metadata(self, local, path, with_contents=False):
        st = os.stat(local)
        is_dir = os.path.isdir(local)
        entry = {
            "path": path,
            "is_dir": is_dir,
            "bytes": 0 if is_dir else st.st_size,
            "size": size_text(0 if is_dir else st.st_size),
            "root": "dropbox",
            "revision": int(st.st_mtime),
            "thumb_exists": not is_dir and extension(path) in PICTURES,
            "icon": "folder" if is_dir else icon_for(path),
        }
        if path != "/":
            entry["modified"] = email.utils.formatdate(st.st_mtime, usegmt=False).replace("-0000", "+0000")
        if is_dir:
            names = sorted(n for n in os.listdir(local) if not os.path.islink(os.path.join(local, n)))
            digest = hashlib.md5()
            children = []
            for n in names:
                child_local = os.path.join(local, n)
                child = self.metadata(child_local, path.rstrip("/") + "/" + n)
                digest.update(("%s %s %s\n" % (n, child["bytes"], child.get("modified", ""))).encode())
                children.append(child)
            entry["hash"] = digest.hexdigest()
            if with_contents:
                entry["contents"] = children
        return entry


def extension(path):
    name = path.rsplit("/", 1)[-1]
    return name.rsplit(".", 1)[-1].lower() if "." in name else ""


def icon_for(path):
    ext = extension(path)
    if ext in PICTURES:
        return "page_white_picture"
    return ICONS.get(ext, "page_white")


def size_text(n):
    if n < 1024:
        return "%d bytes" % n
    for unit in ("KB", "MB", "GB", "TB"):
        n /= 1024.0
        if n < 1024 or unit == "TB":
            return "%.1f%s" % (n, unit)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeDropbox/0"

    def log_message(self, *args):
        pass

    @property
    def account(self):
        return self.server.account

    # One request: read, check, answer, log.
    def handle_any(self, method):
        split = urlsplit(self.path)
        self.raw_path = split.path
        self.decoded_path = unquote(split.path)
        self.query = parse_qsl(split.query, keep_blank_values=True)
        self.form = []
        self.entry = {"method": method, "path": self.decoded_path, "server": self.server.kind}
        self.body_read = False
        self.logged = False
        status = 500
        try:
            self.read_form()
            oauth, params = self.oauth_params()
            self.entry["params"] = dict((k, v) for k, v in params if not k.startswith("oauth_"))
            self.entry["token"] = oauth.get("oauth_token", "")
            self.entry["signature_ok"] = self.signature_ok(method, oauth, params)
            if not self.entry["signature_ok"]:
                raise Refused(401, "Invalid signature.")
            fault = self.account.controls().get("faults", {}).get(self.decoded_path)
            if fault:
                self.entry["fault"] = fault
                status = self.fault(fault)
            else:
                status = self.route(method)
        except Refused as refused:
            status = refused.status
            self.drain()
            self.send_json(refused.status, {"error": refused.message})
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        self.write_log(status)

    # Logged before the answer leaves, so that a client that has its answer finds it logged.
    def write_log(self, status):
        if not self.logged:
            self.logged = True
            self.entry["status"] = status
            self.account.log(self.entry)

    def send_response(self, code, message=None):
        if hasattr(self, "entry"):
            self.write_log(code)
        super().send_response(code, message)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def content_length(self):
        try:
            return int(self.headers.get("Content-Length", "0"))
        except ValueError:
            raise Refused(400, "Bad Content-Length")

    def read_form(self):
        kind = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        if kind != "application/x-www-form-urlencoded":
            return
        n = self.content_length()
        if n > MAX_FORM:
            raise Refused(413, "Form too large")
        body = self.rfile.read(n)
        self.body_read = True
        try:
            self.form = parse_qsl(body.decode("utf-8", "strict"), keep_blank_values=True, strict_parsing=False)
        except UnicodeDecodeError:
            raise Refused(400, "Form is not UTF-8")

    def drain(self):
        if self.body_read:
            return
        self.body_read = True
        left = self.content_length()
        while left > 0:
            chunk = self.rfile.read(min(left, 1 << 20))
            if not chunk:
                break
            left -= len(chunk)

    def oauth_params(self):
        header = self.headers.get("Authorization", "")
        from_header = []
        if header:
            if not header.startswith("OAuth "):
                raise Refused(401, "Authorization is not OAuth")
            for item in header[6:].split(","):
                item = item.strip()
                if not item:
                    continue
                key, _, value = item.partition("=")
                if len(value) < 2 or value[0] != '"' or value[-1] != '"':
                    raise Refused(401, "Malformed Authorization header")
                key, value = unquote(key), unquote(value[1:-1])
                if key != "realm":
                    from_header.append((key, value))
        params = self.query + self.form + from_header
        oauth = {}
        for key, value in params:
            if key.startswith("oauth_"):
                if key in oauth:
                    raise Refused(401, "Duplicated OAuth parameter %s" % key)
                oauth[key] = value
        return oauth, params

    def signature_ok(self, method, oauth, params):
        account = self.account
        if oauth.get("oauth_consumer_key") != account.consumer_key:
            return False
        if oauth.get("oauth_signature_method") != "HMAC-SHA1":
            return False
        if oauth.get("oauth_version", "1.0") != "1.0":
            return False
        if not oauth.get("oauth_nonce") or not oauth.get("oauth_timestamp", "").isdigit():
            return False
        token = oauth.get("oauth_token", "")
        token_secret = ""
        if token:
            with account.lock:
                if token not in account.tokens:
                    return False
                token_secret = account.tokens[token]
        elif not self.decoded_path == "/%s/token" % API_VERSION:
            return False
        host = self.headers.get("Host", "").lower()
        scheme = "https" if self.server.tls else "http"
        if (scheme == "http" and host.endswith(":80")) or (scheme == "https" and host.endswith(":443")):
            host = host.rsplit(":", 1)[0]
        uri = "%s://%s%s" % (scheme, host, self.raw_path)
        pairs = sorted((oauth_escape(k), oauth_escape(v)) for k, v in params if k != "oauth_signature")
        normalized = "&".join("%s=%s" % pair for pair in pairs)
        base = "&".join((method.upper(), oauth_escape(uri), oauth_escape(normalized)))
        key = oauth_escape(account.consumer_secret) + "&" + oauth_escape(token_secret)
        expected = base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()
        if not hmac.compare_digest(expected, oauth.get("oauth_signature", "")):
            return False
        with account.lock:
            nonce = (oauth["oauth_nonce"], oauth["oauth_timestamp"], token)
            if nonce in account.nonces:
                return False
            account.nonces.add(nonce)
        return True

    def send_json(self, status, value):
        self.send_bytes(status, json.dumps(value).encode(), "text/javascript")

    def send_bytes(self, status, body, kind, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def fault(self, kind):
        self.drain()
        if kind == "404":
            self.send_json(404, {"error": "Path not found"})
            return 404
        if kind == "500":
            self.send_json(500, {"error": "Internal Server Error"})
            return 500
        if kind == "expired":
            self.send_json(401, {"error": "Access token expired"})
            return 401
        if kind == "malformed":
            self.send_bytes(200, b'{"path": "/", "contents": [', "text/javascript")
            return 200
        if kind == "cut":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return 200
        if kind == "stall":
            self.write_log(0)
            self.server.stalled.wait()
            self.close_connection = True
            return 0
        raise Refused(500, "Unknown fault %s" % kind)

    def route(self, method):
        prefix = "/%s/" % API_VERSION
        if not self.decoded_path.startswith(prefix):
            raise Refused(404, "Unknown call")
        call = self.decoded_path[len(prefix):]
        api = self.server.kind == "api"
        if api and call == "token" and method == "POST":
            return self.token()
        if api and call.startswith("metadata/dropbox") and method == "GET":
            return self.get_metadata(self.rooted(call, "metadata/dropbox"))
        if api and call.startswith("fileops/") and method == "POST":
            return self.fileop(call[len("fileops/"):])
        if not api and call.startswith("files/dropbox") and method == "GET":
            return self.download(self.rooted(call, "files/dropbox"))
        if not api and call.startswith("files/dropbox") and method == "POST":
            return self.upload(self.rooted(call, "files/dropbox"))
        if not api and call.startswith("thumbnails/dropbox") and method == "GET":
            return self.thumbnail(self.rooted(call, "thumbnails/dropbox"))
        raise Refused(404, "Unknown call")

    @staticmethod
    def rooted(call, prefix):
        path = call[len(prefix):]
        if path and not path.startswith("/"):
            raise Refused(404, "Unknown call")
        return path

    def value(self, name, source=None):
        for key, value in (source if source is not None else self.query + self.form):
            if key == name:
                return value
        return None

    def token(self):
        email_given = self.value("email", self.form)
        password = self.value("password", self.form)
        if email_given is None or password is None:
            raise Refused(400, "Missing email or password")
        account = self.account
        if email_given != account.email or password != account.password:
            raise Refused(401, "Unauthorized: the e-mail address or password is not right")
        token = os.urandom(8).hex()
        secret = os.urandom(8).hex()
        with account.lock:
            account.tokens[token] = secret
        self.send_json(200, {"token": token, "secret": secret})
        return 200

    def existing(self, path):
        local, clean = self.account.local(path)
        if not os.path.exists(local):
            raise Refused(404, "Path '%s' not found" % clean)
        return local, clean

    def get_metadata(self, path):
        local, clean = self.existing(path)
        entry = self.account.metadata(local, clean, with_contents=True)
        given = self.value("hash", self.query)
        if given is not None and entry.get("hash") == given:
            self.send_bytes(304, b"", "text/javascript")
            return 304
        self.send_json(200, entry)
        return 200

    def fileop(self, op):
        if self.value("root") != "dropbox":
            raise Refused(400, "Invalid root")
        account = self.account
        if op == "create_folder":
            local, clean = account.local(self.required("path"))
            if os.path.exists(local):
                raise Refused(403, "A file or folder already exists at path '%s'" % clean)
            if not os.path.isdir(os.path.dirname(local)):
                raise Refused(404, "Parent folder of '%s' not found" % clean)
            os.mkdir(local)
            self.send_json(200, account.metadata(local, clean))
            return 200
        if op == "delete":
            local, clean = self.existing(self.required("path"))
            if clean == "/":
                raise Refused(403, "The root cannot be deleted")
            entry = account.metadata(local, clean)
            if os.path.isdir(local):
                shutil.rmtree(local)
            else:
                os.remove(local)
            entry["is_deleted"] = True
            self.send_json(200, entry)
            return 200
        if op == "move":
            source, source_clean = self.existing(self.required("from_path"))
            target, target_clean = account.local(self.required("to_path"))
            if source_clean == "/" or target_clean == "/":
                raise Refused(403, "The root cannot be moved")
            if os.path.lexists(target):
                raise Refused(403, "A file or folder already exists at path '%s'" % target_clean)
            if (target_clean + "/").startswith(source_clean + "/"):
                raise Refused(403, "A folder cannot be moved into itself")
            if not os.path.isdir(os.path.dirname(target)):
                raise Refused(404, "Parent folder of '%s' not found" % target_clean)
            os.rename(source, target)
            self.send_json(200, account.metadata(target, target_clean))
            return 200
        raise Refused(404, "Unknown call")

    def required(self, name):
        value = self.value(name)
        if value is None:
            raise Refused(400, "Missing %s" % name)
        return value

    def download(self, path):
        local, clean = self.existing(path)
        if os.path.isdir(local):
            raise Refused(404, "Path '%s' is a folder" % clean)
        entry = self.account.metadata(local, clean)
        with open(local, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            # The file's own type, so a page that loads the address shows what it can.
            kind = mimetypes.guess_type(clean)[0] or "application/octet-stream"
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(size))
            self.send_header("x-dropbox-metadata", json.dumps(entry))
            self.end_headers()
            self.wfile.flush()
            self.connection.sendfile(f)
        return 200

    def thumbnail(self, path):
        local, clean = self.existing(path)
        size = self.value("size", self.query)
        if size is not None and size not in THUMBNAIL_SIZES:
            raise Refused(400, "Invalid size")
        if os.path.isdir(local) or extension(clean) not in PICTURES:
            raise Refused(404, "No thumbnail for '%s'" % clean)
        with open(local, "rb") as f:
            head = f.read(8)
            if head.startswith(b"\x89PNG\r\n\x1a\n") or head.startswith(b"\xff\xd8\xff"):
                f.seek(0)
                body = f.read()
                kind = "image/png" if head.startswith(b"\x89PNG") else "image/jpeg"
            else:
                body, kind = PLACEHOLDER_THUMBNAIL, "image/png"
        self.send_bytes(200, body, kind)
        return 200

    # A multipart/form-data body whose one part "file" becomes the file of its name in the
    # folder, replacing a file of that name; streamed to disk, never held whole.
    def upload(self, folder):
        local_folder, clean_folder = self.existing(folder)
        if not os.path.isdir(local_folder):
            raise Refused(404, "Folder '%s' not found" % clean_folder)
        kind = self.headers.get("Content-Type", "")
        boundary = None
        for piece in kind.split(";")[1:]:
            key, _, value = piece.strip().partition("=")
            if key.lower() == "boundary":
                boundary = value.strip('"')
        if not kind.lower().startswith("multipart/form-data") or not boundary:
            raise Refused(400, "Expected a multipart/form-data body")
        account = self.account
        with account.lock:
            account.uploads += 1
            number = account.uploads
        if account.controls().get("fail_upload") == number:
            self.drain()
            self.entry["fault"] = "fail_upload"
            raise Refused(500, "Upload %d failed" % number)
        reader = BodyReader(self.rfile, self.content_length())
        self.body_read = True
        delimiter = b"--" + boundary.encode("latin-1")
        first = reader.line()
        if first.rstrip(b"\r\n") != delimiter:
            raise Refused(400, "Malformed multipart body")
        headers = {}
        while True:
            line = reader.line()
            if line in (b"\r\n", b""):
                break
            name, _, value = line.decode("utf-8", "replace").partition(":")
            headers[name.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        fields = {}
        for piece in disposition.split(";")[1:]:
            key, _, value = piece.strip().partition("=")
            if value.startswith('"') and value.endswith('"'):
                value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
            fields[key.lower()] = value
        if fields.get("name") != "file" or not fields.get("filename"):
            raise Refused(400, "Expected the part \"file\" with a file name")
        name = fields["filename"]
        if "/" in name or "\\" in name or name in (".", "..") or "\x00" in name:
            raise Refused(403, "Invalid file name")
        target = os.path.join(local_folder, name)
        if os.path.islink(target) or os.path.isdir(target):
            raise Refused(403, "Cannot replace '%s'" % name)
        work = os.path.join(local_folder, ".upload-%s" % os.urandom(6).hex())
        try:
            with open(work, "wb") as out:
                if not reader.copy_part(b"\r\n" + delimiter, out):
                    raise Refused(400, "Malformed multipart body")
            os.replace(work, target)
        finally:
            if os.path.exists(work):
                os.remove(work)
        reader.skip_rest()
        clean = clean_folder.rstrip("/") + "/" + name
        self.send_json(200, account.metadata(target, clean))
        return 200


class BodyReader:
    CHUNK = 1 << 20

    def __init__(self, stream, length):
        self.stream = stream
        self.left = length
        self.buffer = b""

    def fill(self):
        if self.left <= 0:
            return False
        chunk = self.stream.read(min(self.left, self.CHUNK))
        if not chunk:
            self.left = 0
            return False
        self.left -= len(chunk)
        self.buffer += chunk
        return True

    def line(self):
        while b"\n" not in self.buffer:
            if len(self.buffer) > 65536 or not self.fill():
                break
        at = self.buffer.find(b"\n")
        if at < 0:
            line, self.buffer = self.buffer, b""
        else:
            line, self.buffer = self.buffer[:at + 1], self.buffer[at + 1:]
        return line

    # Writes up to the delimiter; false when the body ends before it.
    def copy_part(self, delimiter, out):
        keep = len(delimiter) - 1
        while True:
            at = self.buffer.find(delimiter)
            if at >= 0:
                out.write(self.buffer[:at])
                self.buffer = self.buffer[at + len(delimiter):]
                return True
            if len(self.buffer) > keep:
                out.write(self.buffer[:-keep])
                self.buffer = self.buffer[-keep:]
            if not self.fill():
                return False

    def skip_rest(self):
        while self.left > 0:
            chunk = self.stream.read(min(self.left, self.CHUNK))
            if not chunk:
                break
            self.left -= len(chunk)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, kind, account, tls, stalled):
        super().__init__(("127.0.0.1", 0), Handler)
        self.kind = kind
        self.account = account
        self.tls = tls
        self.stalled = stalled

    # The handshake runs in the connection's own thread, so one client cannot hold the others.
    def finish_request(self, request, client_address):
        if self.tls:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--consumer-key", required=True)
    parser.add_argument("--consumer-secret", required=True)
    parser.add_argument("--email", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--control")
    parser.add_argument("--log")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()

    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)
    account = Account(args)
    stalled = threading.Event()
    api = Server("api", account, tls, stalled)
    content = Server("content", account, tls, stalled)
    for server in (api, content):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % api.server_address[1], flush=True)
    print("content port %d" % content.server_address[1], flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
