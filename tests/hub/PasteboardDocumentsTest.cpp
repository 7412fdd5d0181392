// New documents from the clipboard: which of the kinds it offers wins, the document's name and
// bytes, where it lands, and that a failed write leaves nothing and harms no other document.
#include "ActionsFixture.h"

#include "hub/PasteboardDocuments.h"
#include "platform/ui/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace {

using ui::Pasteboard;
using ui::PasteboardRepresentation;

// Pastes through the Actions screen and reads the outcome from the documents in the context, the
// files on disk and the screen on top. Apart from the table of kinds, which asks
// PasteboardDocuments directly, a test fills the clipboard with copy() or leaves it empty, opens
// the screen and taps the row. File contents are compared byte for byte, so the PNG built here
// serves both as what is copied and as what must be found afterwards.
QByteArray imageBytes(const char* format)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setPixel(1, 1, qRgb(250, 10, 10));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Gives each test an empty clipboard on top of the Actions screen fixture, and reads documents
// back by name and by content.
class PasteboardDocumentsTest : public hubtest::ActionsScreenTest {
protected:
    void SetUp() override
    {
        // The clipboard belongs to the application and outlives the fixture, so without the clear
        // below a test could paste what the one before it had copied.
        ActionsScreenTest::SetUp();
        QGuiApplication::clipboard()->clear();
    }
    // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    void copy(const QList<PasteboardRepresentation>& representations)
    {
        ASSERT_TRUE(Pasteboard::generalPasteboard().setItems(representations).has_value());
    }
    QStringList documentNames()
    {
        QStringList out;
        for (Attachment* a : librarytest::allDocuments(*context))
            out << a->name() + "." + a->ext();
        return out;
    }
    // A file that cannot be opened reads as empty bytes, so comparing with non-empty bytes also
    // proves that the file exists.
    QByteArray fileOf(const Attachment& a)
    {
        QFile file(MyStringsExp::getFilePathForAttachment(a));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The rank of the kinds decides, not the order of the offer: text listed before a PNG still gives
// the PNG. The pairs show an image beating a movie, a movie beating a PDF and a PDF beating text.
TEST_F(PasteboardDocumentsTest, TheFirstKindInOrderWins)
{
    const struct {
        QStringList offered;
        const char* expected; // name.ext, or "" for none
    } cases[] = {
        {{"public.utf8-plain-text", "public.png"}, "New Image.png"},
        {{"com.apple.quicktime-movie", "public.jpeg"}, "New Image.jpg"},
        {{"public.jpg"}, "New Image.jpg"},
        {{"public.gif", "com.adobe.pdf"}, "New Image.gif"},
        {{"com.apple.quicktime-movie", "com.adobe.pdf"}, "New Movie.mov"},
        {{"com.adobe.pdf", "public.utf8-plain-text"}, "New Image.pdf"},
        {{"com.microsoft.powerpoint.ppt"}, "New Image.ppt"},
        {{"com.microsoft.word.doc"}, "New Image.doc"},
        {{"com.microsoft.excel.xls"}, "New Image.xls"},
        {{"public.utf8-plain-text"}, "New Text Document.txt"},
        {{"public.html", "public.tiff"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.join(", ").toStdString());
        const std::optional<PasteboardKind> kind = PasteboardDocuments::kindToPaste(c.offered);
        // No kind gives a null QString, which Qt compares equal to "". A chosen kind has at least
        // the "." in its string, so it can never pass for none.
        EXPECT_EQ(kind ? kind->name + "." + kind->ext : QString(), QString::fromLatin1(c.expected));
    }
}

// Through the row, as the user pastes: the bytes arrive unchanged, the screen returns to the
// list, and the document lies in the folder the screen was opened on.
TEST_F(PasteboardDocumentsTest, ThePastedBytesBecomeTheDocumentsFile)
{
    Folder* inside = librarytest::makeFolder(*context, "Inside");
    save();
    const QByteArray png = imageBytes("PNG");
    // In UTF-8 "ü" takes two bytes and "世" three, so a paste that changed the encoding would show
    // up in the byte comparison.
    const QByteArray text = QStringLiteral("Grüße, 世界\nzweite Zeile").toUtf8();
    const struct {
        QList<PasteboardRepresentation> copied;
        Folder* folder;
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {{{"public.utf8-plain-text", text}, {"public.png", png}}, inside, "New Image.png", png},
        {{{"public.utf8-plain-text", text}}, nullptr, "New Text Document.txt", text},
        {{{"com.adobe.pdf", "%PDF-1.4 not much"}}, nullptr, "New Image.pdf", "%PDF-1.4 not much"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Documents of the row before are deleted, so that the count of one below speaks for this
        // paste alone.
        for (Attachment* a : librarytest::allDocuments(*context))
            context->deleteObject(a);
        save();
        ASSERT_NO_FATAL_FAILURE(copy(c.copied));
        open(c.folder);
        ASSERT_NO_FATAL_FAILURE(tapRow(0, "New from Pasteboard"));

        const QList<Attachment*> made = librarytest::allDocuments(*context);
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0]->name() + "." + made[0]->ext(), QString::fromLatin1(c.name));
        EXPECT_EQ(fileOf(*made[0]), c.bytes);
        EXPECT_FALSE(made[0]->checked());
        EXPECT_EQ(made[0]->orderedBy(), 0);
        EXPECT_EQ(made[0]->folder(), c.folder);
        // The relationship is checked from the folder's side too; a document pasted outside any
        // folder has no such side.
        if (c.folder) {
            EXPECT_TRUE(c.folder->Attachments().contains(made[0]));
        }
        EXPECT_EQ(nav->topViewController(), list);
    }
}

// Having nothing to paste is no error here: the tap is silent and the Actions screen stays,
// whereas a failed write raises an alert.
TEST_F(PasteboardDocumentsTest, AnEmptyClipboardLeavesTheScreenAndTheLibrary)
{
    open();
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "New from Pasteboard"));
    EXPECT_TRUE(documentNames().isEmpty());
    EXPECT_EQ(nav->topViewController(), actions.data());
    EXPECT_TRUE(librarytest::alertTitles().isEmpty());
}

