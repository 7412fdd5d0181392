// The web-sharing server over a library of generated documents, for
// bench/library_page_vs_nginx.sh:
//   library_server <documents> <port>
// Fills the library of $TESSADRIVE_HOME up to <documents> documents (each with a small file),
// then serves it as the program does in mode 0 until killed.
#include "ServeSharing.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

bool fill(store::ManagedObjectContext& context, qint64 wanted)
{
    const auto count = context.countForFetchRequest({QString::fromLatin1(Attachment::kEntityName)});
    if (!count)
        return false;
    QDir().mkpath(foundation::documentsDirectory());
    for (qint64 i = *count; i < wanted; ++i) {
        auto* doc = context.insertNewObject<Attachment>();
        doc->setName(QStringLiteral("Document <%1> & notes").arg(i));
        doc->setExt(i % 3 == 0 ? QStringLiteral("pdf") : QStringLiteral("txt"));
        doc->setCreated(QDateTime::fromSecsSinceEpoch(1'000'000'000 + i, Qt::UTC));
        doc->setChecked(true);
        QFile file(MyStringsExp::getFilePathForAttachment(*doc));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QByteArray(1024 + i % 4096, 'x'));
    }
    return context.save().has_value();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: library_server <documents> <port>\n");
        return 2;
    }
    TessadriveAppDelegate::initialize();
    TessadriveAppDelegate delegate;
    store::ManagedObjectContext* context = delegate.managedObjectContext();
    if (!context || !fill(*context, args[1].toLongLong())) {
        std::fprintf(stderr, "the library could not be filled\n");
        return 1;
    }
    return serveSharing(foundation::documentsDirectory(), args[2].toInt());
}
