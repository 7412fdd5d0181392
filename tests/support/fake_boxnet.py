#!/usr/bin/env python3
"""A Box.net REST 1.0 service on 127.0.0.1 for the tests and benchmarks (standard library only).

Two servers: the REST host (/api/1.0/rest and /api/1.0/download/<token>/<id>) and the upload host
(/api/1.0/upload/<token>/<folder id>). Once both listen it prints "rest port N" and
"upload port M" on standard output.

The tree lives in memory (ids: 0 is the root) with each file's bytes in a file of --root. The
API key and the token are checked on every call, and every query strictly: its keys in the
service's order, every value percent-escaped (only A-Z a-z 0-9 - . _ ~ left as they are) and
valid UTF-8. A request that breaks a rule is answered with the status "wrong_input".

Commands, one JSON object a line on standard input, each answered by one JSON line on standard
output:
  {"cmd": "folder", "parent": 0, "name": "A"}                -> {"id": 1}
  {"cmd": "file", "parent": 0, "name": "a.txt", "source": path} (or "data": text) -> {"id": 2}
  {"cmd": "files", "parent": 0, "count": 10000}              -> {"first": id}  (empty files)
  {"cmd": "expire"}        the token is no longer accepted: "not_logged_in" everywhere
  {"cmd": "fault", "on": what, "kind": kind}   the next request of `what` (a REST action,
        "download" or "upload") is answered by the fault: "malformed" XML, a "stall" (no
        answer), an "error_page" (HTTP 500), a "cut" body (download), an "unknown_status",
        "no_marker" (a reply without its status)
  {"cmd": "tree"}          -> {"nodes": [{"id", "parent", "name", "folder", "path"}...]}
Every request is appended to --log as one JSON line: method, path, action, the query's raw keys
in order and their decoded values.
"""

import argparse
import email.parser
import email.policy
import html
import os
import re
import threading
import time
import urllib.parse

import fake_service

UNRESERVED = re.compile(r'^(?:[A-Za-z0-9\-._~]|%[0-9A-Fa-f]{2})*$')
PARAMS = ['nozip', 'onelevel', 'has_collaborators', 'checksum']
KEYS = {
    'authorization': ['action', 'api_key', 'login', 'password', 'method'],
    'get_account_tree': ['action', 'api_key', 'auth_token', 'folder_id'] + ['params[]'] * 4,
    'create_folder': ['action', 'api_key', 'auth_token', 'parent_id', 'name', 'share'],
    'delete': ['action', 'api_key', 'auth_token', 'target', 'target_id'],
    'rename': ['action', 'api_key', 'auth_token', 'target', 'target_id', 'new_name'],
    'move': ['action', 'api_key', 'auth_token', 'target', 'target_id', 'destination_id'],
}
CHUNK = 1 << 20
PICTURES = (".png", ".jpg", ".jpeg", ".gif")


class Tree:
    def __init__(self, root):
        self.root = root
        self.lock = threading.Lock()
        self.nodes = {0: {'id': 0, 'parent': None, 'name': '', 'folder': True, 'time': 0}}
        self.next_id = 1

    def add(self, parent, name, folder, data=None, source=None, moved=None):
        with self.lock:
            if parent not in self.nodes or not self.nodes[parent]['folder']:
                return None
            if any(n['parent'] == parent and n['name'] == name for n in self.nodes.values()):
                return None
            node_id = self.next_id
            self.next_id += 1
            node = {'id': node_id, 'parent': parent, 'name': name, 'folder': folder,
                    'time': 1262304000 + node_id}
            if not folder:
                node['path'] = os.path.join(self.root, 'file%d' % node_id)
                if moved is not None:
                    os.replace(moved, node['path'])
                elif source is not None:
                    with open(source, 'rb') as src, open(node['path'], 'wb') as dst:
                        while True:
                            block = src.read(CHUNK)
                            if not block:
                                break
                            dst.write(block)
                else:
                    with open(node['path'], 'wb') as dst:
                        dst.write(data or b'')
            self.nodes[node_id] = node
            return node_id

    def children(self, folder_id):
        return [n for n in self.nodes.values() if n['parent'] == folder_id]

    def inside(self, node_id, folder_id):
        """True when folder_id is node_id or lies below it."""
        while folder_id is not None:
            if folder_id == node_id:
                return True
            folder_id = self.nodes[folder_id]['parent']
        return False

    def remove(self, node_id):
        for child in self.children(node_id):
            self.remove(child['id'])
        node = self.nodes.pop(node_id)
        if not node['folder']:
            os.remove(node['path'])


