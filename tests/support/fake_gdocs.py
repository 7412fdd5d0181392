#!/usr/bin/env python3
"""A Google Data document-list service (version 3.0) on 127.0.0.1 for the tests and benchmarks
(standard library only). Once it listens it prints "port N" on standard output.

One server holds the sign-in (POST /accounts/ClientLogin), the feeds below /feeds and the bytes
of stored files and thumbnails (/content/<resource id>, /thumbnail/<resource id>). The addresses
it hands out are absolute, on the address the request named in its Host header. What it shares
with the photo service's fake (the sign-in, tokens, faults, If-Match, the upload's chunks, the
log) is in fake_gdata.py.

Strict about what it takes: the sign-in needs every form key, "accountType" HOSTED_OR_GOOGLE and
a known service; every other request needs "GData-Version: 3.0" (else 400) and
"Authorization: GoogleLogin auth=<token>" with a token of the service "writely" that has not
expired (else 401); a listing needs "max-results" and "showfolders"; bodies must be Atom entries
sent as application/atom+xml; a PUT or DELETE of an entry with a strong ETag needs "If-Match"
(428 without it) and the ETag as it stands (412 otherwise; a weak ETag never matches).

Uploads: POST /feeds/upload/create-session/default/private/full with the entry's Atom (a title and
a kind), "Slug", "X-Upload-Content-Type" and "X-Upload-Content-Length", and a query of "ocr"
("true" or "false"), "sourceLanguage" with "targetLanguage", or "convert"; answered 200 with the
session's address in "Location". Then PUTs to that address of the bytes in order, each with
"Content-Range: bytes a-b/total" ("bytes */0" for an empty file): the total must be the stated
length, a the count received so far, the body b-a+1 bytes (else 400). Each is answered 308 with
"Range: bytes=0-<last received>", the last 201 with the new entry, which then lies at the top
level with the kind, title and a content source (its bytes kept when small, else their size and
MD5). A session never completed leaves no entry. The bytes are read in blocks, never held whole.
Exports: GET of a content source with "exportFormat" and "format" (both, the same) answers the
entry exported: its "export_size" bytes made on the fly, else a line naming it. A spreadsheet's
export needs a token of the service "wise"; every other request one of "writely".

Commands, one JSON object a line on standard input, each answered by one JSON line:
  {"cmd": "add", "kind": "folder", "title": "A", "parents": [rid...], "starred": false,
   "weak": false, "data": text, "thumbnail": text, "updated": "2011-02-03T04:05:06.000Z"}
        -> {"id": rid, "etag": etag}      ("kind" or "title" null: the entry has none)
        ("export_size": N: its exports are N bytes made on the fly)
  {"cmd": "entries"}           -> {"entries": [the entries as "node" shows them, in order made]}
  {"cmd": "sessions"}          -> {"open": N}: upload sessions not completed
  {"cmd": "many", "kind": "document", "count": N, "parent": rid or null, "prefix": "doc"}
        -> {"first": rid}
  {"cmd": "node", "id": rid}   -> the entry as the fake keeps it (title, kind, parents, etag ...)
  {"cmd": "touch", "id": rid}  the entry changes on the service: a new ETag
  {"cmd": "page_size", "size": N}   pages hold at most N entries, whatever max-results says
  {"cmd": "expire"}            every token handed out so far answers 401 from now on
  {"cmd": "fault", "on": what, "kind": kind, "times": 1}   the next request of `what` (or the
        next `times` requests) ("login", "feed",
        "post", "put", "delete", "content", "thumbnail", "session" (the upload's POST), "chunk"
        (an upload's PUT), "export") meets the fault: "error" (500), "malformed" (XML cut short),
        "no_id" (a feed entry without id), "stall" (no answer), "expire" (401 as for an expired
        token), "cut" (a chunk: the connection closed halfway through its body; an export: half
        of the stated length sent, then the connection closed), "range" (a chunk: 308 with a
        Range short of what was sent)
Every request is appended to --log as one JSON line: method, path, query (decoded pairs),
if_match, version, auth ("ok", "none", "bad", "expired"; "ok" for a token of the service the
request needs), token_service (the service of the token sent), service (of a sign-in), slug,
upload_type, upload_length, content_range, content_type, length (Content-Length) and a summary
of an Atom body (id, title, kind, starred). The password is never logged.
"""

import argparse
import urllib.parse

import fake_gdata

