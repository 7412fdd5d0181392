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
"fake_4shared.py seeds <folder>" writes the replies, one a file, as seeds of the fuzz target;
"fake_4shared.py items <count> <reply> <names>" the getItems reply of a folder of count files and
their names, a line each, for bench/fourshared_soap_vs_xmllint.sh.

Every request is appended to --log as one JSON line: the method, its arguments (the password
as "***"), the file and folder ids of the encoded form, the problem found if any, and the body
with the password masked.
"""

import argparse
import datetime
import html
import re
import sys
import threading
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
}


class Problem(Exception):
    pass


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


class Handler(fake_service.Handler):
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
            inner = getattr(self, method)(params[2:], file_ids, dir_ids, kind == 'no_parent_id')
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
    args = parser.parse_args()
    svc = Service(args)
    server = fake_service.serve(Handler, svc)
    fake_service.run_commands(lambda cmd: command(svc, cmd), svc.stop)
    server.shutdown()


if __name__ == '__main__':
    main()