// Files are named by their second of creation: documents made in the seconds ahead must keep
// their files whatever second the paste happens in.
TEST_F(PasteboardDocumentsTest, APasteNeverReplacesAnotherDocumentsFile)
{
    // QFile creates no folders, and the files below are written before any paste could have made
    // this one.
    ASSERT_TRUE(QDir().mkpath(foundation::documentsDirectory()));
    QList<Attachment*> others;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Takes the seconds now to now+3, so a paste that comes within that span meets a file already
    // named for its second.
    for (int second = 0; second < 4; ++second) {
        auto* other = context->insertNewObject<Attachment>();
        other->setName(QStringLiteral("other%1").arg(second));
        other->setExt("png");
        // The creation time has to be set before the path is asked for, because the file is named
        // by it.
        other->setCreated(now.addSecs(second));
        QFile file(MyStringsExp::getFilePathForAttachment(*other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("other" + QByteArray::number(second));
        others << other;
    }
    save();
    ASSERT_NO_FATAL_FAILURE(copy({{"public.png", imageBytes("PNG")}}));
    open();
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "New from Pasteboard"));

    for (int second = 0; second < 4; ++second)
        EXPECT_EQ(fileOf(*others[second]), "other" + QByteArray::number(second));
    EXPECT_EQ(documentNames().count("New Image.png"), 1);
}

TEST_F(PasteboardDocumentsTest, AFailedWriteLeavesNoDocument)
{
    // A file where the library folder should be: nothing can be written into it.
    ASSERT_TRUE(QDir(foundation::documentsDirectory()).removeRecursively());
    // Opening for writing creates the file, and it stays on disk after close(), so the folder's
    // path is now taken by a plain file.
    QFile blocker(foundation::documentsDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_NO_FATAL_FAILURE(copy({{"public.utf8-plain-text", "some text"}}));
    open();
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "New from Pasteboard"));

    EXPECT_TRUE(documentNames().isEmpty());
    // The fetch can itself fail, so its count is read only after has_value().
    auto stored = context->countForFetchRequest({"Attachment"});
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, 0);
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"File not created."});
    EXPECT_EQ(nav->topViewController(), actions.data()) << "the user may try again";
}

} // namespace