class Service:
    def __init__(self, args):
        self.api_key = args.api_key
        self.login = args.login
        self.password = args.password
        self.token = args.token
        self.expired = False
        self.tree = Tree(args.root)
        self.faults = {}
        self.requests = fake_service.RequestLog(args.log)
        self.stop = threading.Event()

    def log(self, entry, raw):
        entry['raw'] = raw
        self.requests.write(entry)

    def take_fault(self, on):
        with self.tree.lock:
            return self.faults.pop(on, None)

    def token_ok(self, token):
        return token == self.token and not self.expired


def attr(value):
    return html.escape(str(value), quote=True)


def reply_xml(status, inner=''):
    return ("<?xml version='1.0' encoding='UTF-8'?>\n<response><status>%s</status>%s</response>"
            % (status, inner)).encode('utf-8')


def split_query(raw):
    """[(raw key, value or None)] in order; None when a rule of escaping is broken."""
    pairs = []
    for piece in raw.split('&') if raw else []:
        key, eq, value = piece.partition('=')
        if eq and not UNRESERVED.match(value):
            return None
        try:
            decoded = urllib.parse.unquote(value, encoding='utf-8', errors='strict') if eq else None
        except UnicodeDecodeError:
            return None
        pairs.append((key, decoded))
    return pairs


class Handler(fake_service.Handler):
    def error_page(self, code=500, text='Internal Server Error'):
        self.send(code, ('<html><body><h1>%d %s</h1></body></html>' % (code, text)).encode(), 'text/html')

    def stall(self):
        self.service.stop.wait(30)
        self.close_connection = True

    def faulted(self, fault, marker_reply):
        if fault == 'malformed':
            self.send(200, reply_xml('listing_ok')[:-20] + b'<folder id="0"')
        elif fault == 'stall':
            self.stall()
        elif fault == 'error_page':
            self.error_page()
        elif fault == 'unknown_status':
            self.send(200, reply_xml('something_new'))
        elif fault == 'no_marker':
            self.send(200, b"<?xml version='1.0'?><response><done/></response>")
        else:
            return False
        return True


