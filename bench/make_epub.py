#!/usr/bin/env python3
# Writes an ePub of N short chapters, as the readers' benchmarks open it:
#   make_epub.py <book.epub> <chapters>
import sys
import zipfile

path, count = sys.argv[1], int(sys.argv[2])
chapter = ('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
           '<head><title>Chapter {n}</title></head><body><h1>Chapter {n}</h1>'
           '<p>The text of chapter {n}, long enough to be a paragraph a person reads.</p></body></html>')
items = ''.join(f'<item id="c{n}" href="text/c{n}.xhtml" media-type="application/xhtml+xml"/>' for n in range(count))
refs = ''.join(f'<itemref idref="c{n}"/>' for n in range(count))
package = ('<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
           'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">bench</dc:identifier>'
           f'<dc:title>Bench</dc:title><dc:language>en</dc:language></metadata><manifest>{items}</manifest><spine>{refs}</spine></package>')
container = ('<?xml version="1.0"?>\n<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as book:
    book.writestr(zipfile.ZipInfo('mimetype'), 'application/epub+zip')
    book.writestr('META-INF/container.xml', container)
    book.writestr('OEBPS/content.opf', package)
    for n in range(count):
        book.writestr(f'OEBPS/text/c{n}.xhtml', chapter.format(n=n))
