// The Google Docs browser's rules through its model over a stand-in document list: which entries
// a level shows and in which order, the table's rows, and the requests each entry point's
// action sequence sends, with its failures.
#include "StubDocList.h"

#include "gdocs/GoogleDocsBrowserModel.h"
#include "support/EventLoop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using gdocs::GoogleDocsBrowserModel;
using gdocs::GoogleDocsEntry;
using gdocs::GoogleDocsError;
using gdocs::RowKind;
using gdocstest::StubDocList;

namespace {

QStringList titles(const QList<GoogleDocsEntry>& entries)
{
    QStringList out;
    for (const GoogleDocsEntry& e : entries)
        out << e.title;
    return out;
}

class GoogleDocsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<GoogleDocsBrowserModel>(docs);
        QObject::connect(model.get(), &GoogleDocsBrowserModel::busy, [this](const QString& t) { busy << t; });
        QObject::connect(model.get(), &GoogleDocsBrowserModel::idle, [this] { ++idles; });
        QObject::connect(model.get(), &GoogleDocsBrowserModel::failed, [this](const QString& m) { failures << m; });
    }
    // Runs what the queue holds until it is idle again.
    void settle()
    {
        const int before = idles + int(failures.size());
        ASSERT_TRUE(testsupport::waitUntil([&] { return idles + failures.size() > before && !model->isBusy(); }));
    }
    void open()
    {
        model->open();
        settle();
        docs.log.clear();
        busy.clear();
    }
    // The folder named, entered from the level shown.
    void enter(const QString& title)
    {
        for (const GoogleDocsEntry& f : model->googleFoldersArray())
            if (f.title == title) {
                model->enterFolder(f);
                settle();
                return;
            }
        FAIL() << "no folder " << title.toStdString();
    }

    StubDocList docs;
    std::unique_ptr<GoogleDocsBrowserModel> model;
    QStringList busy;
    QStringList failures;
    int idles = 0;
};

TEST_F(GoogleDocsModelTest, TheTopLevelShowsOnlyWhatLiesInNoFolderAndAFolderShowsAll)
{
    const QString work = docs.add("folder", "Work").resourceId;
    docs.add("document", "Loose");
    docs.add("document", "Filed", {work});
    docs.add("folder", "Nested", {work});
    docs.rootListsEverything = true; // the service's top-level feed may carry them
    open();
    EXPECT_EQ(titles(model->googleFoldersArray()), QStringList{"Work"});
    EXPECT_EQ(titles(model->googleDocsArray()), QStringList{"Loose"});
    EXPECT_EQ(model->title(), "Google Docs");

    enter("Work");
    EXPECT_EQ(docs.log, QStringList{"GET " + work});
    EXPECT_EQ(titles(model->googleFoldersArray()), QStringList{"Nested"});
    EXPECT_EQ(titles(model->googleDocsArray()), QStringList{"Filed"});
    EXPECT_EQ(model->title(), "Work");
}

TEST_F(GoogleDocsModelTest, EachSegmentSortsFoldersAndDocumentsByItsOwnKeys)
{
    docs.add("folder", "beta", {}, "2021-03-01T00:00:00Z");
    docs.add("folder", "Alpha", {}, "2021-01-01T00:00:00Z");
    docs.add("spreadsheet", "a sheet", {}, "2021-02-01T00:00:00Z");
    docs.add("pdf", "Manual", {}, "2021-05-01T00:00:00Z");
    docs.add("presentation", "Zeta talk", {}, "2021-04-01T00:00:00Z");
    docs.add("document", "notes", {}, "2020-12-01T00:00:00Z");
    GoogleDocsEntry undated = docs.add("document", "Undated");
    open();
    const struct {
        int segment;
        QStringList folders, documents;
    } cases[] = {
        {0, {"beta", "Alpha"}, {"Manual", "Zeta talk", "a sheet", "notes", "Undated"}},
        {1, {"Alpha", "beta"}, {"a sheet", "Manual", "notes", "Undated", "Zeta talk"}},
        // Folders stay in name order; documents by kind label, in character order.
        {2, {"Alpha", "beta"}, {"notes", "Undated", "Manual", "Zeta talk", "a sheet"}},
    };
    for (const auto& c : cases) {
        model->setSortSegment(c.segment);
        EXPECT_EQ(titles(model->googleFoldersArray()), c.folders) << c.segment;
        EXPECT_EQ(titles(model->googleDocsArray()), c.documents) << c.segment;
    }
    Q_UNUSED(undated);
}