class RestHandler(Handler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        svc = self.service
        if url.path.startswith('/api/1.0/download/'):
            return self.download(url.path[len('/api/1.0/download/'):])
        if url.path.startswith('/thumbs/'):
            return self.thumbnail(url.path[len('/thumbs/'):])
        pairs = split_query(url.query)
        action = None
        if pairs and pairs[0][0] == 'action':
            action = pairs[0][1]
        svc.log({'method': 'GET', 'path': url.path, 'action': action,
                 'keys': [k for k, _ in pairs] if pairs else [],
                 'values': [v for _, v in pairs] if pairs else []}, self.path)
        if url.path != '/api/1.0/rest':
            return self.error_page(404, 'Not Found')
        fault = svc.take_fault(action)
        if fault and self.faulted(fault, None):
            return
        if pairs is None or action not in KEYS or [k for k, _ in pairs] != KEYS[action]:
            return self.send(200, reply_xml('wrong_input'))
        args = dict((k, v) for k, v in pairs if k != 'params[]')
        if action == 'authorization' and args['method'] is not None:
            return self.send(200, reply_xml('wrong_input'))
        if any(v is None for k, v in pairs if k != 'method'):
            return self.send(200, reply_xml('wrong_input'))
        if args['api_key'] != svc.api_key:
            return self.send(200, reply_xml('application_restricted'))
        if action == 'authorization':
            return self.authorization(args)
        if not svc.token_ok(args['auth_token']):
            return self.send(200, reply_xml('not_logged_in'))
        getattr(self, action)(args, [v for k, v in pairs if k == 'params[]'])

    def authorization(self, args):
        svc = self.service
        if args['login'] != svc.login or args['password'] != svc.password:
            return self.send(200, reply_xml('invalid_login'))
        svc.expired = False
        self.send(200, reply_xml('logged', '<auth_token>%s</auth_token><user><login>%s</login></user>'
                                 % (attr(svc.token), attr(svc.login))))

    def get_account_tree(self, args, params):
        tree = self.service.tree
        if params != PARAMS:
            return self.send(200, reply_xml('wrong_input'))
        folder_id = number(args['folder_id'])
        with tree.lock:
            node = tree.nodes.get(folder_id)
            if node is None or not node['folder']:
                return self.send(200, reply_xml('e_folder_id'))
            children = tree.children(folder_id)
            folders = ''.join(
                '<folder id="%d" name="%s" file_count="%d" created="%d" updated="%d" shared="0"><tags/></folder>'
                % (c['id'], attr(c['name']), sum(1 for g in tree.children(c['id']) if not g['folder']),
                   c['time'], c['time']) for c in children if c['folder'])
            # Pictures get a picture address on this host (the file's own bytes); others none.
            port = self.server.server_address[1]
            files = ''.join(
                '<file id="%d" file_name="%s" size="%d" created="%d" updated="%d"%s sha1="0"><tags/></file>'
                % (c['id'], attr(c['name']), os.path.getsize(c['path']), c['time'], c['time'],
                   ' large_thumbnail="http://127.0.0.1:%d/thumbs/%d"' % (port, c['id'])
                   if c['name'].lower().endswith(PICTURES) else '')
                for c in children if not c['folder'])
        self.send(200, reply_xml('listing_ok',
                                 '<tree><folder id="%d" name="%s" file_count="0"><tags/><folders>%s</folders>'
                                 '<files>%s</files></folder></tree>' % (folder_id, attr(node['name']), folders, files)))

    def create_folder(self, args, _):
        tree = self.service.tree
        parent = number(args['parent_id'])
        if args['share'] != '0' or not args['name']:
            return self.send(200, reply_xml('e_input_params'))
        folder_id = tree.add(parent, args['name'], True)
        if folder_id is None:
            return self.send(200, reply_xml('s_folder_exists' if parent in tree.nodes else 'e_no_parent_folder'))
        self.send(200, reply_xml('create_ok', '<folder><folder_id>%d</folder_id><folder_name>%s</folder_name>'
                                 '<parent_folder_id>%d</parent_folder_id></folder>'
                                 % (folder_id, attr(args['name']), parent)))

    def target(self, args):
        tree = self.service.tree
        node = tree.nodes.get(number(args['target_id']))
        if node is None or node['id'] == 0 or node['folder'] != (args['target'] == 'folder') \
                or args['target'] not in ('file', 'folder'):
            return None
        return node

    def delete(self, args, _):
        tree = self.service.tree
        with tree.lock:
            node = self.target(args)
            if node is None:
                return self.send(200, reply_xml('e_delete_node'))
            tree.remove(node['id'])
        self.send(200, reply_xml('s_delete_node'))

    def rename(self, args, _):
        tree = self.service.tree
        with tree.lock:
            node = self.target(args)
            name = args['new_name']
            if node is None or not name or any(
                    n['parent'] == node['parent'] and n['name'] == name for n in tree.nodes.values()):
                return self.send(200, reply_xml('e_rename_node'))
            node['name'] = name
        self.send(200, reply_xml('s_rename_node'))

    def move(self, args, _):
        tree = self.service.tree
        with tree.lock:
            node = self.target(args)
            destination = tree.nodes.get(number(args['destination_id']))
            if node is None or destination is None or not destination['folder'] \
                    or tree.inside(node['id'], destination['id']) \
                    or any(n['parent'] == destination['id'] and n['name'] == node['name']
                           for n in tree.nodes.values()):
                return self.send(200, reply_xml('e_move_node'))
            node['parent'] = destination['id']
        self.send(200, reply_xml('s_move_node'))

    def thumbnail(self, file_id):
        svc = self.service
        svc.log({'method': 'GET', 'path': '/thumbs', 'action': 'thumbnail', 'keys': [], 'values': []}, self.path)
        node = svc.tree.nodes.get(number(file_id))
        if node is None or node['folder'] or not node['name'].lower().endswith(PICTURES):
            return self.error_page(404, 'Not Found')
        with open(node['path'], 'rb') as source:
            self.send(200, source.read(), 'image/png')

    def download(self, rest):
        svc = self.service
        token, _, file_id = rest.partition('/')
        svc.log({'method': 'GET', 'path': '/api/1.0/download', 'action': 'download',
                 'keys': [], 'values': []}, self.path)
        fault = svc.take_fault('download')
        if fault in ('stall', 'error_page'):
            return self.faulted(fault, None)
        node = svc.tree.nodes.get(number(file_id)) if svc.token_ok(urllib.parse.unquote(token)) else None
        if node is None or node['folder']:
            return self.error_page(404, 'Not Found')
        size = os.path.getsize(node['path'])
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(size))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.close_connection = True
        left = size // 2 if fault == 'cut' else size
        with open(node['path'], 'rb') as source:
            while left > 0:
                block = source.read(min(CHUNK, left))
                if not block:
                    break
                self.wfile.write(block)
                left -= len(block)


