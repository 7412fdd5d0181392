// The library list's rules through its model, with a store and no window.
#include "library/LibraryListModel.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "library/LibraryComparators.h"
#include "library/LibraryFixtures.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "support/StatementCount.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Mode = LibraryListModel::Mode;
using Position = LibraryListModel::Position;
using Style = LibraryListModel::EditingStyle;
using librarytest::names;
using librarytest::waitFor;

constexpr int Albums = LibraryListModel::AlbumsSection;
constexpr int Folders = LibraryListModel::FoldersSection;
constexpr int Files = LibraryListModel::FilesSection;

// A folder with exactly this name is what load() renames to "Photo Album"; the search and commit
// tests below build such folders.
const QString kMarkerName = QStringLiteral("4b879324-8ec0-4120-bba6-890eb0aa3fc0");

// Works on its own copy of the list, so results whose order does not matter can be compared
// without disturbing the caller's.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

bool makeSong(const QString& path, const QString& title, int seconds = 1)
{
    // The -y flag replaces an existing file instead of waiting for an answer. The title tag is
    // what the tests later read as the item's title, and the result is true when ffmpeg ends with
    // exit code 0.
    return QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", QString("sine=duration=%1").arg(seconds),
                                        "-c:a", "libmp3lame", "-metadata", "title=" + title, path}) == 0;
}

// Tests on this fixture follow one order: put media files in place, call readAlbums() if albums
// matter, make records, save(), then load(). The model is built last because it reads the store
// and the albums as they stand at that moment.
class LibraryListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
        openStore();
    }

    // The store as a start of the program finds it; a model made before goes.
    void openStore()
    {
        // The model holds a reference to the context, so it has to go before the context does.
        model.reset();
        context.reset();
        // The same path is opened on each call, so a second call sees what was saved before and
        // nothing that was merely pending.
        auto store = store::PersistentStore::open(tessadriveManagedObjectModel(),
                                                  foundation::applicationSupportDirectory() + "/" + kStoreFileName);
        ASSERT_TRUE(store) << store.error().message.toStdString();
        context = std::make_unique<store::ManagedObjectContext>(*store);
        // The names are loaded again because the old set was read through the context that has
        // just been replaced.
        auto loaded = LibraryNames::load(*context);
        ASSERT_TRUE(loaded);
        libraryNames = std::make_unique<LibraryNames>(*loaded);
    }

    // A new model over the store, loaded as the list loads it. The albums are `groups`.
    LibraryListModel& load()
    {
        // The return type is spelled out so that the lambda returns a reference to the fixture's
        // own list. Left to deduction it would return a copy, and the reference in the function
        // type would point at a temporary.
        model = std::make_unique<LibraryListModel>(*context, [this]() -> const QList<media::AssetsGroup>& { return groups; });
        model->load();
        return *model;
    }

    // The albums of the pictures folder as they are now.
    void readAlbums()
    {
        // An empty optional means the enumeration gave no result in time, which is different from
        // a pictures folder without albums.
        std::optional<QList<media::AssetsGroup>> read = librarytest::enumerateGroups(media::ALAssetsGroupAll);
        ASSERT_TRUE(read.has_value()) << "the albums' enumeration did not end";
        groups = *read;
    }

    Attachment* document(const QString& name, const QString& ext, Folder* folder = nullptr, const QByteArray& bytes = "x")
    {
        // The record is made in the context and tests call save() themselves, so several records
        // can be written together before a list is loaded.
        return librarytest::makeDocument(*context, *libraryNames, name, ext, folder, bytes);
    }
    Folder* folder(const QString& name, qint64 orderedBy = 0, int secondsAgo = 0)
    {
        // A larger secondsAgo makes an older folder. Tests use it to fix the newest-first order,
        // which would otherwise hang on records made within the same moment.
        return librarytest::makeFolder(*context, name, orderedBy, secondsAgo);
    }
    void save() { ASSERT_TRUE(context->save()); }

    QString pictures, music;
    // Members are destroyed in reverse order, so the model goes first, then the names, then the
    // context, and the album list that the model's callback refers to goes after them.
    QList<media::AssetsGroup> groups;
    std::unique_ptr<store::ManagedObjectContext> context;
    std::unique_ptr<LibraryNames> libraryNames;
    std::unique_ptr<LibraryListModel> model;
};

// ---------------------------------------------------------------------------------------------
// Orders

