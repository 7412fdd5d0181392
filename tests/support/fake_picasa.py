#!/usr/bin/env python3
"""A Google Data photo-album service (feeds of version 2) on 127.0.0.1 over HTTPS for the tests and
benchmarks (standard library only). Once it listens it prints "port N" on standard output.

One server holds the sign-in (POST /accounts/ClientLogin, service "lh2"), the data API below
/data/ and the bytes it hands out: /media/<id> (a photo's, or a video's poster frame),
/media/<id>/video (a video's) and /thumb/<id> (thumbnails, of photos and of albums). The
addresses it hands out are absolute, on the address the request named in its Host header. The
sign-in, tokens, faults, If-Match rule, upload chunks and log are fake_gdata.py's.

The API, every request with "GData-Version: 2" and a token of "lh2" (else 400 / 401):
  GET  /data/feed/api/user/<login>               the albums, paged
  GET  /data/feed/api/user/<login>/albumid/<id>  an album's photos, paged
       paged: "start-index" (from 1) and "max-results" (default and most: the page size, 1000
       unless set); a page short of the end has a "next" link
  GET  /data/feed/api/all?kind=photo&max-results=N&q=text   photos whose title or summary holds
       the text (without case), the first N, with a "next" link when there are more
  POST /data/feed/api/user/<login>               a new album: an Atom entry of the album kind
       with a title, a summary and gphoto:access ("private", "protected", "public", "all")
  PUT / DELETE /data/entry/api/user/<login>/albumid/<id>[/photoid/<id>]   an entry, If-Match its
       ETag (428 without, 412 another); a PUT takes title, summary, an album's access and a
       photo's gphoto:albumid (another album moves the photo) and answers the stored entry
  POST /data/upload/resumable/media/create-session/feed/api/user/<login>/albumid/<id>   an
       upload's session: an Atom entry (title, summary) and the upload headers; its chunks are
       PUT to the session's Location; the last is answered 201 with the new photo in the album
Media need the token too (401 without); thumbnails are public. Every body is sent with its
Content-Length.

Commands, one JSON object a line on standard input, each answered by one JSON line:
  {"cmd": "album", "title": t, "summary": s, "access": "public"}   -> {"id": id, "etag": etag}
  {"cmd": "photo", "album": id, "title": t, "summary": s, "type": "image/jpeg" or "video/mpeg4",
   "size": bytes, "width": 1024, "height": 768}                   -> {"id": id, "etag": etag}
  {"cmd": "many", "album": id, "count": N, "prefix": "photo", "size": bytes}
        N photos titled prefix00000, prefix00001 ... in the album (made in reverse title order,
        so that a list sorted by title is not the feed's order)    -> {"first": id}
  {"cmd": "albums"} / {"cmd": "photos", "album": id}   -> {"albums"/"photos": [entries]}
  {"cmd": "entry", "id": id}    -> the album or photo as the fake keeps it
  {"cmd": "touch", "id": id}    the entry changes on the service: a new ETag
  {"cmd": "page_size", "size": N}   pages hold at most N entries
  {"cmd": "sessions"}           -> {"open": N}: upload sessions not completed
  {"cmd": "expire"}             every token handed out so far answers 401 from now on
  {"cmd": "fault", "on": what, "kind": kind, "times": 1}   the next request(s) of `what` ("login",
        "feed" (a feed's first page), "next_page", "search", "post", "put", "delete", "media",
        "thumbnail", "session", "chunk") meet the fault: "error" (500), "malformed" (XML cut
        short; of a chunk: the entry at the end), "no_id" (a feed entry without id), "stall"
        (no answer), "expire" (401), "bad_auth" (403 BadAuthentication), "cut" (the stated
        length, half of the body and the connection closed; a chunk: broken off halfway),
        "range" (a chunk answered with a Range short of what was sent)
Every request is appended to --log as one JSON line: method, path, raw_path, query (decoded
pairs), if_match, version, auth ("ok", "none", "bad", "expired"), token_service, service (of a
sign-in), slug, upload_type, upload_length, content_range, content_type, length and a summary of
an Atom body (id, title, summary, kind, access, albumid). The password is never logged.
"""

import argparse
import struct
import urllib.parse
import zlib

import fake_gdata
import fake_service

