// The new-document screen pushed on a real navigation stack over the application's store, saved
// through the real "Save As" picker; the files it writes are compared with what iconv makes.
#include "preview/NewTextDocViewController.h"

#include "PreviewScreenFixture.h"
#include "app/LaunchFixture.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "preview/NSStringEncoding.h"
#include "preview/TextEncodingViewControllers.h"
#include "support/EventLoop.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using previewtest::alertsOnScreen;

using launchtest::alertsOnScreen;
using launchtest::toldOnScreen;

// Feeds the text to the iconv program as UTF-8 and returns what it prints, so the expected bytes
// of a saved file come from a separate program. A timeout or a non-zero exit code is reported here
// as a failure, but the output so far is still returned.
QByteArray iconv(const QString& text, const QString& to)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), to});
    process.write(text.toUtf8());
    // iconv reads until its input ends. Without closing the channel it would go on waiting for
    // more and the wait below would run to its 30 seconds.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

// Root writes through permissions; this thread gives that up while it lives, so a read-only
// folder refuses the test's own writes as it refuses a user's.
class WithoutPermissionOverride {
public:
    // Keeps the thread's present capability sets in m_saved for the destructor, then changes a
    // copy. Where the capability was not held to begin with, clearing its bit changes nothing.
    WithoutPermissionOverride()
    {
        ::syscall(SYS_capget, &m_header, m_saved);
        // Version 3 of the interface splits the 64 capability bits over two 32-bit elements, so
        // both must be read and written back even though one bit changes.
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Just the effective bit is cleared. The permitted set keeps the capability, which is what
        // allows the destructor to raise it again.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &m_header, lowered);
    }
    // Puts back the sets read by the constructor, so the object must be destroyed on the thread
    // that made it.
    ~WithoutPermissionOverride() { ::syscall(SYS_capset, &m_header, m_saved); }

private:
    // The pid 0 means the calling thread, so other threads of the process keep their rights.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
};

// Shared steps of the tests: open() pushes the screen, saveAs() drives it through the action sheet
// and the picker, and documents() and documentsFolderEntries() tell what came of it in the store
// and on disk. A save is judged by both, since a record without its file, or a file without its
// record, would be half a document.
class NewTextDocTest : public previewtest::StackOverStoreTest {
protected:

    // The folder is set before the push, so the screen has it when it appears; null stands for the
    // root. Events are processed before returning so that work queued by the push is done when the
    // test touches the screen.
    NewTextDocViewController* open(Folder* folder)
    {
        auto* screen = new NewTextDocViewController;
        screen->setFolder(folder);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        return screen;
    }