TEST_F(LibraryListModelTest, RecordComparatorsOrderByTheirKeyAndPutMissingKeysLast)
{
    Folder* f = folder("f");
    Attachment* old = document("b", "PDF");
    Attachment* young = document("A", "doc");
    Attachment* undated = document("c", "txt");
    old->setCreated(QDateTime::fromSecsSinceEpoch(1000));
    young->setCreated(QDateTime::fromSecsSinceEpoch(2000));
    undated->setCreated(std::nullopt);
    old->setOrderedBy(5);
    young->setOrderedBy(-1);

    // All comparators share one signature, whose last argument is a caller's context pointer that
    // these cases leave null. The result is -1 when the first comes earlier, 1 when it comes later
    // and 0 for a tie.
    struct Case {
        const char* what;
        int (*compare)(const store::ManagedObject*, const store::ManagedObject*, void*);
        store::ManagedObject* first;
        store::ManagedObject* second;
        int expected;
    } cases[] = {
        {"newest first", compareDate, young, old, -1},
        {"newest first, reversed", compareDate, old, young, 1},
        {"no date goes last", compareDate, undated, old, 1},
        {"two without dates are the same", compareDate, undated, undated, 0},
        {"names ignore case", compareName, young, old, -1},
        {"types ignore case", compareType, young, old, -1},
        {"a folder has no type: after any document", compareType, f, old, 1},
        {"orderedBy as numbers", compareOrderedBy, young, old, -1},
        {"kinds mixed: the record first", compareName, old, nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.compare(c.first, c.second, nullptr), c.expected) << c.what;

    // A stable sort keeps items without the key in their order, after the others.
    QList<Attachment*> list{undated, old, young};
    // The lambda is needed because the comparator takes ManagedObject pointers while the list
    // holds Attachment pointers, and C++ does not convert between such function types.
    sortUsingFunction(list, [](Attachment* a, Attachment* b, void* c) { return compareDate(a, b, c); });
    EXPECT_EQ(list, (QList<Attachment*>{young, old, undated}));
}

TEST_F(LibraryListModelTest, PhotoAndMusicComparators)
{
    // Photos: two JPEGs and a PNG of known dates; music: two files of different lengths.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(pictures + "/a.png"));
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(pictures + "/b.jpg"));
    // The modification time serves as the photo's date here, as these plain pictures carry no date
    // of their own. The JPEG at 9000 is therefore newer than the PNG at 5000.
    for (const auto& [file, seconds] : {std::pair{"/a.png", 5000}, std::pair{"/b.jpg", 9000}}) {
        QFile f(pictures + file);
        // The file has to be open for setFileTime to work, and opening it for reading and writing
        // leaves the content alone.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime));
    }
    const std::optional<QList<media::Asset>> all = librarytest::enumerateAssets(media::ALAssetsGroupAll);
    ASSERT_TRUE(all.has_value());
    const QList<media::Asset>& assets = *all;
    ASSERT_EQ(assets.size(), 2);
    // The two assets are told apart by the ending of their URL, so the test does not depend on the
    // order in which they were enumerated.
    const media::Asset& png = assets.at(0).defaultRepresentation().url().toString().endsWith("PNG") ? assets.at(0) : assets.at(1);
    // Comparing addresses works because png is a reference into the list, not a copy; the other
    // element is then the JPEG.
    const media::Asset& jpg = &png == &assets.at(0) ? assets.at(1) : assets.at(0);
    EXPECT_EQ(photoCompareDate(jpg, png, nullptr), -1) << "newest first";
    EXPECT_EQ(photoCompareType(jpg, png, nullptr), -1) << "JPG before PNG";
    EXPECT_EQ(photoCompareName(jpg, png, nullptr), 0) << "both photos";
    EXPECT_EQ(photoCompareSize(png, png, nullptr), 0);

    ASSERT_TRUE(makeSong(music + "/long.mp3", "long", 3));
    ASSERT_TRUE(makeSong(music + "/short.mp3", "short", 1));
    media::MediaQuery query;
    QList<media::MediaItem> items = query.items();
    ASSERT_EQ(items.size(), 2);
    // Sizes sort upwards: the one-second song makes a smaller file than the three-second one and
    // comes first. By name the order turns round, as "long" precedes "short".
    sortUsingFunction(items, mediaCompareSize);
    EXPECT_EQ(items.at(0).title(), "short");
    sortUsingFunction(items, mediaCompareName);
    EXPECT_EQ(items.at(0).title(), "long");
    EXPECT_EQ(mediaCompareDate(items.at(0), items.at(1), nullptr), 0) << "never played: the same, and stable";
}

// ---------------------------------------------------------------------------------------------
// Fetching, sorting, searching

