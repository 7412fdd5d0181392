// Makes an application home holding a library of the given size, for bench/launch_bench.sh:
// the first start's steps done, then the documents through the store and their files.
//   launch_home <home> <documents>
#include "LibraryFill.h"
#include "app/TessadriveAppDelegate.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: launch_home <home> <documents>\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    qputenv("TESSADRIVE_HOME", argv[1]);
    QApplication app(argc, argv);
    const int documents = QString::fromLocal8Bit(argv[2]).toInt();
    RegisteredSettings::registerDefaults();
    if (!foundation::createHomeLayout()) {
        std::fprintf(stderr, "launch_home: cannot make the application home %s\n", argv[1]);
        return 1;
    }
    TessadriveAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    store::ManagedObjectContext* context = delegate.managedObjectContext();
    if (!context || !bench::fillLibrary(*context, documents))
        return 1;
    if (!foundation::UserDefaults::standardUserDefaults().synchronize()) {
        std::fputs("launch_home: cannot write the settings\n", stderr);
        return 1;
    }
    return 0;
}
