// The import scan taking in files dropped into the library folder: 5,000 into a new library,
// and 8,000 just after 2,000, when the first batch is dated seconds into the future and the
// second must name its files past it.
#include "app/Entities.h"
#include "app/RegisteredSettings.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <initializer_list>

namespace {

// Each batch is dropped, then one activation imports it; the time of each scan is printed.
bool importInNewHome(std::initializer_list<int> batches)
{
    QTemporaryDir home;
    qputenv("TESSADRIVE_HOME", home.path().toUtf8());
    foundation::resetSharedState();
    RegisteredSettings::registerDefaults();
    if (!foundation::createHomeLayout()) {
        std::fputs("import_bench: cannot make the application home\n", stderr);
        return false;
    }
    TessadriveAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const QByteArray content(4096, 'x');
    int dropped = 0;
    for (const int files : batches) {
        for (int i = 0; i < files; ++i, ++dropped) {
            QFile f(foundation::documentsDirectory() + QStringLiteral("/dropped %1.txt").arg(dropped));
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        QElapsedTimer timer;
        timer.start();
        delegate.applicationDidBecomeActive();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        auto count = delegate.managedObjectContext()->countForFetchRequest({QStringLiteral("Attachment")});
        std::printf("import scan of %d new files: %.1f ms (%lld documents in the library; aim: under %d ms)\n", files, ms,
                    count ? static_cast<long long>(*count) : -1LL, files * 3 / 5);
    }
    foundation::resetSharedState();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    QApplication app(argc, argv);
    std::puts("a new library:");
    if (!importInNewHome({5000}))
        return 1;
    std::puts("a library that has just grown:");
    return importInNewHome({2000, 8000}) ? 0 : 1;
}
