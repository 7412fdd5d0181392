// The library list over 100,000 root documents (and 20 folders holding 2,000 more): the list
// shown in a new window, then its model's four sort orders and search keystrokes, each against
// the same queries on the same store file; then the longest the
// main thread goes without turning its event loop while the list scrolls through rows whose
// pictures become thumbnails. The queries also run through SQLite's C API in this process, rows
// stepped and copied, the fair floor beside the command. Median of three runs each.
#include "BenchSupport.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "core/ThumbnailCaches.h"
#include "library/AttachmentsTableViewController.h"
#include "library/LibraryListModel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QMetaEnum>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <sys/resource.h>
#include <time.h>

using bench::medianMillis;
using bench::alternateMillis;
using bench::peerSide;
using bench::sqliteApiSide;
using bench::randomWord;
using bench::sqlite3Output;

namespace {

constexpr int kRootDocuments = 100000;
constexpr int kFolders = 20;
constexpr int kDocumentsPerFolder = 100;
// Rows with a real file, at the top of each sort order, so the first screen's cells stat,
// size and date real files.
constexpr int kRealFilesPerOrder = 12;
// The rows (in newest-first order) whose documents are pictures that become thumbnails.
constexpr int kFirstPictureRow = 100;
constexpr int kPictures = 200;
constexpr qint64 kPictureByteLimit = 2000000;

constexpr double kShowAimMs = 300;
// A new order answers as a keystroke does: from the records already in memory.
constexpr double kSortAimMs = 100;
constexpr double kKeystrokeAimMs = 50;
constexpr double kPeerRatioAim = 3;

constexpr int kFilesSection = LibraryListModel::FilesSection;

// Runs what is queued on the main loop, deferred deletions included, several turns deep.
void turnEventLoop(int turns = 1)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool waitFor(const std::function<bool()>& condition, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}


QString documentName(std::mt19937& random, int i)
{
    QString name = randomWord(random, 6 + int(random() % 20));
    // Some names hold the searched text in another case or with an accent.
    if (i % 97 == 0)
        name.insert(int(random() % name.size()), QString::fromUtf8(i % 2 ? "ABC" : "\u00E1bc"));
    return name;
}

// A photograph-like picture: smooth colour with detail, a few hundred kilobytes as PNG, that
// takes the decoder some milliseconds.
bool writePicture(const QString& path)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 1200);
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(0.5, QColor(220, 180, 90));
    gradient.setColorAt(1, QColor(40, 120, 60));
    painter.fillRect(image.rect(), gradient);
    std::mt19937 random(11);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor(int(random() % 256), int(random() % 256), int(random() % 256), 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random() % 1600, random() % 1200), 10 + random() % 120, 10 + random() % 120);
    }
    painter.end();
    return image.save(path, "PNG");
}

