#!/usr/bin/env python3
"""A 4shared SOAP service on 127.0.0.1 for the tests and benchmarks (standard library only).

One server: POST /jax2/DesktopApp. Once it listens it prints "port N" on standard output.

Every request is checked strictly, and one that breaks a rule is answered by a SOAP Fault
(HTTP 500) whose faultstring names the rule, and logged with it as "problem":
  - the headers: "Content-Type: text/xml; charset=utf-8", "SOAPAction" present and empty, one
    "Content-Length" that equals the body's bytes, no "Transfer-Encoding";
  - the envelope in one of its two forms, element by element: the plain form ("soapenv:", the
    method in the service namespace as the default namespace, "argN" each with xmlns="") or the
    encoded form ("SOAP-ENV:" with its encoding style, "NS1:" + method, "arg0".."arg3", then
    "arg4" and "arg5" as SOAP-ENC arrays of xsd:long whose counts match their "item"s);
  - the method's form and number of arguments (METHODS below), then the login and the password
    as "arg0" and "arg1".

The tree lives in memory: entries with an id, a parentId (the root's is --root-parent, 0 unless
set), a name, a size, an ISO date, a link and the shared flag. Replies are
Body/<method>Response/return with the records as "item" lists.

Commands, one JSON object a line on standard input, each answered by one JSON line on standard
output:
  {"cmd": "root"}                                        -> {"id": root id}
  {"cmd": "folder", "parent": id, "name": "A"}           -> {"id": N}
  {"cmd": "file", "parent": id, "name": "a.txt", "size": 5, "date": "...", "link": "...",
   "shared": false}                                      -> {"id": N}
        both take an "id" to choose the identifier (ids above 2^32 are fine)
  {"cmd": "files", "parent": id, "count": 10000}         -> {"first": id}
  {"cmd": "fault", "on": method, "kind": kind [, "value": text]}  the next request of the
        method is answered by: "soap_fault" (a SOAP Fault, HTTP 500), "http_500" (an HTML error
        page), "not_xml", "no_return" (the Response without its return), "no_parent_id" (the
        record, or the first item, without "parentId"), "stall" (no answer until the fake
        ends), "refuse" (the return's text is "value")
  {"cmd": "tree"}                                        -> {"nodes": [{...}]}
  {"cmd": "content", "id": N, "path": P [, "preview": P2]} the file's bytes (and its preview
        picture) are served from these files
  {"cmd": "form", "kind": kind [, "value": text]}        the next form post is answered by:
        "value" (a page whose hidden input holds value="text"), "500" (an error page once the
        body is read), "drop" (the connection closed in the middle of the body), "stall" (half
        the body read and logged with the status "stalled", then nothing more read or said)
  {"cmd": "serve", "kind": kind}                         the next GET of a file or preview:
        "error" (a 404 page), "cut" (half the announced body, then the connection closes),
        "stall" (the head and a few bytes, then silence until the fake ends)
  {"cmd": "upload", "id": N}                             -> {"size": bytes, "sha256": hex,
        "path": P} of the file a form post brought for that id, or {} when none did

The upload chain: "getFreeSpace" and "getMaxFileSize" answer --free-space and --max-file-size;
"uploadStartFile" (login, password, "-1", name, size) makes an empty file in the root and
answers its id; "createUploadSessionKey" (login, password, "-1") a fresh key;
"getNewFileDataCenter" the data centre 7; "getUploadFormUrl" (data centre, key) the address of
the form endpoint, which listens on a port of its own ("form port N") and takes a
multipart/form-data POST: the part header must be exactly the service's (unless
--loose-part-header)
  Content-Disposition:form-data;resumableFileId="ID"; resumableFirstByte="0";name="file_name";filename="NAME"
  Content-type:TYPE
for an ID that "uploadStartFile" made and not yet filled, a NAME without '"', CR or LF, under a
boundary that does not occur in the file. The body is streamed to a file of the uploads folder
(beside the log), never held whole, and bodies up to 16 MiB are read once more by Python's
e-mail parser, which must find the one part with the same bytes. Its answer is a page with
value="ID" unless a "form" command said otherwise.
"getDirectLink" (login, password, link) answers the address of the file with that link and
"getPreviewLink" (login, password, id) that of its preview, both on the files port ("files port
N"), which sends the bytes with sendfile and the length announced.
"fake_4shared.py seeds <folder>" writes the replies, one a file, as seeds of the fuzz target;
"fake_4shared.py items <count> <reply> <names>" the getItems reply of a folder of count files and
their names, a line each, for bench/fourshared_soap_vs_xmllint.sh.

With --latency-ms N every answer, of each of the three servers, waits N milliseconds before it
is sent, as a distant service's would (the benchmarks' round trip).

Every request is appended to --log as one JSON line: the method, its arguments (the password
as "***"), the file and folder ids of the encoded form, the problem found if any, and the body
with the password masked.
"""

