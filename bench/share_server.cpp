// The web-sharing server over a library of its own, for bench/dav_and_photos.sh:
//   share_server <mode> <documents> <port>
// Mode 0 shares <documents> documents of 1 KiB it adds to the store of $TESSADRIVE_HOME; mode 2
// the photo library of its Pictures folder. Runs until killed.
#include "ServeSharing.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetsLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <cstdio>

namespace {

void addDocuments(store::ManagedObjectContext& context, int count)
{
    QDir().mkpath(foundation::documentsDirectory());
    const QByteArray bytes(1024, 'd');
    for (int i = 0; i < count; ++i) {
        auto* a = context.insertNewObject<Attachment>();
        a->setName(QStringLiteral("Document %1").arg(i));
        a->setExt(QStringLiteral("txt"));
        a->setCreated(QDateTime::fromSecsSinceEpoch(1262196014 + i, QTimeZone::utc()));
        QFile file(MyStringsExp::getFilePathForAttachment(*a));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    if (!context.save())
        std::fprintf(stderr, "the store could not be saved\n");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: share_server <mode> <documents> <port>\n");
        return 2;
    }
    TessadriveAppDelegate::initialize();
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString(foundation::homeDirectory() + QStringLiteral("/Pictures"), media::kPicturesFolderKey);
    TessadriveAppDelegate delegate;
    const int mode = args[1].toInt();
    delegate.setISharedAllFiles(mode);
    if (mode == 2)
        delegate.assetGroups();
    else if (delegate.managedObjectContext())
        addDocuments(*delegate.managedObjectContext(), args[2].toInt());
    return serveSharing(foundation::documentsDirectory(), args[3].toInt());
}