bool writeFile(const Attachment& attachment, const QByteArray& bytes)
{
    QFile file(MyStringsExp::getFilePathForAttachment(attachment));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Filled {
    QList<store::ObjectID> pictures;
    qint64 pictureBytes = 0;
};

// The store and the library folder as a long-used library leaves them; saved once.
std::optional<Filled> fillLibrary(store::ManagedObjectContext& context)
{
    std::mt19937 random(7);
    const char* extensions[] = {"pdf", "txt", "jpg", "png", "doc", "xls", "mov", "zip", "abc", "html"};
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1300000000);

    // Distinct whole seconds: a library file's name holds its document's date to the second.
    std::vector<int> dateRank(kRootDocuments);
    std::iota(dateRank.begin(), dateRank.end(), 0);
    std::shuffle(dateRank.begin(), dateRank.end(), random);

    QList<Attachment*> pictures(kPictures, nullptr);
    for (int i = 0; i < kRootDocuments; ++i) {
        auto* attachment = context.insertNewObject<Attachment>();
        attachment->setName(documentName(random, i));
        // Rank 0 is the newest.
        const int rank = dateRank[i];
        attachment->setCreated(base.addSecs(qint64(kRootDocuments - rank) * 7));
        attachment->setOrderedBy(i);
        attachment->setChecked(i % 3 == 0);
        const bool picture = rank >= kFirstPictureRow && rank < kFirstPictureRow + kPictures;
        attachment->setExt(QString::fromLatin1(picture ? "png" : extensions[random() % 10]));
        if (picture)
            pictures[rank - kFirstPictureRow] = attachment;
    }
    for (int f = 0; f < kFolders; ++f) {
        auto* folder = context.insertNewObject<Folder>();
        folder->setName(randomWord(random, 5 + int(random() % 10)));
        folder->setCreated(base.addSecs(-qint64(f) * 86400));
        folder->setOrderedBy(f);
        for (int j = 0; j < kDocumentsPerFolder; ++j) {
            auto* attachment = context.insertNewObject<Attachment>();
            attachment->setName(documentName(random, j));
            attachment->setExt(QString::fromLatin1(extensions[random() % 10]));
            // Older than every root document, so no two documents share a second.
            attachment->setCreated(base.addSecs(-qint64(f * kDocumentsPerFolder + j + 1) * 7));
            attachment->setOrderedBy(j);
            folder->addAttachmentsObject(attachment);
            attachment->setFolder(folder);
        }
    }
    if (auto saved = context.save(); !saved) {
        std::fprintf(stderr, "library_list_bench: %s\n", qPrintable(saved.error().message));
        return std::nullopt;
    }

    if (!QDir().mkpath(foundation::documentsDirectory()))
        return std::nullopt;
    const char* keys[] = {"created", "name", "ext", "orderedBy"};
    for (int order = 0; order < 4; ++order) {
        store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
        request.predicate = store::Predicate::equalObject(QStringLiteral("folder"), nullptr);
        request.sortDescriptors = {{QString::fromLatin1(keys[order]), order != 0}};
        auto top = context.executeFetchRequestAs<Attachment>(request);
        if (!top)
            return std::nullopt;
        for (int i = 0; i < kRealFilesPerOrder && i < top->size(); ++i) {
            const Attachment& attachment = *top->at(i);
            if (!QFileInfo::exists(MyStringsExp::getFilePathForAttachment(attachment)) &&
                !writeFile(attachment, QByteArray(1000 + 977 * i, 'x')))
                return std::nullopt;
        }
    }

    Filled filled;
    const QString first = MyStringsExp::getFilePathForAttachment(*pictures.first());
    if (!writePicture(first))
        return std::nullopt;
    filled.pictureBytes = QFileInfo(first).size();
    for (Attachment* picture : std::as_const(pictures)) {
        const QString path = MyStringsExp::getFilePathForAttachment(*picture);
        if (path != first && !QFile::copy(first, path))
            return std::nullopt;
        filled.pictures.append(picture->objectID());
    }
    return filled;
}

double threadCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The calling thread's work so far, and how often it gave up the processor: waiting (on a
// lock, a disk) or taken off it for another program.
struct ThreadUsage {
    double cpuMs = 0;
    long waits = 0;
    long preemptions = 0;
};

ThreadUsage threadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

// The longest the main thread went without turning its event loop, by the wall clock, and how
// much of that it spent working: on a busy machine the rest is other programs running.
struct StallWatch {
    double longestMs = 0;
    double longestCpuMs = 0;
    double mostCpuMs = 0;

    StallWatch()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        longestMs = longestCpuMs = mostCpuMs = 0;
        sinceTick.start();
        cpuAtTick = threadCpuMillis();
        ticker.start(1);
    }

    void stop()
    {
        tick();
        ticker.stop();
    }

private:
    void tick()
    {
        const double wall = double(sinceTick.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMillis() - cpuAtTick;
        if (wall > longestMs) {
            longestMs = wall;
            longestCpuMs = cpu;
        }
        mostCpuMs = std::max(mostCpuMs, cpu);
        sinceTick.restart();
        cpuAtTick += cpu;
    }

    QTimer ticker;
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
};

// Times every event the main thread handles outermost, so that a stall can be put down to the
// handler that caused it.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Longest {
        double ms = 0;
        ThreadUsage usage;
        QString what;
    };
    Longest longest;
    bool timing = false;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const bool outermost = timing && depth == 0;
        const int type = event->type();
        QElapsedTimer timer;
        timer.start();
        const ThreadUsage before = outermost ? threadUsage() : ThreadUsage{};
        ++depth;
        const bool handled = QApplication::notify(receiver, event);
        --depth;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (outermost && ms > longest.ms) {
            const ThreadUsage after = threadUsage();
            const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            longest = {ms,
                       {after.cpuMs - before.cpuMs, after.waits - before.waits, after.preemptions - before.preemptions},
                       QStringLiteral("%1 to a %2").arg(QLatin1String(name ? name : "event"),
                                                         QLatin1String(receiver->metaObject()->className()))};
        }
        return handled;
    }

