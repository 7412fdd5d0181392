// Every way a document comes into the library or leaves it, held to one outcome: the record and
// its file agree, the file is named by the record's own second, and a failure leaves nothing.
// Then each kind stopped by SIGKILL in the middle, and the library as the next start finds it.
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "core/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/View.h"
#include "support/TestHome.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Makes the missing folders on the way. A failed open is recorded and ends this helper only; the
// caller goes on.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file and an empty one both read as empty bytes, so tests that care about the
// difference ask for the file's existence as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString documents() { return foundation::documentsDirectory(); }

// The plain files of the library folder, hidden ones too.
QStringList libraryFiles() { return QDir(documents()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }

// Holds one running program and the slots through which a row's steps talk to each other: prepare
// or breakIt fills in subject, folder, source, received or writerFails, and later steps read them.
// The context belongs to the current delegate, so pointers to records are good only until the next
// relaunch().
class LibraryOwnerTest : public ::testing::Test {
public: // the rows of the table reach in
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        relaunch();
    }
    void TearDown() override
    {
        // The delegate goes first, then the event loop gets a turn for whatever was still queued,
        // and only then are the animations switched back.
        delegate.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }
    // A new process in the same home.
    void relaunch()
    {
        // The old program must be gone before the shared state is reset, and the new one is built
        // only after that, so that it starts from what is on disk.
        delegate.reset();
        foundation::resetSharedState();
        RegisteredSettings::registerDefaults();
        TessadriveAppDelegate::initialize();
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
        // A fresh home may have no library folder yet, and tests list it and rename it directly.
        QDir().mkpath(documents());
    }
    QList<Attachment*> records()
    {
        // Oldest first. A failed fetch looks like an empty library.
        auto list = context->executeFetchRequestAs<Attachment>({"Attachment", std::nullopt, {{"created", true}}});
        return list ? *list : QList<Attachment*>();
    }
    // Answers the oldest record of that name, or null; the table's loop turns a null document into
    // a test failure.
    Attachment* recordNamed(const QString& name)
    {
        for (Attachment* a : records())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    // Where records and files disagree, one line each; empty when they agree: every record has
    // its file, every plain file is a record's, no temporary is left, no second is shared.
    QString disagreements()
    {
        QStringList found;
        QSet<QString> named;
        QSet<qint64> seconds;
        for (Attachment* a : records()) {
            const QString path = MyStringsExp::getFilePathForAttachment(*a);
            // The name is noted even when the file is missing, so one fault is not reported a
            // second time from the side of the files.
            named.insert(QFileInfo(path).fileName());
            if (!QFileInfo(path).isFile())
                found << "a record without its file: " + a->name() + "." + a->ext();
            // Seconds are compared without the extension: 100.txt and 100.pdf can lie side by side
            // on disk, but two records holding second 100 are still reported. A record with no
            // date at all is reported by the same line.
            if (!a->created() || seconds.contains(a->created()->toSecsSinceEpoch()))
                found << "a second shared by " + a->name() + "." + a->ext();
            else
                seconds.insert(a->created()->toSecsSinceEpoch());
        }
        // The list includes hidden files, so a temporary left behind under a hidden name is found
        // too.
        for (const QString& file : libraryFiles())
            if (!named.contains(file))
                found << "a file without a record: " + file;
        return found.join('\n');
    }
    // Documents of another type that hold the seconds around now, as a first start's hand-over
    // holds the second the manual is added in.
    void holdTheSecondsAroundNow()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Eleven seconds, from two before now to eight after. An add that only looked for a free
        // file name would find 100.pdf free beside 100.rtf and share the second; disagreements()
        // would then tell. An add has to look at the records as well.
        for (qint64 s = now - 2; s <= now + 8; ++s) {
            auto* held = context->insertNewObject<Attachment>();
            held->setName("Held");
            held->setExt("rtf");
            held->setOrderedBy(0);
            held->setCreated(QDateTime::fromSecsSinceEpoch(s, Qt::UTC));
            // The path is made from the date and the extension, so both must be set before it is
            // asked for.
            write(MyStringsExp::getFilePathForAttachment(*held), "held");
        }
        saveOrExit(*context);
    }
    // The library folder cannot be written: a plain file stands where it should be.
    void blockTheLibraryFolder()
    {
        // With a plain file in the folder's place, nothing can be created below it, whatever
        // rights the test runs with.
        ASSERT_TRUE(QDir().rename(documents(), documents() + ".away"));
        write(documents(), "not a folder");
    }
    void unblockTheLibraryFolder()
    {
        if (QFileInfo(documents()).isFile()) {
            QFile::remove(documents());
            ASSERT_TRUE(QDir().rename(documents() + ".away", documents()));
        }
    }
    Attachment* existing(const QString& name, const QByteArray& bytes)
    {
        // Goes through the library's own add, so the subject starts out with a record and a file
        // that agree.
        auto made = addNewDocument(*context, {name, "txt", bytes, std::nullopt}, nullptr);
        EXPECT_TRUE(made.has_value());
        return made ? *made : nullptr;
    }

    std::unique_ptr<TessadriveAppDelegate> delegate;
    // Not owned: it comes from the delegate and is fetched again in relaunch().
    store::ManagedObjectContext* context = nullptr;
    Attachment* subject = nullptr; // the document a row acts on
    Folder* folder = nullptr;
    QString source;     // the file a row adds
    QDateTime received; // the second an upload's receiver chose
    bool writerFails = false;
};

