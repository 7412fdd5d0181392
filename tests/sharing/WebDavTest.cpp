// The read-only WebDAV listing on a real server, read by curl, xmllint, python's XML parser and
// rclone's WebDAV backend.
#include "ShareFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace httptest;
using sharetest::utc;

namespace {

// One line per response: href, length, "dir" or "file", creation date, modification date.
const char* kResponses = R"(
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
assert root.tag == '{DAV:}multistatus', root.tag
for r in root.findall('{DAV:}response'):
    ok = r.findall('{DAV:}propstat')[0].find('{DAV:}prop')
    text = lambda n: (ok.findtext('{DAV:}' + n) or '')
    kind = 'dir' if ok.find('{DAV:}resourcetype/{DAV:}collection') is not None else 'file'
    print('|'.join([r.findtext('{DAV:}href'), text('getcontentlength'), kind, text('creationdate'), text('getlastmodified')]))
)";

// Serves the tests below with a short path from request to comparison: share() picks what is
// shared, propfind() sends the request and splits the answer, and responses() turns the XML into
// one line per entry. Properties missing from an entry's first propstat become empty fields, so
// the root folder reads "/||dir||date".
class WebDavTest : public sharetest::ShareFixture {
protected:
    struct Answer {
        QByteArray head;
        QByteArray body;
    };
    // The dumped headers precede the body on curl's output, and two more bytes, the blank line's
    // CR LF, are skipped between them. The exit code is not checked here, so a failed request
    // shows in what the caller expects of the answer.
    Answer propfind(const QString& path)
    {
        const ToolRun r = curl({"-X", "PROPFIND", "-H", "Depth: 1", "-D", "-", url(path)});
        const QByteArray head = headOf(r.out);
        return {head, r.out.mid(head.size() + 2)};
    }
    // The lines of kResponses for a body that xmllint takes as well-formed.
    QStringList responses(const QByteArray& body)
    {
        const ToolRun lint = run("xmllint", {"--noout", "-"}, body);
        // EXPECT rather than ASSERT, which can only be used in functions returning void. After a
        // failure the parser still runs and reports its own error.
        EXPECT_EQ(lint.exitCode, 0) << lint.err.constData() << body.constData();
        const ToolRun parsed = python(kResponses, {}, body);
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err.constData();
        // Dropping empty parts removes the one after the last newline, so a listing without
        // responses gives an empty list.
        return QString::fromUtf8(parsed.out).split('\n', Qt::SkipEmptyParts);
    }
    // As the tests below show, 0 shares every document, 1 the checked ones and 2 the camera
    // folder.
    void share(int mode) { delegate->setISharedAllFiles(mode); }
};

TEST_F(WebDavTest, RootListsTheFolderThenEveryDocumentNewestFirstWithSizesAndDates)
{
    share(0);
    // Created in the order 2010, 2012, 2011, which is neither the expected order nor its reverse,
    // so the listing has to be sorted by date. The last argument of the second call checks that
    // document, which matters for mode 1.
    makeDocument("old", "txt", utc(2010, 1, 22, 18, 0, 14), "12345");
    makeDocument("new", "pdf", utc(2012, 3, 4, 5, 6, 7), "1234567", true);
    Attachment* big = makeDocument("A&B <big>", "mov", utc(2011, 11, 30, 23, 59, 59), "");
    // A sparse file of 3 GiB: its size must not wrap at 32 bits.
    QFile(MyStringsExp::getFilePathForAttachment(*big)).resize(3LL << 30);

    const Answer a = propfind("/");
    EXPECT_TRUE(a.head.startsWith("HTTP/1.1 207 "));
    EXPECT_EQ(headerValue(a.head, "Content-Type"), "text/xml; charset=\"utf-8\"");
    // Each address is the creation time in seconds plus the ending, so a name such as "A&B <big>"
    // appears nowhere: 2011-11-30T23:59:59Z gives /1322697599.mov.
    EXPECT_EQ(responses(a.body),
              (QStringList{"/||dir||Fri, 22 Jan 2010 18:00:14 GMT",
                           "/1330837567.pdf|7|file|2012-03-04T05:06:07Z|Sun, 04 Mar 2012 05:06:07 GMT",
                           "/1322697599.mov|3221225472|file|2011-11-30T23:59:59Z|Wed, 30 Nov 2011 23:59:59 GMT",
                           "/1264183214.txt|5|file|2010-01-22T18:00:14Z|Fri, 22 Jan 2010 18:00:14 GMT"}));

    // Mode 1 shares the checked documents only; a missing file is still listed, as empty.
    share(1);
    // Only the file goes; the document's record stays. The dates expected below are therefore
    // those of the record, while the size falls to 0.
    QFile::remove(root + "/1330837567.pdf");
    EXPECT_EQ(responses(propfind("/").body),
              (QStringList{"/||dir||Fri, 22 Jan 2010 18:00:14 GMT",
                           "/1330837567.pdf|0|file|2012-03-04T05:06:07Z|Sun, 04 Mar 2012 05:06:07 GMT"}));
    // Only the root is a listing.
    const Answer own = propfind("/1330837567.pdf");
    EXPECT_TRUE(own.head.startsWith("HTTP/1.1 207 "));
    // The answer is still a well-formed multistatus with status 207, only without any response in
    // it.
    EXPECT_TRUE(responses(own.body).isEmpty());
}

