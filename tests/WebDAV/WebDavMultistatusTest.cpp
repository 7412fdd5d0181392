/*
 * Feeds WebDAV multistatus bodies to the reader without any network and compares the entries it
 * returns. Small builders put the XML together, and a helper pushes it through the reader in
 * pieces, then asks for the result. That result has two kinds of outcome: a list, which may be
 * empty, or no value when the body is not a complete multistatus. The tests cover correct values,
 * the many spellings servers use, malformed input, and entities that would grow without limit.
 */
#include "WebDAV/WebDavMultistatus.h"

#include <gtest/gtest.h>

using remote::Entry;
using WebDavMultistatus::Reader;

namespace {

// The folder being listed. A response for this very path is left out of the result, and other
// names are given relative to it.
const QString kFolder = QStringLiteral("/dav/docs/");

// Feeds the body `step` bytes at a time, as a slow network would hand it over.
std::optional<QList<Entry>> read(const QByteArray& body, qsizetype step = 0)
{
    // A step of zero hands over the whole body at once. An empty body feeds nothing, so the
    // verdict on it comes from finish alone.
    Reader reader(kFolder);
    if (step <= 0)
        step = std::max<qsizetype>(body.size(), 1);
    // Feeding stops at the first refusal, yet finish is still asked: after a refused piece it has
    // to report failure, not the entries gathered so far.
    for (qsizetype at = 0; at < body.size(); at += step)
        if (!reader.feed(body.mid(at, step)))
            break;
    return reader.finish();
}

QByteArray multistatus(const QByteArray& responses)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" + responses
           + "</D:multistatus>";
}

// One response with a single propstat. The href goes in as it stands, so callers encode it
// themselves, or leave it raw to test just that.
QByteArray response(const QByteArray& href, const QByteArray& props, const QByteArray& status = "HTTP/1.1 200 OK")
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props + "</D:prop><D:status>" + status
           + "</D:status></D:propstat></D:response>";
}

Entry entry(const QString& href, const QString& length, const QString& date)
{
    Entry e;
    e.href = href;
    e.contentLength = length;
    e.lastModified = date;
    return e;
}

} // namespace

TEST(WebDavMultistatusTest, OneEntryPerResponseWithItsOwnValues)
{
    // As Apache answers, with the folder itself first, then a file and a folder that has no
    // length: the folder must not take the file's.
    const QByteArray apache = multistatus(
        response("/dav/docs/", "<D:resourcetype><D:collection/></D:resourcetype>"
                               "<D:getlastmodified>Fri, 04 Mar 2011 05:06:07 GMT</D:getlastmodified>")
        + response("/dav/docs/a.txt", "<D:getcontentlength>2048</D:getcontentlength>"
                                      "<D:creationdate>2011-03-04T05:06:07Z</D:creationdate>"
                                      "<lp1:getlastmodified xmlns:lp1=\"DAV:\">Sat, 05 Mar 2011 06:07:08 GMT</lp1:getlastmodified>")
        + response("/dav/docs/sub/", "<D:resourcetype><D:collection/></D:resourcetype>"));
    // Three responses give two entries, as the folder itself is dropped. The file's creation date
    // gives way to the modification date that follows it, even though that element uses another
    // prefix bound to the same namespace.
    const QList<Entry> expected{entry("a.txt", "2048", "Sat, 05 Mar 2011 06:07:08 GMT"), entry("sub/", "", "")};
    // Whole, and a byte at a time: the pieces may cut names and tags anywhere.
    EXPECT_EQ(read(apache), expected);
    // The same list must come out, so the reader has to carry unfinished names, tags and values
    // over from one piece to the next.
    EXPECT_EQ(read(apache, 1), expected);
}