// What a row's operation answers: the documents it made or changed (none for a delete), or why not.
using Outcome = std::expected<QList<Attachment*>, QString>;

// Brings an operation that makes one document into the common form, a list of one, and reduces its
// error to the message.
template <class T>
Outcome single(const std::expected<T*, LibraryCopyError>& made)
{
    if (!made)
        return std::unexpected(made.error().message);
    return QList<Attachment*>{*made};
}

// A name or bytes ending in * are compared as a beginning only: "%PDF*" accepts any contents that
// start with %PDF. This serves values not known beforehand, such as a name that contains the
// second.
struct Expected {
    QString name;
    QString ext;
    QByteArray bytes;
};

// One way into or out of the library. The loop runs prepare, then act, and compares with expected.
// When breakIt is set, the row runs again in another fresh home with breakIt between the two, and
// act must then fail. prepare, breakIt and afterFailure may be null.
struct Row {
    const char* kind;
    std::function<void(LibraryOwnerTest&)> prepare;
    std::function<Outcome(LibraryOwnerTest&)> act;
    QList<Expected> expected;      // the documents made or changed; empty: the subject is gone
    std::function<void(LibraryOwnerTest&)> breakIt; // how the same operation is made to fail
    std::function<void(LibraryOwnerTest&)> afterFailure; // what the failure must have left
};