class UploadHandler(Handler):
    def do_POST(self):
        svc = self.service
        url = urllib.parse.urlsplit(self.path)
        match = re.fullmatch(r'/api/1\.0/upload/([^/]*)/(\d+)', url.path)
        length = int(self.headers.get('Content-Length', '-1'))
        svc.log({'method': 'POST', 'path': '/api/1.0/upload', 'action': 'upload', 'keys': [], 'values': [],
                 'content_type': self.headers.get('Content-Type', '')}, self.path)
        fault = svc.take_fault('upload')
        if fault in ('stall', 'error_page'):
            return self.faulted(fault, None)
        if not match or length < 0 or url.query:
            self.drain(length)
            return self.error_page(400, 'Bad Request')
        if not svc.token_ok(urllib.parse.unquote(match.group(1))):
            self.drain(length)
            return self.send(200, reply_xml('not_logged_in'))
        folder_id = int(match.group(2))
        work = os.path.join(svc.tree.root, 'upload-%d' % threading.get_ident())
        try:
            name = self.read_form(self.headers.get('Content-Type', ''), length, work)
        except ValueError as error:
            if os.path.exists(work):
                os.remove(work)
            return self.error_page(400, 'Bad Request: %s' % error)
        file_id = svc.tree.add(folder_id, name, False, moved=work)
        if file_id is None:
            os.remove(work)
            return self.send(200, reply_xml('upload_some_files_failed'))
        self.send(200, reply_xml('upload_ok', '<files><file file_name="%s" id="%d" folder_id="%d"/></files>'
                                 % (attr(name), file_id, folder_id)))

    def drain(self, length):
        while length > 0:
            block = self.rfile.read(min(CHUNK, length))
            if not block:
                break
            length -= len(block)

    def read_form(self, content_type, length, work):
        """Streams the one part of the form to work; answers its file name. The form is read
        as it comes (a GiB would not fit the parsers of the standard library); a small one is
        read by the standard library's e-mail parser too, which must agree."""
        header = email.parser.Parser(policy=email.policy.HTTP).parsestr('Content-Type: %s\n\n' % content_type)
        if header.get_content_type() != 'multipart/form-data' or not header.get_param('boundary'):
            raise ValueError('not a multipart form')
        boundary = header.get_param('boundary').encode('latin-1')
        head = b''
        while b'\r\n\r\n' not in head:
            block = self.rfile.read(1)
            if not block or len(head) > 8192:
                raise ValueError('no part header')
            head += block
        length -= len(head)
        lines = head.split(b'\r\n')
        if lines[0] != b'--' + boundary:
            raise ValueError('the body does not start with the boundary')
        part = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(b'\r\n'.join(lines[1:]))
        if part.get_content_disposition() != 'form-data' or part.get_param('name', header='content-disposition') != 'file_name':
            raise ValueError('not the file_name part')
        name = part.get_filename()
        if name is None or 'content-type' not in part:
            raise ValueError('no file name or type')
        closing = b'\r\n--' + boundary + b'--\r\n'
        tail = b''
        with open(work, 'wb') as out:
            while length > 0:
                block = self.rfile.read(min(CHUNK, length))
                if not block:
                    raise ValueError('the body ended early')
                length -= len(block)
                data = tail + block
                keep = len(closing)
                out.write(data[:-keep] if len(data) > keep else b'')
                tail = data[-keep:] if len(data) > keep else data
            if tail != closing:
                raise ValueError('the body does not end with the closing boundary')
        size = os.path.getsize(work)
        if size < (4 << 20):
            with open(work, 'rb') as stored:
                content = stored.read()
            if (b'\r\n--' + boundary) in content:
                raise ValueError('the boundary occurs inside the file')
            whole = (b'Content-Type: ' + content_type.encode('latin-1') + b'\r\n\r\n' + head + content + closing)
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(whole)
            parts = list(message.iter_parts())
            if len(parts) != 1 or parts[0].get_payload(decode=True) != content or parts[0].get_filename() != name:
                raise ValueError('the e-mail parser reads the form otherwise')
        return name


def number(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return -1


def command(svc, cmd):
    answer = {}
    kind = cmd['cmd']
    if kind == 'folder':
        answer['id'] = svc.tree.add(cmd['parent'], cmd['name'], True)
    elif kind == 'file':
        answer['id'] = svc.tree.add(cmd['parent'], cmd['name'], False,
                                    data=cmd.get('data', '').encode('utf-8'), source=cmd.get('source'))
    elif kind == 'files':
        answer['first'] = None
        for i in range(cmd['count']):
            node_id = svc.tree.add(cmd['parent'], 'file%05d.txt' % i, False)
            answer['first'] = answer['first'] or node_id
    elif kind == 'expire':
        svc.expired = True
    elif kind == 'fault':
        with svc.tree.lock:
            svc.faults[cmd['on']] = cmd['kind']
    elif kind == 'tree':
        with svc.tree.lock:
            answer['nodes'] = [{k: n.get(k) for k in ('id', 'parent', 'name', 'folder', 'path')}
                               for n in svc.tree.nodes.values()]
    else:
        answer['error'] = 'unknown command'
    return answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--api-key', required=True)
    parser.add_argument('--login', required=True)
    parser.add_argument('--password', required=True)
    parser.add_argument('--token', required=True)
    args = parser.parse_args()
    svc = Service(args)
    servers = [fake_service.serve(RestHandler, svc, 'rest'), fake_service.serve(UploadHandler, svc, 'upload')]
    fake_service.run_commands(lambda cmd: command(svc, cmd), svc.stop)
    for server in servers:
        server.shutdown()


if __name__ == '__main__':
    main()
