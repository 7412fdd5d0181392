// The RAR contents screen and the extract-all job it shares with the file actions screen, as a
// person uses them: the rows, one entry after "YES", every file behind the busy alert, and the
// message when an archive or an entry cannot be had.
#include "readers/ArchiveWork.h"
#include "readers/PreviewRarViewController.h"

#include "core/LibraryNames.h"
#include "formats/RarFixtures.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "readers/RarExtraction.h"
#include "readers/RarScreenFixture.h"

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

using librarytest::alertsOnScreen;
using librarytest::alertTitles;
using rarcraft::rar4;
using rarcraft::rar5;
using rartest::Kind;
using rartest::RarScreenTest;
using rartest::readAll;

// The expected texts are built from the entries the screen itself holds, so the test checks how a
// row is put together and not how the archive was parsed.
TEST_F(RarScreenTest, RowsShowEachEntryWithItsSizesAndTime)
{
    PreviewRarViewController* screen = open(archiveDocument(rar4(rartest::basicTree())));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->lbTitle()->text(), "Rar Content");
    ui::TableView& table = *screen->tableView();
    // This has to stop the test on a mismatch, because rows and entries up to index 3 are used
    // below without another bounds check.
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);

    const QList<rar::Entry>& entries = screen->foldersArray();
    // Going through local time and the default locale's short format lets the comparison hold in
    // whatever time zone and language the test runs.
    const QString time = QLocale().toString(entries[2].time.toLocalTime(), QLocale::ShortFormat);
    ui::TableViewCell* file = table.cellForRowAtIndexPath(ui::indexPathForRow(2, 0));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->textLabel()->text(), "testdir/test.txt");
    EXPECT_EQ(file->detailTextLabel()->text(), "20 Bytes/20 Bytes  " + time);
    ui::TableViewCell* folder = table.cellForRowAtIndexPath(ui::indexPathForRow(3, 0));
    ASSERT_NE(folder, nullptr);
    // A folder's row carries the time alone, without the two sizes and the gap that a file's row
    // puts before it.
    EXPECT_EQ(folder->detailTextLabel()->text(), QLocale().toString(entries[3].time.toLocalTime(), QLocale::ShortFormat));

    // A folder asks nothing; a file asks first.
    tapRow(*screen, 3);
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    tapRow(*screen, 0);
    EXPECT_EQ(alertTitles(), QStringList({"Extract file?"}));
    answer("NO");
    // The one document left is the archive itself, so "NO" has added nothing.
    EXPECT_EQ(librarytest::allDocuments(*context).size(), 1);
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(RarScreenTest, DetailTextsOfSizes)
{
    archivework::EntryRow entry{"photo.jpg", false, 1536, 900, {}};
    // 1536 / 1024 gives "1.50 KB", while 900 stays below 1024 and is shown in bytes. The two
    // spaces at the end are the gap before the time, which is empty here.
    EXPECT_EQ(archivework::entryDetail(entry), "1.50 KB/900 Bytes  ");
    entry.size = 0;
    entry.packedSize = 0;
    // A size of zero is shown as a dash, not as "0 Bytes".
    EXPECT_EQ(archivework::entryDetail(entry), "-/-  ");
}

