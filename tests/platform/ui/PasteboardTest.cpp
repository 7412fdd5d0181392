/*
 * Checks the pasteboard from inside and from outside the process. PasteboardTest compares what
 * Pasteboard returns with what Qt's clipboard holds; PasteboardOnDisplayTest lets a second process
 * own the clipboard of a private X server and reads it with xclip. Pasteboard names its data by
 * type identifiers and the clipboard by MIME types, so the mapping between them runs through all
 * the tests. On the display, own() must have succeeded before xclip() has anything to read, and
 * the owner must stay alive during the read.
 */
#include "platform/ui/Pasteboard.h"

#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStringDecoder>
#include <gtest/gtest.h>

using ui::Pasteboard;
using ui::PasteboardError;

namespace {

// Encodes a small picture in memory. The tests keep the result in a variable and compare against
// it, so what counts is that the bytes come back unchanged, not what the picture shows.
QByteArray jpegBytes()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Qt may return no data object at all, so an empty one stands in and callers need no null check.
// The reference is good only until the clipboard next changes.
const QMimeData& clipboardData()
{
    static const QMimeData empty;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? *data : empty;
}

class PasteboardTest : public ::testing::Test {
protected:
    // The clipboard belongs to the whole process, so what an earlier test left there would
    // otherwise show up in this one.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
};

TEST_F(PasteboardTest, TypeIdentifiersMapToMimeTypesAndBack)
{
    // Rows are checked in both directions, so a row must map one to one. The last two cover types
    // outside the table of known ones: an unknown identifier gets the prefix "application/x-", and
    // a name that is already a MIME type passes through as it is.
    const struct {
        const char* identifier;
        const char* mime;
    } cases[] = {
        {"com.apple.quicktime-movie", "video/quicktime"},
        {"public.jpeg", "image/jpeg"},
        {"public.gif", "image/gif"},
        {"public.png", "image/png"},
        {"com.adobe.pdf", "application/pdf"},
        {"com.microsoft.powerpoint.ppt", "application/vnd.ms-powerpoint"},
        {"com.microsoft.word.doc", "application/msword"},
        {"com.microsoft.excel.xls", "application/vnd.ms-excel"},
        {"public.utf8-plain-text", "text/plain;charset=utf-8"},
        {"org.example.sketch", "application/x-org.example.sketch"},
        {"text/html", "text/html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(Pasteboard::mimeTypeForPasteboardType(QString::fromLatin1(c.identifier)), QString::fromLatin1(c.mime));
        EXPECT_EQ(Pasteboard::pasteboardTypeForMimeType(QString::fromLatin1(c.mime)), QString::fromLatin1(c.identifier));
    }
    // Text another program offers reads as our text type, whatever case its MIME type has.
    EXPECT_EQ(Pasteboard::pasteboardTypeForMimeType(QStringLiteral("text/plain")), QStringLiteral("public.utf8-plain-text"));
    EXPECT_EQ(Pasteboard::pasteboardTypeForMimeType(QStringLiteral("Image/JPEG")), QStringLiteral("public.jpeg"));
}

TEST_F(PasteboardTest, AJpegGoesOnTheClipboardAsImageJpegWithTheFilesBytes)
{
    const QByteArray jpeg = jpegBytes();
    ASSERT_TRUE(pasteboard.setDataForPasteboardType(jpeg, QStringLiteral("public.jpeg")).has_value());

    // Equality of the bytes shows that the JPEG was passed on as it was; decoding and encoding it
    // again would normally change them.
    EXPECT_EQ(clipboardData().data(QStringLiteral("image/jpeg")), jpeg);
    EXPECT_EQ(pasteboard.dataForPasteboardType(QStringLiteral("public.jpeg")), jpeg);
    EXPECT_EQ(pasteboard.pasteboardTypes(), QStringList{QStringLiteral("public.jpeg")});
    // A type that is not on offer gives a null array, which isNull() tells apart from data that is
    // present but empty.
    EXPECT_TRUE(pasteboard.dataForPasteboardType(QStringLiteral("public.png")).isNull());
    EXPECT_TRUE(pasteboard.string().isNull());
}

TEST_F(PasteboardTest, TextIsOfferedAsUtf8AndAsPlainText)
{
    // A Latin-1 document, decoded by whoever copies it, reaches the clipboard as UTF-8.
    const QByteArray latin1("Cr\xe8me br\xfbl\xe9" "e, 5\xa0\x80");
    // Latin-1 maps a byte to the code point of the same value: 0xE8 becomes U+00E8, which toUtf8()
    // then writes as C3 A8.
    const QString text = QStringDecoder(QStringDecoder::Latin1).decode(latin1);
    ASSERT_TRUE(pasteboard.setDataForPasteboardType(text.toUtf8(), QStringLiteral("public.utf8-plain-text")).has_value());

    EXPECT_EQ(clipboardData().data(QStringLiteral("text/plain;charset=utf-8")), text.toUtf8());
    EXPECT_EQ(clipboardData().text(), text);
    EXPECT_EQ(pasteboard.string(), text);
    EXPECT_EQ(pasteboard.dataForPasteboardType(QStringLiteral("public.utf8-plain-text")), text.toUtf8());
    // The clipboard offers the text in more than one form, yet these must read back as a single
    // type.
    EXPECT_EQ(pasteboard.pasteboardTypes(), QStringList{QStringLiteral("public.utf8-plain-text")});

    // Text put there by another program, as plain text only, reads under the same type.
    auto* foreign = new QMimeData;
    foreign->setText(QStringLiteral("d\u00e9j\u00e0"));
    // The clipboard takes ownership of `foreign`, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(foreign);
    // The two accented letters, U+00E9 and U+00E0, arrive as C3 A9 and C3 A0.
    EXPECT_EQ(pasteboard.dataForPasteboardType(QStringLiteral("public.utf8-plain-text")), QByteArray("d\xc3\xa9j\xc3\xa0"));
}

TEST_F(PasteboardTest, SeveralRepresentationsAtOnce)
{
    const QByteArray jpeg = jpegBytes();
    ASSERT_TRUE(pasteboard
                    .setItems({{QStringLiteral("public.jpeg"), jpeg},
                               {QStringLiteral("public.utf8-plain-text"), QByteArray("caption")},
                               {QStringLiteral("org.example.sketch"), QByteArray("\x00\x01", 2)}})
                    .has_value());
    EXPECT_EQ(pasteboard.dataForPasteboardType(QStringLiteral("public.jpeg")), jpeg);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("caption"));
    // The length is given because the data starts with a zero byte; taken as a C string it would
    // be empty.
    EXPECT_EQ(clipboardData().data(QStringLiteral("application/x-org.example.sketch")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(pasteboard.pasteboardTypes().size(), 3);
}

TEST_F(PasteboardTest, RefusedDataLeavesTheClipboardAsItWas)
{
    pasteboard.setString(QStringLiteral("kept"));
    // In the first row 0xE8 opens a three-byte UTF-8 sequence, but "m" cannot continue one, so the
    // bytes are not UTF-8. The last row shows that a caller may not choose a charset through the
    // type.
    const struct {
        const char* what;
        QByteArray data;
        QString type;
        PasteboardError error;
    } cases[] = {
        {"Latin-1 bytes as UTF-8 text", QByteArray("Cr\xe8me"), QStringLiteral("public.utf8-plain-text"),
         PasteboardError::NotUtf8Text},
        {"no type", QByteArray("x"), QString(), PasteboardError::InvalidType},
        {"a type with a space", QByteArray("x"), QStringLiteral("public jpeg"), PasteboardError::InvalidType},
        {"a type with parameters", QByteArray("x"), QStringLiteral("text/plain;charset=latin1"),
         PasteboardError::InvalidType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = pasteboard.setDataForPasteboardType(c.data, c.type);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(pasteboard.string(), QStringLiteral("kept"));
    }
    // A bad representation among good ones refuses the whole entry.
    EXPECT_FALSE(pasteboard
                     .setItems({{QStringLiteral("public.jpeg"), jpegBytes()},
                                {QStringLiteral("public.utf8-plain-text"), QByteArray("\xff\xfe")}})
                     .has_value());
    // The valid JPEG must not be there either: the types still name just the text set at the
    // start, so the whole entry has to be checked before the clipboard is touched.
    EXPECT_EQ(pasteboard.pasteboardTypes(), QStringList{QStringLiteral("public.utf8-plain-text")});
}

// Other programs on a real X display: an X server of the test's own, our pasteboard holding the
// clipboard in a second process, and xclip reading it as any other program would.
class PasteboardOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With -displayfd 1 the server picks a free display number itself and writes it to its
        // standard output, so test runs side by side do not clash over a fixed number.
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        ASSERT_TRUE(server.waitForStarted()) << "Xvfb (xvfb) is needed";
        // The number is written once the server is ready for clients, so this waits for readiness
        // as well as for the number.
        ASSERT_TRUE(server.waitForReadyRead(20000));
        // Output such as "99" and a newline becomes ":99".
        display = QStringLiteral(":") + QString::fromLatin1(server.readAllStandardOutput()).trimmed();
    }
    void TearDown() override
    {
        // Closing its input is what tells the owner to quit. It goes before the server, so that it
        // does not lose its display while still running.
        owner.closeWriteChannel();
        owner.waitForFinished();
        server.terminate();
        server.waitForFinished();
    }

    // Starts the clipboard's owner with `bytes` under `type`.
    void own(const QString& type, const QByteArray& bytes)
    {
        const QString path = QDir(testsupport::currentHome()).filePath(QStringLiteral("copied"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before the owner starts, so that it finds the whole content on disk.
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // Overrides whatever platform the tests themselves run on; the owner has to be a real X
        // client for xclip to see its clipboard.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        owner.setProcessEnvironment(env);
        owner.start(QStringLiteral(TD_PASTEBOARD_OWNER), {type, path});
        ASSERT_TRUE(owner.waitForReadyRead(20000)) << owner.readAllStandardError().toStdString();
        // The owner prints "ready" when it is set up; reading the clipboard any earlier could find
        // it empty.
        ASSERT_EQ(owner.readAllStandardOutput().trimmed(), QByteArray("ready"));
    }

    // Asks for the clipboard in the one format named by `target` and returns the raw output. The
    // display is passed as an argument, since this process's own environment is not changed.
    QByteArray xclip(const QString& target)
    {
        QProcess reader;
        reader.start(QStringLiteral("xclip"), {"-display", display, "-selection", "clipboard", "-t", target, "-o"});
        EXPECT_TRUE(reader.waitForStarted()) << "xclip is needed";
        EXPECT_TRUE(reader.waitForFinished());
        return reader.readAllStandardOutput();
    }

    QProcess server;
    QProcess owner;
    QString display;
};

TEST_F(PasteboardOnDisplayTest, OtherProgramsPasteAJpegAsImageJpeg)
{
    const QByteArray jpeg = jpegBytes();
    own(QStringLiteral("public.jpeg"), jpeg);
    // TARGETS is the X request for the list of formats on offer. xclip prints one per line, so
    // after the split a whole line must match, not just part of a longer name.
    EXPECT_TRUE(xclip(QStringLiteral("TARGETS")).split('\n').contains("image/jpeg"));
    EXPECT_EQ(xclip(QStringLiteral("image/jpeg")), jpeg);
}

TEST_F(PasteboardOnDisplayTest, OtherProgramsPasteTextAsUtf8)
{
    const QString text = QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e \u20ac5");
    own(QStringLiteral("public.utf8-plain-text"), text.toUtf8());
    // The euro sign, U+20AC, lies outside Latin-1 and is E2 82 AC in UTF-8, so a detour through
    // Latin-1 would show. UTF8_STRING is the name many X programs ask for instead of a MIME type.
    EXPECT_EQ(xclip(QStringLiteral("UTF8_STRING")), text.toUtf8());
    EXPECT_EQ(xclip(QStringLiteral("text/plain;charset=utf-8")), text.toUtf8());
}

} // namespace