import argparse
import datetime
import email.parser
import email.policy
import hashlib
import html
import os
import re
import secrets
import socket
import sys
import threading
import time
import urllib.parse
import xml.dom.minidom

import fake_service

ENV = 'http://schemas.xmlsoap.org/soap/envelope/'
ENC = 'http://schemas.xmlsoap.org/soap/encoding/'
XSD = 'http://www.w3.org/2001/XMLSchema'
XSI = 'http://www.w3.org/2001/XMLSchema-instance'
PATH = '/jax2/DesktopApp'

# method: (form, number of plain arguments, credentials first)
METHODS = {
    'login': ('plain', 2, True),
    'getRoot': ('plain', 2, True),
    'getItems': ('plain', 3, True),
    'getDirInfo': ('plain', 3, True),
    'deleteFile': ('plain', 3, True),
    'deleteFolder': ('plain', 3, True),
    'renameFile': ('plain', 4, True),
    'renameFolder': ('plain', 4, True),
    'createNewFolder': ('plain', 4, True),
    'pasteFilesDirs': ('encoded', 4, True),
    'getFreeSpace': ('plain', 2, True),
    'getMaxFileSize': ('plain', 2, True),
    'uploadStartFile': ('plain', 5, True),
    'createUploadSessionKey': ('plain', 3, True),
    'getNewFileDataCenter': ('plain', 2, True),
    'getUploadFormUrl': ('plain', 2, False),
    'getDirectLink': ('plain', 3, True),
    'getPreviewLink': ('plain', 3, True),
}
DATA_CENTER = 7
# Bodies up to this size are read a second time by Python's own multipart parser.
PARSED_WHOLE = 16 << 20


class Problem(Exception):
    pass


class Dropped(Exception):
    """The form post's connection was closed on purpose."""


class Stalled(Exception):
    """The form post was left unread on purpose, its entry logged already."""


class Tree:
    def __init__(self, root_id, root_parent):
        self.lock = threading.Lock()
        self.root_id = root_id
        self.nodes = {root_id: {'id': root_id, 'parent': root_parent, 'name': 'My 4shared', 'folder': True,
                                'size': 0, 'date': '2010-01-01T00:00:00Z', 'link': '', 'shared': False}}
        self.next_id = root_id + 1

    # The tree's methods run under its lock.
    def add(self, parent, name, folder, node_id=None, size=0, date='2011-03-05T14:07:09Z', link=None,
            shared=False):
        if parent not in self.nodes or not self.nodes[parent]['folder']:
            return None
        if node_id is None:
            node_id = self.next_id
        if node_id in self.nodes:
            return None
        self.next_id = max(self.next_id, node_id + 1)
        if link is None:
            link = '' if folder else 'http://127.0.0.1/file/%d/%s' % (node_id, name)
        self.nodes[node_id] = {'id': node_id, 'parent': parent, 'name': name, 'folder': folder,
                               'size': size, 'date': date, 'link': link, 'shared': shared}
        return node_id

    def children(self, folder_id):
        return [n for n in self.nodes.values() if n['parent'] == folder_id and n['id'] != self.root_id]

    def inside(self, node_id, folder_id):
        """True when folder_id is node_id or lies below it."""
        while folder_id in self.nodes and folder_id != self.root_id:
            if folder_id == node_id:
                return True
            folder_id = self.nodes[folder_id]['parent']
        return folder_id == node_id

    def remove(self, node_id):
        for child in self.children(node_id):
            self.remove(child['id'])
        self.nodes.pop(node_id)

    def name_taken(self, parent, name, but=None):
        return any(n['parent'] == parent and n['name'] == name and n['id'] != but for n in self.nodes.values())


class Service:
    def __init__(self, args):
        self.login = args.login
        self.password = args.password
        self.namespace = args.namespace
        self.tree = Tree(args.root_id, args.root_parent)
        self.faults = {}
        self.log = fake_service.RequestLog(args.log).write
        self.stop = threading.Event()
        self.free_space = args.free_space
        self.max_file_size = args.max_file_size
        self.uploads_folder = os.path.join(os.path.dirname(os.path.abspath(args.log)), 'uploads')
        os.makedirs(self.uploads_folder, exist_ok=True)
        self.started = {}     # id of an "uploadStartFile" -> the name and size it announced
        self.uploaded = {}    # id -> {"size", "sha256", "path"} of what its form post brought
        self.keys = set()
        self.loose_part_header = args.loose_part_header
        self.form_reply = None
        self.serve_next = None
        self.form_port = 0
        self.files_port = 0
        self.latency = args.latency_ms / 1000.0

    def take(self, name):
        with self.tree.lock:
            value = getattr(self, name)
            setattr(self, name, None)
            return value

    def take_fault(self, method):
        with self.tree.lock:
            return self.faults.pop(method, None)


