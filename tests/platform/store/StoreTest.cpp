/*
 * Takes a store file through its life: creation, saves, fetches, relationships, migration, damage
 * and refused writes. Many tests check a result twice, through the objects of a context and
 * through SQL from another process, which sees just what was committed. A context hands out one
 * object per row and may answer from memory, so tests about what the file holds close one context
 * and read with another. Damage is done while no store has the file open.
 */
#include "StoreFixture.h"

#include "platform/foundation/Paths.h"
#include "platform/keychain/Keychain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;
using store::FetchRequest;
using store::ManagedObject;
using store::Predicate;
using store::SortDescriptor;

namespace {

// The record is pending until the context is saved. The default extension gives documents a text
// in common unless a test asks otherwise.
ManagedObject* addDoc(store::ManagedObjectContext& context, const QString& name, const QString& ext = QStringLiteral("pdf"))
{
    ManagedObject* doc = context.insertNewObjectForEntity(QStringLiteral("Doc"));
    doc->setValueForKey(name, QStringLiteral("name"));
    doc->setValueForKey(ext, QStringLiteral("ext"));
    return doc;
}

// A failed fetch is reported here and gives an empty list, so callers that index into the result
// check its size first where it matters.
QList<ManagedObject*> fetchAll(store::ManagedObjectContext& context, const QString& entity, QList<SortDescriptor> sorts = {})
{
    auto objects = context.executeFetchRequest(FetchRequest{entity, std::nullopt, std::move(sorts)});
    EXPECT_TRUE(objects) << (objects ? "" : qPrintable(objects.error().message));
    return objects ? *objects : QList<ManagedObject*>{};
}

} // namespace

