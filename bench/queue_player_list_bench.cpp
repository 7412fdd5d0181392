// The play-list player's list from a library of 100,000 documents, 10,000 of them checked (of
// every type, media and others): the checked media documents' files in their order, read from
// a context that holds no records yet, as the player's screen does when it loads; beside the
// same query by the sqlite3 command and by SQLite's C API on the same store file. Aim: within
// 2x of the sqlite3 command. Median of three runs each.
#include "BenchSupport.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "media/QueuePlayerViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kDocuments = 100000;
constexpr int kCheckedEvery = 10;
constexpr double kPeerRatioAim = 2;

bool fillLibrary(store::ManagedObjectContext& context)
{
    // Half media, half not, so the list keeps about 5,000 of the 10,000 checked.
    const char* extensions[] = {"mp3", "pdf", "mov", "txt", "wav", "jpg", "m4a", "doc", "mp4", "zip"};
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1300000000);
    for (int i = 0; i < kDocuments; ++i) {
        auto* attachment = context.insertNewObject<Attachment>();
        attachment->setName(QStringLiteral("Document %1").arg(i));
        attachment->setExt(QString::fromLatin1(extensions[(i / kCheckedEvery) % 10]));
        attachment->setCreated(base.addSecs(qint64(i) * 7));
        // The order is not the order of insertion.
        attachment->setOrderedBy((qint64(i) * 7919) % kDocuments);
        attachment->setChecked(i % kCheckedEvery == 0);
    }
    if (auto saved = context.save(); !saved) {
        std::fprintf(stderr, "queue_player_list_bench: %s\n", qPrintable(saved.error().message));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bench::LoadReport load;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    QTemporaryDir home;
    qputenv("TESSADRIVE_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    RegisteredSettings::registerDefaults();
    if (!foundation::createHomeLayout()) {
        std::fputs("queue_player_list_bench: cannot make the application home\n", stderr);
        return 1;
    }
    {
        auto delegate = std::make_unique<TessadriveAppDelegate>();
        if (!delegate->managedObjectContext() || !fillLibrary(*delegate->managedObjectContext())) {
            std::fputs("queue_player_list_bench: cannot fill the library\n", stderr);
            return 1;
        }
    }
    const QString file = foundation::applicationSupportDirectory() + QLatin1Char('/') + QString::fromLatin1(kStoreFileName);
    auto store = store::PersistentStore::open(tessadriveManagedObjectModel(), file);
    if (!store) {
        std::fprintf(stderr, "queue_player_list_bench: %s\n", qPrintable(store.error().message));
        return 1;
    }

    // The command gets what the player needs (the file's name parts), in the player's order, and
    // leaves out the other types as the player does.
    const QString sql = QStringLiteral(
        "SELECT created, ext FROM Attachment WHERE checked = 1 AND ext IN "
        "('mov','mp4','mpv','3gp','avi','mp3','aif','caf','m4a','wav') ORDER BY orderedBy;");
    std::printf("store: %s documents, %s checked, %s checked media\n",
                qPrintable(bench::sqlite3Output(file, QStringLiteral("SELECT count(*) FROM Attachment"))),
                qPrintable(bench::sqlite3Output(file, QStringLiteral("SELECT count(*) FROM Attachment WHERE checked = 1"))),
                qPrintable(bench::sqlite3Output(file, QStringLiteral("SELECT count(*) FROM (%1)").arg(sql.chopped(1)))));

    std::unique_ptr<store::ManagedObjectContext> context;
    qsizetype entries = 0;
    const bench::Side ours{QStringLiteral("ours"),
                           [&] { entries = QueuePlayerViewController::playListFromCheckedDocuments(*context).size(); },
                           [&] { context = std::make_unique<store::ManagedObjectContext>(*store); }};
    const std::vector<double> medians = bench::alternateMillis(
        QStringLiteral("play list"), {ours, bench::sqliteApiSide(file, sql), bench::peerSide(file, sql)});
    std::printf("play list entries: %lld\n", static_cast<long long>(entries));
    const double ratio = medians[2] > 0 ? medians[0] / medians[2] : 0;
    std::printf("ours / sqlite3 command: %.2f (aim: at most %.1f) %s\n", ratio, kPeerRatioAim,
                ratio <= kPeerRatioAim ? "met" : "NOT MET");
    return 0;
}