# --- reading a request -----------------------------------------------------------------------

def elements(node):
    """The child elements; text between them must be white space only."""
    found = []
    for child in node.childNodes:
        if child.nodeType == child.ELEMENT_NODE:
            found.append(child)
        elif child.nodeType == child.TEXT_NODE and not child.data.strip():
            continue
        else:
            raise Problem('unexpected content in <%s>' % node.tagName)
    return found


def only_text(node):
    text = ''
    for child in node.childNodes:
        if child.nodeType != child.TEXT_NODE:
            raise Problem('<%s> holds more than text' % node.tagName)
        text += child.data
    return text


def attributes(node):
    # minidom gives an empty default namespace declaration (xmlns="") the value None.
    return [(node.attributes.item(i).name, node.attributes.item(i).value or '') for i in range(node.attributes.length)]


def expect_attributes(node, expected):
    got = sorted(attributes(node))
    if got != sorted(expected):
        raise Problem('<%s> has the attributes %r, not %r' % (node.tagName, got, expected))


def read_envelope(body, namespace):
    """(method, plain arguments, file ids, folder ids, form)."""
    if b'<!DOCTYPE' in body:
        raise Problem('a document type')
    if not body.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'):
        raise Problem('the body does not start with the XML declaration')
    try:
        doc = xml.dom.minidom.parseString(body)
    except Exception as error:  # expat's errors have no common base worth naming
        raise Problem('not XML: %s' % error)
    root = doc.documentElement
    if root.tagName == 'soapenv:Envelope':
        form, env = 'plain', 'soapenv'
        expect_attributes(root, [('xmlns:soapenv', ENV), ('xmlns:xsd', XSD), ('xmlns:xsi', XSI)])
    elif root.tagName == 'SOAP-ENV:Envelope':
        form, env = 'encoded', 'SOAP-ENV'
        expect_attributes(root, [('xmlns:SOAP-ENV', ENV), ('xmlns:xsd', XSD), ('xmlns:xsi', XSI),
                                 ('xmlns:SOAP-ENC', ENC)])
    else:
        raise Problem('the root is <%s>' % root.tagName)
    children = elements(root)
    if len(children) != 1 or children[0].tagName != env + ':Body':
        raise Problem('the envelope does not hold exactly its Body')
    body_element = children[0]
    expect_attributes(body_element, [] if form == 'plain' else [('SOAP-ENV:encodingStyle', ENC)])
    children = elements(body_element)
    if len(children) != 1:
        raise Problem('the Body does not hold exactly one method')
    method_element = children[0]
    if form == 'plain':
        if method_element.prefix:
            raise Problem('the method has a prefix')
        expect_attributes(method_element, [('xmlns', namespace)])
        method = method_element.tagName
    else:
        if method_element.prefix != 'NS1':
            raise Problem('the method is not NS1:')
        expect_attributes(method_element, [('xmlns:NS1', namespace)])
        method = method_element.localName
    if method_element.namespaceURI != namespace:
        raise Problem('the method is in the namespace %r' % method_element.namespaceURI)
    args = elements(method_element)
    plain = [a for a in args if a.tagName not in ('arg4', 'arg5')] if form == 'encoded' else args
    params = []
    for index, arg in enumerate(plain):
        if arg.tagName != 'arg%d' % index:
            raise Problem('argument %d is <%s>' % (index, arg.tagName))
        expect_attributes(arg, [('xmlns', '')])
        if arg.namespaceURI:
            raise Problem('<%s> is in a namespace' % arg.tagName)
        params.append(only_text(arg))
    file_ids, dir_ids = None, None
    if form == 'encoded':
        arrays = args[len(plain):]
        if [a.tagName for a in arrays] != ['arg4', 'arg5'] or args[:len(plain)] != plain:
            raise Problem('the encoded form does not end with arg4 and arg5')
        file_ids, dir_ids = (read_array(a) for a in arrays)
    return method, params, file_ids, dir_ids, form


def read_array(array):
    items = elements(array)
    expect_attributes(array, [('xsi:type', 'SOAP-ENC:Array'), ('SOAP-ENC:arrayType', 'xsd:long[%d]' % len(items))])
    ids = []
    for item in items:
        if item.tagName != 'item' or attributes(item):
            raise Problem('<%s> holds <%s>' % (array.tagName, item.tagName))
        text = only_text(item)
        if not re.fullmatch(r'-?[0-9]+', text):
            raise Problem('the id %r is not a number' % text)
        ids.append(int(text))
    return ids


# --- writing a reply ---------------------------------------------------------------------------

def text(value):
    return html.escape(str(value), quote=False)