private:
    int depth = 0;
};

// The list as the root of a new window, shown.
struct ShownList {
    std::unique_ptr<ui::Window> window;
    AttachmentsTableViewController* list = nullptr;

    void show()
    {
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        list = new AttachmentsTableViewController(
            [] { return TessadriveAppDelegate::sharedDelegate()->managedObjectContext(); });
        window->setRootViewController(new ui::NavigationController(list));
        window->makeKeyAndVisible();
        QDeadlineTimer deadline(30000);
        do
            turnEventLoop();
        while (list->tableView()->visibleCells().isEmpty() && !deadline.hasExpired());
        if (list->tableView()->visibleCells().isEmpty()) {
            std::fputs("library_list_bench: the list shows no rows\n", stderr);
            std::exit(1);
        }
    }

    void close()
    {
        window.reset();
        list = nullptr;
        turnEventLoop(3);
    }
};

struct Row {
    QString what;
    double ours;
    double api;
    double peer;
    double aimMs;
};

// Ours beside the same queries through the C API and the command, in turn, each run printed as it
// goes; `prepare` runs untimed before each of ours.
Row measuredRow(const QString& what, const std::function<void()>& prepare, const std::function<void()>& ours,
                const QString& file, const QString& sql, double aimMs)
{
    const std::vector<double> ms =
        alternateMillis(what, {{QStringLiteral("ours"), ours, prepare}, sqliteApiSide(file, sql), peerSide(file, sql)});
    return {what, ms[0], ms[1], ms[2], aimMs};
}

void printRow(const Row& row)
{
    const double ratio = row.ours / row.peer;
    std::printf("%-44s %9.1f %9.1f %11.1f %9.2f %8.2f   %s %.0f ms, %s %.0fx\n", qPrintable(row.what), row.ours,
                row.api, row.peer, row.ours / row.api, ratio, row.ours <= row.aimMs ? "met   " : "MISSED", row.aimMs,
                ratio <= kPeerRatioAim ? "met   " : "MISSED", kPeerRatioAim);
}

} // namespace