ATOM = fake_gdata.ATOM
GD = 'http://schemas.google.com/g/2005'
KIND_SCHEME = 'http://schemas.google.com/g/2005#kind'
LABELS_SCHEME = 'http://schemas.google.com/g/2005/labels'
STARRED = LABELS_SCHEME + '#starred'
DOCS = 'http://schemas.google.com/docs/2007#'
PARENT_REL = 'http://schemas.google.com/docs/2007#parent'
THUMBNAIL_REL = 'http://schemas.google.com/docs/2007/thumbnail'
POST_REL = 'http://schemas.google.com/g/2005#post'
SERVICES = ('writely', 'wise')
FEED_ROOT = '/feeds/default/private/full'
STORED = {'pdf': 'application/pdf', 'file': 'application/octet-stream'}
UPLOAD_PATH = '/feeds/upload/create-session/default/private/full'
UPLOAD_KEYS = ('ocr', 'sourceLanguage', 'targetLanguage', 'convert')
EXPORT_TYPES = {'doc': 'application/msword', 'pdf': 'application/pdf', 'xls': 'application/vnd.ms-excel',
                'csv': 'text/csv', 'txt': 'text/plain', 'rtf': 'application/rtf', 'html': 'text/html',
                'odt': 'application/vnd.oasis.opendocument.text', 'png': 'image/png',
                'ppt': 'application/vnd.ms-powerpoint', 'ods': 'application/vnd.oasis.opendocument.spreadsheet'}