// Each criterion at the root goes through the store (names compare case-sensitively there)
// and inside a folder through the comparators (which ignore case).
TEST_F(LibraryListModelTest, EachCriterionOrdersTheRootThroughTheStoreAndAFolderInMemory)
{
    Folder* box = folder("box");
    // The same three documents are made at the root and in the folder, so a difference in order
    // comes from the way of sorting and not from the data.
    for (Folder* in : {static_cast<Folder*>(nullptr), box}) {
        const struct {
            const char* name;
            const char* ext;
            int age;
            qint64 order;
        } made[] = {{"a", "zip", 30, 0}, {"B", "doc", 10, 2}, {"c", "abc", 20, 1}};
        for (const auto& m : made) {
            Attachment* a = document(m.name, m.ext, in);
            // A larger age means an earlier date: a gets 999,970, c 999,980 and B 999,990, so
            // newest first reads B, c, a.
            a->setCreated(QDateTime::fromSecsSinceEpoch(1'000'000 - m.age));
            a->setOrderedBy(m.order);
        }
    }
    save();
    LibraryListModel& list = load();
    QSignalSpy changes(&list, &LibraryListModel::listsChanged);

    // The two columns differ in one row, the names. Compared by character code, "B" comes before
    // "a", giving B, a, c; with case ignored the order is a, B, c.
    const struct {
        int segment;
        QStringList root;
        QStringList inFolder;
    } cases[] = {
        {LibraryListModel::SortDate, {"B", "c", "a"}, {"B", "c", "a"}},
        {LibraryListModel::SortName, {"B", "a", "c"}, {"a", "B", "c"}},
        {LibraryListModel::SortType, {"c", "B", "a"}, {"c", "B", "a"}},
        {LibraryListModel::SortCustom, {"a", "c", "B"}, {"a", "c", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        changes.clear();
        list.setSortSegment(c.segment);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(names(list.attachmentsArray()), c.root);
        // Opening the folder has to apply the criterion already chosen at the root; picking it
        // again inside and leaving the folder must not upset either order.
        list.openFolder(box);
        EXPECT_EQ(names(list.attachmentsArray()), c.inFolder) << "opened";
        list.setSortSegment(c.segment);
        EXPECT_EQ(names(list.attachmentsArray()), c.inFolder) << "picked inside";
        list.leaveFolder();
        EXPECT_EQ(names(list.attachmentsArray()), c.root) << "back at the root";
    }

    // No criterion picked: nothing is sorted, and nothing is said.
    changes.clear();
    list.setSortSegment(-1);
    // The list stays as the last case left it, in the custom order 0, 1, 2, which is a, c, B.
    EXPECT_EQ(names(list.attachmentsArray()), (QStringList{"a", "c", "B"}));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(LibraryListModelTest, RootSortsNamesCaseSensitivelyThroughTheStoreAndFoldersInMemoryIgnoreCase)
{
    Folder* box = folder("box");
    folder("Beta");
    document("alpha", "txt");
    document("Zeta", "txt");
    document("alpha", "txt", box);
    document("Zeta", "txt", box);
    save();
    LibraryListModel& list = load();
    // This spy watches changes of place, so the sorting and reloading that follow must leave it at
    // zero until the folder is opened.
    QSignalSpy modes(&list, &LibraryListModel::modeChanged);
    list.setSortSegment(LibraryListModel::SortName);
    EXPECT_EQ(names(list.attachmentsArray()), (QStringList{"Zeta", "alpha"})) << "the root, fetched";
    EXPECT_EQ(names(list.foldersArray()), (QStringList{"Beta", "box"})) << "folders sorted in memory after a segment pick";
    list.loadFetchedArrays();
    EXPECT_EQ(names(list.foldersArray()), (QStringList{"Beta", "box"}));
    EXPECT_EQ(modes.count(), 0);

    // A table row is turned into an index of foldersArray before use. Outside edit mode the two
    // agree, so row 1 is box.
    list.openFolder(list.foldersArray().at(list.folderIndexForRow(1)));
    EXPECT_EQ(list.getCurrentFolder(), box);
    EXPECT_EQ(list.foldersLevelArray(), QList<Folder*>{box});
    EXPECT_EQ(list.mode(), Mode::Folder);
    EXPECT_EQ(modes.count(), 1);
    // Inside the folder the same two names come out the other way round than at the root, because
    // case no longer counts.
    EXPECT_EQ(names(list.attachmentsArray()), (QStringList{"alpha", "Zeta"})) << "inside a folder, in memory";
    EXPECT_EQ(list.numberOfRowsInSection(Folders), 1) << "the .. row";
}

TEST_F(LibraryListModelTest, SearchFindsNamesAndExtensionsIgnoringCaseAndAccentsWithWildcards)
{
    // The names are chosen so that each search has its own reason to match: a wildcard, an accent,
    // or an extension as with "PD" and notes.pdf. The folder "abc box" holds a single x, so "x*x"
    // must not find it.
    document("xabcx", "txt");
    document("Ärger", "doc");
    document("notes", "pdf");
    document("plain", "txt");
    Folder* box = folder("abc box");
    // This name would match "a?c", but the document lies in a folder, so a search at the root must
    // leave it out.
    document("abc inside", "txt", box);
    Folder* marker = folder(kMarkerName);
    save();
    LibraryListModel& list = load();
    EXPECT_EQ(marker->name(), "Photo Album") << "the marker folder is renamed when the list loads";
    EXPECT_FALSE(context->hasChanges()) << "and saved at once";

    struct Case {
        QString text;
        QStringList files;
        QStringList folders;
    } cases[] = {
        {"", {"xabcx", "Ärger", "notes", "plain"}, {"abc box", "Photo Album"}},
        {"a?c", {"xabcx"}, {"abc box"}},
        {"ARG", {"Ärger"}, {}},
        {"PD", {"notes"}, {}},
        {"x*x", {"xabcx"}, {}},
    };
    QSignalSpy changes(&list, &LibraryListModel::listsChanged);
    for (const Case& c : cases) {
        list.search(c.text);
        EXPECT_EQ(list.m_searchString(), c.text);
        // Both sides are sorted because this test is about which items are found, not about their
        // order.
        EXPECT_EQ(sorted(names(list.attachmentsArray())), sorted(c.files)) << c.text.toStdString();
        EXPECT_EQ(sorted(names(list.foldersArray())), sorted(c.folders)) << c.text.toStdString();
    }
    // One signal per search is expected, the first one included, although its empty text changes
    // nothing in the list.
    EXPECT_EQ(changes.count(), int(std::size(cases)));

    // Inside a folder the search looks in that folder only.
    list.search("");
    list.openFolder(box);
    list.search("INSIDE");
    EXPECT_EQ(names(list.attachmentsArray()), QStringList{"abc inside"});
    list.search("xabc");
    EXPECT_TRUE(list.attachmentsArray().isEmpty());
}

// The marker folder of an earlier release is renamed when the list loads, in one commit; the
// fetches, searches and sorts after it write nothing.
TEST_F(LibraryListModelTest, TheMarkerFolderIsRenamedOnceWhenTheListLoads)
{
    folder("box");
    save();
    int commits = 0;
    // SQLite calls the hook for each commit on this connection and passes it the address of the
    // local counter, so everything that is written shows up in the count.
    sqlite3_commit_hook(context->persistentStore().connection(), librarytest::countCommits, &commits);
    load();
    EXPECT_EQ(commits, 0) << "nothing to rename";

    Folder* marker = folder(kMarkerName);
    save();
    // The save above was itself a commit, so the counter starts again from zero and what follows
    // counts the load alone.
    commits = 0;
    LibraryListModel& list = load();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(marker->name(), "Photo Album");

    // The old name is put back behind the list's back, which gives the calls below something they
    // could wrongly rename.
    marker->setName(kMarkerName);
    save();
    commits = 0;
    list.loadFetchedArrays();
    // The text is the beginning of the marker's name, so this search has the marker folder among
    // its results.
    list.search("4b8");
    list.search("");
    list.setSortSegment(LibraryListModel::SortName);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(marker->name(), kMarkerName) << "a fetch renames nothing";
    EXPECT_TRUE(names(list.foldersArray()).contains(kMarkerName));
    // The hook holds the address of a local variable and must be taken off before the function
    // returns, while the connection stays open until the fixture is destroyed.
    sqlite3_commit_hook(context->persistentStore().connection(), nullptr, nullptr);
}

TEST_F(LibraryListModelTest, KeystrokesAnswerExactlyAsTheStoreWould)
{
    // The accented name must be found by plain letters. The underscore in "a_b" is there because
    // SQL's LIKE treats it as a wildcard, so the list and the store have to agree on its meaning.
    for (const char* name : {"xabcx", "\u00c1bc", "ab", "zzz", "a_b", "report"})
        document(QString::fromUtf8(name), "txt");
    // This document can be found through its extension alone, since "plain" does not contain
    // "abc".
    document("plain", "abc");
    Attachment* renamed = document("later", "txt");
    Folder* box = folder("box");
    document("abc inside", "txt", box);
    save();
    LibraryListModel& list = load();
    // Gives the reference answer by a fresh fetch each time: documents at the root, newest first,
    // whose name or extension contains the text. No text means no further condition.
    const auto storeAnswer = [&](const QString& text) {
        store::FetchRequest request{"Attachment"};
        request.sortDescriptors = {{"created", false}};
        request.predicate = store::Predicate::equalObject("folder", nullptr);
        if (!text.isEmpty())
            request.predicate = *request.predicate && (store::Predicate::likeCD("name", "*" + text + "*") ||
                                                       store::Predicate::likeCD("ext", "*" + text + "*"));
        return *context->executeFetchRequestAs<Attachment>(request);
    };
    for (const QString text : {"a", "ab", "abc", "ab", "", "a?c", "a?cx", "", "A", "a_"}) {
        list.search(text);
        EXPECT_EQ(names(list.attachmentsArray()), names(storeAnswer(text))) << text.toStdString();
    }

    // A change between two keystrokes is seen: the renamed document is found by its new name.
    list.search("rep");
    // The document was no match for "rep" and is renamed without a save. Narrowing the previous
    // result would miss it, so the next search has to notice the change.
    renamed->setName("report two");
    list.search("repo");
    EXPECT_EQ(names(list.attachmentsArray()), names(storeAnswer("repo")));
    EXPECT_TRUE(list.attachmentsArray().contains(renamed));
    list.search("");
    EXPECT_EQ(names(list.attachmentsArray()), names(storeAnswer("")));
}

// A large library is sorted where its records already are: every criterion at the root gives
// the store's own order (code points, not UTF-16 units; nothing first; ties by row), and asks
// the store nothing.
TEST_F(LibraryListModelTest, RootSortsInMemoryGiveTheStoresOrderWithoutAskingIt)
{
    const QDateTime same = QDateTime::fromSecsSinceEpoch(1'500'000'000, Qt::UTC);
    // The first two names separate two ways of comparing. The second is a four-byte UTF-8
    // character, which QString holds as a surrogate pair; by UTF-16 units it would sort before the
    // first, by code point it sorts after it.
    const struct {
        const char* name;
        const char* ext;
        qint64 order;
    } made[] = {{"\xef\xbc\xa1", "txt", 3}, {"\xf0\x9f\x98\x80", "TXT", 1}, {"b", "doc", 3}, {"B", "", 2}, {"b", "doc", 0}};
    for (const auto& m : made) {
        Attachment* a = document(QString::fromUtf8(m.name), m.ext);
        a->setOrderedBy(m.order);
    }
    Attachment* nameless = document("x", "pdf");
    // The value is set through the key to make the name truly absent, which is not the same as an
    // empty name.
    nameless->setValueForKey(QVariant(), "name");
    // Two records of one second: the row decides.
    Attachment* first = document("t1", "a");
    Attachment* second = document("t2", "a");
    // Both share the date and the extension "a", so sorting by either leaves a tie between them.
    first->setCreated(same);
    second->setCreated(same);
    save();
    LibraryListModel& list = load();
    sqlite3* connection = context->persistentStore().connection();
    // SortName comes twice, once straight after the load and once after other sorts, so its result
    // must not depend on the order it starts from.
    for (int segment : {LibraryListModel::SortName, LibraryListModel::SortType, LibraryListModel::SortCustom,
                        LibraryListModel::SortDate, LibraryListModel::SortName}) {
        SCOPED_TRACE(segment);
        EXPECT_EQ(testsupport::countStatements(connection, [&] { list.setSortSegment(segment); }), 0);
        // The array is indexed by the segment number, so its order has to follow the sort
        // constants. Date is the one key that sorts downwards.
        static const char* keys[] = {"created", "name", "ext", "orderedBy"};
        store::FetchRequest request{"Attachment"};
        request.sortDescriptors = {{keys[segment], segment != LibraryListModel::SortDate}};
        request.predicate = store::Predicate::equalObject("folder", nullptr);
        // The lists are compared as pointers, so the context has to hand back the same objects the
        // model holds, in the same order.
        EXPECT_EQ(list.attachmentsArray(), *context->executeFetchRequestAs<Attachment>(request));
    }
    // A change since the fetch: the store is asked again, and sees the change.
    first->setName("a first");
    EXPECT_GT(testsupport::countStatements(connection, [&] { list.setSortSegment(LibraryListModel::SortType); }), 0);
}

TEST_F(LibraryListModelTest, AFirstScreenLoadTakesTheNewestRowsAndCompletesOnAsk)
{
    for (int i = 0; i < 5; ++i)
        document(QString("d%1").arg(i), "txt")->setCreated(QDateTime::fromSecsSinceEpoch(1'000'000 + i, Qt::UTC));
    save();
    // The model is built here by hand because the fixture's load() reads the whole list at once.
    model = std::make_unique<LibraryListModel>(*context, [this]() -> const QList<media::AssetsGroup>& { return groups; });
    // The limit counts from the newest row: of d0 to d4, where d4 has the latest date, the first
    // two are d4 and d3.
    model->load(2);
    EXPECT_EQ(names(model->attachmentsArray()), (QStringList{"d4", "d3"}));
    EXPECT_TRUE(model->completeLoad());
    EXPECT_EQ(names(model->attachmentsArray()), (QStringList{"d4", "d3", "d2", "d1", "d0"}));
    EXPECT_FALSE(model->completeLoad()) << "nothing left to fetch";
    // The limit of 10 exceeds the five documents, so nothing remains for completeLoad() to fetch.
    model->load(10);
    EXPECT_EQ(model->attachmentsArray().size(), 5);
    EXPECT_FALSE(model->completeLoad()) << "the first screen held them all";
}

// Whatever is asked of a list that holds only its first screen acts on every document, as it
// would on the whole list, and the rest arriving afterwards changes nothing of it.
TEST_F(LibraryListModelTest, WhatIsAskedBeforeTheRestIsReadActsOnEveryDocument)
{
    // The first three rows by date are d6, d5 and d4. A search for "pdf" has to give d6, d4, d2
    // and d0, and a sort by name has to begin with d0, so acting on the first screen alone would
    // fail.
    for (int i = 0; i < 7; ++i) {
        Attachment* doc = document(QString("d%1").arg(i), i % 2 ? "txt" : "pdf");
        doc->setCreated(QDateTime::fromSecsSinceEpoch(1'000'000 + i, Qt::UTC));
        doc->setOrderedBy(7 - i);
    }
    save();
    struct Case {
        const char* what;
        std::function<void(LibraryListModel&)> ask;
    };
    const Case cases[] = {
        {"search", [](LibraryListModel& list) { list.search("pdf"); }},
        {"sort by name", [](LibraryListModel& list) { list.setSortSegment(LibraryListModel::SortName); }},
        {"sort by type", [](LibraryListModel& list) { list.setSortSegment(LibraryListModel::SortType); }},
        {"custom order", [](LibraryListModel& list) { list.setSortSegment(LibraryListModel::SortCustom); }},
        {"reload", [](LibraryListModel& list) { list.loadFetchedArrays(); }},
        {"check the first row", [](LibraryListModel& list) { list.toggleCheck(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryListModel& whole = load();
        // The expectation is taken from a fully loaded list given the same request, so the table
        // needs no hand-written results.
        c.ask(whole);
        const QStringList expected = names(whole.attachmentsArray());
        const int rows = whole.numberOfRowsInSection(Files);
        // Both lists work on the same records in one context. A check left on would be seen by the
        // second list, whose own toggle would then remove it.
        if (QString(c.what) == "check the first row")
            whole.toggleCheck(0); // back as it was for the list below

        // The fixture's model still holds the whole list, so the partial one is a separate object
        // that ends with the pass.
        auto partial = std::make_unique<LibraryListModel>(*context, [this]() -> const QList<media::AssetsGroup>& { return groups; });
        partial->load(3);
        ASSERT_EQ(partial->numberOfRowsInSection(Files), 3);
        // The request comes before completeLoad() on purpose: the late rows must neither undo it
        // nor arrive twice.
        c.ask(*partial);
        partial->completeLoad();
        EXPECT_EQ(names(partial->attachmentsArray()), expected);
        EXPECT_EQ(partial->numberOfRowsInSection(Files), rows);
        if (QString(c.what) == "check the first row") {
            EXPECT_TRUE(partial->attachmentsArray().first()->checked());
            partial->toggleCheck(0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The table's rules

// Rows, edit styles and what may be dragged, in each place, with and without edit mode.
TEST_F(LibraryListModelTest, RowsEditStylesAndMovesFollowThePlace)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(pictures + "/shot.jpg", "JPG"));
    readAlbums();
    // The number of albums is read from the folder instead of being fixed; the rows expected below
    // are built from it.
    const int albums = int(groups.size());
    ASSERT_GE(albums, 1);
    // box is 20 seconds old and other 10, so by date other stands in row 0 and box in row 1.
    Folder* box = folder("box", 0, 20);
    folder("other", 1, 10);
    document("one", "txt");
    document("two", "txt");
    document("three", "txt");
    document("inside", "txt", box);
    save();

    // A line of the table describes one place: how to get there, the rows per section, the edit
    // style of the first rows and whether they may move in the custom order.
    struct Case {
        const char* place;
        std::function<void(LibraryListModel&)> go;
        bool editing;
        int albumRows, folderRows, fileRows;
        Style folderRow0, folderRow1, fileRow0;
        bool moveFolderRow1, moveFileRow0;
    };
    const auto atRoot = [](LibraryListModel&) {};
    const auto inBox = [box](LibraryListModel& list) { list.openFolder(box); };
    const auto inPhotos = [](LibraryListModel& list) { list.openAlbum(0); };
    // The music library stands in the row after the last album, so its row number equals the
    // number of albums.
    const auto inMusic = [albums](LibraryListModel& list) { list.openAlbum(albums); };
    // Edit mode adds the Add New Folder row, which turns two folder rows into three and gives row
    // 0 the Insert style. Inside a folder the section has just the \"..\" row, so edit mode adds
    // nothing there. The music folder is empty, hence its zero file rows.
    const Case cases[] = {
        {"root", atRoot, false, albums + 1, 2, 3, Style::Delete, Style::Delete, Style::Delete, true, true},
        {"root, editing", atRoot, true, albums + 1, 3, 3, Style::Insert, Style::Delete, Style::Delete, true, true},
        {"folder", inBox, false, albums + 1, 1, 1, Style::None, Style::None, Style::Delete, false, true},
        {"folder, editing", inBox, true, albums + 1, 1, 1, Style::None, Style::None, Style::Delete, false, true},
        {"photo album", inPhotos, false, 1, 2, 1, Style::Delete, Style::Delete, Style::None, true, true},
        {"photo album, editing", inPhotos, true, 1, 3, 1, Style::Insert, Style::Delete, Style::None, true, true},
        {"music", inMusic, false, 1, 2, 0, Style::Delete, Style::Delete, Style::None, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // A new model for each line starts at the root, outside edit mode and sorted by date, so
        // nothing carries over from the line before.
        LibraryListModel& list = load();
        c.go(list);
        list.setEditing(c.editing);
        EXPECT_EQ(list.numberOfRowsInSection(Albums), c.albumRows);
        EXPECT_EQ(list.numberOfRowsInSection(Folders), c.folderRows);
        EXPECT_EQ(list.numberOfRowsInSection(Files), c.fileRows);
        EXPECT_EQ(list.editingStyleForRow({Folders, 0}), c.folderRow0);
        EXPECT_EQ(list.editingStyleForRow({Folders, 1}), c.folderRow1);
        EXPECT_EQ(list.editingStyleForRow({Files, 0}), c.fileRow0);
        EXPECT_EQ(list.editingStyleForRow({Albums, 0}), Style::None);
        // Only the hand-made order lets rows move; never an album row or the row heading the
        // folders in edit mode.
        EXPECT_FALSE(list.canMoveRow({Files, 0}));
        list.setSortSegment(LibraryListModel::SortCustom);
        EXPECT_EQ(list.canMoveRow({Folders, 1}), c.moveFolderRow1);
        EXPECT_EQ(list.canMoveRow({Files, 0}), c.moveFileRow0);
        EXPECT_FALSE(list.canMoveRow({Albums, 0}));
        // Row 0 moves when row 1 does, except in edit mode. At the root that gives true outside it
        // and false inside it, where the row is Add New Folder; inside a folder both are false.
        EXPECT_EQ(list.canMoveRow({Folders, 0}), c.moveFolderRow1 && !c.editing);
    }
}

TEST_F(LibraryListModelTest, DeletingAFolderRemovesItsDocumentsAndTheirFiles)
{
    folder("keep", 0, 30);
    Folder* doomed = folder("doomed", 0, 20);
    folder("other", 0, 10);
    Attachment* inside = document("inside", "txt", doomed);
    // The second document lies in another folder, which shows that the deletion stays within the
    // chosen one.
    Attachment* outside = document("outside", "txt", folder("elsewhere", 0, 40));
    // The paths are taken while the records exist, since they are made from the documents and one
    // of these is about to be deleted.
    const QString insidePath = MyStringsExp::getFilePathForAttachment(*inside);
    const QString outsidePath = MyStringsExp::getFilePathForAttachment(*outside);
    save();
    LibraryListModel& list = load();
    ASSERT_EQ(list.foldersArray().at(1), doomed) << "newest first";

    // The row names foldersArray[row], one lower in edit mode, where Add New Folder heads the
    // folders, but not while a swipe shows one row's delete button.
    const struct {
        bool editing;
        bool swipe;
        int row;
    } rows[] = {{false, true, 1}, {false, false, 1}, {true, false, 2}, {true, true, 1}};
    // Each combination has to lead to index 1. Editing without a swipe starts from row 2 and takes
    // one off; in the other three cases the row is the index.
    for (const auto& r : rows) {
        list.setEditing(r.editing);
        list.setSwipeToDelete(r.swipe);
        list.selectFolderToDelete(r.row);
        EXPECT_EQ(list.m_selFolder(), 1) << r.editing << r.swipe;
    }
    list.setEditing(false);
    list.setSwipeToDelete(false);
    EXPECT_TRUE(QFile::exists(insidePath)) << "nothing deleted before the answer";

    QSignalSpy changes(&list, &LibraryListModel::listsChanged);
    // Choosing the folder and deleting it are two steps, so the user can be asked in between. The
    // files and records go in this call.
    list.deleteSelectedFolder();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(names(list.foldersArray()), (QStringList{"other", "keep", "elsewhere"}));
    EXPECT_FALSE(QFile::exists(insidePath));
    EXPECT_TRUE(QFile::exists(outsidePath));
    EXPECT_FALSE(context->hasChanges());
    // The request has no condition on the folder, so a document that had lost its folder but kept
    // its record would turn up here.
    auto left = context->executeFetchRequestAs<Attachment>({"Attachment"});
    ASSERT_TRUE(left);
    EXPECT_EQ(names(*left), QStringList{"outside"});

    // A row past the folders deletes nothing.
    list.selectFolderToDelete(7);
    list.deleteSelectedFolder();
    EXPECT_EQ(list.foldersArray().size(), 3);
}

TEST_F(LibraryListModelTest, DeletingADocumentRemovesItsFileAndRecord)
{
    Attachment* a = document("gone", "txt");
    document("stays", "txt");
    Folder* box = folder("box");
    Attachment* inside = document("inside", "txt", box);
    document("also inside", "txt", box);
    const QString path = MyStringsExp::getFilePathForAttachment(*a);
    const QString insidePath = MyStringsExp::getFilePathForAttachment(*inside);
    save();
    LibraryListModel& list = load();
    QSignalSpy changes(&list, &LibraryListModel::listsChanged);
    // The argument is a position in the list as it is shown now, so it is looked up from the
    // record just before the call.
    list.deleteAttachment(int(list.attachmentsArray().indexOf(a)));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(names(list.attachmentsArray()), QStringList{"stays"});

    // Inside a folder the document also leaves the folder's list.
    list.openFolder(box);
    list.deleteAttachment(int(list.attachmentsArray().indexOf(inside)));
    EXPECT_FALSE(QFile::exists(insidePath));
    // The folder's own collection is checked as well as the list, because the two could disagree
    // if the relation were not updated.
    EXPECT_EQ(names(box->Attachments()), QStringList{"also inside"});
    EXPECT_EQ(names(list.attachmentsArray()), QStringList{"also inside"});
    // Four documents were made and two deleted, so "stays" and "also inside" are left.
    EXPECT_EQ(*context->countForFetchRequest({"Attachment"}), 2);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LibraryListModelTest, ACustomReorderRenumbersTheWholeListAndSurvivesARelaunch)
{
    for (int i = 0; i < 7; ++i)
        document(QString("d%1").arg(i), "txt");
    save();
    LibraryListModel& list = load();
    list.setEditing(true);
    list.setSortSegment(LibraryListModel::SortCustom);
    const QStringList before = names(list.attachmentsArray());
    ASSERT_TRUE(list.canMoveRow({Files, 5}));
    // A target among the files is accepted as proposed, because this is a plain change of order.
    EXPECT_EQ(list.targetIndexPathForMove({Files, 5}, {Files, 2}), (Position{Files, 2}));
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), -1) << "a reorder aims at no folder";
    // The result has two layers: the outer one tells success from an error, and the inner one
    // holds a drop when the row was released on a folder.
    auto moved = list.moveRowAtIndexPath({Files, 5}, {Files, 2});
    ASSERT_TRUE(moved);
    EXPECT_FALSE(*moved) << "no drop";
    QStringList expected = before;
    // move(5, 2) puts the sixth name in third place and shifts the three names between down by
    // one, the same as the expected move in the list.
    expected.move(5, 2);
    EXPECT_EQ(names(list.attachmentsArray()), expected);
    EXPECT_FALSE(context->hasChanges());

    // A relaunch: a new store context and a new list.
    openStore();
    LibraryListModel& again = load();
    again.setSortSegment(LibraryListModel::SortCustom);
    EXPECT_EQ(names(again.attachmentsArray()), expected);

    // Released at its own place: nothing changes.
    QSignalSpy changes(&again, &LibraryListModel::listsChanged);
    auto none = again.moveRowAtIndexPath({Files, 3}, {Files, 3});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(LibraryListModelTest, MovingFoldersInEditModeRenumbersThem)
{
    // The folders get the numbers 0, 1 and 2, so the custom order starts as a, b, c.
    Folder* a = folder("a", 0);
    Folder* b = folder("b", 1);
    Folder* c = folder("c", 2);
    save();
    LibraryListModel& list = load();
    list.setEditing(true);
    list.setSortSegment(LibraryListModel::SortCustom);
    ASSERT_EQ(list.foldersArray(), (QList<Folder*>{a, b, c}));
    EXPECT_EQ(list.targetIndexPathForMove({Folders, 1}, {Folders, 0}), (Position{Folders, 1}))
        << "nothing goes above Add New Folder";
    EXPECT_EQ(list.targetIndexPathForMove({Folders, 1}, {Folders, 3}), (Position{Folders, 3}));
    // In edit mode a folder's index is its row less one, so rows 1 and 3 mean index 0 to index 2:
    // a, b, c becomes b, c, a.
    auto moved = list.moveRowAtIndexPath({Folders, 1}, {Folders, 3});
    ASSERT_TRUE(moved);
    EXPECT_EQ(names(list.foldersArray()), (QStringList{"b", "c", "a"}));
    // The numbers follow the new places for all three folders, not just for the one that moved;
    // otherwise a would still share the low end with b.
    EXPECT_EQ(b->orderedBy(), 0);
    EXPECT_EQ(c->orderedBy(), 1);
    EXPECT_EQ(a->orderedBy(), 2);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LibraryListModelTest, DropTargetRulesAndMovePermissions)
{
    Folder* box = folder("box");
    Attachment* doc = document("doc", "txt");
    document("other", "txt");
    save();
    LibraryListModel& list = load();
    EXPECT_FALSE(list.canMoveRow({Files, 0})) << "\"Date\" sorts: nothing moves";
    list.setEditing(true);
    list.setSortSegment(LibraryListModel::SortCustom);
    EXPECT_TRUE(list.canMoveRow({Files, 0}));
    EXPECT_FALSE(list.canMoveRow({Folders, 0})) << "the Add New Folder row";
    EXPECT_FALSE(list.canMoveRow({Albums, 0}));

    const Position source{Files, int(list.attachmentsArray().indexOf(doc))};
    // At the root the album rows take no drops, so the row is sent back to where it came from and
    // no destination is remembered.
    EXPECT_EQ(list.targetIndexPathForMove(source, {Albums, 0}), source);
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), -1);
    // Hovering over the folder's row (row 1 in edit mode) keeps the row in place and aims at it.
    EXPECT_EQ(list.targetIndexPathForMove(source, {Folders, 1}), source);
    EXPECT_EQ(list.m_proposedDestinationFolderSection(), Folders);
    // The remembered row is an index of foldersArray: table row 1 less the Add New Folder row
    // gives 0.
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), 0);
    QSignalSpy changes(&list, &LibraryListModel::listsChanged);
    // Source and target are the same because the row was held in place during the hover. The
    // remembered destination is what makes this a drop and not a release without effect.
    auto dropped = list.moveRowAtIndexPath(source, source);
    // The first test rules out an error and the second confirms that a drop took place; the values
    // below may be read after both.
    ASSERT_TRUE(dropped && *dropped);
    EXPECT_EQ((*dropped)->ext, "txt");
    // The target is reported as a folder index, 0, although the row hovered over in edit mode was
    // 1.
    EXPECT_EQ((*dropped)->target, (Position{Folders, 0}));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(doc->folder(), box);
    EXPECT_EQ(names(list.attachmentsArray()), QStringList{"other"});
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), -1) << "cleared at the root";
    EXPECT_FALSE(context->hasChanges());

    // Inside the folder, a drop on ".." brings it back to the root; its file stays put.
    const QString path = MyStringsExp::getFilePathForAttachment(*doc);
    list.setEditing(false);
    list.openFolder(box);
    list.setEditing(true);
    // Inside a folder the \"..\" row stays row 0 in edit mode, because no Add New Folder row
    // stands above it.
    EXPECT_EQ(list.targetIndexPathForMove({Files, 0}, {Folders, 0}), (Position{Files, 0}));
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), 0);
    dropped = list.moveRowAtIndexPath({Files, 0}, {Files, 0});
    ASSERT_TRUE(dropped && *dropped);
    EXPECT_EQ(doc->folder(), nullptr);
    EXPECT_TRUE(list.attachmentsArray().isEmpty());
    // The path is made from the creation time and the extension, neither of which changes when a
    // document goes to another folder.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(box->Attachments().isEmpty());
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), 0) << "kept inside a folder";
}