// An empty list alone would pass a damaged archive off as an empty one: the alert says which
// document cannot be read, by the name the library lists, and why.
TEST_F(RarScreenTest, AnArchiveThatCannotBeListedShowsAnEmptyTableAndSaysWhy)
{
    for (const rartest::Unreadable& unreadable : rartest::unreadableArchives()) {
        SCOPED_TRACE(unreadable.what);
        Attachment* archive = archiveDocument(unreadable.bytes, nullptr, "cbr");
        // The rename makes the name the library lists differ from the one the document was created
        // with. The message has to follow the new name, together with the document's own "cbr"
        // ending.
        archive->setName("Comics of May");
        ASSERT_TRUE(context->save());
        PreviewRarViewController* screen = open(archive);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
        // Exactly one alert is required before first() is called below, which needs a list that is
        // not empty.
        ASSERT_EQ(alertTitles(), QStringList({"The contents cannot be shown."}));
        const QString message = alertsOnScreen().first()->message();
        EXPECT_TRUE(message.startsWith(QString::fromUtf8("\u201cComics of May.cbr\u201d cannot be read: ")))
            << message.toStdString();
        const QString libraryFile = QFileInfo(MyStringsExp::getFilePathForAttachment(*archive)).completeBaseName();
        // The name of the file on disk means nothing to the reader, so it must not turn up
        // anywhere in the message.
        EXPECT_FALSE(message.contains(libraryFile)) << message.toStdString();
        answer("OK");
        EXPECT_EQ(nav->topViewController(), screen);
        // Each round starts again from the list with its alert answered; otherwise screens would
        // pile up and an old alert would be counted in the next round.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(RarScreenTest, YesMakesTheEntryADocumentOfTheArchivesFolder)
{
    // The archive lies in a real folder, so the check on the new document's folder cannot pass
    // merely because both are null.
    Folder* books = librarytest::makeFolder(*context, "Books");
    const QByteArray bytes = rar5(rartest::manyFiles());
    Attachment* archive = archiveDocument(bytes, books);
    // A text document of this very second: the new one must find a library path of its own.
    Attachment* earlier = librarytest::makeDocument(*context, *libraryNames, "notes", "txt", nullptr, "mine");
    ASSERT_TRUE(context->save());
    PreviewRarViewController* screen = open(archive);
    ASSERT_NE(screen, nullptr);
    tapRow(*screen, 1);
    answer("YES");
    // Leaving for the list is the sign of success: a failed extraction stays on the contents
    // screen. The documents are counted only after that.
    ASSERT_TRUE(librarytest::waitFor([this] { return nav->topViewController() == list; }));

    QList<Attachment*> made = madeDocuments(archive);
    // madeDocuments leaves out the archive only, so the text document added above has to be taken
    // out as well before counting.
    made.removeAll(earlier);
    ASSERT_EQ(made.size(), 1);
    // If the new entry had been written to the same path, this file would no longer hold "mine".
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*earlier)), "mine");
    // The entry "cebula.txt" is split at its dot: "cebula" becomes the name and "txt" the ending.
    EXPECT_EQ(made[0]->name(), "cebula");
    EXPECT_EQ(made[0]->ext(), "txt");
    EXPECT_EQ(made[0]->folder(), books);
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*made[0])),
              rartest::bsdtarEntry(referenceCopy(bytes), "cebula.txt"));
    // The archive's own file is untouched.
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*archive)), bytes);
    EXPECT_EQ(nav->topViewController(), list);
}

TEST_F(RarScreenTest, YesOnADamagedEntrySaysSoAndAddsNothing)
{
    // The damage shows only when the entry is extracted: the archive still lists, so there is a
    // row to tap.
    Attachment* archive = archiveDocument(rar5({{"bad_tables.txt", Kind::File, "spoilt data", {}, true}}));
    PreviewRarViewController* screen = open(archive);
    ASSERT_NE(screen, nullptr);
    tapRow(*screen, 0);
    answer("YES");
    // The wait is for the end of the work and not for a change of screen, since a failure leaves
    // this screen on top.
    ASSERT_TRUE(librarytest::waitFor([screen] { return !screen->isBusy(); }));
    testsupport::processEvents();
    EXPECT_EQ(alertTitles(), QStringList({"File not extracted."}));
    ASSERT_EQ(alertsOnScreen().size(), 1);
    EXPECT_TRUE(alertsOnScreen().first()->message().contains("bad_tables.txt"));
    EXPECT_TRUE(madeDocuments(archive).isEmpty());
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(RarScreenTest, ExtractAllGivesOneDocumentPerFileWithBsdtarsBytes)
{
    Folder* comics = librarytest::makeFolder(*context, "Comics");
    const QByteArray bytes = rar5(rartest::manyFiles());
    Attachment* archive = archiveDocument(bytes, comics, "cbr");
    PreviewRarViewController* screen = open(archive);
    ASSERT_NE(screen, nullptr);
    screen->UnRarAction();
    // This must follow the start at once: it first expects the busy alert, which might be gone if
    // events were processed in between.
    expectJobEndsAtTheList();
    EXPECT_TRUE(alertsOnScreen().isEmpty());

    const QList<Attachment*> made = madeDocuments(archive);
    ASSERT_EQ(made.size(), 3);
    const QString reference = referenceCopy(bytes);
    QStringList names;
    for (Attachment* document : made) {
        names << document->name() + "." + document->ext();
        EXPECT_EQ(document->folder(), comics);
        // The name just appended serves as the path for bsdtar too, which works because these
        // entries lie at the top level of the archive.
        EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*document)), rartest::bsdtarEntry(reference, names.last()));
    }
    // Sorting keeps the check free of the order in which the store returns its documents.
    names.sort();
    EXPECT_EQ(names, QStringList({"cebula.txt", "make_uue.tcl", "test.bin"}));
}

