// Deleting and moving 5,000 checked documents, as the Actions screen does: the delete of every
// checked document with its file, and the folder picker moving every checked document.
//
//   bulk_bench                      Google Benchmark over a fresh library for each run
//   bulk_bench prepare <home> <n>   a home with n checked documents, a folder "Target", and
//                                   <home>/checked-files.txt listing their files
//   bulk_bench delete <home>        deletes the checked documents of the home; prints the ms
//   bulk_bench move <home>          moves them into "Target" through the picker; prints the ms
// bench/bulk_vs_sqlite.sh runs the last three beside sqlite3 and rm on a copy of the same home.
#include "LibraryFill.h"
#include "app/StoreContext.h"
#include "core/RegisteredSettings.h"
#include "app/TessadriveAppDelegate.h"
#include "hub/BulkOperations.h"
#include "library/MoveToFolderViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/TableView.h"

#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kDocuments = 5000;

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "bulk_bench: %s\n", qPrintable(why));
    std::exit(1);
}

// The program's delegate over the application home at `path`.
class Home {
public:
    explicit Home(const QString& path)
    {
        qputenv("TESSADRIVE_HOME", QFile::encodeName(path));
        foundation::resetSharedState();
        RegisteredSettings::registerDefaults();
        if (!foundation::createHomeLayout())
            fail(QStringLiteral("cannot make the application home"));
        delegate = std::make_unique<TessadriveAppDelegate>();
        delegate->applicationDidFinishLaunching();
        if (!delegate->managedObjectContext())
            fail(QStringLiteral("no document store"));
    }
    ~Home()
    {
        delegate.reset();
        foundation::resetSharedState();
    }
    store::ManagedObjectContext& context() { return *delegate->managedObjectContext(); }

private:
    std::unique_ptr<TessadriveAppDelegate> delegate;
};

// `documents` documents with their files, every one checked, and an empty folder "Target".
void prepare(Home& home, int documents)
{
    store::ManagedObjectContext& context = home.context();
    if (!bench::fillLibrary(context, documents))
        fail(QStringLiteral("cannot fill the library"));
    auto all = context.executeFetchRequestAs<Attachment>({QString::fromLatin1(Attachment::kEntityName)});
    if (!all)
        fail(all.error().message);
    for (Attachment* attachment : std::as_const(*all))
        attachment->setChecked(true);
    auto* target = context.insertNewObject<Folder>();
    target->setName(QStringLiteral("Target"));
    target->setCreated(QDateTime::currentDateTimeUtc());
    if (auto saved = context.save(); !saved)
        fail(saved.error().message);
}

void writeCheckedFiles(Home& home, const QString& listPath)
{
    auto all = home.context().executeFetchRequestAs<Attachment>({QString::fromLatin1(Attachment::kEntityName)});
    QFile list(listPath);
    if (!all || !list.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(listPath));
    for (const Attachment* attachment : std::as_const(*all))
        list.write(QFile::encodeName(MyStringsExp::getFilePathForAttachment(*attachment)) + '\n');
}

// As the Actions screen's "Move Sel. To Folder" row leaves it: the picker with nothing set, and
// the tap on "Target".
void moveIntoTarget()
{
    MoveToFolderViewController picker(&applicationContext);
    (void)picker.view();
    const qsizetype at = std::find_if(picker.foldersArray().begin(), picker.foldersArray().end(),
                                      [](const Folder* f) { return f->name() == QStringLiteral("Target"); })
                         - picker.foldersArray().begin();
    if (at == picker.foldersArray().size())
        fail(QStringLiteral("no folder Target"));
    picker.tableViewDidSelectRowAtIndexPath(*picker.tableView(), {0, int(at) + 1});
}

enum class Operation { Delete, Move };

void run(Operation operation, Home& home)
{
    if (operation == Operation::Delete)
        benchmark::DoNotOptimize(BulkOperations::deleteSelected(home.context()));
    else
        moveIntoTarget();
}

// Each run over a library of its own, made and removed outside the timing.
void overFreshLibraries(benchmark::State& state, Operation operation)
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Home> home;
    for (auto _ : state) {
        state.PauseTiming();
        home.reset();
        dir = std::make_unique<QTemporaryDir>();
        home = std::make_unique<Home>(dir->path());
        prepare(*home, kDocuments);
        state.ResumeTiming();
        run(operation, *home);
    }
}

void BM_DeleteSelected(benchmark::State& state) { overFreshLibraries(state, Operation::Delete); }
BENCHMARK(BM_DeleteSelected)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MoveSelected(benchmark::State& state) { overFreshLibraries(state, Operation::Move); }
BENCHMARK(BM_MoveSelected)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    QApplication app(argc, argv);
    const char* mode = argc > 2 ? argv[1] : "";
    if (std::strcmp(mode, "prepare") == 0 && argc == 4) {
        Home home(QString::fromLocal8Bit(argv[2]));
        prepare(home, std::atoi(argv[3]));
        writeCheckedFiles(home, QString::fromLocal8Bit(argv[2]) + QStringLiteral("/checked-files.txt"));
        return 0;
    }
    if (std::strcmp(mode, "delete") == 0 || std::strcmp(mode, "move") == 0) {
        Home home(QString::fromLocal8Bit(argv[2]));
        const auto start = std::chrono::steady_clock::now();
        run(std::strcmp(mode, "delete") == 0 ? Operation::Delete : Operation::Move, home);
        std::printf("%.1f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return 0;
    }
    bench::LoadReport load;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
