// The text editor pushed on a real navigation stack over the application's store, editing real
// files of the library; glibc's iconv says what the bytes of each encoding must be.
#include "preview/EditTextDocViewController.h"

#include "PreviewScreenFixture.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "preview/NSStringEncoding.h"
#include "preview/SearchOptionsViewController.h"
#include "preview/TextEncodingViewControllers.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTextEdit>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using previewtest::alertsOnScreen;

// Encoding numbers in the form a picker row carries as `enc` and a record stores. They stay
// unsigned until widened: kUtf16LE is above the signed 32-bit range, so qint64(kUtf16LE) gives
// 2483028224, where a detour through int would turn it negative and break the comparisons with the
// record.
constexpr quint32 kUtf8 = 4;
constexpr quint32 kCp1251 = 11;
constexpr quint32 kUtf16LE = 0x94000100;

// Runs the iconv program as an independent judge of the bytes. With no file argument it reads
// standard input to the end, so the write channel has to be closed or the wait would run into its
// 60 second limit. The checks are EXPECT because ASSERT can't be used in a function that returns a
// value; after a failure the caller still gets whatever was printed.
QByteArray iconv(const char* from, const char* to, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(from), QStringLiteral("-t"),
                                            QString::fromLatin1(to)});
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

// A file that can't be opened yields a marker instead of an empty array, so a missing file isn't
// mistaken for an empty one in a comparison.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

const QString kRussian = QStringLiteral("Съешь же ещё этих мягких французских булок,\nда выпей чаю.\n");

// Drives the editor from record to file and back: document() makes a record with its file, open()
// pushes an editor on it, type(), chooseAction() and pick() work the widgets, and the tests then
// compare the file's bytes and the record's encoding. The store context, the navigation stack and
// its root screen come from the base class. ASSERT and FAIL inside a helper leave that helper
// alone, so the calling test carries on after them.
class EditTextDocTest : public previewtest::StackOverStoreTest {
protected:

    // The counter gives successive documents different names and creation times a second apart:
    // the first is "Document 1", created at 1700000001. Without a value for `encoding` the record
    // has none, which is a separate case from 0. The file is closed, and so flushed, when the
    // local QFile goes out of scope, so the bytes are on disk before an editor reads them.
    Attachment* document(const QByteArray& bytes, std::optional<qint64> encoding)
    {
        auto* made = context->insertNewObject<Attachment>();
        made->setName(QStringLiteral("Document %1").arg(++made_));
        made->setExt(QStringLiteral("txt"));
        made->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000 + made_, Qt::UTC));
        made->setEncoding(encoding);
        EXPECT_TRUE(context->save());
        QFile file(path(made));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return made;
    }
    static QString path(const Attachment* document) { return MyStringsExp::getFilePathForAttachment(*document); }

    // Events are processed after the push so that the screen is ready before a test looks at it.
    // `editor` moves on to the new screen, so the other helpers act on the document opened last.
    EditTextDocViewController& open(Attachment* shown)
    {
        auto* screen = new EditTextDocViewController;
        screen->setAttachment(shown);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        editor = screen;
        return *screen;
    }
    // Keys have to go to the Qt widget inside the text view. Text typed right after open() lands
    // at the start, because the caret is there: "abc" becomes "Xabc".
    QTextEdit* editing() { return editor->myTextView()->findChild<QTextEdit*>(); }
    void type(const QString& text)
    {
        testsupport::typeText(editing(), text);
        testsupport::processEvents();
    }

    // Actions, then the sheet's button titled `entry`, as a person taps them.
    void chooseAction(const QString& entry)
    {
        // This call toggles the sheet, so it has to be closed beforehand; otherwise the call would
        // hide it and the visibility check below would fail.
        editor->actionClicked();
        testsupport::processEvents();
        ui::ActionSheet* sheet = editor->popoverActionsheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        for (ui::View* v : sheet->subviews())
            if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->title() == entry) {
                // Returns straight after the tap, because handling its events may close the sheet
                // whose subviews the loop is walking.
                testsupport::tap(v);
                testsupport::processEvents();
                return;
            }
        FAIL() << "no entry " << entry.toStdString();
    }
    // Picks `encoding` in the table of all encodings of the picker on top.
    void pick(quint32 encoding)
    {
        // Searches the sections letter by letter, then the rows in each, and taps the first row
        // with the wanted encoding. It needs the picker on top of the stack already, so it follows
        // a chooseAction() that opens one.
        auto* picker = dynamic_cast<TextEncodingPicker*>(nav->topViewController());
        ASSERT_NE(picker, nullptr);
        for (int s = 0; s < picker->lettersArray().size(); ++s) {
            const auto rows = picker->arrayForTitleChar(picker->lettersArray()[s]);
            for (int r = 0; r < rows.size(); ++r)
                if (rows[r].enc == encoding) {
                    ui::TableView* table = picker->tableView();
                    // A row far down the table is outside the visible part, and a tap there would
                    // miss it, so it is scrolled to the middle first.
                    table->scrollToRowAtIndexPath({s, r}, ui::TableViewScrollPosition::Middle, false);
                    testsupport::processEvents();
                    const ui::Rect at = table->rectForRowAtIndexPath({s, r});
                    // The row's rectangle is in the coordinates of the scrolled content while the
                    // tap is in those of the table, hence the subtraction: a row centred at 1000
                    // with the content scrolled by 800 is tapped at 200.
                    testsupport::tap(table, QPoint(100, int(at.center().y() - table->contentOffset().y())));
                    testsupport::processEvents();
                    return;
                }
        }
        FAIL() << "no row for " << encoding;
    }
    void saveAs(quint32 encoding)
    {
        chooseAction(QStringLiteral("Save As"));
        pick(encoding);
    }

    // A guarded pointer: it becomes null if the screen is deleted after it is popped, instead of
    // dangling.
    QPointer<EditTextDocViewController> editor;
    int made_ = 0;
};