TEST_F(RarScreenTest, ExtractAllOfAnUnreadableArchiveSaysWhyAndAddsNothing)
{
    QList<rartest::Unreadable> archives = rartest::unreadableArchives();
    // One encrypted entry is enough to refuse the whole archive: "open.txt" is plain, yet it must
    // not be imported either.
    archives.append({"RAR 4 with an encrypted entry",
                     rar4({{"open.txt", Kind::File, "plain", {}}, {"b.txt", Kind::File, "ciphered", {}, false, true}})});
    for (const auto& [what, bytes] : archives) {
        SCOPED_TRACE(what);
        Attachment* archive = archiveDocument(bytes);
        archive->setName("Holiday");
        ASSERT_TRUE(context->save());
        // Counted anew in each round, because the archives of earlier rounds stay in the library.
        const qsizetype before = librarytest::allDocuments(*context).size();
        // Straight to the job, as the file actions screen starts it: the contents screen has
        // its own say about an archive it cannot list.
        rarextraction::extractAllIntoLibrary(nav, *archive, nullptr);
        expectJobEndsAtTheList();
        EXPECT_EQ(alertTitles(), QStringList({"Archive not extracted."}));
        EXPECT_EQ(librarytest::allDocuments(*context).size(), before);
        // All alerts are dismissed, however many there are, so that the next round's titles start
        // from none.
        for (ui::AlertView* alert : alertsOnScreen()) {
            EXPECT_TRUE(alert->message().startsWith(QString::fromUtf8("\u201cHoliday.rar\u201d "))) << alert->message().toStdString();
            alert->dismissWithClickedButtonIndex(0, false);
        }
        testsupport::processEvents();
    }
}

TEST_F(RarScreenTest, ExtractAllKeepsSameNamedAndEmptyFiles)
{
    // Only the last part of a path names the document. Both "x.jpg" files must therefore survive
    // side by side, and "../up.txt" becomes plain "up.txt".
    const QString path = rartest::writeStoredRar(testsupport::currentHome() + "/made.rar",
                                                 {{"a/x.jpg", Kind::File, "first", {}},
                                                  {"b/x.jpg", Kind::File, "second", {}},
                                                  {"empty.txt", Kind::File, "", {}},
                                                  {"../up.txt", Kind::File, "up", {}}});
    Attachment* archive = librarytest::makeDocument(*context, *libraryNames, "made", "rar", nullptr, readAll(path));
    ASSERT_TRUE(context->save());
    PreviewRarViewController* screen = open(archive);
    ASSERT_NE(screen, nullptr);
    screen->UnRarAction();
    expectJobEndsAtTheList();
    EXPECT_TRUE(alertsOnScreen().isEmpty()) << alertTitles().join(",").toStdString();

    QStringList contents;
    for (Attachment* document : madeDocuments(archive))
        contents << document->name() + "." + document->ext() + "=" + readAll(MyStringsExp::getFilePathForAttachment(*document));
    contents.sort();
    EXPECT_EQ(contents, QStringList({"empty.txt=", "up.txt=up", "x.jpg=first", "x.jpg=second"}));
}