def record(node, leave_out=()):
    fields = [('directory', 'true' if node['folder'] else 'false'), ('downloadLink', node['link']),
              ('id', node['id']), ('name', node['name']), ('parentId', node['parent']),
              ('shared', 'true' if node['shared'] else 'false'), ('size', node['size']), ('date', node['date'])]
    return ''.join('<%s>%s</%s>' % (k, text(v), k) for k, v in fields if k not in leave_out)


def envelope(method, namespace, inner):
    return ('<?xml version="1.0" ?><S:Envelope xmlns:S="%s"><S:Body><ns2:%sResponse xmlns:ns2="%s">%s'
            '</ns2:%sResponse></S:Body></S:Envelope>' % (ENV, method, namespace, inner, method)).encode('utf-8')


def returning(method, namespace, inner):
    return envelope(method, namespace, '<return>%s</return>' % inner)


def soap_fault(code, string):
    return ('<?xml version="1.0" ?><S:Envelope xmlns:S="%s"><S:Body><S:Fault><faultcode>S:%s</faultcode>'
            '<faultstring>%s</faultstring></S:Fault></S:Body></S:Envelope>' % (ENV, code, text(string))).encode('utf-8')


class Delayed:
    """Every answer of a handler waits the service's latency, whatever it says."""

    def send_response(self, code, message=None):
        if self.service.latency > 0:
            time.sleep(self.service.latency)
        super().send_response(code, message)