TEST_F(EditTextDocTest, SaveAsWritesTheChosenEncodingAndSaveKeepsIt)
{
    Attachment* doc = document(kRussian.toUtf8(), kUtf8);
    open(doc);
    ASSERT_EQ(editor->myTextView()->text(), kRussian);
    EXPECT_FALSE(editor->mbBarButtonUndo()->isEnabled());
    type(QStringLiteral("Édité "));
    EXPECT_TRUE(editor->mbBarButtonUndo()->isEnabled());
    const QString edited = editor->myTextView()->text();
    ASSERT_EQ(edited, QStringLiteral("Édité ") + kRussian);

    saveAs(kUtf16LE);
    EXPECT_EQ(fileBytes(path(doc)), iconv("UTF-8", "UTF-16LE", edited.toUtf8()));
    EXPECT_EQ(doc->encoding(), qint64(kUtf16LE));
    EXPECT_EQ(nav->viewControllers(), QList<ui::ViewController*>{root}) << "saving returns to the list";
    EXPECT_EQ(NSString_Encoding::recentEncodings().first(), kUtf16LE);

    // Opened again it reads as UTF-16LE; saving in the encoding it has keeps it.
    const QList<quint32> recent = NSString_Encoding::recentEncodings();
    open(doc);
    ASSERT_EQ(editor->myTextView()->text(), edited);
    // The caret of a freshly opened editor is at the start, so it is moved for the new word to
    // follow the old text.
    editing()->moveCursor(QTextCursor::End);
    type(QStringLiteral("конец"));
    // The encoding is read from the editor before the save pops it, and comes from the reopened
    // document rather than a constant, so the byte check below also proves it was recognised.
    saveAs(editor->documentEncoding());
    EXPECT_EQ(fileBytes(path(doc)), iconv("UTF-8", "UTF-16LE", (edited + QStringLiteral("конец")).toUtf8()));
    EXPECT_EQ(doc->encoding(), qint64(kUtf16LE));
    // The list was copied after the first save, which had put kUtf16LE first; saving in that
    // encoding again must neither add an entry nor reorder the list.
    EXPECT_EQ(NSString_Encoding::recentEncodings(), recent);
}