TEST(Store, FirstOpenMakesTheFolderAndAnEmptyWalStore)
{
    // If the folder were there already, the test could not show that opening makes it.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(storePath()).absolutePath()));
    auto opened = store::PersistentStore::open(testModel(), storePath());
    ASSERT_TRUE(opened);
    EXPECT_FALSE((*opened)->openResult().movedAside);
    EXPECT_TRUE(QFileInfo::exists(storePath()));
    // The WAL mode is recorded in the file itself, so another process reads back what the store
    // chose.
    EXPECT_EQ(peer(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // The query would fail without the table, so "0" also shows that the schema was written at the
    // open.
    EXPECT_EQ(peer(QStringLiteral("SELECT count(*) FROM Doc")), QStringLiteral("0"));
}

TEST(Store, InsertSaveAndReadBackEveryType)
{
    // The odd 123 milliseconds would be lost if dates were kept in whole seconds.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1300000000123);
    {
        auto context = openContext();
        EXPECT_FALSE(context->hasChanges());
        ManagedObject* doc = addDoc(*context, QStringLiteral("Report"));
        doc->setValueForKey(created, QStringLiteral("created"));
        doc->setValueForKey(7, QStringLiteral("orderedBy"));
        doc->setValueForKey(true, QStringLiteral("checked"));
        doc->setValueForKey(0.25, QStringLiteral("x"));
        // The length is given because the bytes hold a zero, where a plain C string would end
        // after four.
        doc->setValueForKey(QByteArray("\x89PNG\0data", 9), QStringLiteral("data"));
        EXPECT_TRUE(doc->isInserted());
        EXPECT_TRUE(doc->objectID().isTemporaryID());
        EXPECT_TRUE(context->hasChanges());
        // Unsaved records are already found, and nothing has reached the file.
        EXPECT_EQ(fetchAll(*context, QStringLiteral("Doc")), QList<ManagedObject*>{doc});
        EXPECT_EQ(peer(QStringLiteral("SELECT count(*) FROM Doc")), QStringLiteral("0"));

        ASSERT_TRUE(context->save());
        EXPECT_FALSE(context->hasChanges());
        EXPECT_FALSE(doc->isInserted());
        // The save replaces the temporary id with one made of the entity and the row number.
        EXPECT_EQ(doc->objectID().URIRepresentation(), QStringLiteral("x-td://Doc/1"));
        doc->setValueForKey(7, QStringLiteral("orderedBy"));
        EXPECT_FALSE(context->hasChanges()) << "writing the same value changes nothing";
        // One real change after the save makes the record updated rather than inserted, and the
        // second save has to write it to the row it already has.
        doc->setValueForKey(8, QStringLiteral("orderedBy"));
        EXPECT_TRUE(doc->isUpdated());
        ASSERT_TRUE(context->save());
    }
    // In the file a date is a count of milliseconds and a boolean is 0 or 1.
    EXPECT_EQ(peer(QStringLiteral("SELECT name, ext, created, orderedBy, checked, x FROM Doc")),
              QStringLiteral("Report|pdf|1300000000123|8|1|0.25"));
    // This context has met none of the records, so every value below has come through the file.
    auto context = openContext();
    const auto docs = fetchAll(*context, QStringLiteral("Doc"));
    ASSERT_EQ(docs.size(), 1);
    const ManagedObject* doc = docs[0];
    EXPECT_EQ(doc->valueForKey(QStringLiteral("name")), QVariant(QStringLiteral("Report")));
    EXPECT_EQ(doc->valueForKey(QStringLiteral("created")).toDateTime(), created);
    EXPECT_EQ(doc->valueForKey(QStringLiteral("orderedBy")).toLongLong(), 8);
    EXPECT_EQ(doc->valueForKey(QStringLiteral("checked")), QVariant(true));
    EXPECT_EQ(doc->valueForKey(QStringLiteral("x")).toDouble(), 0.25);
    EXPECT_EQ(doc->valueForKey(QStringLiteral("data")).toByteArray(), QByteArray("\x89PNG\0data", 9));
    EXPECT_TRUE(doc->toOne(QStringLiteral("folder")) == nullptr);
    // One object per row: a second fetch hands out the same pointer.
    EXPECT_EQ(fetchAll(*context, QStringLiteral("Doc"))[0], doc);
}

TEST(Store, DeleteIsSavedAndRowIdsAreNeverReused)
{
    auto context = openContext();
    ManagedObject* first = addDoc(*context, QStringLiteral("one"));
    ManagedObject* second = addDoc(*context, QStringLiteral("two"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(second->objectID().row, 2);
    // A deletion hides the record from fetches and counts at once, but the row stays in the file
    // until the save.
    context->deleteObject(second);
    EXPECT_TRUE(second->isDeleted());
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(fetchAll(*context, QStringLiteral("Doc")), QList<ManagedObject*>{first});
    EXPECT_EQ(context->countForFetchRequest(FetchRequest{QStringLiteral("Doc")}).value_or(-1), 1);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(peer(QStringLiteral("SELECT group_concat(name) FROM Doc")), QStringLiteral("one"));

    // An inserted record deleted before any save never reaches the file.
    ManagedObject* passing = addDoc(*context, QStringLiteral("passing"));
    context->deleteObject(passing);
    // The insert and the deletion cancel out, so there is nothing left to save.
    EXPECT_FALSE(context->hasChanges());
    ManagedObject* third = addDoc(*context, QStringLiteral("three"));
    ASSERT_TRUE(context->save());
    // Row 2 is gone and "passing" never took a number, so the next is 3. A plain SQLite row id
    // would give 2 again, and an id kept from the deleted record would then point at a stranger.
    EXPECT_EQ(third->objectID().row, 3);
    EXPECT_EQ(peer(QStringLiteral("SELECT group_concat(name) FROM Doc")), QStringLiteral("one,three"));
}

TEST(Store, PermanentIdsSurviveAReopen)
{
    QString uri;
    {
        auto context = openContext();
        addDoc(*context, QStringLiteral("a"));
        ManagedObject* b = addDoc(*context, QStringLiteral("b"));
        ASSERT_TRUE(context->save());
        uri = b->objectID().URIRepresentation();
    }
    foundation::resetSharedState();
    auto context = openContext();
    const auto* entity = context->model().entity(QStringLiteral("Doc"));
    // An id can be put together from an entity and a row number; "b" was saved second, so it is
    // row 2. The entity comes from the new context's own model.
    auto b = context->existingObjectWithID(store::ObjectID{entity, 2});
    ASSERT_TRUE(b);
    EXPECT_EQ((*b)->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("b"));
    EXPECT_EQ((*b)->objectID().URIRepresentation(), uri);
    // A row that does not exist is an error, not an object with nothing in it.
    EXPECT_FALSE(context->existingObjectWithID(store::ObjectID{entity, 99}));
}

TEST(Store, SortsWithTheThreeComparisons)
{
    // The default locale is en_US just while the context is made and is plain C again before any
    // sorting, so the localized case relies on the collation chosen at the open.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    auto context = openContext();
    QLocale::setDefault(QLocale::c());
    // "Apple" goes in before "apple". The two are equal once case is folded, and their order in
    // the expected lists shows that ties keep the order of insertion.
    for (const char* name : {"Zeta", "alpha", "\u00C9mile", "beta", "Apple", "apple"})
        addDoc(*context, QString::fromUtf8(name));
    ASSERT_TRUE(context->save());
    using C = SortDescriptor::Comparison;
    struct Case {
        C comparison;
        bool ascending;
        QStringList expected;
    };
    const QString emile = QString::fromUtf8("\u00C9mile");
    const Case cases[] = {
        // Ordinal: capitals before small letters, accented letters after both.
        {C::Plain, true, {"Apple", "Zeta", "alpha", "apple", "beta", emile}},
        {C::Plain, false, {emile, "beta", "apple", "alpha", "Zeta", "Apple"}},
        // Folded case, still ordinal: "É" stays after "z"; equal keys keep insertion order.
        {C::CaseInsensitive, true, {"alpha", "Apple", "apple", "beta", "Zeta", emile}},
        // The locale's collation puts "É" with the "e"s.
        {C::LocalizedCaseInsensitive, true, {"alpha", "Apple", "apple", "beta", emile, "Zeta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.comparison));
        EXPECT_EQ(names(fetchAll(*context, QStringLiteral("Doc"), {{QStringLiteral("name"), c.ascending, c.comparison}})),
                  c.expected);
    }
    // Nil sorts first ascending; a limit cuts the sorted list.
    ManagedObject* unnamed = context->insertNewObjectForEntity(QStringLiteral("Doc"));
    // The record without a name is not saved, so the limit has to count pending records together
    // with rows from the file.
    auto limited = context->executeFetchRequest(FetchRequest{QStringLiteral("Doc"), std::nullopt, {{QStringLiteral("name")}}, 2});
    ASSERT_TRUE(limited);
    // The nil name takes the first of the two places, and the first named document of the full
    // sort takes the second.
    EXPECT_EQ(*limited, (QList<ManagedObject*>{unnamed, fetchAll(*context, QStringLiteral("Doc"), {{QStringLiteral("name")}})[1]}));
    // A sort by an unknown key is refused rather than ignored.
    EXPECT_FALSE(context->executeFetchRequest(FetchRequest{QStringLiteral("Doc"), std::nullopt, {{QStringLiteral("nope")}}}));
}

// A limited fetch gives the first rows of the whole sort, whatever the order of the rows in the
// file against the key: rising, falling, tied, nil among the newest or the oldest, unsaved.
TEST(Store, ALimitedFetchGivesTheFirstRowsOfTheWholeSort)
{
    auto context = openContext();
    constexpr int n = 40;
    for (int i = 0; i < n; ++i) {
        ManagedObject* doc = addDoc(*context, QStringLiteral("d%1").arg(i));
        // created rises with the row, three rows a second, with nils among the old rows only;
        // orderedBy falls, with nils among the new rows too.
        if (i != 5 && i != 22)
            doc->setValueForKey(QDateTime::fromMSecsSinceEpoch(1'300'000'000'000 + i / 3 * 1000), QStringLiteral("created"));
        // Rows 3, 14, 25 and 36 have no orderedBy; the others run from 40 down to 1.
        if (i % 11 != 3)
            doc->setValueForKey(n - i, QStringLiteral("orderedBy"));
        // Every fourth row is unchecked, which leaves 30 of the 40 for the predicate and gaps all
        // along the sort.
        doc->setValueForKey(i % 4 != 0, QStringLiteral("checked"));
    }
    ASSERT_TRUE(context->save());
    // Compares each limited fetch with the start of the same fetch without a limit, so no order is
    // written out here. A failed ASSERT inside leaves just this lambda, and the test goes on after
    // the call.
    const auto check = [&](const QString& when) {
        for (const char* key : {"created", "orderedBy"}) {
            for (bool ascending : {false, true}) {
                for (const std::optional<Predicate>& predicate :
                     {std::optional<Predicate>(), std::optional(Predicate::equal(QStringLiteral("checked"), true))}) {
                    FetchRequest request{QStringLiteral("Doc"), predicate, {{QString::fromLatin1(key), ascending}}};
                    auto whole = context->executeFetchRequest(request);
                    ASSERT_TRUE(whole);
                    // The small limits can cut through a tie: by rising date, 3 takes the two nils
                    // and one of rows 0, 1 and 2, which share a second. 39 leaves out one row of
                    // the 40, and 45 is more than there are, so it has to give them all.
                    for (int limit : {1, 3, 10, n - 1, n + 5}) {
                        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4 limit %5")
                                         .arg(when, key, ascending ? "ascending" : "descending",
                                              predicate ? "checked" : "all")
                                         .arg(limit)
                                         .toStdString());
                        request.fetchLimit = limit;
                        auto limited = context->executeFetchRequest(request);
                        ASSERT_TRUE(limited) << qPrintable(limited.error().message);
                        EXPECT_EQ(names(*limited), names(whole->mid(0, limit)));
                    }
                    request.fetchLimit = 0;
                }
            }
        }
    };
    check(QStringLiteral("saved"));
    // Unsaved: a new row with the newest date, and an old row moved to the front.
    addDoc(*context, QStringLiteral("fresh"))
        ->setValueForKey(QDateTime::fromMSecsSinceEpoch(1'400'000'000'000), QStringLiteral("created"));
    // Without a sort the records come in insertion order, so this is "d2". 1000 is above every
    // other value and puts it first when falling, while the file still holds its old 38.
    fetchAll(*context, QStringLiteral("Doc"))[2]->setValueForKey(1000, QStringLiteral("orderedBy"));
    check(QStringLiteral("unsaved"));
}

// Columns read without making records answer as a fetch would: unsaved inserts, changes and
// deletes included, dates as stored, binary and secret attributes refused.
TEST(Store, StoredValuesAnswerAsAFetchWouldWithoutMakingRecords)
{
    // By the time of the fetch there is one record of each pending kind: one changed, one deleted
    // and one inserted. The file alone would answer "kept" and "gone".
    auto context = openContext();
    ManagedObject* kept = addDoc(*context, QStringLiteral("kept"));
    kept->setValueForKey(QDateTime::fromMSecsSinceEpoch(1'300'000'000'123, Qt::UTC), QStringLiteral("created"));
    ManagedObject* gone = addDoc(*context, QStringLiteral("gone"));
    ASSERT_TRUE(context->save());
    gone->managedObjectContext()->deleteObject(gone);
    kept->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    ManagedObject* fresh = addDoc(*context, QStringLiteral("fresh"));

    store::FetchRequest request{QStringLiteral("Doc")};
    request.sortDescriptors = {{QStringLiteral("name"), true}};
    // The columns come back in the order asked for: 0 is the name and 1 the date.
    const auto values = context->fetchStoredValues(request, {QStringLiteral("name"), QStringLiteral("created")});
    ASSERT_TRUE(values);
    // "gone" is out and "fresh" is in, which makes two again.
    ASSERT_EQ(values->rowCount(), 2);
    EXPECT_EQ(values->at(0, 0).toString(), QStringLiteral("fresh"));
    EXPECT_TRUE(values->at(0, 1).isNull());
    EXPECT_EQ(values->at(1, 0).toString(), QStringLiteral("renamed"));
    // The date is the stored number of milliseconds, not a QDateTime.
    EXPECT_EQ(values->at(1, 1).toLongLong(), 1'300'000'000'123);
    EXPECT_EQ(kept->storedIntegerForKey(QStringLiteral("created")), 1'300'000'000'123);
    // The row ids run alongside the values, so a caller can get from a line of the result to its
    // record.
    EXPECT_EQ(values->rows[1], kept->objectID().row);
    // A record that has not been saved has a negative row number, which cannot clash with one from
    // the file.
    EXPECT_LT(fresh->objectID().row, 0) << "still unsaved";
    // Both refusals are errors, so a caller is not handed an empty column in place of the data or
    // the secret.
    EXPECT_FALSE(context->fetchStoredValues(request, {QStringLiteral("data")}));
    EXPECT_FALSE(context->fetchStoredValues({QStringLiteral("Account")}, {QStringLiteral("password")}));
}

// Texts that many records hold alike are held once, however they came in; a change to one
// record's copy leaves the others as they were.
TEST(Store, ASharedTextIsKeptOnceForEveryRecord)
{
    {
        // This context does the writing and is then closed, so the texts compared below were read
        // from the file by another.
        auto context = openContext();
        for (int i = 0; i < 3; ++i)
            addDoc(*context, QStringLiteral("d%1").arg(i), QStringLiteral("pdf"));
        ASSERT_TRUE(context->save());
    }
    auto context = openContext();
    const auto docs = fetchAll(*context, QStringLiteral("Doc"), {{QStringLiteral("name")}});
    ASSERT_EQ(docs.size(), 3);
    // Put together from two pieces, so the text starts out in a buffer of its own and shares one
    // later just because the store made it so.
    ManagedObject* added = addDoc(*context, QStringLiteral("new"), QString(QStringLiteral("p")) + QStringLiteral("df"));
    const auto text = [](const ManagedObject* doc) { return doc->valueForKey(QStringLiteral("ext")).toString(); };
    const auto name = [](const ManagedObject* doc) { return doc->valueForKey(QStringLiteral("name")).toString(); };
    // The addresses are compared, not the letters: equal texts in separate buffers would fail
    // here.
    for (const ManagedObject* doc : {docs[1], docs[2], added})
        EXPECT_EQ(text(doc).constData(), text(docs[0]).constData()) << qPrintable(name(doc));
    // Texts not marked shared stay each record's own.
    EXPECT_NE(name(docs[0]).constData(), name(docs[1]).constData());
    // The change must give this record another text and leave the shared one alone, or the other
    // records would turn to "txt" with it.
    docs[1]->setValueForKey(QStringLiteral("txt"), QStringLiteral("ext"));
    EXPECT_EQ(text(docs[0]), QStringLiteral("pdf"));
    EXPECT_EQ(text(docs[1]), QStringLiteral("txt"));
    ASSERT_TRUE(context->save());
    // By name the rows are d0, d1, d2 and new, so the changed one is second.
    EXPECT_EQ(peer(QStringLiteral("SELECT ext FROM Doc ORDER BY name")).split(QLatin1Char('\n')),
              (QStringList{"pdf", "txt", "pdf", "pdf"}));
}

TEST(Store, EveryChangeCountsAndFetchesDoNot)
{
    auto context = openContext();
    ASSERT_TRUE(context);
    // Every change to an object counts; fetches do not.
    const quint64 start = context->changeCount();
    // A fetch may make objects for the rows it reads, and that is no change to them.
    ASSERT_TRUE(context->executeFetchRequest({"Doc"}));
    EXPECT_EQ(context->changeCount(), start);
    store::ManagedObject* doc = context->insertNewObjectForEntity("Doc");
    const quint64 inserted = context->changeCount();
    // Only a rise is asked for, not a step of one, so a single action is free to count more than
    // once.
    EXPECT_GT(inserted, start);
    doc->setValueForKey("a", "name");
    EXPECT_GT(context->changeCount(), inserted);
}

TEST(Store, RelationshipsKeepBothSidesInStep)
{
    auto context = openContext();
    ManagedObject* folder = context->insertNewObjectForEntity(QStringLiteral("Folder"));
    folder->setValueForKey(QStringLiteral("Work"), QStringLiteral("name"));
    ManagedObject* a = addDoc(*context, QStringLiteral("a"));
    ManagedObject* b = addDoc(*context, QStringLiteral("b"));
    // A document in no folder, so that the queries by folder have something to leave out.
    addDoc(*context, QStringLiteral("root"));
    // One link is made from the document's side and the next from the folder's, and each has to
    // show up on the side that was not touched.
    a->setToOne(QStringLiteral("folder"), folder);
    folder->addToManyObject(QStringLiteral("docs"), b);
    // Both sides agree before the save, while every id is still temporary ...
    EXPECT_EQ(b->toOne(QStringLiteral("folder")), folder);
    EXPECT_EQ(folder->toMany(QStringLiteral("docs")), (QList<ManagedObject*>{a, b}));
    ASSERT_TRUE(context->save());
    // ... and after it, in the file too.
    EXPECT_EQ(peer(QStringLiteral("SELECT group_concat(name) FROM Doc WHERE folder = 1")), QStringLiteral("a,b"));
    // Removing the document from the folder's side clears its to-one. The predicate below has to
    // see this before it is saved, while the file still says both are inside.
    folder->removeToManyObject(QStringLiteral("docs"), a);
    EXPECT_EQ(a->toOne(QStringLiteral("folder")), nullptr);
    EXPECT_EQ(folder->toMany(QStringLiteral("docs")), QList<ManagedObject*>{b});
    auto inFolder = context->executeFetchRequest(
        FetchRequest{QStringLiteral("Doc"), Predicate::equalObject(QStringLiteral("folder"), folder)});
    ASSERT_TRUE(inFolder);
    EXPECT_EQ(*inFolder, QList<ManagedObject*>{b});
    ASSERT_TRUE(context->save());

    // A new context reads the to-one as a row id and resolves it on demand.
    auto other = openContext();
    // Sorted by name these are a, b and root, so the document still in the folder is at index 1.
    const auto docs = fetchAll(*other, QStringLiteral("Doc"), {{QStringLiteral("name")}});
    ASSERT_EQ(docs.size(), 3);
    ManagedObject* otherFolder = docs[1]->toOne(QStringLiteral("folder"));
    ASSERT_NE(otherFolder, nullptr);
    EXPECT_EQ(otherFolder->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Work"));
    // The folder's list was never filled in this context, so it has to be found from the documents
    // that point to the folder.
    EXPECT_EQ(otherFolder->toMany(QStringLiteral("docs")), QList<ManagedObject*>{docs[1]});
}

TEST(Store, DeletingAFolderLeavesItsDocumentsAtTheRoot)
{
    {
        auto context = openContext();
        ManagedObject* folder = context->insertNewObjectForEntity(QStringLiteral("Folder"));
        ManagedObject* child = context->insertNewObjectForEntity(QStringLiteral("Folder"));
        // The child folder is not loaded by the second context below, so its link can be cleared
        // in the file but not through an object.
        child->setToOne(QStringLiteral("parentFolder"), folder);
        for (const char* name : {"a", "b"})
            addDoc(*context, QString::fromLatin1(name))->setToOne(QStringLiteral("folder"), folder);
        ASSERT_TRUE(context->save());
    }
    // Loaded documents let go at once; the others by the store's foreign keys.
    auto context = openContext();
    const auto docs = fetchAll(*context, QStringLiteral("Doc"));
    ManagedObject* folder = docs[0]->toOne(QStringLiteral("folder"));
    ASSERT_NE(folder, nullptr);
    context->deleteObject(folder);
    // The loaded document lets go before the save and counts as updated, so it does not point to a
    // deleted folder in the meantime.
    EXPECT_EQ(docs[0]->toOne(QStringLiteral("folder")), nullptr);
    EXPECT_TRUE(docs[0]->isUpdated());
    ASSERT_TRUE(context->save());
    EXPECT_EQ(peer(QStringLiteral("SELECT count(*) FROM Doc WHERE folder IS NULL")), QStringLiteral("2"));
    // One folder is left, the child, and it no longer has a parent. Had the deletion carried on to
    // what was inside, the count would be 0.
    EXPECT_EQ(peer(QStringLiteral("SELECT count(*) FROM Folder WHERE parentFolder IS NULL")), QStringLiteral("1"));
}

TEST(Store, AdditiveMigrationKeepsTheRows)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    // An older file: Doc lacks most of its columns, and the tables of the other entities do not
    // exist.
    peer(QStringLiteral("CREATE TABLE Doc (_pk INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, created INTEGER);"
                           "INSERT INTO Doc (name, created) VALUES ('old one', 1000), ('old two', 2000);"));
    auto context = openContext();
    const auto docs = fetchAll(*context, QStringLiteral("Doc"), {{QStringLiteral("created"), false}});
    // The old rows sort by their own dates, the newest first, so the second one comes out on top.
    ASSERT_EQ(names(docs), (QStringList{"old two", "old one"}));
    EXPECT_EQ(docs[0]->valueForKey(QStringLiteral("created")).toDateTime().toMSecsSinceEpoch(), 2000);
    // Columns added to an old row read as nil, not as an empty text or false, so a value never set
    // can still be told from one that was.
    EXPECT_TRUE(docs[0]->valueForKey(QStringLiteral("ext")).isNull());
    EXPECT_TRUE(docs[0]->valueForKey(QStringLiteral("checked")).isNull());
    EXPECT_EQ(docs[0]->toOne(QStringLiteral("folder")), nullptr);
    docs[0]->setValueForKey(QStringLiteral("txt"), QStringLiteral("ext"));
    // This needs the Folder table, which the old file did not have.
    context->insertNewObjectForEntity(QStringLiteral("Folder"));
    ASSERT_TRUE(context->save());
    // The row kept its number through the migration, so an id from before still leads to it.
    EXPECT_EQ(peer(QStringLiteral("SELECT name, ext FROM Doc WHERE _pk = 2")), QStringLiteral("old two|txt"));
    EXPECT_EQ(peer(QStringLiteral("SELECT count(*) FROM Folder")), QStringLiteral("1"));
}

TEST(Store, ADamagedFileIsMovedAsideForANewStore)
{
    // The first is shorter than the 100 bytes of a SQLite header; the second is long enough for
    // one but does not hold one.
    const QByteArray cases[] = {QByteArray("this is not a database"), QByteArray(8192, 'x')};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        // Each case needs a home of its own, or the second would find the good store that the
        // first left behind.
        testsupport::useFreshHome();
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        // A log lies beside the damaged file and has to move with it. Left in place, it would sit
        // next to a new store that it does not belong to.
        for (const auto& [suffix, content] : {std::pair{"", bytes}, std::pair{"-wal", QByteArray("old log")}}) {
            QFile file(storePath() + QLatin1String(suffix));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto opened = store::PersistentStore::open(testModel(), storePath());
        ASSERT_TRUE(opened) << qPrintable(opened.error().message);
        const store::OpenResult& result = (*opened)->openResult();
        EXPECT_TRUE(result.movedAside);
        // The name starts with the store's own path, so the file stays in the same folder. What
        // follows the marker is left open here.
        EXPECT_TRUE(result.movedTo.startsWith(storePath() + QStringLiteral(".damaged-")));
        QFile moved(result.movedTo);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), bytes);
        EXPECT_TRUE(QFileInfo::exists(result.movedTo + QStringLiteral("-wal"))) << qPrintable(QDir(QFileInfo(storePath()).absolutePath()).entryList().join(" "));

        // The store that took the place must be fit for use, not just open without an error.
        store::ManagedObjectContext context(*opened);
        addDoc(context, QStringLiteral("fresh"));
        ASSERT_TRUE(context.save());
        EXPECT_EQ(peer(QStringLiteral("SELECT name FROM Doc")), QStringLiteral("fresh"));
    }
}

TEST(Store, AFailedSaveLeavesTheFileAndTheContextAsTheyWere)
{
    auto context = openContext();
    addDoc(*context, QStringLiteral("kept"));
    ASSERT_TRUE(context->save());
    // The peer refuses one row of the next save from inside the same transaction.
    peer(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Doc WHEN NEW.name = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    ManagedObject* good = addDoc(*context, QStringLiteral("good"));
    ManagedObject* bad = addDoc(*context, QStringLiteral("boom"));
    // The account belongs to the same save, so a secret filed for it would be left without a row
    // when the transaction is undone.
    ManagedObject* account = context->insertNewObjectForEntity(QStringLiteral("Account"));
    account->setValueForKey(QStringLiteral("s3cret"), QStringLiteral("password"));
    auto saved = context->save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("refused")));
    // "good" was inserted before "boom" was refused, so its absence shows that the whole
    // transaction was taken back.
    EXPECT_EQ(peer(QStringLiteral("SELECT group_concat(name) FROM Doc")), QStringLiteral("kept"));
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(good->isInserted());
    // The ids are temporary again, as before the save; a row number kept from the undone insert
    // would point at nothing.
    EXPECT_TRUE(good->objectID().isTemporaryID());
    // The first account would have been row 1, so this is where its password would have been
    // filed. The "?" keeps a failed read from passing for an absent secret.
    const QString key = context->persistentStore().secretKey(QStringLiteral("Account"), 1, QStringLiteral("password"));
    EXPECT_EQ(keychain::Keychain::shared().stringForKey(key).value_or(QStringLiteral("?")), std::nullopt);

    peer(QStringLiteral("DROP TRIGGER refuse"));
    // The same pending records go through untouched, so a caller can try again without making them
    // anew.
    ASSERT_TRUE(context->save());
    EXPECT_EQ(peer(QStringLiteral("SELECT group_concat(name) FROM Doc")), QStringLiteral("kept,good,boom"));
    // The undone save used up no row numbers, so the two follow straight after the kept row 1.
    EXPECT_EQ(good->objectID().row, 2);
    EXPECT_EQ(bad->objectID().row, 3);
    EXPECT_EQ(account->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("s3cret"));
}

namespace {

// A store of many pages, closed, then one page in the middle of its documents overwritten:
// the header and the schema still read, the documents no longer do.
void writeStoreWithADamagedPage()
{
    {
        auto context = openContext();
        // Each name is some hundred characters long, which with 2000 documents makes the file big
        // enough to have pages well away from its start.
        for (int i = 0; i < 2000; ++i)
            addDoc(*context, QStringLiteral("document %1 ").arg(i).repeated(8));
        ASSERT_TRUE(context->save());
    }
    ASSERT_FALSE(QFileInfo::exists(storePath() + QStringLiteral("-wal"))) << "the log was folded in at close";
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Makes sure that the block overwritten next lies inside the file and has more after it.
    // Otherwise the write would make the file longer instead of damaging it.
    ASSERT_GT(file.size(), 40 * 4096);
    // The offset is 81920 bytes, far past the header and the schema at the start of the file, so
    // the damage does not show until the documents themselves are read.
    file.seek(20 * 4096);
    file.write(QByteArray(4096, '\x5a'));
}

// SQLite takes a file of no bytes for a new, empty database and reports no error, so the loss has
// to be noticed by the store itself.
void writeStoreThenEmptyIt()
{
    {
        auto context = openContext();
        addDoc(*context, QStringLiteral("kept"));
        ASSERT_TRUE(context->save());
    }
    ASSERT_TRUE(QFile::resize(storePath(), 0));
}

} // namespace

// Neither is taken for a store to go on with, nor silently for a new one.
TEST(Store, AFileWithDamagedPagesOrEmptiedToNothingIsSetAsideAsItWas)
{
    const struct {
        const char* what;
        void (*prepare)();
        const char* asideAs;
        bool emptied;
    } cases[] = {
        {"damaged pages behind a good header", writeStoreWithADamagedPage, ".damaged-", false},
        {"no bytes at all", writeStoreThenEmptyIt, ".emptied-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::useFreshHome();
        c.prepare();
        const QByteArray before = [] {
            QFile file(storePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }();
        auto opened = store::PersistentStore::open(testModel(), storePath());
        ASSERT_TRUE(opened) << qPrintable(opened.error().message);
        const store::OpenResult& result = (*opened)->openResult();
        EXPECT_TRUE(result.movedAside);
        EXPECT_EQ(result.emptied, c.emptied);
        // The two kinds of loss get different markers, so the name of the file tells which one it
        // was.
        EXPECT_TRUE(result.movedTo.startsWith(storePath() + QLatin1String(c.asideAs))) << qPrintable(result.movedTo);
        QFile moved(result.movedTo);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), before) << "kept as it was, for whoever wants to rescue it";
        store::ManagedObjectContext context(*opened);
        EXPECT_TRUE(fetchAll(context, QStringLiteral("Doc")).isEmpty()) << "a new store in its place";
    }
}

// Read-only for this process, root included: the child gives up root before it opens. (The
// child runs the whole test again in the same home, named by the environment.)
TEST(StoreDeathTest, AFileThatCannotBeWrittenIsRefusedAtOpenAndLeftAlone)
{
    // In this style the child starts the program afresh and runs the test from its beginning,
    // instead of going on from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = foundation::applicationSupportDirectory();
    const QString path = folder + QStringLiteral("/Tessadrive.sqlite");
    {
        auto context = openContext(path);
        addDoc(*context, QStringLiteral("kept"));
        ASSERT_TRUE(context->save());
    }
    // The folder stays open to all, so the log can be made beside the file; the file cannot be written.
    for (const QString& dir : {foundation::homeDirectory(), QFileInfo(folder).absolutePath()})
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    // Anyone may add files to the folder, so the refusal can come from the file's own mode and not
    // from being unable to make a log.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    // Readable by all and writable by none. Root is not held back by this mode, which is why the
    // child has to give it up.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    // The exit codes tell the outcomes apart: 0 for a refusal with just the store file in the
    // folder, 1 if it opened, 2 if other files were left, 3 if root could not be given up. The
    // group is changed before the user, since without root it no longer could be. Masking with
    // 0xff reduces an extended SQLite code to its primary one, and 8 is SQLITE_READONLY.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(3);
            auto opened = store::PersistentStore::open(testModel(), path);
            if (opened)
                std::_Exit(1);
            std::fprintf(stderr, "code %d: %s\n", opened.error().sqliteCode & 0xff, qPrintable(opened.error().message));
            std::_Exit(QDir(folder).entryList(QDir::Files) == QStringList{QStringLiteral("Tessadrive.sqlite")} ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "code 8: .*not written");
}
