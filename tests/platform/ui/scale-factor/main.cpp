// The window's scale as the program chooses it before its application object exists:
// scale-factor [phone|tablet] prints QT_SCALE_FACTOR once chosen; scale-factor --by-qt
// [phone|tablet] prints the scale for the primary screen's available size as an application
// object reports it. Each application object made says "application object made" first.
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>

namespace {

void sayMade() { std::puts("application object made"); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(sayMade)

int main(int argc, char** argv)
{
    const bool byQt = argc > 1 && std::strcmp(argv[1], "--by-qt") == 0;
    const bool tablet = argc > (byQt ? 2 : 1) && std::strcmp(argv[byQt ? 2 : 1], "tablet") == 0;
    ui::Application& application = ui::Application::sharedApplication();
    application.setLayout(tablet ? ui::UserInterfaceLayout::Tablet : ui::UserInterfaceLayout::Phone);
    if (byQt) {
        int count = 1;
        QGuiApplication app(count, argv);
        const QScreen* screen = QGuiApplication::primaryScreen();
        std::printf("%g\n", ui::Application::defaultScaleFactor(application.screenSize(),
                                                                screen ? screen->availableGeometry().size() : QSize()));
        return 0;
    }
    application.chooseScaleFactor(argc, argv);
    std::printf("%s\n", qgetenv("QT_SCALE_FACTOR").constData());
    return 0;
}