TEST_F(LibraryListModelTest, APhotoDroppedOnAFolderBecomesAByteIdenticalDocument)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(pictures + "/shot.jpg", "JPG"));
    QFile original(pictures + "/shot.jpg");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The bytes are kept in memory because the original is removed later in this test.
    const QByteArray bytes = original.readAll();
    Folder* box = folder("box");
    save();
    // The albums are read before the model is made, so that row 0 leads to an album; without them
    // it would be the music library.
    readAlbums();
    ASSERT_EQ(groups.size(), 1);
    LibraryListModel& list = load();

    QSignalSpy modes(&list, &LibraryListModel::modeChanged);
    list.openAlbum(0);
    EXPECT_EQ(modes.count(), 1);
    ASSERT_EQ(list.mode(), Mode::PhotoAlbum);
    ASSERT_EQ(list.m_selAlbum(), 0);
    ASSERT_EQ(list.albumsArray().size(), 1);
    EXPECT_EQ(list.numberOfRowsInSection(Albums), 1) << "the .. row";
    list.setEditing(true);
    list.setSortSegment(LibraryListModel::SortCustom);
    const Position photo{Files, 0};
    ASSERT_TRUE(list.canMoveRow(photo));
    EXPECT_EQ(list.targetIndexPathForMove(photo, {Files, 0}), photo) << "photos are never reordered";
    // The returned position is not needed here. The call is made for the destination it leaves
    // behind, which the move on the next line picks up.
    list.targetIndexPathForMove(photo, {Folders, 1});
    auto dropped = list.moveRowAtIndexPath(photo, photo);
    ASSERT_TRUE(dropped && *dropped);
    EXPECT_EQ((*dropped)->ext, "jpg");
    EXPECT_EQ((*dropped)->target, (Position{Folders, 0}));

    ASSERT_EQ(box->Attachments().size(), 1);
    // The photo is copied, not moved: the folder gains a document of its own while the album keeps
    // its picture, which can be dropped again below.
    Attachment* copy = box->Attachments().first();
    EXPECT_EQ(copy->ext(), "jpg");
    EXPECT_TRUE(copy->name().startsWith("Photo_"));
    EXPECT_FALSE(copy->checked());
    QFile copied(MyStringsExp::getFilePathForAttachment(*copy));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), bytes);

    // Dropped on the ".." row it goes to the library's root.
    list.targetIndexPathForMove(photo, {Albums, 0});
    EXPECT_EQ(list.m_proposedDestinationFolderSection(), Albums);
    dropped = list.moveRowAtIndexPath(photo, photo);
    ASSERT_TRUE(dropped && *dropped);
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), -1);
    // The condition on the folder leaves out the first copy, which lies in box, so exactly one
    // document is expected.
    auto rootCopies = context->executeFetchRequestAs<Attachment>(
        {"Attachment", store::Predicate::equalObject("folder", nullptr)});
    ASSERT_TRUE(rootCopies);
    ASSERT_EQ(rootCopies->size(), 1);
    EXPECT_EQ(rootCopies->first()->ext(), "jpg");
    EXPECT_EQ(rootCopies->first()->orderedBy(), 0);

    // A photo whose file is gone is not copied: the drop says why and leaves nothing behind.
    ASSERT_TRUE(QFile::remove(pictures + "/shot.jpg"));
    list.targetIndexPathForMove(photo, {Folders, 1});
    const auto failed = list.moveRowAtIndexPath(photo, photo);
    // This is a failure in the outer layer, distinct from a successful move that dropped nothing.
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message.isEmpty());
    EXPECT_EQ(box->Attachments().size(), 1);
    EXPECT_EQ(list.m_proposedDestinationFolderRow(), -1);

    // Back in the library the root is listed again.
    list.returnToLibraryMode();
    EXPECT_EQ(list.mode(), Mode::Root);
    EXPECT_EQ(list.m_selAlbum(), -1);
}

