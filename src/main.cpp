#include "library/AttachmentsTableViewController.h"
#include "app/CDeviceSupport.h"
#include "app/SettingsKeys.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/HandOver.h"
#include "platform/system/SingleInstance.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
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
    QStringList handedOver;
    QString instanceKey;
    {
        QCoreApplication options(argc, argv);
        parser.process(options); // exits after printing --help or --version
        handedOver = parser.positionalArguments();
        // A program already running in this home takes the arguments; this one ends.
        instanceKey = sys::SingleInstance::keyForHome(foundation::homeDirectory());
        // Relative paths are the sender's: its working folder travels first.
        if (sys::SingleInstance::sendToRunning(instanceKey, QStringList{QDir::currentPath()} + handedOver, 1000))
            return 0;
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

    const bool tablet = foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::TabletLayout);
    ui::Application::sharedApplication().setLayout(tablet ? ui::UserInterfaceLayout::Tablet
                                                          : ui::UserInterfaceLayout::Phone);
    // A phone's 320 x 480 points would be tiny on a desktop screen, a tablet's 768 x 1024 at
    // the same scale taller than most.
    ui::Application::sharedApplication().chooseScaleFactor(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    setUserInterfaceIdiom(tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone);

    TessadriveAppDelegate delegate;
    auto* window = new ui::Window(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
    auto* root = new AttachmentsTableViewController;
    root->setTitle(QStringLiteral("Tessadrive"));
    auto* navigation = new ui::NavigationController(root);
    window->setRootViewController(navigation);
    delegate.setWindow(window, navigation);

    // Files handed over are copied into the Inbox, then opened as file URLs, as the phone does.
    sys::SingleInstance instance(instanceKey);
    if (!instance.listen())
        std::fputs("tessadrive: cannot listen for files handed over by a second start\n", stderr);
    const auto open = [&delegate](const QStringList& arguments, const QString& workingDirectory) {
        for (const QString& argument : arguments) {
            if (auto url = sys::handOver(argument, workingDirectory))
                delegate.applicationHandleOpenURL(*url);
            else
                std::fprintf(stderr, "tessadrive: %s\n", qPrintable(url.error().message));
        }
    };

    delegate.applicationDidFinishLaunching();
    // The first activation is reported once, whichever comes first: the desktop's word, or
    // the fallback below for platforms that never say.
    enum class FirstActivation { Pending, ByFallback, Done };
    FirstActivation firstActivation = FirstActivation::Pending;
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate, &firstActivation](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive)
                             return;
                         // The fallback already ran the first activation: this is its late report.
                         const bool lateReport = firstActivation == FirstActivation::ByFallback;
                         firstActivation = FirstActivation::Done;
                         if (!lateReport)
                             delegate.applicationDidBecomeActive();
                     });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    // The first activation: the platform reports it only once the window has been shown.
    QTimer::singleShot(0, &delegate, [&delegate, &firstActivation] {
        if (firstActivation == FirstActivation::Pending) {
            firstActivation = FirstActivation::ByFallback;
            delegate.applicationDidBecomeActive();
        }
    });
    open(handedOver, QDir::currentPath());
    QObject::connect(&instance, &sys::SingleInstance::messageReceived, &delegate,
                     [&open, window](const QStringList& message) {
                         if (message.isEmpty())
                             return;
                         open(message.mid(1), message.first());
                         window->raise();
                         window->activateWindow();
                     });
    return app.exec();
}