class Store(fake_gdata.Account):
    def __init__(self, args):
        super().__init__(args.login, args.password, SERVICES, args.log)
        self.nodes = {}          # rid -> node
        self.order = []          # rids in the order they were made
        self.next = 1
        self.page_size = None

    def add(self, kind, title, parents=(), starred=False, weak=False, data=None, thumbnail=None, updated=None,
            export_size=None):
        with self.lock:
            for parent in parents:
                if parent not in self.nodes or self.nodes[parent]['kind'] != 'folder':
                    raise KeyError('no folder %s' % parent)
            number = self.next
            self.next += 1
            rid = '%s:%d' % (kind or 'item', number)
            node = {'rid': rid, 'kind': kind, 'title': title, 'parents': list(parents),
                    'starred': bool(starred), 'weak': bool(weak), 'version': 1,
                    'data': data.encode('utf-8') if isinstance(data, str) else data,
                    'export_size': export_size, 'size': None, 'md5': None,
                    'thumbnail': thumbnail.encode('utf-8') if thumbnail is not None else None,
                    'updated': updated or '2011-01-01T00:00:%02d.%03dZ' % (number // 1000 % 60, number % 1000),
                    'published': '2010-12-01T00:00:00.000Z'}
            self.nodes[rid] = node
            self.order.append(rid)
            return node

    def etag(self, node):
        tag = '"%s.%d"' % (node['rid'].replace(':', '-'), node['version'])
        return 'W/' + tag if node['weak'] else tag

    def touch(self, node):
        node['version'] += 1
        node['updated'] = '2012-06-01T00:00:%02d.000Z' % (node['version'] % 60)

    def children(self, folder):
        if folder == 'root':
            return [self.nodes[r] for r in self.order if not self.nodes[r]['parents']]
        return [self.nodes[r] for r in self.order if folder in self.nodes[r]['parents']]



esc = fake_gdata.esc
document = fake_gdata.document


def entry_xml(store, node, base, with_id=True):
    rid = node['rid']
    quoted = urllib.parse.quote(rid, safe='')
    parts = ['<entry gd:etag="%s">' % esc(store.etag(node))]
    if with_id:
        parts.append('<id>%s/feeds/id/%s</id>' % (base, quoted))
    parts.append('<published>%s</published><updated>%s</updated>' % (node['published'], node['updated']))
    if node['kind'] is not None:
        parts.append('<category scheme="%s" term="%s%s" label="%s"/>'
                     % (KIND_SCHEME, DOCS, esc(node['kind']), esc(node['kind'])))
    if node['starred']:
        parts.append('<category scheme="%s" term="%s" label="starred"/>' % (LABELS_SCHEME, STARRED))
    if node['title'] is not None:
        parts.append('<title>%s</title>' % esc(node['title']))
    if node['kind'] == 'folder':
        parts.append('<content type="application/atom+xml;type=feed" src="%s%s/%s/contents"/>'
                     % (base, FEED_ROOT, quoted))
    else:
        content_type = STORED.get(node['kind'], 'text/html')
        parts.append('<content type="%s" src="%s/content/%s"/>' % (content_type, base, quoted))
        parts.append('<link rel="alternate" type="text/html" href="%s/doc/%s"/>' % (base, quoted))
    for parent in node['parents']:
        folder = store.nodes.get(parent)
        parts.append('<link rel="%s" type="application/atom+xml" href="%s%s/%s" title="%s"/>'
                     % (PARENT_REL, base, FEED_ROOT, urllib.parse.quote(parent, safe=''),
                        esc(folder['title'] or '') if folder else ''))
    if node['thumbnail'] is not None:
        parts.append('<link rel="%s" type="image/png" href="%s/thumbnail/%s"/>' % (THUMBNAIL_REL, base, quoted))
    parts.append('<link rel="self" type="application/atom+xml" href="%s%s/%s"/>' % (base, FEED_ROOT, quoted))
    parts.append('<link rel="edit" type="application/atom+xml" href="%s%s/%s"/>' % (base, FEED_ROOT, quoted))
    parts.append('<gd:resourceId>%s</gd:resourceId>' % esc(rid))
    if node['data'] is not None:
        parts.append('<gd:quotaBytesUsed>%d</gd:quotaBytesUsed>' % len(node['data']))
    parts.append('</entry>')
    return ''.join(parts)


NAMESPACES = 'xmlns="%s" xmlns:gd="%s" xmlns:docs="http://schemas.google.com/docs/2007"' % (ATOM, GD)


def read_entry(body):
    """The summary of an Atom entry: id, title, kind, starred; None when it is no entry."""
    root = fake_gdata.entry_root(body)
    if root is None:
        return None
    summary = {'id': None, 'title': None, 'kind': None, 'starred': False}
    for child in root:
        if child.tag == '{%s}id' % ATOM:
            summary['id'] = (child.text or '').strip()
        elif child.tag == '{%s}title' % ATOM:
            summary['title'] = child.text or ''
        elif child.tag == '{%s}category' % ATOM:
            if child.get('scheme') == KIND_SCHEME and summary['kind'] is None:
                term = child.get('term', '')
                summary['kind'] = term[len(DOCS):] if term.startswith(DOCS) else term
            elif child.get('scheme') == LABELS_SCHEME and child.get('term') == STARRED:
                summary['starred'] = True
    return summary


class Handler(fake_gdata.Handler):
    VERSION = '3.0'
    SERVICE = 'writely'
    MALFORMED = document('<feed %s><entry><id>x</id><title>cut' % NAMESPACES)

    def service_needed(self):
        """The service whose token this request needs: "wise" for a spreadsheet's export."""
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        if self.command == 'GET' and path.startswith('/content/') and is_export(url.query):
            node = self.store.nodes.get(path[len('/content/'):])
            if node and node['kind'] == 'spreadsheet':
                return 'wise'
        return 'writely'

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        body = self.body()
        if url.path == '/accounts/ClientLogin':
            return self.client_login(body)
        if url.path == UPLOAD_PATH:
            return self.create_session(body, url.query)
        summary = read_entry(body)
        self.log(summary)
        if self.refused('post'):
            return
        path = urllib.parse.unquote(url.path)
        if not path.startswith(FEED_ROOT + '/') or not path.endswith('/contents'):
            return self.text(404, 'Not Found')
        folder = path[len(FEED_ROOT) + 1:-len('/contents')]
        self.post(folder, summary)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        self.log()
        if path.startswith('/content/') or path.startswith('/thumbnail/'):
            what = 'content' if path.startswith('/content/') else 'thumbnail'
            node = self.store.nodes.get(path[len('/%s/' % what):])
            if what == 'content' and is_export(url.query):
                return self.export(node, url.query)
            if self.refused(what):
                return
            data = node and node['data' if what == 'content' else 'thumbnail']
            if data is None:
                return self.text(404, 'Not Found')
            return self.send(200, data, 'image/png' if what == 'thumbnail' else 'application/octet-stream')
        if 'start-index=' in url.query and self.faulted('next_page'):
            return
        if self.refused('feed'):
            return
        if not path.startswith(FEED_ROOT + '/') or not path.endswith('/contents'):
            return self.text(404, 'Not Found')
        self.listing(path[len(FEED_ROOT) + 1:-len('/contents')], url.query)

    def do_PUT(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == UPLOAD_PATH:
            return self.chunk(url.query, self.finish_upload)
        body = self.body()
        summary = read_entry(body)
        self.log(summary)
        node = self.editable('put', self.entry_at, self.etag_of)
        if node is None:
            return
        if summary is None or self.headers.get('Content-Type', '').split(';')[0] != 'application/atom+xml':
            return self.text(400, 'Invalid request: an Atom entry is expected')
        if summary['id'] and not summary['id'].endswith('/' + urllib.parse.quote(node['rid'], safe='')):
            return self.text(400, 'Invalid request: the entry is another one')
        with self.store.lock:
            if summary['title']:
                node['title'] = summary['title']
            node['starred'] = summary['starred']
            self.store.touch(node)
            answer = entry_xml(self.store, node, self.base())
        self.send(200, fake_gdata.entry_document(answer, NAMESPACES))

    def do_DELETE(self):
        url = urllib.parse.urlsplit(self.path)
        self.body()
        self.log()
        if self.refused('delete'):
            return
        path = urllib.parse.unquote(url.path)
        membership = path.split('/contents/')
        if len(membership) == 2 and membership[0].startswith(FEED_ROOT + '/'):
            folder = membership[0][len(FEED_ROOT) + 1:]
            node = self.store.nodes.get(membership[1])
            if node is None or folder not in node['parents']:
                return self.text(404, 'Not Found')
            if not self.precondition(*self.etag_of(node)):
                return
            with self.store.lock:
                node['parents'].remove(folder)
                self.store.touch(node)
            return self.send(200, b'', 'text/plain')
        node = self.entry_at(path)
        if node is None:
            return self.text(404, 'Not Found')
        if not self.precondition(*self.etag_of(node)):
            return
        with self.store.lock:
            del self.store.nodes[node['rid']]
            self.store.order.remove(node['rid'])
            for other in self.store.nodes.values():
                if node['rid'] in other['parents']:
                    other['parents'].remove(node['rid'])
        self.send(200, b'', 'text/plain')

    # --- the service ----------------------------------------------------------------------------

    def etag_of(self, node):
        return self.store.etag(node), node['weak']

    def entry_at(self, path):
        if not path.startswith(FEED_ROOT + '/'):
            return None
        return self.store.nodes.get(path[len(FEED_ROOT) + 1:])

    # --- uploads and exports ------------------------------------------------------------------

    def create_session(self, body, query):
        summary = read_entry(body)
        self.log(summary)
        if self.refused('session'):
            return
        pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
        keys = [key for key, _ in pairs]
        params = dict(pairs)
        if any(key not in UPLOAD_KEYS for key in keys) or len(set(keys)) != len(keys):
            return self.text(400, 'Invalid request: unknown or repeated query keys %s' % keys)
        if params.get('ocr', 'false') not in ('true', 'false') \
                or ('sourceLanguage' in params) != ('targetLanguage' in params):
            return self.text(400, 'Invalid request: "ocr" is true or false; both languages or neither')
        if summary is None or self.headers.get('Content-Type', '').split(';')[0] != 'application/atom+xml' \
                or not summary['title'] or not summary['kind'] or summary['id']:
            return self.text(400, 'Invalid request: a new entry with a title and a kind is expected')
        self.open_session({'title': summary['title'], 'kind': summary['kind']}, self.base() + UPLOAD_PATH)

    def finish_upload(self, session):
        node = self.store.add(session['kind'], session['title'], data=session['data'])
        with self.store.lock:
            node['size'] = session['total']
            node['md5'] = session['md5']
            answer = entry_xml(self.store, node, self.base())
        if self.store.take_fault('entry') == 'malformed':
            return self.send(201, document('<entry %s><id>cut' % NAMESPACES))
        self.send(201, fake_gdata.entry_document(answer, NAMESPACES))

    def export(self, node, query):
        params = urllib.parse.parse_qsl(query, keep_blank_values=True)
        values = dict(params)
        service = 'wise' if node and node['kind'] == 'spreadsheet' else 'writely'
        if self.refused('export', service):
            return
        if node is None or node['kind'] == 'folder':
            return self.text(404, 'Not Found')
        keys = [key for key, _ in params]
        if sorted(keys) != ['exportFormat', 'format'] or values['exportFormat'] != values['format'] \
                or not values['format']:
            return self.text(400, 'Invalid request: "exportFormat" and "format", the same, are expected')
        fmt = values['format']
        if node['export_size'] is None:
            body = ('%s exported as %s\n' % (node['title'], fmt)).encode('utf-8')
            return self.send(200, body, EXPORT_TYPES.get(fmt, 'application/octet-stream'))
        self.stream(node['export_size'], fake_gdata.pattern_block('%s as %s' % (node['rid'], fmt)),
                    EXPORT_TYPES.get(fmt, 'application/octet-stream'), self.store.take_fault('export_body') == 'cut')

    def listing(self, folder, query):
        store = self.store
        params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        if 'max-results' not in params or params.get('showfolders') != 'true':
            return self.text(400, 'Invalid request: max-results and showfolders=true are required')
        try:
            size = int(params['max-results'])
            start = int(params.get('start-index', '1'))
        except ValueError:
            return self.text(400, 'Invalid request: a number is expected')
        if size < 1 or start < 1:
            return self.text(400, 'Invalid request: out of range')
        if store.page_size:
            size = min(size, store.page_size)
        fault = store.take_fault('feed_entry')
        with store.lock:
            if folder != 'root' and (folder not in store.nodes or store.nodes[folder]['kind'] != 'folder'):
                return self.text(404, 'Not Found')
            children = store.children(folder)
            page = children[start - 1:start - 1 + size]
            base = self.base()
            address = '%s%s/%s/contents' % (base, FEED_ROOT, urllib.parse.quote(folder, safe=''))
            parts = ['<feed %s gd:etag="W/&quot;feed&quot;">' % NAMESPACES,
                     '<id>%s</id><updated>2012-01-01T00:00:00.000Z</updated>' % address,
                     '<title>Available Documents</title>',
                     '<link rel="%s" type="application/atom+xml" href="%s"/>' % (POST_REL, address)]
            if start - 1 + size < len(children):
                parts.append('<link rel="next" type="application/atom+xml" href="%s?%s"/>' % (
                    address, esc(urllib.parse.urlencode(
                        {'max-results': params['max-results'], 'showfolders': 'true',
                         'start-index': start + size}))))
            for node in page:
                parts.append(entry_xml(store, node, base, with_id=fault != 'no_id'))
                fault = None
            parts.append('</feed>')
        self.send(200, document(''.join(parts)))

    def post(self, folder, summary):
        store = self.store
        if summary is None or self.headers.get('Content-Type', '').split(';')[0] != 'application/atom+xml':
            return self.text(400, 'Invalid request: an Atom entry is expected')
        with store.lock:
            if folder != 'root' and (folder not in store.nodes or store.nodes[folder]['kind'] != 'folder'):
                return self.text(404, 'Not Found')
        if summary['id']:
            # Filing an entry the service holds into this folder.
            rid = urllib.parse.unquote(summary['id'].rsplit('/', 1)[-1])
            with store.lock:
                node = store.nodes.get(rid)
                if node is None:
                    return self.text(404, 'Not Found: no entry %s' % rid)
                if folder != 'root' and folder not in node['parents']:
                    if rid == folder:
                        return self.text(409, 'Conflict: a folder cannot hold itself')
                    node['parents'].append(folder)
                    store.touch(node)
        elif summary['kind'] == 'folder' and summary['title']:
            node = store.add('folder', summary['title'], [] if folder == 'root' else [folder])
        else:
            return self.text(400, 'Invalid request: a new entry without content must be a titled folder')
        with store.lock:
            answer = entry_xml(store, node, self.base())
        self.send(201, fake_gdata.entry_document(answer, NAMESPACES))


def is_export(query):
    keys = [key for key, _ in urllib.parse.parse_qsl(query, keep_blank_values=True)]
    return 'exportFormat' in keys or 'format' in keys


def node_view(store, node):
    view = {k: node[k] for k in ('rid', 'kind', 'title', 'parents', 'starred', 'weak', 'updated', 'size', 'md5')}
    view['etag'] = store.etag(node)
    return view


def command(store, cmd):
    """The answer to one of this fake's commands; None for one of the family's (fake_gdata)."""
    kind = cmd['cmd']
    if kind == 'add':
        node = store.add(cmd.get('kind', 'document'), cmd.get('title', ''), cmd.get('parents', []),
                         cmd.get('starred', False), cmd.get('weak', False), cmd.get('data'),
                         cmd.get('thumbnail'), cmd.get('updated'), cmd.get('export_size'))
        return {'id': node['rid'], 'etag': store.etag(node)}
    if kind == 'many':
        parents = [cmd['parent']] if cmd.get('parent') else []
        first = None
        for i in range(cmd['count']):
            node = store.add(cmd.get('kind', 'document'), '%s%05d' % (cmd.get('prefix', 'doc'), i), parents)
            first = first or node['rid']
        return {'first': first}
    if kind == 'node':
        node = store.nodes.get(cmd['id'])
        return node_view(store, node) if node else {'error': 'no such entry'}
    if kind == 'entries':
        with store.lock:
            return {'entries': [node_view(store, store.nodes[r]) for r in store.order]}
    if kind == 'touch':
        with store.lock:
            store.touch(store.nodes[cmd['id']])
        return {'etag': store.etag(store.nodes[cmd['id']])}
    if kind == 'page_size':
        store.page_size = cmd['size']
        return {}
    return None


def main():
    args = fake_gdata.parse_args(argparse.ArgumentParser())
    store = Store(args)
    fake_gdata.serve_commands(Handler, store, lambda cmd: command(store, cmd))


if __name__ == '__main__':
    main()