TEST_F(EditTextDocTest, OpensInTheRecordsEncodingAsIconvReadsIt)
{
    const QByteArray cp1251 = iconv("UTF-8", "CP1251", kRussian.toUtf8());
    // `charset` is iconv's name for the bytes, `stored` is what the record holds and `offered` is
    // what the encoding picker must start from. They differ where the record holds 0 or nothing:
    // the picker then has to show the UTF-8 actually used.
    struct Case {
        const char* name;
        const char* charset;
        QByteArray bytes;
        std::optional<qint64> stored;
        quint32 offered;
    };
    const Case cases[] = {
        {"CP1251", "CP1251", cp1251, kCp1251, kCp1251},
        {"0 reads as UTF-8", "UTF-8", kRussian.toUtf8(), 0, kUtf8},
        {"none reads as UTF-8", "UTF-8", kRussian.toUtf8(), std::nullopt, kUtf8},
    };
    for (const Case& c : cases) {
        Attachment* doc = document(c.bytes, c.stored);
        open(doc);
        EXPECT_EQ(editor->myTextView()->text(), QString::fromUtf8(iconv(c.charset, "UTF-8", c.bytes)))
            << c.name;
        EXPECT_TRUE(editor->isDecoded()) << c.name;
        chooseAction(QStringLiteral("Text Encoding"));
        auto* picker = dynamic_cast<EditTextEncodingViewController*>(nav->topViewController());
        ASSERT_NE(picker, nullptr) << c.name;
        EXPECT_EQ(picker->nsStringEncoding(), c.offered) << c.name;
        // The picker is still on top of the editor here, so both are popped for the next case to
        // start from the list.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(EditTextDocTest, AnUndecodableFileSaysSoAndCannotBeSavedOver)
{
    // These bytes can't pass for UTF-8: the text starts with D1 FA, where D1 opens a two-byte
    // sequence and FA is no continuation byte.
    const QByteArray cp1251 = iconv("UTF-8", "CP1251", kRussian.toUtf8());
    Attachment* doc = document(cp1251, kUtf8);
    open(doc);
    EXPECT_FALSE(editor->isDecoded());
    ASSERT_FALSE(editor->decodeMessage()->isHidden());
    EXPECT_TRUE(editor->decodeMessage()->text().contains(QStringLiteral("Unicode (UTF-8)")))
        << editor->decodeMessage()->text().toStdString();
    EXPECT_FALSE(editor->myTextView()->isEditable());

    // Refused at the sheet, and by the picker's callback should one be open already.
    chooseAction(QStringLiteral("Save As"));
    // The editor is still on top, so the entry was refused before a picker opened.
    EXPECT_EQ(nav->topViewController(), editor.data());
    editor->saveWithEncoding(kUtf16LE);
    EXPECT_EQ(fileBytes(path(doc)), cp1251) << "the document is not replaced by the empty text";
    EXPECT_EQ(doc->encoding(), qint64(kUtf8));
    const QList<ui::AlertView*> shown = alertsOnScreen();
    // One alert comes from the sheet's entry and one from the direct call. Both are dismissed
    // below so that they don't cover the taps that follow.
    ASSERT_EQ(shown.size(), 2);
    for (ui::AlertView* alert : shown) {
        EXPECT_EQ(alert->title(), QStringLiteral("The document was not saved"));
        alert->dismissWithClickedButtonIndex(0, false);
    }

    // The encoding that decodes it brings the text back, and saving works again.
    chooseAction(QStringLiteral("Text Encoding"));
    pick(kCp1251);
    ASSERT_EQ(nav->topViewController(), editor.data());
    EXPECT_TRUE(editor->isDecoded());
    EXPECT_TRUE(editor->decodeMessage()->isHidden());
    EXPECT_EQ(editor->myTextView()->text(), kRussian);
    EXPECT_EQ(doc->encoding(), qint64(kUtf8)) << "only a save changes the record";
    // The text was decoded as CP1251 but is saved as UTF-8, so this save converts the file and
    // makes it agree with the record's unchanged encoding.
    saveAs(kUtf8);
    EXPECT_EQ(fileBytes(path(doc)), kRussian.toUtf8());
    EXPECT_EQ(doc->encoding(), qint64(kUtf8));
}

// Each way a write can fail leaves the old file whole, the record as it was, and a message.
TEST_F(EditTextDocTest, AFailedWriteLeavesTheFileAndSaysSo)
{
    const QByteArray before = kRussian.toUtf8();
    Attachment* doc = document(before, kUtf8);
    // The folder is made read-only, not the file. That stops entries from being created or
    // replaced in it but not writes into an existing file, so the case expects a save to go
    // through a new file there.
    const QString folder = QFileInfo(path(doc)).absolutePath();

    // `refuse` runs after the document is open and edited, so that the save alone meets the
    // obstacle, and `allow` lifts it before anything is checked. The alert is dismissed and the
    // stack emptied at the end because the next case counts alerts from zero.
    const auto attempt = [&](const char* name, quint32 encoding, const std::function<void()>& refuse,
                             const std::function<void()>& allow) {
        open(doc);
        type(QStringLiteral("x"));
        refuse();
        editor->saveWithEncoding(encoding);
        allow();
        EXPECT_EQ(fileBytes(path(doc)), before) << name;
        EXPECT_EQ(doc->encoding(), qint64(kUtf8)) << name;
        const QList<ui::AlertView*> shown = alertsOnScreen();
        ASSERT_EQ(shown.size(), 1) << name;
        EXPECT_EQ(shown.first()->title(), QStringLiteral("The document was not saved")) << name;
        EXPECT_TRUE(shown.first()->message().contains(QStringLiteral("previous contents"))) << name;
        shown.first()->dismissWithClickedButtonIndex(0, false);
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
        EXPECT_TRUE(QFileInfo(folder).isWritable() || geteuid() == 0);
    };

    // A superuser writes into read-only folders, so that case needs an ordinary user.
    if (geteuid() != 0)
        attempt("read-only folder", kUtf8,
                [&] { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
                [&] { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
    // A full disk, as far as this process is concerned, whoever runs it.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error the editor can report.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    attempt("no room", kUtf8,
            [] {
                // The soft limit alone is lowered, since an ordinary user couldn't raise a lowered
                // hard limit again. The text outgrows 16 bytes after two words: x is 1, Съешь 10,
                // the space 1 and же 4. The limit covers the whole process, so it is lifted right
                // after the save.
                rlimit small{16, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &small);
            },
            [&] { setrlimit(RLIMIT_FSIZE, &saved); });
    std::signal(SIGXFSZ, oldHandler);
    // Nothing has to be obstructed here: ASCII has no Cyrillic letters, so the conversion itself
    // fails.
    attempt("not representable", foundation::ASCIIStringEncoding, [] {}, [] {});
}

TEST_F(EditTextDocTest, SearchBarFindsFromTheSelectionAndSaysNotFound)
{
    // Ranges below are position and length: "Beta" is at 6, "beta" at 17, and the text is 21 long.
    open(document("alpha Beta gamma beta", kUtf8));
    editor->search();
    ASSERT_FALSE(editor->mtbSearch()->isHidden());
    // The open search bar pushes the text down by 44, from 44 to 88; closing it below must give
    // the space back.
    EXPECT_EQ(editor->myTextView()->frame().top(), 88);
    editor->mtfSearch()->setText(QStringLiteral("beta"));

    editor->searchForward();
    EXPECT_EQ(editor->myTextView()->selectedRange(), (ui::TextRange{6, 4})) << "case is ignored forward";
    editor->searchForward();
    EXPECT_EQ(editor->myTextView()->selectedRange(), (ui::TextRange{17, 4}));
    // The selection ends at 21, the end of the text, so nothing is left to search; this gives no
    // "Not found" alert, unlike the failed backward search below.
    editor->searchForward();
    EXPECT_EQ(editor->myTextView()->selectedRange(), (ui::TextRange{17, 4})) << "from the end nothing happens";
    EXPECT_TRUE(alertsOnScreen().isEmpty());

    // Backward with the caret at the very end searches the whole text.
    editor->myTextView()->setSelectedRange({21, 0});
    // The selection was set from code, so the delegate method is called by hand to make sure the
    // editor has taken note of the new caret.
    editor->textViewDidChangeSelection(*editor->myTextView());
    editor->searchBackward();
    EXPECT_EQ(editor->myTextView()->selectedRange(), (ui::TextRange{17, 4}));
    // The search now goes back from 17, and what lies before it holds "Beta" alone, which differs
    // in case.
    editor->searchBackward();
    ASSERT_EQ(alertsOnScreen().size(), 1) << "case is kept backward: Beta is not beta";
    EXPECT_EQ(alertsOnScreen().first()->title(), QStringLiteral("Not found"));
    alertsOnScreen().first()->dismissWithClickedButtonIndex(0, false);

    editor->search();
    EXPECT_TRUE(editor->mtbSearch()->isHidden());
    EXPECT_EQ(editor->myTextView()->frame().top(), 44);

    editor->searchOptions();
    testsupport::processEvents();
    auto* options = dynamic_cast<SearchOptionsViewController*>(nav->topViewController());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->lbIgnoreCase()->text(), QStringLiteral("Ignore Case"));
    EXPECT_EQ(options->lbWholeWords()->text(), QStringLiteral("Whole Words"));
    options->done();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), editor.data());
}

TEST_F(EditTextDocTest, UndoAndRedoFollowTheEditsAndActionsToggleTheSheet)
{
    open(document("abc", kUtf8));
    type(QStringLiteral("X"));
    EXPECT_EQ(editor->myTextView()->text(), QStringLiteral("Xabc"));
    editor->undoAction();
    EXPECT_EQ(editor->myTextView()->text(), QStringLiteral("abc"));
    EXPECT_FALSE(editor->mbBarButtonUndo()->isEnabled());
    EXPECT_TRUE(editor->mbBarButtonRedo()->isEnabled());
    editor->redoAction();
    EXPECT_EQ(editor->myTextView()->text(), QStringLiteral("Xabc"));
    EXPECT_FALSE(editor->mbBarButtonRedo()->isEnabled());

    editor->actionClicked();
    testsupport::processEvents();
    ASSERT_TRUE(editor->popoverActionsheet()->isVisible());
    editor->actionClicked();
    testsupport::processEvents();
    // The sheet pointer may be null once the sheet is closed, so it is tested before its
    // visibility.
    EXPECT_FALSE(editor->popoverActionsheet() && editor->popoverActionsheet()->isVisible());

    // Leaving discards the edit.
    editor->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), root);
}

} // namespace