// One entry can be large: it is extracted on a worker while the busy alert shows, and a screen
// that has gone meanwhile imports nothing.
TEST_F(RarScreenTest, OneEntryIsExtractedOnAWorkerForTheScreenThatAsked)
{
    Attachment* archive = archiveDocument(rar5(rartest::manyFiles()));
    // The guarded pointer turns null when the screen is deleted below, so it cannot be left
    // dangling.
    QPointer<PreviewRarViewController> screen = open(archive);
    ASSERT_NE(screen, nullptr);
    screen->extractEntry(1);
    // No events are processed between the call and these checks: it must return with the busy
    // alert up and nothing imported yet.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_EQ(alertTitles(), QStringList({"Decompressing"}));
    EXPECT_TRUE(madeDocuments(archive).isEmpty());

    delete screen.data();
    // The order matters: first the pool's work ends, then whatever it queued for this thread is
    // delivered. Checking earlier could find no documents simply because the result had not
    // arrived.
    QThreadPool::globalInstance()->waitForDone();
    testsupport::processEvents();
    EXPECT_TRUE(madeDocuments(archive).isEmpty());
    EXPECT_TRUE(alertsOnScreen().isEmpty()) << alertTitles().join(",").toStdString();
}

TEST_F(RarScreenTest, LinksThatCannotBeFollowedAreRefusedByName)
{
    const QString path = rartest::writeArchive(testsupport::currentHome() + "/links.rar", rartest::linkMaze());
    Attachment* archive = librarytest::makeDocument(*context, *libraryNames, "links", "rar", nullptr, readAll(path));
    ASSERT_TRUE(context->save());
    PreviewRarViewController* screen = open(archive);
    ASSERT_NE(screen, nullptr);
    // These four name another hard link or themselves: "chained" names "good", itself a link to
    // "f.txt". The links to a folder and to a later file are covered by the extract-all run below.
    for (const char* entry : {"chained", "ping", "pong", "self"}) {
        SCOPED_TRACE(entry);
        int row = 0;
        // The row is looked up by name, so the maze can be reordered freely. A missing name leaves
        // row equal to the size, and the assertion stops the test before a tap outside the table.
        while (row < screen->foldersArray().size() && screen->foldersArray()[row].name != entry)
            ++row;
        ASSERT_LT(row, screen->foldersArray().size());
        tapRow(*screen, row);
        answer("YES");
        ASSERT_TRUE(librarytest::waitFor([screen] { return !screen->isBusy(); }));
        testsupport::processEvents();
        ASSERT_EQ(alertTitles(), QStringList({"File not extracted."}));
        EXPECT_TRUE(alertsOnScreen().first()->message().startsWith(QString::fromUtf8("\u201c") + entry));
        answer("OK");
        EXPECT_TRUE(madeDocuments(archive).isEmpty());
        EXPECT_EQ(nav->topViewController(), screen);
    }

    // Unlike an encrypted entry, a refused link does not stop the job: the other files are
    // imported, and one alert names the links left out.
    screen->UnRarAction();
    expectJobEndsAtTheList();
    ASSERT_EQ(alertTitles(), QStringList({"Not every file was extracted."}));
    const QString message = alertsOnScreen().first()->message();
    // Matching the quoted name together with "links to" makes sure each link is reported itself,
    // and not just mentioned as the target of another, as "pong" is by "ping".
    for (const char* entry : {"chained", "ping", "pong", "self", "todir", "early"})
        EXPECT_TRUE(message.contains(QString::fromUtf8("\u201c") + entry + QString::fromUtf8("\u201d links to")))
            << entry;
    QStringList contents;
    for (Attachment* document : madeDocuments(archive))
        contents << document->name() + "." + document->ext() + "=" + readAll(MyStringsExp::getFilePathForAttachment(*document));
    contents.sort();
    // "good" has no ending, so joining its name, a dot and an empty ending gives "good.", with the
    // bytes of "f.txt". The folder "dir" yields no document, and "later.txt" is imported although
    // "early", which names it, is refused.
    EXPECT_EQ(contents, QStringList({"f.txt=hello", "good.=hello", "later.txt=later"}));
}

} // namespace