TEST_F(LibraryOwnerTest, EveryEntryPointEndsWithRecordsAndFilesInAgreement)
{
    const QString outside = foundation::homeDirectory() + "/Desktop/Report.pdf";
    const QString download = foundation::temporaryDirectory() + "/download-1";
    // The lambda it returns is called long after this call has ended, so path, name and extension
    // are captured by copy.
    const auto moveFile = [](const QString& path, const QString& name, const QString& ext) {
        return [=](LibraryOwnerTest& t) { return single(moveFileIntoLibrary(*t.context, path, name, ext, nullptr)); };
    };
    const auto sourceStays = [](const QString& path, const QByteArray& bytes) {
        return [=](LibraryOwnerTest&) { EXPECT_EQ(readAll(path), bytes) << "the original is the user's"; };
    };
    const Row rows[] = {
        {"hand-over at first start, with the manual",
         [](LibraryOwnerTest&) { write(foundation::inboxDirectory() + "/Letter.rtf", "letter"); },
         [](LibraryOwnerTest& t) -> Outcome {
             // One call takes in both the waiting file and the manual, so two documents are
             // expected, in the order of the list below.
             t.delegate->addManualAtFirstLoad();
             return QList<Attachment*>{t.recordNamed("Letter"), t.recordNamed("Tessadrive Manual")};
         },
         {{"Letter", "rtf", "letter"}, {"Tessadrive Manual", "pdf", "%PDF*"}},
         nullptr, nullptr},
        {"hand-over from another program (file moved)",
         [](LibraryOwnerTest&) { write(foundation::inboxDirectory() + "/Letter.pdf", "letter"); },
         [](LibraryOwnerTest& t) -> Outcome {
             // The operation's result is judged by looking for the record.
             t.delegate->handleFileOpenURL(QUrl::fromLocalFile(foundation::inboxDirectory() + "/Letter.pdf"));
             if (Attachment* made = t.recordNamed("Letter"))
                 return QList<Attachment*>{made};
             return std::unexpected(QString("no document"));
         },
         {{"Letter", "pdf", "letter"}},
         [](LibraryOwnerTest&) { QFile::remove(foundation::inboxDirectory() + "/Letter.pdf"); }, nullptr},
        {"file moved", [=](LibraryOwnerTest&) { write(outside, "report"); }, moveFile(outside, "Report", "pdf"),
         {{"Report", "pdf", "report"}}, [](LibraryOwnerTest& t) { t.blockTheLibraryFolder(); },
         sourceStays(outside, "report")},
        {"file copied", [=](LibraryOwnerTest&) { write(outside, "report"); },
         [=](LibraryOwnerTest& t) -> Outcome {
             // The original is checked only after a success, because the failing run removes it
             // beforehand.
             auto made = copyFileIntoLibrary(*t.context, outside, "Report", "pdf", nullptr);
             if (made)
                 EXPECT_EQ(readAll(outside), "report") << "a copy leaves the original";
             return single(made);
         },
         {{"Report", "pdf", "report"}}, [=](LibraryOwnerTest&) { QFile::remove(outside); }, nullptr},
        {"bytes", nullptr,
         [](LibraryOwnerTest& t) { return single(addNewDocument(*t.context, {"Notes", "txt", "some notes", 4}, nullptr)); },
         {{"Notes", "txt", "some notes"}}, [](LibraryOwnerTest& t) { t.blockTheLibraryFolder(); }, nullptr},
        {"download finished", [=](LibraryOwnerTest&) { write(download, "downloaded"); }, moveFile(download, "Page", "html"),
         {{"Page", "html", "downloaded"}}, [=](LibraryOwnerTest&) { QFile::remove(download); }, nullptr},
        {"written by the caller (camera)", nullptr,
         [](LibraryOwnerTest& t) {
             // The name is made by a callback from the second the library settles on, so it can
             // contain that second; the second callback fills the opened file.
             return single(writeNewDocument(
                 *t.context, {"jpg", [](const QDateTime& c) { return "New Image_" + QString::number(c.toSecsSinceEpoch()); }},
                 [&t](QIODevice& file) -> std::expected<void, QString> {
                     // Bytes are written before the error is returned, so the failing run really
                     // has a half-made file to clear away.
                     file.write(t.writerFails ? "half" : "jpeg bytes");
                     if (t.writerFails)
                         return std::unexpected(QString("the camera went away"));
                     return {};
                 }));
         },
         {{"New Image_*", "jpg", "jpeg bytes"}},
         // The writer fails half way: what it wrote must not stay.
         [](LibraryOwnerTest& t) { t.writerFails = true; }, nullptr},
        {"archive import batch",
         [](LibraryOwnerTest&) {
             write(foundation::temporaryDirectory() + "/TempUnZip/a.txt", "a");
             write(foundation::temporaryDirectory() + "/TempUnZip/sub/b.txt", "b");
         },
         [](LibraryOwnerTest& t) -> Outcome {
             const QString work = foundation::temporaryDirectory() + "/TempUnZip";
             const FilesAdded added = moveFilesIntoLibrary(
                 *t.context, {{work + "/a.txt", "a", "txt"}, {work + "/sub/b.txt", "b", "txt"}}, nullptr,
                 QDateTime::currentDateTimeUtc());
             // A batch reports failures per file. One is enough for the row to count as failed,
             // and the first message stands for the rest.
             if (!added.failed.isEmpty())
                 return std::unexpected(added.failed.first().second.message);
             return added.made;
         },
         {{"a", "txt", "a"}, {"b", "txt", "b"}}, [](LibraryOwnerTest& t) { t.blockTheLibraryFolder(); }, nullptr},
        {"import scan",
         [](LibraryOwnerTest&) { write(documents() + "/Dropped.txt", "dropped"); },
         [](LibraryOwnerTest& t) -> Outcome {
             // The file already lies in the library folder under its own name, so the scan has to
             // give it a record and also rename it to that record's second.
             t.delegate->checkForNewFilesToAdd(true);
             return QList<Attachment*>{t.recordNamed("Dropped")};
         },
         {{"Dropped", "txt", "dropped"}}, nullptr, nullptr},
        {"upload with the receiver's name",
         [](LibraryOwnerTest& t) {
             // The receiver took the current second, which a document of another type holds.
             t.received = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
             // This name is free on disk because the holder of the second is an rtf. The receiver
             // can therefore write here, yet the adoption must still move the document to a second
             // of its own.
             t.source = MyStringsExp::getFilePathForCreated(t.received, "pdf");
             write(t.source, "sent");
         },
         [](LibraryOwnerTest& t) -> Outcome {
             auto made = adoptReceivedFile(*t.context, {t.source, "Sent", "pdf", t.received});
             if (made)
                 EXPECT_TRUE((*made)->checked()) << "an upload is checked";
             return single(made);
         },
         {{"Sent", "pdf", "sent"}},
         [](LibraryOwnerTest& t) {
             // A receiver whose file is not where the library keeps its files.
             const QString elsewhere = documents() + "/Inbox/elsewhere.pdf";
             QDir().mkpath(documents() + "/Inbox");
             ASSERT_TRUE(QFile::rename(t.source, elsewhere));
             // act and afterFailure both read source, so it has to follow the file. libraryFiles()
             // does not look inside Inbox, so a leftover there would escape disagreements(), and
             // afterFailure looks for it by path.
             t.source = elsewhere;
         },
         [](LibraryOwnerTest& t) {
             EXPECT_FALSE(QFileInfo::exists(t.source)) << "a refused upload leaves no file";
             EXPECT_EQ(t.recordNamed("Sent"), nullptr);
         }},
        {"duplicate", [](LibraryOwnerTest& t) { t.subject = t.existing("Original", "original"); },
         [](LibraryOwnerTest& t) { return single(duplicateAttachment(*t.context, *t.subject, "Copy")); },
         {{"Copy", "txt", "original"}},
         [](LibraryOwnerTest& t) { QFile::remove(MyStringsExp::getFilePathForAttachment(*t.subject)); },
         [](LibraryOwnerTest& t) {
             EXPECT_EQ(t.recordNamed("Copy"), nullptr) << "no copy of nothing";
             // The source lost its file before the row: it goes too, so the rest still agrees.
             ASSERT_FALSE(deleteDocument(*t.context, t.subject));
         }},
        {"delete", [](LibraryOwnerTest& t) { t.subject = t.existing("Gone", "gone"); },
         [](LibraryOwnerTest& t) -> Outcome {
             // The answer is the other way round from the adds: a value is the error, and nothing
             // means the delete succeeded.
             if (auto kept = deleteDocument(*t.context, t.subject))
                 return std::unexpected(kept->message);
             return QList<Attachment*>{};
         },
         {},
         [](LibraryOwnerTest& t) {
             // A file that will not go: a folder full of things stands in its place.
             const QString path = MyStringsExp::getFilePathForAttachment(*t.subject);
             // A folder with something in it cannot be removed as a file. It stays behind after
             // the delete, but libraryFiles() lists plain files only, so disagreements() does not
             // count it as a file without a record.
             QFile::remove(path);
             write(path + "/inside", "x");
         },
         [](LibraryOwnerTest& t) {
             EXPECT_EQ(t.recordNamed("Gone"), nullptr) << "the record goes even when its file stays";
         }},
        {"move to folder",
         [](LibraryOwnerTest& t) {
             t.subject = t.existing("Filed", "filed");
             t.folder = t.context->insertNewObject<Folder>();
             t.folder->setName("Box");
         },
         [](LibraryOwnerTest& t) -> Outcome {
             moveDocumentToFolder(t.subject, t.folder);
             // Saved here because the loop expects no pending changes after act. The file keeps
             // its place on disk, since its name comes from the second and the extension, not from
             // the folder.
             saveOrExit(*t.context);
             EXPECT_EQ(t.subject->folder(), t.folder);
             return QList<Attachment*>{t.subject};
         },
         {{"Filed", "txt", "filed"}}, nullptr, nullptr},
        {"rename with a new extension", [](LibraryOwnerTest& t) { t.subject = t.existing("Before", "text"); },
         [](LibraryOwnerTest& t) -> Outcome {
             // Taken before the rename, since the path follows the record's extension and
             // afterwards would give the new name.
             const QString old = MyStringsExp::getFilePathForAttachment(*t.subject);
             auto renamed = renameAttachment(*t.context, *t.subject, "After.md");
             if (!renamed)
                 return std::unexpected(renamed.error().message);
             EXPECT_FALSE(QFileInfo::exists(old)) << "the old name goes once the record is saved";
             return QList<Attachment*>{t.subject};
         },
         {{"After", "md", "text"}},
         [](LibraryOwnerTest& t) {
             // Another file already has the new name.
             write(MyStringsExp::getFilePathForCreated(t.subject->created(), "md"), "in the way");
         },
         [](LibraryOwnerTest& t) {
             EXPECT_EQ(t.subject->ext(), "txt");
             EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*t.subject)), "text");
             // The obstacle belongs to no record, so disagreements() would report it if it stayed.
             QFile::remove(MyStringsExp::getFilePathForCreated(t.subject->created(), "md"));
         }},
    };

    for (const Row& row : rows) {
        for (const bool failing : {false, true}) {
            if (failing && !row.breakIt)
                continue;
            SCOPED_TRACE(std::string(row.kind) + (failing ? ", made to fail" : ""));
            // The program is ended before the home changes under it, and relaunch() then opens the
            // store in the new one. A row thus starts without documents of the row before.
            delegate.reset();
            testsupport::useFreshHome();
            relaunch();
            // These pointed into the context that has just gone, so they must not carry over into
            // this run.
            subject = nullptr;
            folder = nullptr;
            writerFails = false;
            // Done before prepare, so documents that prepare adds also have to find a second
            // beyond those held.
            holdTheSecondsAroundNow();
            if (row.prepare)
                row.prepare(*this);
            // Saves what prepare left open, such as a new folder, so the later check for pending
            // changes speaks of act alone.
            saveOrExit(*context);
            const QList<Attachment*> before = records();
            // Noted before breakIt, because a blocked library folder would list no files.
            const QStringList filesBefore = libraryFiles();
            if (failing)
                row.breakIt(*this);
            const Outcome outcome = row.act(*this);
            // The real folder must be back before the checks below, which read records' files from
            // it.
            unblockTheLibraryFolder();
            EXPECT_FALSE(context->hasChanges()) << "every change is saved";
            if (failing) {
                EXPECT_FALSE(outcome.has_value()) << "the failure is told";
                // A row's own check replaces the general one, since some failures rightly change
                // the counts: a delete whose file will not go still removes the record. Agreement
                // is required in either case.
                if (row.afterFailure)
                    row.afterFailure(*this);
                else {
                    EXPECT_EQ(records().size(), before.size()) << "no record is left";
                    EXPECT_EQ(libraryFiles(), filesBefore) << "no file is left";
                }
                EXPECT_EQ(disagreements(), "");
                continue;
            }
            ASSERT_TRUE(outcome.has_value()) << outcome.error().toStdString();
            // Fatal, because the loop below uses one index for both lists.
            ASSERT_EQ(outcome->size(), row.expected.size());
            for (qsizetype i = 0; i < outcome->size(); ++i) {
                Attachment* made = outcome->at(i);
                ASSERT_NE(made, nullptr);
                const Expected& e = row.expected[i];
                if (e.name.endsWith('*'))
                    EXPECT_TRUE(made->name().startsWith(e.name.chopped(1))) << made->name().toStdString();
                else
                    EXPECT_EQ(made->name(), e.name);
                EXPECT_EQ(made->ext(), e.ext);
                // The library's rule: the file is named by the record's whole second and its extension.
                ASSERT_TRUE(made->created());
                // Built by hand from the second and the extension, so getFilePathForAttachment()
                // is itself put to the test: second 1700000000 with txt must give 1700000000.txt.
                const QString path = documents() + "/" + QString::number(made->created()->toSecsSinceEpoch()) + "." + e.ext;
                EXPECT_EQ(MyStringsExp::getFilePathForAttachment(*made), path);
                if (e.bytes.endsWith('*'))
                    EXPECT_TRUE(readAll(path).startsWith(e.bytes.chopped(1)));
                else
                    EXPECT_EQ(readAll(path), e.bytes);
            }
            // A delete answers with an empty list, so the loop above checked nothing; here exactly
            // one record and one file must have gone.
            if (row.expected.isEmpty()) {
                EXPECT_EQ(records().size(), before.size() - 1);
                EXPECT_EQ(libraryFiles().size(), filesBefore.size() - 1);
            }
            EXPECT_EQ(disagreements(), "");
        }
    }
}