class Handler(Delayed, fake_service.Handler):
    def fault(self, code, string):
        self.send(500, soap_fault(code, string))

    def do_GET(self):
        self.send(405, b'only POST', 'text/plain')

    def read_body(self):
        lengths = self.headers.get_all('Content-Length') or []
        if len(lengths) != 1 or not lengths[0].isdigit():
            raise Problem('Content-Length %r' % lengths)
        if self.headers.get('Transfer-Encoding'):
            raise Problem('a Transfer-Encoding')
        length = int(lengths[0])
        body = self.rfile.read(length)
        if len(body) != length:
            raise Problem('the body ended before its Content-Length')
        return body

    def check_headers(self):
        if self.headers.get_all('Content-Type') != ['text/xml; charset=utf-8']:
            raise Problem('Content-Type %r' % self.headers.get_all('Content-Type'))
        if self.headers.get_all('SOAPAction') != ['']:
            raise Problem('SOAPAction %r' % self.headers.get_all('SOAPAction'))

    def do_POST(self):
        svc = self.service
        entry = {'method': None, 'params': [], 'fileIds': None, 'dirIds': None, 'problem': None, 'body': ''}
        try:
            body = self.read_body()
        except Problem as problem:
            entry['problem'] = str(problem)
            svc.log(entry)
            return self.fault('Client', str(problem))
        masked = body.decode('utf-8', 'replace')
        if svc.password:
            masked = masked.replace(text(svc.password), '***')
        entry['body'] = masked
        try:
            if self.path != PATH:
                raise Problem('the path %r' % self.path)
            self.check_headers()
            method, params, file_ids, dir_ids, form = read_envelope(body, svc.namespace)
            entry.update(method=method, params=[('***' if i == 1 else p) for i, p in enumerate(params)],
                         fileIds=file_ids, dirIds=dir_ids)
            if method not in METHODS:
                raise Problem('no method %s' % method)
            want_form, count, credentials = METHODS[method]
            if form != want_form or len(params) != count:
                raise Problem('%s takes %d arguments in the %s form' % (method, count, want_form))
        except Problem as problem:
            entry['problem'] = str(problem)
            svc.log(entry)
            return self.fault('Client', str(problem))
        svc.log(entry)
        kind, value = svc.take_fault(method) or (None, None)
        if kind == 'stall':
            svc.stop.wait(60)
            self.close_connection = True
            return
        if kind == 'soap_fault':
            return self.fault('Server', 'The service cannot do %s now' % method)
        if kind == 'http_500':
            return self.send(500, b'<html><body><h1>500 Internal Server Error</h1></body></html>', 'text/html')
        if kind == 'not_xml':
            return self.send(200, b'Service temporarily unavailable', 'text/plain')
        if kind == 'no_return':
            return self.send(200, envelope(method, svc.namespace, ''))
        if kind == 'refuse':
            return self.send(200, returning(method, svc.namespace, text(value)))
        if credentials and (params[0] != svc.login or params[1] != svc.password):
            if method == 'login':
                return self.send(200, returning(method, svc.namespace, 'Invalid login or password'))
            return self.fault('Client', 'Not signed in')
        with svc.tree.lock:
            inner = getattr(self, method)(params[2:] if credentials else params, file_ids, dir_ids,
                                          kind == 'no_parent_id')
        if inner is None:
            return self.send(200, envelope(method, svc.namespace, ''))
        if isinstance(inner, bytes):
            return self.send(500, inner)
        self.send(200, returning(method, svc.namespace, inner))

    # Each method answers the text inside "return", None for a reply without one, or the bytes
    # of a SOAP Fault. They run under the tree's lock.

    def node(self, id_text, folder=None):
        tree = self.service.tree
        node = tree.nodes.get(number(id_text))
        if node is None or (folder is not None and node['folder'] != folder):
            return None
        return node

    def login(self, args, *_):
        return ''

    def getRoot(self, args, _f, _d, no_parent):
        tree = self.service.tree
        return record(tree.nodes[tree.root_id], ('parentId',) if no_parent else ())

    def getDirInfo(self, args, _f, _d, no_parent):
        node = self.node(args[0], folder=True)
        if node is None:
            return soap_fault('Server', 'No such folder')
        return record(node, ('parentId',) if no_parent else ())

    def getItems(self, args, _f, _d, no_parent):
        node = self.node(args[0], folder=True)
        if node is None:
            return soap_fault('Server', 'No such folder')
        children = sorted(self.service.tree.children(node['id']), key=lambda n: n['id'])
        return ''.join('<item>%s</item>' % record(c, ('parentId',) if no_parent and i == 0 else ())
                       for i, c in enumerate(children))

    def delete(self, args, folder):
        tree = self.service.tree
        node = self.node(args[0], folder=folder)
        if node is None or node['id'] == tree.root_id:
            return soap_fault('Server', 'No such %s' % ('folder' if folder else 'file'))
        tree.remove(node['id'])
        self.service.started.pop(node['id'], None)
        return None

    def deleteFile(self, args, *_):
        return self.delete(args, False)

    def deleteFolder(self, args, *_):
        return self.delete(args, True)

    def rename(self, args, folder):
        tree = self.service.tree
        node = self.node(args[0], folder=folder)
        name = args[1]
        if node is None or node['id'] == tree.root_id or not name or tree.name_taken(node['parent'], name, node['id']):
            return '0'
        node['name'] = name
        return str(node['id'])

    def renameFile(self, args, *_):
        return self.rename(args, False)

    def renameFolder(self, args, *_):
        return self.rename(args, True)

    def createNewFolder(self, args, *_):
        tree = self.service.tree
        parent = self.node(args[0], folder=True)
        if parent is None:
            return '1'
        if not args[1] or tree.name_taken(parent['id'], args[1]):
            return '2'
        return str(tree.add(parent['id'], args[1], True))

    def pasteFilesDirs(self, args, file_ids, dir_ids, _):
        tree = self.service.tree
        target = self.node(args[0], folder=True)
        if target is None:
            return 'The target folder does not exist'
        if args[1] != 'false':
            return 'Only moves are taken'
        moving = [self.node(i, folder=False) for i in file_ids] + [self.node(i, folder=True) for i in dir_ids]
        if any(n is None for n in moving):
            return 'An item to move does not exist'
        if any(n['folder'] and tree.inside(n['id'], target['id']) for n in moving):
            return 'A folder cannot go inside itself'
        for n in moving:
            n['parent'] = target['id']
        return ''

    def getFreeSpace(self, args, *_):
        return str(self.service.free_space)

    def getMaxFileSize(self, args, *_):
        return str(self.service.max_file_size)

    def uploadStartFile(self, args, *_):
        svc = self.service
        if args[0] != '-1' or not re.fullmatch(r'[0-9]+', args[2]) or not args[1]:
            return soap_fault('Client', 'uploadStartFile takes "-1", a name and a decimal size')
        node_id = svc.tree.add(svc.tree.root_id, args[1], False)
        if node_id is None:
            return '0'
        svc.started[node_id] = {'name': args[1], 'size': int(args[2])}
        return str(node_id)

    def createUploadSessionKey(self, args, *_):
        if args[0] != '-1':
            return soap_fault('Client', 'createUploadSessionKey takes "-1"')
        key = secrets.token_hex(8)
        self.service.keys.add(key)
        return key

    def getNewFileDataCenter(self, args, *_):
        return str(DATA_CENTER)

    def getUploadFormUrl(self, args, *_):
        svc = self.service
        if args[0] != str(DATA_CENTER) or args[1] not in svc.keys:
            return soap_fault('Client', 'No such data centre or session key')
        return text('http://127.0.0.1:%d/upload?dc=%s&key=%s' % (svc.form_port, args[0], args[1]))

    def getDirectLink(self, args, *_):
        svc = self.service
        for node in svc.tree.nodes.values():
            if not node['folder'] and node['link'] == args[0]:
                return text('http://127.0.0.1:%d/d/%d/%s' % (svc.files_port, node['id'],
                                                             urllib.parse.quote(node['name'])))
        return ''

    def getPreviewLink(self, args, *_):
        node = self.node(args[0], folder=False)
        if node is None:
            return ''
        return text('http://127.0.0.1:%d/p/%d' % (self.service.files_port, node['id']))


