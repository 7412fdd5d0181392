// Runs one kind of library add or delete in the home named by TESSADRIVE_HOME and kills itself
// with SIGKILL at the step named by TD_KILL_AT, as a crash or a power cut would stop it there.
// Exits with 3 when the operation ended without reaching that step.
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The initial value has no effect on a run: main replaces it before the observer is installed.
LibraryStep g_killAt = LibraryStep::FileInPlace;

// Called by the library code as it passes each step. SIGKILL can't be caught, so no destructor,
// exit handler or buffer flush runs afterwards, and the disk keeps just what had been handed to
// the system by then. Steps other than the chosen one pass without effect.
void killAtStep(LibraryStep step)
{
    if (step == g_killAt)
        std::raise(SIGKILL);
}

// Names must match exactly, including case. An unset variable arrives as an empty string and ends
// in nullopt too, which main answers with its usage text.
std::optional<LibraryStep> stepNamed(const QByteArray& name)
{
    if (name == "TemporaryWritten")
        return LibraryStep::TemporaryWritten;
    if (name == "FileInPlace")
        return LibraryStep::FileInPlace;
    if (name == "RecordsSaved")
        return LibraryStep::RecordsSaved;
    if (name == "FileMoved")
        return LibraryStep::FileMoved;
    return std::nullopt;
}

// Makes the missing folders and the file. A failure, or a write that took fewer bytes than given,
// exits with 2, so the caller can tell a broken setup from the 3 of a step that wasn't reached.
// The file closes on return, which puts its bytes on disk before the operation starts.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// Adds the document that delete, rename and duplicate work on. It takes the normal path through
// addNewDocument, so it must run before the observer is installed, or the kill could strike during
// the preparation.
Attachment* existingDocument(store::ManagedObjectContext& context)
{
    auto made = addNewDocument(context, {QStringLiteral("Before"), QStringLiteral("txt"), "kept bytes", std::nullopt}, nullptr);
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(made.error().message));
        std::exit(2);
    }
    return *made;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name while the application object is built, so it has to be set before
    // that. The offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const auto step = stepNamed(qgetenv("TD_KILL_AT"));
    // Arguments are checked before the defaults, the delegate or the store are touched, so a wrong
    // call leaves the home as it was.
    if (argc != 2 || !step) {
        std::fprintf(stderr, "usage: TD_KILL_AT=<step> owner_crash_child <kind>\n");
        return 2;
    }
    g_killAt = *step;
    const QByteArray kind = argv[1];

    RegisteredSettings::registerDefaults();
    TessadriveAppDelegate::initialize();
    auto delegate = std::make_unique<TessadriveAppDelegate>();
    store::ManagedObjectContext* context = delegate->managedObjectContext();
    if (!context)
        return 2;
    QDir().mkpath(foundation::documentsDirectory());
    const QString outside = foundation::temporaryDirectory() + QStringLiteral("/Report.pdf");
    const QByteArray bytes(3 << 20, 'p'); // several chunks, so a write is in the middle for a while

    // What exists before the operation is made first, without the observer.
    Attachment* document = (kind == "delete" || kind == "rename" || kind == "duplicate") ? existingDocument(*context) : nullptr;
    if (kind == "moved")
        write(foundation::inboxDirectory() + QStringLiteral("/Report.pdf"), bytes);
    if (kind == "copied")
        write(outside, bytes);
    // With two files waiting, the kill at the first pass through a step can leave one partly taken
    // in and the other untouched.
    if (kind == "import") {
        write(foundation::documentsDirectory() + QStringLiteral("/First.txt"), "first");
        write(foundation::documentsDirectory() + QStringLiteral("/Second.txt"), "second");
    }
    QString received;
    if (kind == "upload") {
        // The file is placed where a document of this creation time and extension belongs. The
        // same second, 1'800'000'000, is handed to adoptReceivedFile below, and the two must stay
        // equal for the path to fit the record.
        received = MyStringsExp::getFilePathForCreated(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC),
                                                       QStringLiteral("pdf"));
        write(received, bytes);
    }

    // From here on, the first time the chosen step is passed ends the process.
    setLibraryStepObserver(killAtStep);
    bool done = false;
    if (kind == "moved")
        delegate->handleFileOpenURL(QUrl::fromLocalFile(foundation::inboxDirectory() + QStringLiteral("/Report.pdf")));
    else if (kind == "copied")
        done = bool(copyFileIntoLibrary(*context, outside, QStringLiteral("Report"), QStringLiteral("pdf"), nullptr));
    else if (kind == "bytes")
        done = bool(addNewDocument(*context, {QStringLiteral("Notes"), QStringLiteral("txt"), bytes, std::nullopt}, nullptr));
    else if (kind == "camera")
        done = bool(writeNewDocument(*context,
                                     {QStringLiteral("jpg"), [](const QDateTime&) { return QStringLiteral("New Image"); }, nullptr},
                                     [&bytes](QIODevice& file) -> std::expected<void, QString> {
                                         // The camera kind delivers its content through a callback
                                         // that writes into the open file, whereas the bytes kind
                                         // hands over a finished block.
                                         file.write(bytes);
                                         return {};
                                     }));
    else if (kind == "upload")
        done = bool(adoptReceivedFile(*context, {received, QStringLiteral("Sent"), QStringLiteral("pdf"),
                                                 QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)}));
    else if (kind == "import") {
        delegate->checkForNewFilesToAdd(true);
        done = true;
    } else if (kind == "delete")
        done = !deleteDocument(*context, document);
    else if (kind == "rename")
        done = bool(renameAttachment(*context, *document, QStringLiteral("Before.md")));
    else if (kind == "duplicate")
        done = bool(duplicateAttachment(*context, *document, QStringLiteral("Copy")));
    else
        return 2;
    // Reached when the operation returned, so the step never came up. A killed run ends by signal
    // and has no exit code of its own, which keeps the outcomes apart.
    std::fprintf(stderr, "the operation ended (%s) without reaching the step\n", done ? "done" : "failed");
    return 3;
}