ATOM = fake_gdata.ATOM
GPHOTO = 'http://schemas.google.com/photos/2007'
KIND_SCHEME = 'http://schemas.google.com/g/2005#kind'
KINDS = 'http://schemas.google.com/photos/2007#'
POST_REL = 'http://schemas.google.com/g/2005#post'
FEED_REL = 'http://schemas.google.com/g/2005#feed'
RESUMABLE_REL = 'http://schemas.google.com/g/2005#resumable-create-media'
NAMESPACES = ('xmlns="%s" xmlns:gd="http://schemas.google.com/g/2005" xmlns:gphoto="%s" '
              'xmlns:media="http://search.yahoo.com/mrss/" xmlns:openSearch="http://a9.com/-/spec/opensearch/1.1/"'
              % (ATOM, GPHOTO))
ACCESS = ('private', 'protected', 'public', 'all')
SESSION_PREFIX = '/data/upload/resumable/media/create-session/feed/api/user/'
SESSION_PATH = '/data/upload/resumable/media/session'
THUMB_SIZES = (72, 144, 288)
POSTER_BYTES = 2048


class Store(fake_gdata.Account):
    def __init__(self, args):
        super().__init__(args.login, args.password, ('lh2',), args.log)
        self.albums = {}   # id -> album
        self.photos = {}   # id -> photo
        self.order = []    # album ids in the order they were made
        self.next = 1000
        self.page_size = 1000

    def number(self):
        self.next += 1
        return str(self.next)

    def add_album(self, title, summary='', access='private', updated=None):
        with self.lock:
            aid = self.number()
            self.albums[aid] = {'id': aid, 'title': title, 'summary': summary, 'access': access, 'version': 1,
                                'photos': [], 'updated': updated or stamp(int(aid)),
                                'published': '2010-12-01T00:00:00.000Z'}
            self.order.append(aid)
            return self.albums[aid]

    def add_photo(self, album, title, summary='', kind='image/jpeg', size=4096, width=1024, height=768,
                  data=None, md5=None):
        with self.lock:
            if album not in self.albums:
                raise KeyError('no album %s' % album)
            pid = self.number()
            self.photos[pid] = {'id': pid, 'album': album, 'title': title, 'summary': summary, 'type': kind,
                                'size': size, 'width': width, 'height': height, 'version': 1, 'data': data,
                                'md5': md5, 'updated': stamp(int(pid)), 'published': '2010-12-01T00:00:00.000Z'}
            self.albums[album]['photos'].append(pid)
            return self.photos[pid]

    def entry(self, eid):
        return self.albums.get(eid) or self.photos.get(eid)

    def touch(self, entry):
        entry['version'] += 1
        entry['updated'] = '2012-06-01T00:00:%02d.000Z' % (entry['version'] % 60)

    def remove(self, entry):
        if entry['id'] in self.albums:
            for pid in entry['photos']:
                del self.photos[pid]
            del self.albums[entry['id']]
            self.order.remove(entry['id'])
        else:
            self.albums[entry['album']]['photos'].remove(entry['id'])
            del self.photos[entry['id']]