# --- the form endpoint and the file server -------------------------------------------------------

PART_HEADER = re.compile(rb'Content-Disposition:form-data;resumableFileId="(-?[0-9]+)"; resumableFirstByte="0";'
                         rb'name="file_name";filename="([^"\r\n]*)"\r\nContent-type:([^\r\n]*)\r\n\r\n')
# Other clients (curl -F, for the benchmark's sake) write the part's header lines in their own
# order and case; --loose-part-header takes those when they carry the same fields.
LOOSE_PART_HEADER = re.compile(rb'(?is)(?=.*content-disposition: ?form-data;.*resumableFileId="(-?[0-9]+)";'
                               rb'.*name="file_name";filename="([^"\r\n]*)")(?=.*content-type: ?([^\r\n]*)\r\n)')
# The client writes no space after the semicolon; a space is taken too, as any form endpoint does.
BOUNDARY = re.compile(r'multipart/form-data; ?boundary=([0-9A-Za-z\'()+_,./:=?-]{1,70})')
COPY_BLOCK = 1 << 20


class TransferHandler(Delayed, fake_service.Handler):
    def handle(self):
        # A connection closed in the middle on purpose, by either side, is no fault of the fake.
        try:
            super().handle()
        except (ConnectionError, OSError):
            self.close_connection = True

    def finish(self):
        try:
            super().finish()
        except (ConnectionError, OSError):
            pass

    def do_POST(self):
        svc = self.service
        entry = {'method': 'form', 'params': [], 'path': self.path, 'problem': None, 'status': None}
        try:
            self.receive_form(entry)
        except Stalled:
            return
        except Dropped:
            svc.log(entry)
            return
        except Problem as problem:
            entry['problem'] = str(problem)
            entry['status'] = 400
            svc.log(entry)
            self.close_connection = True
            try:
                self.send(400, str(problem).encode('utf-8'), 'text/plain')
            except OSError:
                pass
            return
        svc.log(entry)

    def receive_form(self, entry):
        svc = self.service
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        if not self.path.startswith('/upload?') or query.get('key', [None])[0] not in svc.keys:
            raise Problem('the form address %r' % self.path)
        content_type = self.headers.get_all('Content-Type') or []
        entry['contentTypeHeader'] = content_type
        match = BOUNDARY.fullmatch(content_type[0]) if len(content_type) == 1 else None
        if not match:
            raise Problem('Content-Type %r' % content_type)
        boundary = match.group(1).encode('ascii')
        entry['boundary'] = boundary.decode('ascii')
        lengths = self.headers.get_all('Content-Length') or []
        if len(lengths) != 1 or not lengths[0].isdigit():
            raise Problem('Content-Length %r' % lengths)
        length = int(lengths[0])
        opening = b'--' + boundary + b'\r\n'
        if self.rfile.read(len(opening)) != opening:
            raise Problem('the body does not open with its boundary')
        if svc.loose_part_header:
            head = b''
            while not head.endswith(b'\r\n\r\n') and len(head) < 16384:
                head += self.rfile.readline(4096)
            part = LOOSE_PART_HEADER.search(head)
            if not part:
                raise Problem('the part header %r' % head)
        else:
            head = self.rfile.readline(4096) + self.rfile.readline(4096) + self.rfile.readline(4096)
            part = PART_HEADER.fullmatch(head)
            if not part:
                raise Problem('the part header %r' % head)
        entry['header'] = head.decode('utf-8', 'replace')
        file_id = int(part.group(1))
        entry['params'] = [str(file_id)]
        entry['filename'] = part.group(2).decode('utf-8', 'replace')
        entry['contentType'] = part.group(3).decode('utf-8', 'replace')
        with svc.tree.lock:
            started = svc.started.get(file_id)
        if started is None:
            raise Problem('no upload was started for the id %d' % file_id)
        closing = b'\r\n--' + boundary + b'--\r\n'
        size = length - len(opening) - len(head) - len(closing)
        if size < 0:
            raise Problem('the body is too short for its parts')
        reply = self.take_form_reply()
        if reply[0] == 'stall':
            # Half the body, then no more reading: the client's sending stops where it stands.
            left = size // 2
            while left:
                block = self.rfile.read(min(COPY_BLOCK, left))
                if not block:
                    break
                left -= len(block)
            entry['status'] = 'stalled'
            svc.log(dict(entry))
            svc.stop.wait(60)
            self.close_connection = True
            raise Stalled()
        path = os.path.join(svc.uploads_folder, '%d' % file_id)
        digest = hashlib.sha256()
        left = size
        if reply[0] == 'drop':
            left = size // 2
        with open(path, 'wb') as out:
            while left:
                block = self.rfile.read(min(COPY_BLOCK, left))
                if not block:
                    raise Problem('the body ended before its Content-Length')
                if boundary in block:
                    raise Problem('the file holds the boundary')
                digest.update(block)
                out.write(block)
                left -= len(block)
        if reply[0] == 'drop':
            entry['status'] = 'dropped'
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            raise Dropped()
        if self.rfile.read(len(closing)) != closing:
            raise Problem('the body does not close with its boundary')
        if size <= PARSED_WHOLE:
            self.parse_again(content_type[0], opening + head, path, closing, entry)
        with svc.tree.lock:
            svc.uploaded[file_id] = {'size': size, 'sha256': digest.hexdigest(), 'path': path}
            node = svc.tree.nodes.get(file_id)
            if node is not None:
                node['size'] = size
                node['path'] = path
            svc.started.pop(file_id, None)
        entry['size'] = size
        if reply[0] == '500':
            entry['status'] = 500
            return self.send(500, b'<html><body><h1>500 Internal Server Error</h1></body></html>', 'text/html')
        value = reply[1] if reply[0] == 'value' else str(file_id)
        entry['status'] = 200
        self.send(200, ('<html><body><form><input type="hidden" name="fileId" value="%s"></form></body></html>'
                        % html.escape(value)).encode('utf-8'), 'text/html')

    def take_form_reply(self):
        reply = self.service.take('form_reply')
        return reply or ('default', '')

    def parse_again(self, content_type, head, path, closing, entry):
        """Python's own parser must read the body as one file part with the same bytes."""
        with open(path, 'rb') as data:
            raw = b'Content-Type: ' + content_type.encode('ascii') + b'\r\n\r\n' + head + data.read() + closing
            data.seek(0)
            content = data.read()
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(raw)
        parts = list(message.iter_parts()) if message.is_multipart() else []
        if len(parts) != 1 or parts[0].get_param('name', header='content-disposition') != 'file_name':
            raise Problem("Python's parser does not find the one part file_name")
        if parts[0].get_content_type() != entry['contentType'].lower() and entry['contentType']:
            raise Problem("Python's parser reads the type %r" % parts[0].get_content_type())
        if parts[0].get_payload(decode=True) != content:
            raise Problem("Python's parser reads other bytes")
        entry['parsed'] = True

    def do_GET(self):
        svc = self.service
        entry = {'method': 'GET', 'params': [], 'path': self.path, 'problem': None, 'status': None}
        match = re.fullmatch(r'/(d|p)/([0-9]+)(?:/[^/]*)?', self.path)
        with svc.tree.lock:
            node = svc.tree.nodes.get(int(match.group(2))) if match else None
            source = node and node.get('preview' if match.group(1) == 'p' else 'path')
        how = svc.take('serve_next')
        if how == 'error' or not source:
            entry['status'] = 404
            svc.log(entry)
            return self.send(404, b'<html><body><h1>404 Not Found</h1></body></html>', 'text/html')
        size = os.path.getsize(source)
        entry['status'] = 200
        entry['how'] = how
        svc.log(entry)
        self.send_head(size)
        with open(source, 'rb') as data:
            if how == 'cut':
                self.connection.sendfile(data, 0, size // 2)
                self.connection.shutdown(socket.SHUT_RDWR)
            elif how == 'stall':
                self.connection.sendfile(data, 0, min(size, 16))
                svc.stop.wait(60)
            else:
                self.connection.sendfile(data)


def number(value):
    try:
        return int(value)
    except (TypeError, ValueError):
        return None


def add_files(tree, parent, count):
    """count files with names, sizes (some above 4 GiB) and dates in no order, as a real folder's
    are; the first one's id."""
    first = None
    start = datetime.datetime(2011, 3, 5, tzinfo=datetime.timezone.utc)
    for i in range(count):
        k = (i * 7919) % count
        date = (start + datetime.timedelta(seconds=k * 37)).strftime('%Y-%m-%dT%H:%M:%SZ')
        node_id = tree.add(parent, '%s %05d & more.txt' % ('File' if k % 2 else 'file', k), False,
                           size=(k * 104729) % (5 << 30), date=date)
        first = first or node_id
    return first


def command(svc, cmd):
    tree = svc.tree
    answer = {}
    kind = cmd['cmd']
    if kind == 'root':
        answer['id'] = tree.root_id
    elif kind in ('folder', 'file'):
        with tree.lock:
            answer['id'] = tree.add(cmd['parent'], cmd['name'], kind == 'folder', cmd.get('id'),
                                    cmd.get('size', 0), cmd.get('date', '2011-03-05T14:07:09Z'),
                                    cmd.get('link'), cmd.get('shared', False))
    elif kind == 'files':
        with tree.lock:
            answer['first'] = add_files(tree, cmd['parent'], cmd['count'])
    elif kind == 'fault':
        with tree.lock:
            svc.faults[cmd['on']] = (cmd['kind'], cmd.get('value', ''))
    elif kind == 'content':
        with tree.lock:
            node = tree.nodes[cmd['id']]
            node['path'] = cmd['path']
            if 'preview' in cmd:
                node['preview'] = cmd['preview']
    elif kind == 'form':
        with tree.lock:
            svc.form_reply = (cmd['kind'], cmd.get('value', ''))
    elif kind == 'serve':
        with tree.lock:
            svc.serve_next = cmd['kind']
    elif kind == 'upload':
        with tree.lock:
            answer = dict(svc.uploaded.get(cmd['id'], {}))
    elif kind == 'tree':
        with tree.lock:
            answer['nodes'] = list(tree.nodes.values())
    else:
        answer['error'] = 'unknown command'
    return answer


def seeds(folder):
    """The replies the service gives, written one a file: the fuzz target's seeds."""
    import os
    namespace = 'http://api.soap.shared.pmstation.com/'
    tree = Tree(5000000000, 0)
    docs = tree.add(tree.root_id, 'Docs & Notes', True)
    film = tree.add(tree.root_id, 'Film.mkv', False, node_id=9007199254740993, size=3221225472, shared=True)
    tree.add(docs, 'odd date.txt', False, size=5, date='2011-03-05T14:07:09.5Z')
    root = tree.nodes[tree.root_id]
    items = lambda folder, leave=(): ''.join('<item>%s</item>' % record(c, leave) for c in tree.children(folder))
    replies = {
        'login': returning('login', namespace, ''),
        'login-refused': returning('login', namespace, 'Invalid login or password'),
        'getRoot': returning('getRoot', namespace, record(root)),
        'getRoot-no-parent': returning('getRoot', namespace, record(root, ('parentId',))),
        'getItems': returning('getItems', namespace, items(tree.root_id)),
        'getItems-no-parent': returning('getItems', namespace, items(tree.root_id, ('parentId',))),
        'getItems-empty': returning('getItems', namespace, ''),
        'getDirInfo': returning('getDirInfo', namespace, record(tree.nodes[docs])),
        'renameFile': returning('renameFile', namespace, str(film)),
        'createNewFolder-refused': returning('createNewFolder', namespace, '2'),
        'pasteFilesDirs': returning('pasteFilesDirs', namespace, ''),
        'deleteFile': envelope('deleteFile', namespace, ''),
        'fault': soap_fault('Server', 'The service cannot do getItems now'),
        'two-returns': envelope('getItems', namespace, '<return>%s</return><return/>' % items(docs)),
    }
    os.makedirs(folder, exist_ok=True)
    for name, body in replies.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(body)


def items_reply(count, reply_path, names_path):
    """The service's getItems reply for a folder of count files, and their names a line each."""
    namespace = 'http://api.soap.shared.pmstation.com/'
    tree = Tree(5000000000, 0)
    add_files(tree, tree.root_id, count)
    children = tree.children(tree.root_id)
    with open(reply_path, 'wb') as out:
        out.write(returning('getItems', namespace, ''.join('<item>%s</item>' % record(c) for c in children)))
    with open(names_path, 'w', encoding='utf-8') as out:
        out.writelines(c['name'] + '\n' for c in children)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'seeds':
        return seeds(sys.argv[2])
    if len(sys.argv) == 5 and sys.argv[1] == 'items':
        return items_reply(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    parser = argparse.ArgumentParser()
    parser.add_argument('--log', required=True)
    parser.add_argument('--login', required=True)
    parser.add_argument('--password', required=True)
    parser.add_argument('--namespace', required=True)
    parser.add_argument('--root-id', type=int, default=1000)
    parser.add_argument('--root-parent', type=int, default=0)
    parser.add_argument('--loose-part-header', action='store_true')
    parser.add_argument('--free-space', type=int, default=15 << 30)
    parser.add_argument('--max-file-size', type=int, default=2 << 40)
    parser.add_argument('--latency-ms', type=float, default=0)
    args = parser.parse_args()
    svc = Service(args)
    form = fake_service.serve(TransferHandler, svc, 'form')
    svc.form_port = form.server_address[1]
    files = fake_service.serve(TransferHandler, svc, 'files')
    svc.files_port = files.server_address[1]
    server = fake_service.serve(Handler, svc)
    fake_service.run_commands(lambda cmd: command(svc, cmd), svc.stop)
    for each in (server, form, files):
        each.shutdown()


if __name__ == '__main__':
    main()