TEST_F(LibraryListModelTest, AlbumChecksAndSearchInAlbums)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(pictures + "/a.jpg", "JPG"));
    ASSERT_TRUE(image.save(pictures + "/b.jpg", "JPG"));
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5",
                                           pictures + "/clip.mp4"}),
              0);
    // The files get the times 1,001,000, 1,002,000 and 1,003,000 in the order listed, so newest
    // first gives b.jpg, clip.mp4, a.jpg.
    int age = 0;
    for (const char* file : {"/a.jpg", "/clip.mp4", "/b.jpg"}) {
        QFile f(pictures + file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000 + 1000 * ++age), QFileDevice::FileModificationTime));
    }
    readAlbums();
    ASSERT_EQ(groups.size(), 1);
    LibraryListModel& list = load();
    // An album opens newest first whatever sort is chosen.
    list.setSortSegment(LibraryListModel::SortName);
    list.openAlbum(0);
    ASSERT_EQ(list.albumsArray().size(), 3);
    EXPECT_EQ(list.albumsArray().at(0).defaultRepresentation().filename(), "b.jpg");
    EXPECT_EQ(list.albumsArray().at(2).defaultRepresentation().filename(), "a.jpg");
    QSignalSpy checks(&list, &LibraryListModel::checksChanged);
    // The return value is the new state: true after the row was checked, false once the second
    // call has unchecked it.
    EXPECT_TRUE(list.toggleCheck(0));
    EXPECT_EQ(list.arraySelectedPhotos().size(), 1);
    EXPECT_TRUE(list.isSelected(list.albumsArray().at(0)));
    EXPECT_FALSE(list.toggleCheck(0));
    EXPECT_TRUE(list.arraySelectedPhotos().isEmpty()) << "checking twice unchecks";
    list.actionCheckAllMedia();
    EXPECT_EQ(list.arraySelectedPhotos().size(), 3);
    // Two toggles and one check of everything make three signals; checking all reports once, not
    // once per photo.
    EXPECT_EQ(checks.count(), 3);

    // None of the file names contains "vid", so the clip has to be found by its kind.
    list.search("vid");
    ASSERT_EQ(list.albumsArray().size(), 1);
    EXPECT_EQ(list.albumsArray().first().type(), media::AssetType::Video);
    list.search("");

    // Opening the album again resets the checks.
    list.returnToLibraryMode();
    list.openAlbum(0);
    EXPECT_TRUE(list.arraySelectedPhotos().isEmpty());
    // Clearing the search and leaving the album and opening it again add a single signal between
    // them.
    EXPECT_EQ(checks.count(), 4);
}