TEST_F(GoogleDocsModelTest, TheFolderSectionHasTheUpRowInsideAFolderAndTheAddRowOnlyWhileEditing)
{
    const QString work = docs.add("folder", "Work").resourceId;
    docs.add("folder", "A", {work});
    docs.add("folder", "B", {work});
    docs.add("document", "D", {work});
    open();
    EXPECT_EQ(model->numberOfRowsInSection(0), 1);
    model->setEditing(true);
    EXPECT_EQ(model->addFolderRow(), 1);
    EXPECT_EQ(model->rowAt(0, 1).kind, RowKind::AddFolder);
    model->setEditing(false);

    enter("Work");
    EXPECT_EQ(model->numberOfRowsInSection(0), 3);
    EXPECT_EQ(model->rowAt(0, 0).kind, RowKind::Up);
    EXPECT_EQ(model->rowAt(0, 2).entry->title, "B");
    EXPECT_EQ(model->rowAt(0, 3).kind, RowKind::None);
    model->setEditing(true);
    // Inside a folder the row is the folder count plus one.
    EXPECT_EQ(model->addFolderRow(), 3);
    EXPECT_EQ(model->numberOfRowsInSection(0), 4);
    EXPECT_EQ(model->rowAt(0, 3).kind, RowKind::AddFolder);
    EXPECT_EQ(model->rowAt(1, 0).entry->title, "D");
    EXPECT_EQ(model->numberOfRowsInSection(1), 1);
}

TEST_F(GoogleDocsModelTest, UpFromThreeLevelsListsEachParentInTurn)
{
    const QString a = docs.add("folder", "A").resourceId;
    const QString b = docs.add("folder", "B", {a}).resourceId;
    docs.add("folder", "C", {b});
    open();
    enter("A");
    enter("B");
    enter("C");
    EXPECT_EQ(model->foldersLevelArray().size(), 3);
    QSignalSpy transitions(model.get(), &GoogleDocsBrowserModel::transition);
    docs.log.clear();
    for (const char* title : {"B", "A", "Google Docs"}) {
        model->goUp();
        settle();
        EXPECT_EQ(model->title(), title);
    }
    EXPECT_EQ(docs.log, (QStringList{"GET " + b, "GET " + a, "GET root"}));
    EXPECT_EQ(transitions.size(), 3);
    EXPECT_EQ(transitions.at(0).at(0).toInt(), 4);
}