TEST(WebDavMultistatusTest, ServersSpellTheirAnswersInManyWays)
{
    // In creation and modification dates of the ISO form, the "T" and the "Z" each become a blank,
    // which explains the blank at the end of the expected values. Of two dates, the one further
    // down the document counts. A propstat without a status is taken as successful. Names are
    // judged after decoding: "%2e%2e" is ".." and "a%2Fb" is "a/b", so both are dropped while "ok"
    // beside them stays.
    const struct {
        const char* what;
        QByteArray body;
        QList<Entry> entries;
    } cases[] = {
        {"two propstats per response, the second one failed",
         multistatus("<D:response><D:href>/dav/docs/b.bin</D:href>"
                      "<D:propstat><D:prop><D:getcontentlength>7</D:getcontentlength></D:prop>"
                      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                      "<D:propstat><D:prop><D:getcontentlength/><D:creationdate/></D:prop>"
                      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>"),
         {entry("b.bin", "7", "")}},
        {"two successful propstats: the later date wins",
         multistatus("<D:response><D:href>/dav/docs/c</D:href>"
                     "<D:propstat><D:prop><D:getlastmodified>Fri, 04 Mar 2011 05:06:07 GMT</D:getlastmodified>"
                     "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                     "<D:propstat><D:prop><D:creationdate>2011-03-04T05:06:07Z</D:creationdate>"
                     "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"),
         {entry("c", "", "2011-03-04 05:06:07 ")}},
        {"absolute hrefs with scheme and host",
         multistatus(response("http://127.0.0.1:9/dav/docs/", "")
                     + response("http://127.0.0.1:9/dav/docs/My%20File%25.txt",
                                "<D:getcontentlength>3</D:getcontentlength>")),
         {entry("My File%.txt", "3", "")}},
        {"another prefix, no namespace prefix, a modification date",
         "<multistatus xmlns=\"DAV:\"><response><href>/dav/docs/n.txt</href><propstat><prop>"
         "<modificationdate>2012-01-02T03:04:05Z</modificationdate></prop></propstat></response></multistatus>",
         {entry("n.txt", "", "2012-01-02 03:04:05 ")}},
        {"a folder whose href lacks its final slash is still a folder",
         multistatus(response("/dav/docs/plain", "<D:resourcetype><D:collection/></D:resourcetype>")),
         {entry("plain/", "", "")}},
        {"a lock's href inside a property is not the response's",
         multistatus("<D:response><D:href>/dav/docs/locked.txt</D:href><D:propstat><D:prop><D:lockdiscovery>"
                     "<D:activelock><D:locktoken><D:href>opaquelocktoken:e71d4fae</D:href></D:locktoken>"
                     "</D:activelock></D:lockdiscovery></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                     "</D:response>"),
         {entry("locked.txt", "", "")}},
        {"names that would leave the folder are dropped",
         multistatus(response("/dav/docs/..", "") + response("/dav/docs/%2e%2e/", "")
                     + response("/dav/docs/a%2Fb", "") + response("/dav/docs/ok", "")),
         {entry("ok", "", "")}},
        {"an empty multistatus", multistatus(""), {}},
    };
    for (const auto& c : cases) {
        const std::optional<QList<Entry>> entries = read(c.body);
        // No value and an empty list are different answers: the last row must give a list without
        // entries, not a failure. The assertion also guards the dereference below.
        ASSERT_TRUE(entries) << c.what;
        EXPECT_EQ(*entries, c.entries) << c.what;
    }
}

TEST(WebDavMultistatusTest, WhatIsNoWellFormedMultistatusFails)
{
    // The cut at 60 bytes falls inside the root's start tag: the declaration and its line break
    // take 39 bytes, the tag another 30. The document with the error root is well-formed, so it
    // fails by its root element alone. In the last row a complete multistatus is spoiled by what
    // follows it.
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"an empty body", ""},
        {"an HTML error page", "<html><body><h1>Not Found</h1><br></body></html>"},
        {"cut short", multistatus(response("/dav/docs/a", "")).left(60)},
        {"mismatched tags", "<D:multistatus xmlns:D=\"DAV:\"><D:response></D:multistatus>"},
        {"another document", "<?xml version=\"1.0\"?><error xmlns=\"DAV:\"/>"},
        {"an entity that is never declared", multistatus(response("/dav/docs/&x;", ""))},
        {"text after the document", multistatus("") + "<more/>"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(read(c.body)) << c.what;
}

TEST(WebDavMultistatusTest, EntitiesAreNotExpanded)
{
    // A document that would grow to gigabytes if its entities were expanded.
    QByteArray doctype = "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Each entity holds ten references to the one before, so "b" is ten times "&a;". The ten steps
    // from "b" to "k" multiply the text of "a" by ten each time, which makes ten thousand million
    // copies if "&k;" is expanded.
    for (char c = 'b'; c <= 'k'; ++c)
        doctype += QByteArray("<!ENTITY ") + c + " \"" + QByteArray(10, '&').replace("&", QByteArray("&") + char(c - 1) + ";") + "\">";
    doctype += "]>";
    const std::optional<QList<Entry>> entries =
        read(doctype + "<D:multistatus xmlns:D=\"DAV:\">" + response("/dav/docs/&k;", "") + "</D:multistatus>");
    // Both answers are accepted: the reader may refuse the document, or it may return entries as
    // long as their names stay short. Only an expanded name fails the test.
    if (entries)
        for (const Entry& e : *entries)
            EXPECT_LT(e.href.size(), 1024);
}