TEST_F(LibraryListModelTest, MusicItemsArriveFromTheirWorkerFilteredByTheSearch)
{
    ASSERT_TRUE(makeSong(music + "/one.mp3", "First song"));
    ASSERT_TRUE(makeSong(music + "/two.mp3", "A video song"));
    LibraryListModel& list = load();
    EXPECT_TRUE(list.mediaArray().isEmpty()) << "read off the main thread";
    // The spy is attached before waiting starts, so the signal that announces the songs is
    // counted.
    QSignalSpy changes(&list, &LibraryListModel::listsChanged);
    ASSERT_TRUE(waitFor([&] { return list.mediaArray().size() == 2; }));
    EXPECT_GE(changes.count(), 1);

    // No albums were read in this test, so the list of groups is empty and the music library
    // stands in row 0.
    list.openAlbum(int(groups.size()));
    ASSERT_EQ(list.mode(), Mode::MusicLibrary);
    ASSERT_TRUE(list.isMediaSel());
    list.search("VIDEO");
    EXPECT_EQ(list.mediaArray().size(), 2) << "until the worker answers";
    // Waiting has to let events run, as the filtered list is delivered later; checking straight
    // after the search would still find both songs.
    ASSERT_TRUE(waitFor([&] { return list.mediaArray().size() == 1; }));
    EXPECT_EQ(list.mediaArray().first().title(), "A video song");

    // A check of a music row is a check of that item.
    EXPECT_TRUE(list.toggleCheck(0));
    EXPECT_TRUE(list.isSelected(list.mediaArray().first()));
}

} // namespace