// A copy whose name another writer takes between the choice of its second and its rename goes to
// the next free second, and never over that writer's file.
TEST_F(LibraryOwnerTest, AnAddWhoseNameIsTakenMeanwhileMovesToTheNextSecond)
{
    // Static, so the observer can use it without capturing. Once it is set the observer stays
    // quiet, which lets the add's next attempt succeed instead of being overtaken again and again.
    static QString s_intruder;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    setLibraryStepObserver([](LibraryStep step) {
        if (step == LibraryStep::TemporaryWritten && s_intruder.isEmpty()) {
            // Every second the add could have chosen is taken by a file of someone else.
            for (qint64 s = QDateTime::currentSecsSinceEpoch() - 1; s < QDateTime::currentSecsSinceEpoch() + 2; ++s) {
                s_intruder = documents() + "/" + QString::number(s) + ".txt";
                if (!QFileInfo::exists(s_intruder))
                    write(s_intruder, "theirs");
            }
        }
    });
    auto made = addNewDocument(*context, {"Mine", "txt", "mine", std::nullopt}, nullptr);
    // Taken off before the first fatal assertion, which would otherwise leave the function with
    // the observer still in place for later tests.
    setLibraryStepObserver(nullptr);
    ASSERT_TRUE(made.has_value()) << made.error().message.toStdString();
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(**made)), "mine");
    EXPECT_GE((*made)->created()->toSecsSinceEpoch(), now);
    // Files other than the new document's must still hold the intruder's bytes, which shows that
    // the rename replaced none of them.
    for (const QString& file : libraryFiles())
        if (file != QFileInfo(MyStringsExp::getFilePathForAttachment(**made)).fileName())
            EXPECT_EQ(readAll(documents() + "/" + file), "theirs") << file.toStdString();
}

