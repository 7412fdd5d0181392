#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QWidget>
#include <cstdio>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv)
{
    // --version and --help must answer on a machine without a display too.
    QCoreApplication::setApplicationName(QStringLiteral("Tessadrive"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSADRIVE_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessadrive: a document and file manager."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("url-or-file"),
                                 QStringLiteral("A file or URL to hand to Tessadrive (optional)."), QStringLiteral("[url-or-file]"));
    {
        QCoreApplication options(argc, argv);
        parser.process(options); // exits after printing --help or --version
    }

    if (!hasDisplay()) {
        std::fputs("tessadrive: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it from a desktop session, or under Xvfb.\n",
                   stderr);
        return 2;
    }

    if (!foundation::createHomeLayout()) {
        std::fprintf(stderr, "tessadrive: cannot create the application home %s\n",
                     qPrintable(foundation::homeDirectory()));
        return 1;
    }
    TessadriveAppDelegate::initialize();
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessadrive"));
    window.resize(320, 480);
    window.show();
    return app.exec();
}