def stamp(number):
    return '2011-01-01T00:%02d:%02d.%03dZ' % (number // 60000 % 60, number // 1000 % 60, number % 1000)


def timestamp(entry):
    """When the photo was taken (or the album's date), in milliseconds since 1970: a second apart
    for each entry made."""
    return 1300000000000 + int(entry['id']) * 1000


def etag(entry):
    return '"%s.%d"' % (entry['id'], entry['version'])


def etag_of(entry):
    """Its ETag, never a weak one."""
    return etag(entry), False


esc = fake_gdata.esc
document = fake_gdata.document


def entry_document(xml_text):
    return fake_gdata.entry_document(xml_text, NAMESPACES)


def entry_head(entry, address, kind, with_id):
    """What every entry starts with: its ETag, id (at its edit link), dates, kind, title, summary
    and its own links."""
    parts = ['<entry gd:etag="%s">' % esc(etag(entry))]
    if with_id:
        parts.append('<id>%s</id>' % address)
    return parts + ['<published>%s</published><updated>%s</updated>' % (entry['published'], entry['updated']),
                    '<category scheme="%s" term="%s%s"/>' % (KIND_SCHEME, KINDS, kind),
                    '<title type="text">%s</title><summary type="text">%s</summary>' % (esc(entry['title']),
                                                                                        esc(entry['summary'])),
                    '<link rel="self" type="application/atom+xml" href="%s"/>' % address,
                    '<link rel="edit" type="application/atom+xml" href="%s"/>' % address]


def album_xml(store, album, base, with_id=True):
    aid = album['id']
    user = urllib.parse.quote(store.login, safe='')
    feed = '%s/data/feed/api/user/%s/albumid/%s' % (base, user, aid)
    used = sum(store.photos[p]['size'] for p in album['photos'])
    parts = entry_head(album, '%s/data/entry/api/user/%s/albumid/%s' % (base, user, aid), 'album', with_id)
    parts += ['<rights type="text">%s</rights>' % album['access'],
              '<link rel="%s" type="application/atom+xml" href="%s"/>' % (FEED_REL, feed),
              '<link rel="alternate" type="text/html" href="%s/web/%s/%s"/>' % (base, user, aid),
              '<gphoto:id>%s</gphoto:id><gphoto:name>album%s</gphoto:name>' % (aid, aid),
              '<gphoto:timestamp>%d</gphoto:timestamp>' % timestamp(album),
              '<gphoto:access>%s</gphoto:access><gphoto:numphotos>%d</gphoto:numphotos>'
              % (album['access'], len(album['photos'])),
              '<gphoto:bytesUsed>%d</gphoto:bytesUsed><gphoto:user>%s</gphoto:user>' % (used, esc(store.login)),
              '<media:group><media:content url="%s/thumb/%s" type="image/jpeg" medium="image"/>' % (base, aid),
              '<media:description type="plain">%s</media:description>' % esc(album['summary']),
              '<media:thumbnail url="%s/thumb/%s" height="160" width="160"/>' % (base, aid),
              '<media:title type="plain">%s</media:title></media:group></entry>' % esc(album['title'])]
    return ''.join(parts)


def photo_xml(store, photo, base, with_id=True):
    pid, aid = photo['id'], photo['album']
    user = urllib.parse.quote(store.login, safe='')
    video = photo['type'].startswith('video/')
    dimensions = 'width="%d" height="%d"' % (photo['width'], photo['height'])
    parts = entry_head(photo, '%s/data/entry/api/user/%s/albumid/%s/photoid/%s' % (base, user, aid, pid), 'photo',
                       with_id)
    parts += ['<content type="image/jpeg" src="%s/media/%s"/>' % (base, pid),
              '<link rel="alternate" type="text/html" href="%s/web/%s/%s#%s"/>' % (base, user, aid, pid),
              '<gphoto:id>%s</gphoto:id><gphoto:albumid>%s</gphoto:albumid>' % (pid, aid),
              '<gphoto:timestamp>%d</gphoto:timestamp>' % timestamp(photo),
              '<gphoto:width>%d</gphoto:width><gphoto:height>%d</gphoto:height><gphoto:size>%d</gphoto:size>'
              % (photo['width'], photo['height'], photo['size']),
              '<media:group><media:content url="%s/media/%s" %s type="image/jpeg" medium="image"/>'
              % (base, pid, dimensions)]
    if video:
        parts.append('<media:content url="%s/media/%s/video" %s type="%s" medium="video"/>'
                     % (base, pid, dimensions, esc(photo['type'])))
    parts.append('<media:description type="plain">%s</media:description>' % esc(photo['summary']))
    for side in THUMB_SIZES:
        parts.append('<media:thumbnail url="%s/thumb/%s?s=%d" width="%d" height="%d"/>'
                     % (base, pid, side, side, side * photo['height'] // max(photo['width'], 1)))
    parts.append('<media:title type="plain">%s</media:title></media:group></entry>' % esc(photo['title']))
    return ''.join(parts)


def entry_xml(store, entry, base, with_id=True):
    return (album_xml if entry['id'] in store.albums else photo_xml)(store, entry, base, with_id)


def read_entry(body):
    """The summary of an Atom entry: id, title, summary, kind, access, albumid; None when it is none."""
    root = fake_gdata.entry_root(body)
    if root is None:
        return None
    summary = {'id': None, 'title': None, 'summary': None, 'kind': None, 'access': None, 'albumid': None}
    for child in root:
        namespace, _, name = child.tag[1:].partition('}')
        if namespace == ATOM and name == 'category' and child.get('scheme') == KIND_SCHEME \
                and summary['kind'] is None:
            term = child.get('term', '')
            summary['kind'] = term[len(KINDS):] if term.startswith(KINDS) else term
        elif namespace == ATOM and name in ('title', 'summary'):
            summary[name] = child.text or ''
        elif (namespace == ATOM and name == 'id') or (namespace == GPHOTO and name in ('access', 'albumid')):
            summary[name] = (child.text or '').strip()
    return summary


def media_bytes(photo):
    """The seed of a photo's own bytes: a photo's, or a video's poster frame and its video."""
    return fake_gdata.pattern_block('photo %s' % photo['id']), fake_gdata.pattern_block('video %s' % photo['id'])


class Handler(fake_gdata.Handler):
    VERSION = '2'
    SERVICE = 'lh2'
    MALFORMED = document('<feed %s><entry><id>x</id><title>cut' % NAMESPACES)

    def user_path(self):
        return '/data/feed/api/user/%s' % self.store.login

    # --- requests ---------------------------------------------------------------------------------

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        self.log()
        if path.startswith('/media/'):
            return self.media(path[len('/media/'):])
        if path.startswith('/thumb/'):
            return self.thumbnail(path[len('/thumb/'):])
        params = dict(query)
        if path == '/data/feed/api/all':
            return self.search(params)
        if 'start-index' in params and self.faulted('next_page'):
            return
        if self.refused('feed'):
            return
        user = self.user_path()
        if path in (user, '/data/feed/api/user/default'):
            with self.store.lock:
                entries = [self.store.albums[a] for a in self.store.order]
            return self.feed(user, entries, params, post=True)
        if path.startswith(user + '/albumid/'):
            album = self.store.albums.get(path[len(user + '/albumid/'):])
            if album is None:
                return self.text(404, 'Not Found: no such album')
            with self.store.lock:
                entries = [self.store.photos[p] for p in album['photos']]
            return self.feed(path, entries, params, post=True, album=album)
        self.text(404, 'Not Found')

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        body = self.body()
        if url.path == '/accounts/ClientLogin':
            return self.client_login(body)
        path = urllib.parse.unquote(url.path)
        summary = read_entry(body)
        self.log(summary)
        if path.startswith(SESSION_PREFIX):
            return self.create_session(path, summary)
        if self.refused('post'):
            return
        if path != self.user_path():
            return self.text(404, 'Not Found')
        if summary is None or not self.atom_sent() or summary['kind'] != 'album' or not summary['title'] \
                or summary['id'] or summary['access'] not in ACCESS:
            return self.text(400, 'Invalid request: a new album with a title and an access is expected')
        album = self.store.add_album(summary['title'], summary['summary'] or '', summary['access'])
        with self.store.lock:
            answer = album_xml(self.store, album, self.base())
        self.send(201, entry_document(answer))

    def do_PUT(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == SESSION_PATH:
            return self.chunk(url.query, self.finish_upload)
        summary = read_entry(self.body())
        self.log(summary)
        entry = self.editable('put', self.entry_at, etag_of)
        if entry is None:
            return
        if summary is None or not self.atom_sent():
            return self.text(400, 'Invalid request: an Atom entry is expected')
        with self.store.lock:
            if summary['id'] and not summary['id'].endswith('/' + entry['id']):
                return self.text(400, 'Invalid request: the entry is another one')
            if summary['title']:
                entry['title'] = summary['title']
            if summary['summary'] is not None:
                entry['summary'] = summary['summary']
            if entry['id'] in self.store.albums and summary['access']:
                if summary['access'] not in ACCESS:
                    return self.text(400, 'Invalid request: no such access %s' % summary['access'])
                entry['access'] = summary['access']
            if entry['id'] in self.store.photos and summary['albumid'] and summary['albumid'] != entry['album']:
                target = self.store.albums.get(summary['albumid'])
                if target is None:
                    return self.text(400, 'Invalid request: no album %s' % summary['albumid'])
                self.store.albums[entry['album']]['photos'].remove(entry['id'])
                target['photos'].append(entry['id'])
                entry['album'] = target['id']
            self.store.touch(entry)
            answer = entry_xml(self.store, entry, self.base())
        self.send(200, entry_document(answer))

    def do_DELETE(self):
        self.body()
        self.log()
        entry = self.editable('delete', self.entry_at, etag_of)
        if entry is None:
            return
        with self.store.lock:
            self.store.remove(entry)
        self.send(200, b'', 'text/plain')

    # --- the service ------------------------------------------------------------------------------

    def atom_sent(self):
        return self.headers.get('Content-Type', '').split(';')[0] == 'application/atom+xml'

    def entry_at(self, path):
        """The album or photo of an edit link; None for another address."""
        prefix = '/data/entry/api/user/%s/albumid/' % self.store.login
        if not path.startswith(prefix):
            return None
        parts = path[len(prefix):].split('/')
        with self.store.lock:
            if len(parts) == 1:
                return self.store.albums.get(parts[0])
            if len(parts) == 3 and parts[1] == 'photoid':
                photo = self.store.photos.get(parts[2])
                return photo if photo and photo['album'] == parts[0] else None
        return None

    def page(self, entries, params):
        """The entries of the page the query asks for, and the start of the next one (None at the end)."""
        try:
            size = min(int(params.get('max-results', self.store.page_size)), self.store.page_size)
            start = int(params.get('start-index', '1'))
        except ValueError:
            return None, None
        if size < 1 or start < 1:
            return None, None
        return entries[start - 1:start - 1 + size], (start + size if start - 1 + size < len(entries) else None)

    def feed(self, address, entries, params, post=False, album=None, search=None):
        shown, next_start = self.page(entries, params)
        if shown is None:
            return self.text(400, 'Invalid request: start-index and max-results are numbers from 1')
        base = self.base()
        link = base + urllib.parse.quote(address)
        parts = ['<feed %s gd:etag="W/&quot;feed&quot;">' % NAMESPACES,
                 '<id>%s</id><updated>2012-01-01T00:00:00.000Z</updated>' % link,
                 '<title>%s</title>' % esc(album['title'] if album else search if search is not None else self.store.login),
                 '<link rel="%s" type="application/atom+xml" href="%s"/>' % (FEED_REL, link)]
        if post:
            parts.append('<link rel="%s" type="application/atom+xml" href="%s"/>' % (POST_REL, link))
        if album:
            parts.append('<link rel="%s" type="application/atom+xml" href="%s%s%s/albumid/%s"/>'
                         % (RESUMABLE_REL, base, SESSION_PREFIX, urllib.parse.quote(self.store.login, safe=''),
                            album['id']))
        if next_start is not None:
            query = dict(params, **{'start-index': next_start})
            parts.append('<link rel="next" type="application/atom+xml" href="%s?%s"/>'
                         % (link, esc(urllib.parse.urlencode(query))))
        parts.append('<openSearch:totalResults>%d</openSearch:totalResults>' % len(entries))
        fault = self.store.take_fault('feed_entry')
        with self.store.lock:
            for entry in shown:
                parts.append(entry_xml(self.store, entry, base, with_id=fault != 'no_id'))
                fault = None
        parts.append('</feed>')
        body = document(''.join(parts))
        on = 'search' if search is not None else 'next_page' if 'start-index' in params else 'feed'
        if self.store.take_fault(on + '_body') == 'cut':
            return self.cut(body)
        self.send(200, body)

    def search(self, params):
        if self.refused('search'):
            return
        if params.get('kind') != 'photo' or 'q' not in params:
            return self.text(400, 'Invalid request: kind=photo and q are required')
        words = params['q'].casefold()
        with self.store.lock:
            found = [self.store.photos[p] for a in self.store.order for p in self.store.albums[a]['photos']
                     if words in self.store.photos[p]['title'].casefold()
                     or words in self.store.photos[p]['summary'].casefold()]
        self.feed('/data/feed/api/all', found, params, search=params['q'])

    def media(self, what):
        """A photo's bytes (or a video's poster frame), a video's, or an album's cover."""
        if self.faulted('media'):
            return
        auth = self.auth()
        if auth != 'ok':
            return self.text(401, 'Token expired' if auth == 'expired' else 'Token invalid')
        pid, _, part = what.partition('/')
        photo = self.store.photos.get(pid)
        if photo is None or part not in ('', 'video') or (part == 'video' and not photo['type'].startswith('video/')):
            return self.text(404, 'Not Found')
        cut = self.store.take_fault('media_body') == 'cut'
        if photo['data'] is not None and not part:
            return self.cut(photo['data'], photo['type']) if cut else self.send(200, photo['data'], photo['type'])
        poster, video = media_bytes(photo)
        if part:
            return self.stream(photo['size'], video, photo['type'], cut)
        is_video = photo['type'].startswith('video/')
        self.stream(POSTER_BYTES if is_video else photo['size'], poster, 'image/jpeg', cut)

    def thumbnail(self, eid):
        if self.faulted('thumbnail'):
            return
        if self.store.entry(eid) is None:
            return self.text(404, 'Not Found')
        self.send(200, thumbnail_bytes(eid), 'image/png')

    # --- uploads ------------------------------------------------------------------------------

    def create_session(self, path, summary):
        if self.refused('session'):
            return
        user, _, aid = path[len(SESSION_PREFIX):].partition('/albumid/')
        if user != self.store.login or aid not in self.store.albums:
            return self.text(404, 'Not Found: no such album')
        if summary is None or not self.atom_sent() or not summary['title'] or summary['id'] \
                or summary['kind'] not in (None, 'photo'):
            return self.text(400, 'Invalid request: a new photo entry with a title is expected')
        self.open_session({'album': aid, 'title': summary['title'], 'summary': summary['summary'] or ''},
                          self.base() + SESSION_PATH)

    def finish_upload(self, session):
        try:
            photo = self.store.add_photo(session['album'], session['title'], session['summary'], session['type'],
                                         session['total'], data=session['data'], md5=session['md5'])
        except KeyError:
            return self.text(404, 'Not Found: the album went during the upload')
        if self.store.take_fault('entry') == 'malformed':
            return self.send(201, document('<entry %s><id>cut' % NAMESPACES))
        with self.store.lock:
            answer = photo_xml(self.store, photo, self.base())
        self.send(201, entry_document(answer))


def thumbnail_bytes(eid):
    """A small picture of one colour, its own for each entry: a PNG the rows can show."""
    seed = zlib.crc32(eid.encode('ascii'))
    pixel = bytes(((seed >> 16) & 0xFF, (seed >> 8) & 0xFF, seed & 0xFF))
    side = 16
    rows = b''.join(b'\x00' + pixel * side for _ in range(side))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def view(store, entry):
    shown = {k: v for k, v in entry.items() if k not in ('data', 'version')}
    shown['etag'] = etag(entry)
    return shown


def command(store, cmd):
    """The answer to one of this fake's commands; None for one of the family's (fake_gdata)."""
    kind = cmd['cmd']
    if kind == 'album':
        album = store.add_album(cmd.get('title', ''), cmd.get('summary', ''), cmd.get('access', 'private'),
                                cmd.get('updated'))
        return {'id': album['id'], 'etag': etag(album)}
    if kind == 'photo':
        photo = store.add_photo(cmd['album'], cmd.get('title', ''), cmd.get('summary', ''),
                                cmd.get('type', 'image/jpeg'), cmd.get('size', 4096), cmd.get('width', 1024),
                                cmd.get('height', 768))
        return {'id': photo['id'], 'etag': etag(photo)}
    if kind == 'many':
        ids = [store.add_photo(cmd['album'], '%s%05d' % (cmd.get('prefix', 'photo'), i), size=cmd.get('size', 4096))['id']
               for i in reversed(range(cmd['count']))]
        return {'first': ids[0] if ids else None}
    if kind == 'albums':
        with store.lock:
            return {'albums': [view(store, store.albums[a]) for a in store.order]}
    if kind == 'photos':
        with store.lock:
            return {'photos': [view(store, store.photos[p]) for p in store.albums[cmd['album']]['photos']]}
    if kind == 'entry':
        entry = store.entry(cmd['id'])
        return view(store, entry) if entry else {'error': 'no such entry'}
    if kind == 'touch':
        with store.lock:
            store.touch(store.entry(cmd['id']))
            return {'etag': etag(store.entry(cmd['id']))}
    if kind == 'page_size':
        store.page_size = cmd['size']
        return {}
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tls-cert', required=True)
    parser.add_argument('--tls-key', required=True)
    args = fake_gdata.parse_args(parser)
    store = Store(args)
    fake_gdata.serve_commands(Handler, store, lambda cmd: command(store, cmd),
                              tls=fake_service.tls_context(args.tls_cert, args.tls_key))


if __name__ == '__main__':
    main()