// Each entry point's requests, in order, and where the screen ends.
TEST_F(GoogleDocsModelTest, EachEntryPointSendsItsSequence)
{
    const QString a = docs.add("folder", "A").resourceId;
    const QString b = docs.add("folder", "B", {a}).resourceId;
    const QString c = docs.add("folder", "C", {b}).resourceId;
    const QString other = docs.add("folder", "Other").resourceId;
    const GoogleDocsEntry loose = docs.add("document", "Loose");
    const GoogleDocsEntry filed = docs.add("document", "Filed", {other});
    open();

    // A new folder goes into the level shown at once, then the level is listed.
    model->createNewFolder("Plans");
    settle();
    EXPECT_EQ(docs.log, (QStringList{"POST root new folder Plans", "GET root"}));
    EXPECT_EQ(busy, QStringList{"Creating Folder"});
    EXPECT_TRUE(titles(model->googleFoldersArray()).contains("Plans"));

    // Rename and star: one update at the edit link with the listed ETag.
    docs.log.clear();
    GoogleDocsEntry renamed = loose;
    renamed.title = "Renamed";
    renamed.starred = true;
    model->updateDocument(renamed);
    settle();
    EXPECT_EQ(docs.log, (QStringList{"PUT " + loose.resourceId + " Renamed starred " + loose.etag, "GET root"}));
    EXPECT_TRUE(docs.find(loose.resourceId)->starred);

    // Move into a folder three levels down: the screen ends showing it, the entry in it alone.
    docs.log.clear();
    busy.clear();
    model->moveDocToFolder(*docs.find(c), filed, {*docs.find(a), *docs.find(b)});
    settle();
    ASSERT_EQ(docs.log.size(), 4) << docs.log.join('\n').toStdString();
    EXPECT_EQ(docs.log.value(0), "GET " + c);
    EXPECT_EQ(docs.log.value(1), "POST " + c + " " + filed.resourceId);
    EXPECT_TRUE(docs.log.value(2).startsWith("DELETE " + filed.resourceId + " from " + other + " ")) << docs.log.value(2).toStdString();
    EXPECT_EQ(docs.log.value(3), "GET " + c);
    EXPECT_EQ(busy, QStringList{"Moving file Filed"});
    EXPECT_EQ(docs.parentsOf(filed.resourceId), QStringList{c});
    EXPECT_EQ(titles(model->foldersLevelArray()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(titles(model->googleDocsArray()), QStringList{"Filed"});

    // Back to the top level: out of its folder, the top level listed.
    docs.log.clear();
    model->moveDocToFolder(std::nullopt, *docs.find(filed.resourceId), {});
    settle();
    EXPECT_EQ(docs.log.size(), 3);
    EXPECT_EQ(docs.log.value(0), "GET root");
    EXPECT_TRUE(docs.log.value(1).startsWith("DELETE " + filed.resourceId + " from " + c));
    EXPECT_EQ(docs.log.value(2), "GET root");
    EXPECT_TRUE(docs.parentsOf(filed.resourceId).isEmpty());
    EXPECT_TRUE(model->isTopLevel());
    EXPECT_TRUE(titles(model->googleDocsArray()).contains("Filed"));

    // A top-level entry moved to the top level has no folder to leave: that counts as done.
    docs.log.clear();
    model->moveDocToFolder(std::nullopt, *docs.find(loose.resourceId), {});
    settle();
    EXPECT_EQ(docs.log, (QStringList{"GET root", "GET root"}));
    EXPECT_TRUE(failures.isEmpty());

    // A document's delete and a folder's delete go to the same address, with the ETag.
    docs.log.clear();
    busy.clear();
    const GoogleDocsEntry current = *docs.find(loose.resourceId);
    model->deleteDocument(current);
    settle();
    const GoogleDocsEntry folder = *docs.find(other);
    model->askDeleteFolder(folder);
    model->confirmDeleteFolder();
    settle();
    EXPECT_EQ(docs.log, (QStringList{"DELETE " + loose.resourceId + " " + current.etag, "GET root",
                                     "DELETE " + other + " " + folder.etag, "GET root"}));
    // Each sequence titles the busy alert first; the delete's own title finds it up and changes nothing.
    EXPECT_EQ(busy, (QStringList{"Deleting file Renamed", "Deleting file Renamed", "Deleting Folder Other",
                                 "Deleting file Other"}));
    EXPECT_EQ(docs.find(loose.resourceId), nullptr);
    EXPECT_EQ(docs.find(other), nullptr);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(GoogleDocsModelTest, TheModeFolderIsLookedUpAtTheTopLevelFirstInFeedOrderAndMadeWhenMissing)
{
    const QString outer = docs.add("folder", "Outer").resourceId;
    docs.add("folder", "Tessadrive_Upload", {outer}); // nested: not the mode's
    docs.rootListsEverything = true;
    const struct {
        gdocs::Mode mode;
        const char* name;
    } modes[] = {{gdocs::Mode::Upload, "Tessadrive_Upload"},
                 {gdocs::Mode::OCR, "Tessadrive_OCR"},
                 {gdocs::Mode::Translate, "Tessadrive_Translate"}};
    for (const auto& m : modes) {
        model->setMode(m.mode);
        docs.log.clear();
        model->queueActions({GoogleDocsBrowserModel::IsFolderExist, GoogleDocsBrowserModel::CreateFolder});
        settle();
        EXPECT_EQ(docs.log, (QStringList{"GET root", QStringLiteral("POST root new folder ") + m.name})) << m.name;
        ASSERT_TRUE(model->folderDoc());
        EXPECT_EQ(model->folderDoc()->title, m.name);
    }
    // Found now: the creation is skipped, and the first of two in feed order is the one.
    const QString first = model->folderDoc()->resourceId;
    docs.add("folder", "Tessadrive_Translate");
    docs.log.clear();
    model->queueActions({GoogleDocsBrowserModel::IsFolderExist, GoogleDocsBrowserModel::CreateFolder});
    settle();
    EXPECT_EQ(docs.log, QStringList{"GET root"});
    EXPECT_EQ(model->folderDoc()->resourceId, first);
}

TEST_F(GoogleDocsModelTest, AFailureEmptiesTheQueueSaysWhyAndLeavesTheTableAsItWas)
{
    docs.add("document", "Kept");
    open();
    const struct {
        const char* prefix;
        GoogleDocsError error;
        std::function<void()> start;
        QString message;
    } cases[] = {
        {"POST", {GoogleDocsError::BadReply, 201, "Malformed Atom"}, [&] { model->createNewFolder("X"); },
         "Folder create failed: Malformed Atom"},
        {"PUT", {GoogleDocsError::HTTPStatus, 412, "412 Precondition Failed"},
         [&] { model->updateDocument(model->googleDocsArray().first()); }, "Update failed: 412 Precondition Failed"},
        {"DELETE", {GoogleDocsError::TimedOut, 0, "no answer in 60 s"},
         [&] { model->deleteDocument(model->googleDocsArray().first()); }, "Delete failed: no answer in 60 s"},
        {"GET root", {GoogleDocsError::SignInRefused, 403, "403 BadAuthentication"}, [&] { model->refresh(); },
         "Authentication error.\nGo to <Actions>/<Google Accounts> to change the password."},
        {"GET root", {GoogleDocsError::HTTPStatus, 500, "500 Internal Server Error"}, [&] { model->refresh(); },
         "Listing failed: 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        docs.failNext(c.prefix, c.error);
        failures.clear();
        c.start();
        settle();
        EXPECT_EQ(failures, QStringList{c.message}) << c.prefix;
        EXPECT_TRUE(model->actionsArray().isEmpty());
        EXPECT_EQ(titles(model->googleDocsArray()), QStringList{"Kept"}) << c.prefix;
    }
    // After a failure a refresh lists and ends idle, the busy alert hidden.
    const int before = idles;
    model->refresh();
    settle();
    EXPECT_EQ(idles, before + 1);
}

TEST_F(GoogleDocsModelTest, AModelThatGoesCancelsItsRequestAndHearsNothingMore)
{
    docs.add("document", "Late");
    model->open();
    QSignalSpy reloaded(model.get(), &GoogleDocsBrowserModel::reloaded);
    model.reset();
    testsupport::processEvents();
    EXPECT_EQ(docs.log, QStringList{"GET root"});
    EXPECT_EQ(docs.cancelled, 1);
}

TEST_F(GoogleDocsModelTest, TransfersWithoutTheirActionsFailAndNoEntryEndsQuietly)
{
    model->openForTransfer();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(model->actionsArray().isEmpty());
    EXPECT_TRUE(docs.log.isEmpty());
    // A delete or an update with no entry hides the busy alert and empties the queue, silently.
    failures.clear();
    const int before = idles;
    model->queueActions({GoogleDocsBrowserModel::DeleteFile, GoogleDocsBrowserModel::GetDocList});
    EXPECT_EQ(idles, before + 1);
    EXPECT_TRUE(model->actionsArray().isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace
