// The import scan taking in 5,000 files dropped into the library folder.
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    QTemporaryDir home;
    qputenv("TESSADRIVE_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    RegisteredSettings::registerDefaults();
    if (!foundation::createHomeLayout()) {
        std::fputs("import_bench: cannot make the application home\n", stderr);
        return 1;
    }

    TessadriveAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    constexpr int kFiles = 5000;
    const QByteArray content(4096, 'x');
    for (int i = 0; i < kFiles; ++i) {
        QFile f(foundation::documentsDirectory() + QStringLiteral("/dropped %1.txt").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    QElapsedTimer timer;
    timer.start();
    delegate.applicationDidBecomeActive();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    auto count = delegate.managedObjectContext()->countForFetchRequest({QStringLiteral("Attachment")});
    std::printf("import scan of %d new files: %.1f ms (%lld documents in the library; aim: under 3000 ms)\n", kFiles, ms,
                count ? static_cast<long long>(*count) : -1LL);
    return 0;
}