    // Actions, "Save As", then the encoding's row of the picker, as the user goes.
    void saveAs(NewTextDocViewController* screen, const QString& text, quint32 encoding)
    {
        screen->myTextView()->setText(text);
        screen->actionClicked();
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's own
        // checks still run afterwards.
        ASSERT_NE(screen->popoverActionsheet(), nullptr);
        screen->actionSheetClickedButtonAtIndex(*screen->popoverActionsheet(), 0);
        testsupport::processEvents();
        // The cast gives null when something other than the picker is on top, for example when the
        // action sheet's button pushed nothing.
        auto* picker = dynamic_cast<SaveAsTextEncodingViewController*>(nav->topViewController());
        ASSERT_NE(picker, nullptr);
        // The picker must start from the encoding the screen holds at that moment, before a row is
        // chosen.
        EXPECT_EQ(picker->nsStringEncoding(), screen->nsStringEncoding());
        // The picker groups its encodings under title letters: the position of the letter is the
        // table section and the position within the letter's list is the row, so s and r together
        // make the index path of the wanted encoding.
        for (int s = 0; s < picker->lettersArray().size(); ++s) {
            const auto rows = picker->arrayForTitleChar(picker->lettersArray()[s]);
            for (int r = 0; r < rows.size(); ++r)
                if (rows[r].enc == encoding) {
                    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), ui::IndexPath{s, r});
                    testsupport::processEvents();
                    // Choosing a row takes the picker off the stack, and processing events may
                    // then destroy it. The loops must not go on reading from it, so the first
                    // match ends the search.
                    return;
                }
        }
        ADD_FAILURE() << "the picker does not offer " << encoding;
    }

    // Fetches the Attachment records from the store. A failed fetch is reported and becomes an
    // empty list, so a test that expects no documents still fails on it.
    QList<Attachment*> documents()
    {
        auto all = context->executeFetchRequestAs<Attachment>(store::FetchRequest{QStringLiteral("Attachment")});
        EXPECT_TRUE(all.has_value());
        return all.value_or(QList<Attachment*>{});
    }

    // Saved at once, so that when a test later asks whether the context has unsaved changes, the
    // folder is not among them.
    Folder* makeFolder()
    {
        auto* folder = context->insertNewObject<Folder>();
        folder->setName(QStringLiteral("Notes"));
        folder->setCreated(QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(context->save());
        return folder;
    }

    // A saved document of the root whose file says `bytes`.
    Attachment* existingDocument(const QDateTime& created, const QByteArray& bytes)
    {
        auto* made = context->insertNewObject<Attachment>();
        made->setName(QStringLiteral("Older"));
        made->setExt(QStringLiteral("txt"));
        made->setCreated(created);
        EXPECT_TRUE(context->save());
        // The file is closed when this local goes out of scope on return, which flushes the bytes
        // before a test reads them back.
        QFile file(MyStringsExp::getFilePathForAttachment(*made));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return made;
    }

    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // counted. Subfolders are not.
    QStringList documentsFolderEntries() const
    {
        return QDir(foundation::documentsDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

};

TEST_F(NewTextDocTest, SavedFromAFolderMakesItsRecordItsFileInTheEncodingAndJoinsTheFolder)
{
    const quint32 cp1251 = foundation::encodingForCharsetName(QStringLiteral("windows-1251")).value_or(0);
    // An unknown charset name has become 0 above; the test stops here, since searching the picker
    // for 0 would say nothing about saving.
    ASSERT_NE(cp1251, 0u);
    Folder* folder = makeFolder();
    // Documents of this second and the next ones already have their files: the new one must
    // take a free name and leave theirs alone.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // Five documents take the seconds now to now + 4, each with its own content, so an overwritten
    // file would show in the comparison at the end.
    QList<Attachment*> older;
    for (int i = 0; i < 5; ++i)
        older.append(existingDocument(now.addSecs(i), "older " + QByteArray::number(i)));
    // Cyrillic letters take one byte each in windows-1251 and two in UTF-8, so a file written in
    // the wrong encoding cannot match.
    const QString text = QStringLiteral("Привет, мир!\nSecond line, ёж.");

    NewTextDocViewController* screen = open(folder);
    EXPECT_TRUE(screen->myTextView()->isEditing());
    EXPECT_TRUE(screen->myTextView()->text().isEmpty());
    saveAs(screen, text, cp1251);

    EXPECT_EQ(nav->topViewController(), root) << "the picker returns to the library";
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    const QList<Attachment*> all = documents();
    // Must hold before last() is called, which is not allowed on an empty list.
    ASSERT_EQ(all.size(), older.size() + 1);
    Attachment* made = all.last();
    EXPECT_EQ(made->name(), "New Text Document");
    EXPECT_EQ(made->ext(), "txt");
    EXPECT_EQ(made->encoding(), std::optional<qint64>(cp1251));
    EXPECT_EQ(made->orderedBy(), 0);
    EXPECT_FALSE(made->checked());
    // The relationship is checked from both sides: the document points to the folder and the
    // folder lists the document.
    EXPECT_EQ(made->folder(), folder);
    EXPECT_TRUE(folder->Attachments().contains(made));
    ASSERT_TRUE(made->created().has_value());
    // The seconds now to now + 4 are taken, so the earliest free one is now + 5; the date may be
    // later if the clock has moved on meanwhile.
    EXPECT_GE(*made->created(), now.addSecs(5));
    // The whole file is compared byte for byte. iconv leaves the line break as it is, so the saved
    // text must keep its plain "\n" as well.
    EXPECT_EQ(launchtest::readAll(MyStringsExp::getFilePathForAttachment(*made)), iconv(text, QStringLiteral("CP1251")));
    for (int i = 0; i < older.size(); ++i)
        EXPECT_EQ(launchtest::readAll(MyStringsExp::getFilePathForAttachment(*older[i])), "older " + QByteArray::number(i));
    // The chosen encoding goes to the front of the recent ones. An empty list would give 0 here,
    // which cp1251 was checked not to be.
    EXPECT_EQ(NSString_Encoding::recentEncodings().value(0), cp1251);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(NewTextDocTest, TwoSavedInOneSecondGetTheirOwnDatesAndFiles)
{
    saveAs(open(nullptr), QStringLiteral("first"), foundation::UTF8StringEncoding);
    // The second save normally falls in the same second as the first, so the date must be moved on
    // for it. Its text is a null string, which covers the empty document too.
    saveAs(open(nullptr), QString(), foundation::UTF8StringEncoding);

    const QList<Attachment*> all = documents();
    ASSERT_EQ(all.size(), 2);
    EXPECT_NE(all[0]->created(), all[1]->created());
    for (Attachment* made : all)
        EXPECT_EQ(made->folder(), nullptr) << "opened for the root";
    EXPECT_EQ(launchtest::readAll(MyStringsExp::getFilePathForAttachment(*all[0])), "first");
    const QFileInfo empty(MyStringsExp::getFilePathForAttachment(*all[1]));
    EXPECT_TRUE(empty.exists() && empty.size() == 0) << "an empty text makes an empty file";
    // Two documents, two files: nothing temporary stays behind and neither save replaced the
    // other's file.
    EXPECT_EQ(documentsFolderEntries().size(), 2);
}

// A save that cannot be made leaves no record and no file, says why, and keeps the screen
// with its text for another try.
TEST_F(NewTextDocTest, ASaveThatCannotBeMadeLeavesNothingAndSaysSo)
{
    // Each case makes the save fail for a different reason: the folder refuses the new file, or
    // the text has characters that ASCII does not have. The alert must contain the words in says.
    struct Case {
        const char* what;
        QString text;
        quint32 encoding;
        bool readOnlyDocuments;
        const char* says;
    } cases[] = {
        {"read-only Documents folder", QStringLiteral("some text"), foundation::UTF8StringEncoding, true,
         "cannot be written"},
        {"text the encoding cannot hold", QStringLiteral("漢字"), foundation::ASCIIStringEncoding, false,
         "cannot be written in"},
    };
    const QByteArray documentsPath = QFile::encodeName(foundation::documentsDirectory());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder record is made and saved while the permissions are still normal, so the save
        // under test is the one that meets the refusal.
        NewTextDocViewController* screen = open(makeFolder());
        // Creating a file needs write permission on its directory. Mode 0555 takes that away but
        // still lets the folder be listed and entered.
        ASSERT_EQ(::chmod(documentsPath.constData(), c.readOnlyDocuments ? 0555 : 0755), 0);
        {
            // Lives just for the save; the inner block ends before the mode is put back.
            WithoutPermissionOverride asAUser;
            saveAs(screen, c.text, c.encoding);
        }
        // The mode is restored before the results are checked, so a failed ASSERT below cannot
        // leave the folder read-only.
        ASSERT_EQ(::chmod(documentsPath.constData(), 0755), 0);

        EXPECT_TRUE(documents().isEmpty());
        EXPECT_TRUE(documentsFolderEntries().isEmpty()) << documentsFolderEntries().join(' ').toStdString();
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_EQ(screen->myTextView()->text(), c.text);
        ASSERT_EQ(alertsOnScreen().size(), 1);
        EXPECT_TRUE(toldOnScreen().contains(c.says)) << toldOnScreen().toStdString();
        // The alert is closed without choosing a button, and the screen is then left, so the next
        // case starts with no alert and counts just its own.
        alertsOnScreen().first()->dismissWithClickedButtonIndex(-1, false);
        screen->cancel();
        testsupport::processEvents();
    }
}

TEST_F(NewTextDocTest, UndoAndRedoFollowTheTyping)
{
    NewTextDocViewController* screen = open(nullptr);
    EXPECT_FALSE(screen->mbBarButtonUndo()->isEnabled());
    EXPECT_FALSE(screen->mbBarButtonRedo()->isEnabled());

    // Typed into the inner QTextEdit rather than set through setText(), because undo follows the
    // edits made by typing.
    testsupport::typeText(screen->myTextView()->findChild<QTextEdit*>(), QStringLiteral("typed"));
    EXPECT_EQ(screen->myTextView()->text(), "typed");
    EXPECT_TRUE(screen->mbBarButtonUndo()->isEnabled());
    EXPECT_FALSE(screen->mbBarButtonRedo()->isEnabled());

    // One undo takes back the whole word, not its last letter: Qt joins letters typed in a row
    // into one step.
    screen->undoAction();
    EXPECT_EQ(screen->myTextView()->text(), "");
    EXPECT_TRUE(screen->mbBarButtonRedo()->isEnabled());

    screen->redoAction();
    EXPECT_EQ(screen->myTextView()->text(), "typed");
}

TEST_F(NewTextDocTest, BackMakesNothing)
{
    // The folder made here is not an Attachment, so documents() stays empty unless leaving the
    // screen saves the text.
    NewTextDocViewController* screen = open(makeFolder());
    screen->myTextView()->setText(QStringLiteral("never kept"));
    screen->cancel();
    testsupport::processEvents();

    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(documentsFolderEntries().isEmpty());
    EXPECT_TRUE(alertsOnScreen().isEmpty());
}

} // namespace
