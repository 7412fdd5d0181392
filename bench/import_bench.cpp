// The import scan taking in files dropped into the library folder: 5,000 into a new library and
// 5,000 into one that already holds 100,000 documents (their records and their files), with the
// ratio of the two; an activation that finds nothing new in that library; and 8,000 just after
// 2,000, when the first batch is dated seconds into the future and the second must name its
// files past it. Each scan is timed until its records are in the store, wherever its work runs.
#include "LibraryFill.h"
#include "app/TessadriveAppDelegate.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Paths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using bench::medianMillis;

namespace {

constexpr int kBatch = 5000;
constexpr int kLargeLibrary = 100000;

qint64 documentCount(TessadriveAppDelegate& delegate)
{
    auto count = delegate.managedObjectContext()->countForFetchRequest({QString::fromLatin1(Attachment::kEntityName)});
    return count ? *count : -1;
}

// An application home of its own with the program's delegate started in it.
class Home {
public:
    Home()
    {
        qputenv("TESSADRIVE_HOME", dir.path().toUtf8());
        foundation::resetSharedState();
        RegisteredSettings::registerDefaults();
        if (!foundation::createHomeLayout()) {
            std::fputs("import_bench: cannot make the application home\n", stderr);
            std::exit(1);
        }
        delegate = std::make_unique<TessadriveAppDelegate>();
        delegate->applicationDidFinishLaunching();
        if (!delegate->managedObjectContext()) {
            std::fputs("import_bench: no document store\n", stderr);
            std::exit(1);
        }
    }
    ~Home()
    {
        delegate.reset();
        foundation::resetSharedState();
    }

    void drop(int files)
    {
        const QByteArray content(4096, 'x');
        for (int i = 0; i < files; ++i, ++dropped) {
            QFile f(foundation::documentsDirectory() + QStringLiteral("/dropped %1.txt").arg(dropped));
            if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
                std::fprintf(stderr, "import_bench: cannot write %s\n", qPrintable(f.fileName()));
                std::exit(1);
            }
        }
    }

    // One activation, until the store holds `expected` documents.
    void activate(qint64 expected)
    {
        delegate->applicationDidBecomeActive();
        QDeadlineTimer deadline(600000);
        while (documentCount(*delegate) != expected && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (documentCount(*delegate) != expected) {
            std::fprintf(stderr, "import_bench: %lld documents in the library, %lld expected\n",
                         static_cast<long long>(documentCount(*delegate)), static_cast<long long>(expected));
            std::exit(1);
        }
    }

    // Removes the documents the scans imported (the newest), records and files, leaving `keep`.
    void removeImported(qint64 keep)
    {
        store::ManagedObjectContext& context = *delegate->managedObjectContext();
        const qint64 surplus = documentCount(*delegate) - keep;
        auto newest = context.executeFetchRequestAs<Attachment>(
            {QString::fromLatin1(Attachment::kEntityName), std::nullopt, {{QStringLiteral("created"), false}}, int(surplus)});
        if (!newest || surplus <= 0)
            return;
        for (Attachment* attachment : *newest) {
            QFile::remove(MyStringsExp::getFilePathForAttachment(*attachment));
            context.deleteObject(attachment);
        }
        if (auto saved = context.save(); !saved)
            std::fprintf(stderr, "import_bench: %s\n", qPrintable(saved.error().message));
    }

    TessadriveAppDelegate& app() { return *delegate; }

private:
    QTemporaryDir dir;
    std::unique_ptr<TessadriveAppDelegate> delegate;
    int dropped = 0;
};

double importIntoNewLibrary()
{
    std::unique_ptr<Home> home;
    qint64 before = 0;
    return medianMillis(
        QStringLiteral("%1 new files into a new library").arg(kBatch),
        [&] {
            home.reset();
            home = std::make_unique<Home>();
            before = documentCount(home->app());
            home->drop(kBatch);
        },
        [&] { home->activate(before + kBatch); });
}

// The large library is made once; each run removes what the one before imported.
double importIntoLargeLibrary()
{
    Home home;
    if (!bench::fillLibrary(*home.app().managedObjectContext(), kLargeLibrary))
        std::exit(1);
    const qint64 filled = documentCount(home.app());
    // Just after a change the folder is read again; once nobody has written to it for a while,
    // an activation need not read it (nor the store).
    medianMillis(QStringLiteral("activation finding nothing new among %1 documents, the folder just changed").arg(filled),
                 [&] { home.activate(filled); });
    medianMillis(QStringLiteral("activation finding nothing new among %1 documents, the folder settled").arg(filled),
                 [&] {
                     bench::settleFolder(foundation::documentsDirectory());
                     home.activate(filled); // a scan that finds the folder settled and nothing new
                 },
                 [&] { home.activate(filled); });
    return medianMillis(
        QStringLiteral("%1 new files into a library of %2").arg(kBatch).arg(filled),
        [&] {
            home.removeImported(filled);
            home.drop(kBatch);
        },
        [&] { home.activate(filled + kBatch); });
}

// 2,000 files, then 8,000 more in the next activation, each run in a new library.
void importIntoGrowingLibrary()
{
    std::unique_ptr<Home> home;
    qint64 before = 0;
    medianMillis(
        QStringLiteral("8000 new files just after 2000"),
        [&] {
            home.reset();
            home = std::make_unique<Home>();
            home->drop(2000);
            home->activate(documentCount(home->app()) + 2000);
            before = documentCount(home->app());
            home->drop(8000);
        },
        [&] { home->activate(before + 8000); });
}

} // namespace

int main(int argc, char** argv)
{
    bench::LoadReport load;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    QApplication app(argc, argv);
    const double empty = importIntoNewLibrary();
    const double large = importIntoLargeLibrary();
    importIntoGrowingLibrary();
    std::printf("import of %d files (medians): into a new library %.1f ms (aim: under %d ms), into %d documents "
                "%.1f ms; ratio %.2f (aim: at most 1.5)\n",
                kBatch, empty, kBatch * 3 / 5, kLargeLibrary, large, large / empty);
    return 0;
}