// Each kind of add and delete, stopped by SIGKILL at each point inside it; the next start (the
// store opened, the launch's clean-up, the import scan) finds records and files in agreement.
TEST_F(LibraryOwnerTest, AKillInTheMiddleLeavesRecordsAndFilesInAgreementAtTheNextStart)
{
    // Both values go to the helper program: kind as its argument, step through an environment
    // variable.
    struct Trial {
        const char* kind;
        const char* step;
    };
    const Trial trials[] = {
        {"moved", "FileInPlace"},
        {"copied", "TemporaryWritten"}, {"copied", "FileInPlace"},
        {"bytes", "TemporaryWritten"}, {"bytes", "FileInPlace"},
        {"camera", "TemporaryWritten"}, {"camera", "FileInPlace"},
        {"upload", "FileInPlace"},
        {"import", "RecordsSaved"}, {"import", "FileMoved"},
        {"delete", "RecordsSaved"},
        {"rename", "FileInPlace"}, {"rename", "RecordsSaved"},
        {"duplicate", "TemporaryWritten"}, {"duplicate", "FileInPlace"},
    };
    for (const Trial& trial : trials) {
        SCOPED_TRACE(std::string(trial.kind) + " killed at " + trial.step);
        // The store is let go here before the child opens the same home, so the two processes do
        // not work on it at once.
        delegate.reset();
        testsupport::useFreshHome();
        foundation::resetSharedState();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child works in this trial's home, and what it leaves on disk is what relaunch()
        // finds.
        environment.insert("TESSADRIVE_HOME", testsupport::currentHome());
        environment.insert("TD_KILL_AT", trial.step);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(TD_OWNER_CRASH_CHILD, {trial.kind});
        ASSERT_TRUE(child.waitForFinished(-1));
        // Qt reports death by a signal as CrashExit. A child that never reached the step would end
        // normally and fail here, so a trial cannot pass without its kill.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "exit code " << child.exitCode();

        // The next start, as the program makes it.
        relaunch();
        delegate->applicationDidFinishLaunching();
        delegate->checkForNewFilesToAdd(true);
        // Only agreement is asked for. Whether the interrupted document survived depends on the
        // step, and the test leaves that open.
        EXPECT_EQ(disagreements(), "");
    }
}

} // namespace