int main(int argc, char** argv)
{
    bench::LoadReport load;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    QTemporaryDir home;
    qputenv("TESSADRIVE_HOME", home.path().toUtf8());
    TimedApplication app(argc, argv);
    RegisteredSettings::registerDefaults();
    if (!foundation::createHomeLayout()) {
        std::fputs("library_list_bench: cannot make the application home\n", stderr);
        return 1;
    }
    // Empty photo and music libraries: the albums section holds only its fixed row.
    const QString pictures = home.path() + QStringLiteral("/Pictures");
    const QString music = home.path() + QStringLiteral("/Music");
    QDir().mkpath(pictures);
    QDir().mkpath(music);
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString(pictures, media::kPicturesFolderKey);
    defaults.setString(music, media::kMusicFolderKey);
    ui::View::setAnimationsInstant(true);

    auto delegate = std::make_unique<TessadriveAppDelegate>();
    if (!delegate->managedObjectContext()) {
        std::fputs("library_list_bench: no document store\n", stderr);
        return 1;
    }
    const QString file = foundation::applicationSupportDirectory() + QLatin1Char('/') + QString::fromLatin1(kStoreFileName);
    QElapsedTimer fillTimer;
    fillTimer.start();
    const auto filled = fillLibrary(*delegate->managedObjectContext());
    if (!filled) {
        std::fputs("library_list_bench: cannot fill the library\n", stderr);
        return 1;
    }
    std::printf("filled %d root documents, %d folders of %d, %d pictures of %lld bytes in %.1f s\n", kRootDocuments,
                kFolders, kDocumentsPerFolder, kPictures, static_cast<long long>(filled->pictureBytes),
                double(fillTimer.elapsed()) / 1000);
    if (filled->pictureBytes >= kPictureByteLimit) {
        std::fputs("library_list_bench: the picture is too large for a thumbnail\n", stderr);
        return 1;
    }

    // What our fetches read: every column but the thumbnail, which is read on demand.
    const QString attachmentColumns = sqlite3Output(
        file, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('Attachment') WHERE name NOT LIKE '%thumbnail%'"));
    const QString folderColumns =
        sqlite3Output(file, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('Folder')"));
    const auto attachmentQuery = [&](const QString& condition, const QString& order) {
        return QStringLiteral("SELECT %1 FROM Attachment WHERE folder IS NULL%2 ORDER BY %3;")
            .arg(attachmentColumns, condition, order);
    };
    const auto folderQuery = [&](const QString& condition, const QString& order) {
        return QStringLiteral("SELECT %1 FROM Folder%2 ORDER BY %3;").arg(folderColumns, condition, order);
    };
    const auto likeCondition = [](const QString& text, bool withExt) {
        return withExt ? QStringLiteral(" AND (name LIKE '%%1%' OR ext LIKE '%%1%')").arg(text)
                       : QStringLiteral(" WHERE name LIKE '%%1%'").arg(text);
    };

    std::vector<Row> rows;
    ShownList shown;

    // A launch shows the list from a context that holds no records yet.
    const QString wholeList =
        folderQuery({}, QStringLiteral("created DESC")) + attachmentQuery({}, QStringLiteral("created DESC"));
    rows.push_back(measuredRow(
        QStringLiteral("first show (fresh context)"),
        [&] {
            shown.close();
            delegate.reset();
            delegate = std::make_unique<TessadriveAppDelegate>();
            delegate->managedObjectContext();
        },
        [&] { shown.show(); }, file, wholeList, kShowAimMs));

    // The store's share of a new order: the root documents by date into a context that holds
    // them already, as the list's context does after the first showing.
    double storeWarm = 0;
    {
        auto store = store::PersistentStore::open(tessadriveManagedObjectModel(), file);
        if (!store) {
            std::fprintf(stderr, "library_list_bench: %s\n", qPrintable(store.error().message));
            return 1;
        }
        store::ManagedObjectContext context(*store);
        store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
        request.predicate = store::Predicate::equalObject(QStringLiteral("folder"), nullptr);
        request.sortDescriptors = {{QStringLiteral("created"), false}};
        const auto fetch = [&] {
            if (!context.executeFetchRequest(request))
                std::fputs("library_list_bench: the fetch failed\n", stderr);
        };
        fetch();
        storeWarm = medianMillis(QStringLiteral("the store's fetch by date into a filled context"), fetch);
    }

    // Sorting and searching are the list's model at work, here on the context the shown list
    // has filled; the screen adds a reload of the rows it shows.
    const QList<media::AssetsGroup> noAlbums;
    LibraryListModel model(*delegate->managedObjectContext(),
                           [&noAlbums]() -> const QList<media::AssetsGroup>& { return noAlbums; });
    model.load();
    const char* segmentNames[] = {"date", "name", "type", "custom"};
    const char* segmentOrders[] = {"created DESC", "name", "ext", "orderedBy"};
    for (int segment = 0; segment < 4; ++segment) {
        const QString what = QStringLiteral("sort by %1").arg(QLatin1String(segmentNames[segment]));
        // Each run starts from another order, so that every run really sorts. At the root a new
        // order sorts the documents already in memory, as the store would.
        rows.push_back(measuredRow(
            what, [&] { model.setSortSegment((segment + 1) % 4); }, [&] { model.setSortSegment(segment); }, file,
            attachmentQuery({}, QLatin1String(segmentOrders[segment])), kSortAimMs));
    }

    model.setSortSegment(LibraryListModel::SortDate);
    const auto type = [&](const QString& text) { model.search(text); };
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("a")}) {
        rows.push_back(measuredRow(QStringLiteral("keystroke \"%1\"").arg(text), [&] { type(QString()); },
                                   [&] { type(text); }, file,
                                   folderQuery(likeCondition(text, false), QStringLiteral("created DESC")) +
                                       attachmentQuery(likeCondition(text, true), QStringLiteral("created DESC")),
                                   kKeystrokeAimMs));
        rows.back().what += QStringLiteral(" (%1 found)").arg(model.attachmentsArray().size());
    }
    // Deleting the last letter brings the whole list back: a keystroke too.
    rows.push_back(measuredRow(QStringLiteral("keystroke clearing \"abc\""), [&] { type(QStringLiteral("abc")); },
                               [&] { type(QString()); }, file, wholeList, kKeystrokeAimMs));

    std::printf("\n%-44s %9s %9s %11s %9s %8s   %s\n", "library list (median of 3)", "ours ms", "C API ms",
                "sqlite3 ms", "/C API", "/sqlite3", "aims (against the command)");
    for (const Row& row : rows)
        printRow(row);
    std::printf("(the store alone fetches the root documents by date in %.1f ms once its context holds them)\n",
                storeWarm);
    std::printf("(sqlite3's ASCII LIKE finds %s for \"abc\"; ours also folds accents)\n",
                qPrintable(sqlite3Output(file, QStringLiteral("SELECT count(*) FROM Attachment WHERE folder IS NULL") +
                                                   likeCondition(QStringLiteral("abc"), true))));

    // Scrolling: the work one picture's decoding and scaling takes, which a decode on the main
    // thread would add to a stall.
    const double decodeStart = threadCpuMillis();
    {
        QImage decoded(MyStringsExp::getFilePathForAttachment(
            *static_cast<Attachment*>(*delegate->managedObjectContext()->existingObjectWithID(filled->pictures.first()))));
        (void)thumbnailOfImage(graphics::Image(decoded), 80);
    }
    const double decodeMs = threadCpuMillis() - decodeStart;

    StallWatch watch;
    ui::TableView& table = *shown.list->tableView();
    const double top = table.rectForRowAtIndexPath(ui::indexPathForRow(kFirstPictureRow - 20, kFilesSection)).y();
    const double bottom =
        table.rectForRowAtIndexPath(ui::indexPathForRow(kFirstPictureRow + kPictures + 20, kFilesSection)).y();
    const auto scrollThrough = [&](const char* pass) {
        table.setContentOffset(ui::Point(0, top));
        turnEventLoop(3);
        app.longest = {};
        app.timing = true;
        watch.start();
        QElapsedTimer timer;
        timer.start();
        double longestStepMs = 0;
        // A quarter of a row a turn: a finger's flick at sixty frames a second moves about that.
        for (double y = top; y <= bottom; y += 11) {
            QElapsedTimer step;
            step.start();
            table.setContentOffset(ui::Point(0, y));
            turnEventLoop();
            longestStepMs = std::max(longestStepMs, double(step.nsecsElapsed()) / 1e6);
        }
        const double scrollMs = double(timer.nsecsElapsed()) / 1e6;
        // The thumbnails still on their way arrive while the list rests.
        waitFor([&] { return delegate->thumbnailCaches().operationQueue().operationCount() == 0; });
        turnEventLoop(3);
        watch.stop();
        app.timing = false;
        std::printf("  %s:\n    longest stall %.1f ms (%.1f ms of it working on the main thread); most main-thread "
                    "work between two turns %.1f ms\n    longest scroll step %.1f ms, the scroll %.0f ms, with the "
                    "thumbnails %.0f ms\n    longest event: %s, %.1f ms (%.1f ms working; it waited %ld times and was "
                    "preempted %ld times)\n",
                    pass, watch.longestMs, watch.longestCpuMs, watch.mostCpuMs, longestStepMs, scrollMs,
                    double(timer.nsecsElapsed()) / 1e6, qPrintable(app.longest.what), app.longest.ms,
                    app.longest.usage.cpuMs, app.longest.usage.waits, app.longest.usage.preemptions);
    };
    std::printf("\nscrolling through %d rows holding %d pictures of %lld bytes, a quarter row a turn, with a 1 ms "
                "timer watching the main thread:\n",
                kPictures + 40, kPictures, static_cast<long long>(filled->pictureBytes));
    scrollThrough("first pass (the thumbnails made)");
    const QString thumbnails =
        sqlite3Output(file, QStringLiteral("SELECT count(*) FROM Attachment WHERE thumbnailImage IS NOT NULL"));
    scrollThrough("second pass (the thumbnails read from the store)");
    // A row showing a picture reads its stored thumbnail back, a small PNG, on the main thread.
    const double readStart = threadCpuMillis();
    for (const store::ObjectID& id : filled->pictures) {
        auto object = delegate->managedObjectContext()->existingObjectWithID(id);
        if (object)
            (void)static_cast<Attachment*>(*object)->thumbnailImage();
    }
    const double readMs = (threadCpuMillis() - readStart) / double(filled->pictures.size());
    std::printf("  %s thumbnails stored; one picture decoded and scaled on the main thread would take %.1f ms of "
                "its work, one stored thumbnail read back takes %.2f ms\n",
                qPrintable(thumbnails), decodeMs, readMs);

    shown.close();
    delegate.reset();
    return 0;
}