TEST_F(WebDavTest, RcloneListsAndCopiesTheDocuments)
{
    share(0);
    makeDocument("a", "txt", utc(2010, 1, 22, 18, 0, 14), "first text\n");
    makeDocument("b", "bin", utc(2015, 6, 7, 8, 9, 10), QByteArray(300000, 'b'));
    // The remote is described wholly by these options, with no configured name. A single try each
    // means that a failing request ends the command instead of being repeated.
    const QStringList remote{"--webdav-url", url("/"), "--low-level-retries", "1", "--retries", "1"};

    const ToolRun listed = run("rclone", QStringList{"lsjson", ":webdav:"} + remote);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.constData();
    QMap<QString, QPair<qint64, QString>> seen;
    // Keyed by path, so the comparison does not depend on the order in which rclone prints the
    // entries.
    for (const QJsonValue& v : QJsonDocument::fromJson(listed.out).array())
        seen.insert(v["Path"].toString(), {v["Size"].toInteger(), v["ModTime"].toString()});
    // The 11 bytes are the ten characters of "first text" and its newline. The modification times
    // rclone sees equal the documents' creation times.
    const QMap<QString, QPair<qint64, QString>> expected{{"1264183214.txt", {11, "2010-01-22T18:00:14Z"}},
                                                         {"1433664550.bin", {300000, "2015-06-07T08:09:10Z"}}};
    EXPECT_EQ(seen, expected);

    // The folder and the copies in it are removed when this object goes out of scope.
    QTemporaryDir into;
    const ToolRun copied = run("rclone", QStringList{"copy", ":webdav:", into.path()} + remote);
    ASSERT_EQ(copied.exitCode, 0) << copied.err.constData();
    QFile file(into.filePath("1433664550.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(300000, 'b'));
}

class CameraFolderDavTest : public WebDavTest {
protected:
    // The base runs first, before the steps that use the fixture's delegate and pictures folder.
    // The Album folders are made before a file is put there, because opening a file creates no
    // folders.
    void SetUp() override
    {
        WebDavTest::SetUp();
        share(2);
        put("IMG_0001.JPG", "jpeg bytes", utc(2013, 2, 3, 4, 5, 6));
        put("a & b <c>.mov", "movie", utc(2014, 1, 1, 0, 0, 0));
        put("Ünïcode 100%.png", "png", utc(2014, 1, 1, 0, 0, 1));
        QDir(pictures).mkpath("Album/inner");
        put("Album/inside.jpg", "x", utc(2014, 1, 1, 0, 0, 2));
        // Hidden, as in the library: neither listed nor fetched.
        put(".secret.jpg", "hidden", utc(2014, 1, 1, 0, 0, 3));
    }
    void put(const QString& name, const QByteArray& bytes, const QDateTime& date)
    {
        QFile file(pictures + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Buffered bytes must reach the file before its time is set, since a later write at
        // closing would move the modification time to now. The file also has to be open for
        // setFileTime to work.
        file.flush();
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    }
};

TEST_F(CameraFolderDavTest, TheRootHoldsOneFolderWhoseFilesAreTheSavedPhotosFolder)
{
    EXPECT_EQ(responses(propfind("/").body), QStringList{"/100APPLE/||dir||Fri, 22 Jan 2010 18:00:14 GMT"});

    QStringList listed = responses(propfind("/100APPLE/").body);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"/100APPLE/%C3%9Cn%C3%AFcode%20100%25.png|3|file|2014-01-01T00:00:01Z|"
                                   "Wed, 01 Jan 2014 00:00:01 GMT",
                                   "/100APPLE/IMG_0001.JPG|10|file|2013-02-03T04:05:06Z|Sun, 03 Feb 2013 04:05:06 GMT",
                                   "/100APPLE/a%20%26%20b%20%3Cc%3E.mov|5|file|2014-01-01T00:00:00Z|"
                                   "Wed, 01 Jan 2014 00:00:00 GMT"}))
        << "files only, no album folder, names escaped";

    // Unlike a document of the library, a file here answers a request for itself with its own
    // entry.
    EXPECT_EQ(responses(propfind("/100APPLE/IMG_0001.JPG").body),
              QStringList{"/100APPLE/IMG_0001.JPG|10|file|2013-02-03T04:05:06Z|Sun, 03 Feb 2013 04:05:06 GMT"});
    EXPECT_TRUE(responses(propfind("/100APPLE/Album").body).isEmpty()) << "another folder lists nothing";
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/100APPLE/.secret.jpg")}).out, "404");
}

TEST_F(CameraFolderDavTest, AFileOfThreeGibibytesKeepsItsSizeAndItsFarBytes)
{
    QFile big(pictures + "/big.mov");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Three bytes written from offset 3221225470 end at 3221225472, so the file is 3221225473
    // bytes long and the text straddles the 3 GiB mark. The space before it need not be filled.
    ASSERT_TRUE(big.seek((3LL << 30) - 2));
    big.write("end");
    big.close();
    const QStringList listed = responses(propfind("/100APPLE/big.mov").body);
    ASSERT_EQ(listed.size(), 1);
    // The modification date is the moment of writing, so only the part up to the kind is compared.
    EXPECT_TRUE(listed[0].startsWith("/100APPLE/big.mov|3221225473|file|"));
    // The open-ended range asks for the last three bytes, and curl prints the status after the
    // body, hence "end 206".
    const ToolRun tail = curl({"-H", "Range: bytes=3221225470-", "-w", " %{http_code}", url("/100APPLE/big.mov")});
    EXPECT_EQ(tail.out, "end 206");
}

TEST_F(CameraFolderDavTest, TargetsThatNameNothingInsideTheFolderAnswer404)
{
    // Among these are paths that climb out of the folder, plainly or with encoded dots, a name
    // that merely begins with the folder's name, and a hidden file that does exist on disk.
    for (const char* target : {"/DCIM/", "/100APPLE/missing.jpg", "/100APPLE/../Pictures/", "/100APPLE/%2e%2e/",
                               "/100APPLE/../../../etc/passwd", "/100APPLEX/", "/100APPLE/.secret.jpg"}) {
        SCOPED_TRACE(target);
        // Without --path-as-is curl would resolve the ../ parts itself, and the server would never
        // see them.
        const ToolRun r = curl({"--path-as-is", "-X", "PROPFIND", "-o", "/dev/null", "-w", "%{http_code}", url(target)});
        EXPECT_EQ(r.out, "404");
    }
}

TEST_F(CameraFolderDavTest, RcloneListsTheCameraFolderAndCopiesAFileWhole)
{
    const QStringList remote{"--webdav-url", url("/"), "--low-level-retries", "1", "--retries", "1"};
    // With -R rclone descends into 100APPLE, which works only if the root's answer marks it as a
    // folder.
    const ToolRun listed = run("rclone", QStringList{"lsjson", "-R", ":webdav:"} + remote);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.constData();
    QStringList paths;
    for (const QJsonValue& v : QJsonDocument::fromJson(listed.out).array())
        paths << v["Path"].toString() + ":" + QString::number(v["Size"].toInteger());
    paths.sort();
    // rclone gives a folder the size -1. That entry sorts last because a slash comes before a
    // colon, and the decoded Ü now follows the plain letters.
    EXPECT_EQ(paths, (QStringList{"100APPLE/IMG_0001.JPG:10", "100APPLE/a & b <c>.mov:5", "100APPLE/Ünïcode 100%.png:3",
                                  "100APPLE:-1"}));

    QTemporaryDir into;
    const ToolRun copied = run("rclone", QStringList{"copy", ":webdav:", into.path()} + remote);
    ASSERT_EQ(copied.exitCode, 0) << copied.err.constData();
    // The copy recreates the folder locally and uses the decoded name, so the escaped address led
    // back to the right file.
    QFile file(into.filePath("100APPLE/a & b <c>.mov"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "movie");
}

} // namespace
