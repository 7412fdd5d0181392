#include "app/BenchProbe.h"
#include "app/TessadriveAppDelegate.h"
#include "core/CDeviceSupport.h"
#include "core/SettingsKeysThemes.h"
#include "imaging/MagickWand.h"
#include "language/LanguageServices.h"
#include "library/AttachmentsTableViewController.h"
#include "library/ScreenOpeners.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/HandOver.h"
#include "platform/system/InstancePlace.h"
#include "platform/system/SingleInstance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "readers/ITSSProtocol.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <optional>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// A start that finds the home taken: it has done its work only once the running program has
// its arguments, and says so when that program cannot be reached.
int handOverToRunningProgram(const QString& home, const std::expected<QString, sys::HandOverError>& socketPath,
                             const QStringList& arguments)
{
    // The running program may still be starting, or busy taking in a batch of files.
    constexpr std::chrono::seconds kPatience(10);
    // Relative paths are the sender's: its working folder travels first.
    const auto delivered = socketPath ? sys::SingleInstance::sendToRunning(
                                            *socketPath, QStringList{QDir::currentPath()} + arguments, kPatience)
                                      : std::unexpected(socketPath.error());
    if (delivered)
        return 0;
    std::fprintf(stderr, "tessadrive: Tessadrive is already running in %s, but could not be handed %s: %s\n",
                 qPrintable(home), arguments.isEmpty() ? "the request to come to the front" : "what to open",
                 qPrintable(delivered.error().message));
    return 1;
}

// Ctrl-C and a polite kill end the program as quitting does: the server stops and the store
// is saved. The handler only writes a byte; the event loop does the rest.
int g_stopSignal[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_stopSignal[0], &byte, 1);
}

void quitOnStopSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_stopSignal) != 0) {
        std::perror("tessadrive: cannot watch for Ctrl-C");
        return;
    }
    auto* notifier = new QSocketNotifier(g_stopSignal[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Sharing asked for on the command line: the address goes to standard output for whoever
// started the program. A start that cannot share says why; without a window, where the alert
// is seen by nobody, it also ends the program.
void shareFromLaunch(AttachmentsTableViewController& list, WebSharing::Mode mode, bool windowShown)
{
    const auto started = list.startSharing(mode);
    if (!started) {
        std::fprintf(stderr, "tessadrive: %s: %s\n", qPrintable(started.error().title), qPrintable(started.error().message));
        if (!windowShown)
            QCoreApplication::exit(1);
        return;
    }
    std::printf("%s\n", qPrintable(started->share));
    if (!started->bonjour.isEmpty())
        std::printf("%s\n", qPrintable(started->bonjour));
    std::fflush(stdout);
}

// The web engine's sandbox refuses to start for the superuser (a container, a CI machine), and
// every page would then end the program: run it without the sandbox there, and say so.
void allowWebPagesForSuperuser()
{
    if (geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "tessadrive: running as root: web pages are shown without the engine's sandbox\n");
}

// The engines under the window report their set-up (the web engine's parameters, its GL
// surface), notes on the environment that they work around by themselves and their own passing
// troubles on standard error at every start. Standard error is for what this program has to say.
QtMessageHandler g_standardHandler = nullptr;

void dropEngineNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QLatin1String kNotes[] = {
        // Qt then uses a private folder of its own, as it says.
        QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"),
        // Said in this program's words before the engine starts.
        QLatin1String("Sandboxing disabled by user."),
        // The offscreen platform of a start without a display, on what it cannot do for a window,
        // and the web engine on the graphics it then goes without: pages still load for sharing.
        QLatin1String("This plugin does not support"),
        QLatin1String("WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed."),
        QLatin1String("No suitable graphics backend found"),
    };
    for (const QLatin1String& note : kNotes)
        if (message.startsWith(note))
            return;
    if (g_standardHandler)
        g_standardHandler(type, context, message);
}

void quietEngineDiagnostics()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    g_standardHandler = qInstallMessageHandler(dropEngineNotes);
    // The web engine's own log: only what ends it. A level set by the user stands.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level") && !flags.contains("--enable-logging")) {
        flags += " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is written: the home holds documents, accounts and mail of one person.
    foundation::restrictNewFilesToOwner();
    imaging::openImageLibrary(); // sets the library's environment while no other thread runs
    quietEngineDiagnostics();
    allowWebPagesForSuperuser();
    // --version and --help must answer on a machine without a display too.
    QCoreApplication::setApplicationName(QStringLiteral("Tessadrive"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSADRIVE_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessadrive: a document and file manager."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption shareOption(
        QStringLiteral("share"),
        QStringLiteral("Start with web sharing on and print the address to open in a browser. <mode> is all (every "
                       "document), checked (the checked documents) or photos (the photo library). Without a display "
                       "Tessadrive then runs on the offscreen platform; Ctrl-C stops it."),
        QStringLiteral("mode"));
    parser.addOption(shareOption);
    parser.addPositionalArgument(QStringLiteral("url-or-file"),
                                 QStringLiteral("A file or URL to hand to Tessadrive (optional)."), QStringLiteral("[url-or-file]"));
    QStringList handedOver;
    std::optional<WebSharing::Mode> shareMode;
    {
        QCoreApplication options(argc, argv);
        parser.process(options); // exits after printing --help or --version
        handedOver = parser.positionalArguments();
        if (parser.isSet(shareOption)) {
            shareMode = WebSharing::modeNamed(parser.value(shareOption));
            if (!shareMode) {
                std::fprintf(stderr, "tessadrive: --share takes all, checked or photos, not \"%s\"\n",
                             qPrintable(parser.value(shareOption)));
                return 1;
            }
        }
    }
    // The program holding the home's lock is the one that runs in it; a later start hands that
    // one its arguments and ends.
    const QString home = foundation::homeDirectory();
    const auto socketPath = sys::handOverSocketPath(home);
    const auto homeLock = sys::HomeLock::tryAcquire(home);
    if (!homeLock) {
        std::fprintf(stderr, "tessadrive: %s\n", qPrintable(homeLock.error().message));
        return 1;
    }
    if (!*homeLock)
        return handOverToRunningProgram(home, socketPath, handedOver);

    const bool headless = !hasDisplay();
    if (headless) {
        if (!shareMode) {
            std::fputs("tessadrive: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                       "Start it from a desktop session, or under Xvfb, or share the library without a "
                       "display with --share=all.\n",
                       stderr);
            return 2;
        }
        // Shared over the network, the window needs no screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    if (!foundation::createHomeLayout()) {
        std::fprintf(stderr, "tessadrive: cannot create the application home %s\n",
                     qPrintable(foundation::homeDirectory()));
        return 1;
    }
    TessadriveAppDelegate::initialize();
    installScreenOpener(&openLibraryScreen);
    installLanguageServices();

    const bool tablet = foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::TabletLayout);
    ui::Application::sharedApplication().setLayout(tablet ? ui::UserInterfaceLayout::Tablet
                                                          : ui::UserInterfaceLayout::Phone);
    // A phone's 320 x 480 points would be tiny on a desktop screen, a tablet's 768 x 1024 at
    // the same scale taller than most.
    ui::Application::sharedApplication().chooseScaleFactor(argc, argv);
    ITSSProtocol::registerScheme();
    // No Qt::AA_ShareOpenGLContexts here, though the web engine asks for it: it would set up GL
    // at start for every start. The engine is loaded with the first web view, which provides the
    // shared context then (platform/ui/webengine).
    QApplication app(argc, argv);
    bench_probe::installIfAsked();
    ui::watchInputMethodKeyboard();

    setUserInterfaceIdiom(tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone);

    TessadriveAppDelegate delegate;
    auto* window = new ui::Window(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
    auto* root = new AttachmentsTableViewController([&delegate] { return delegate.managedObjectContext(); });
    root->setTitle(QStringLiteral("Tessadrive"));
    auto* navigation = new ui::NavigationController(root);
    window->setRootViewController(navigation);
    delegate.setWindow(window, navigation);

    // Files handed over are copied into the Inbox, then opened as file URLs: the delegate only
    // ever moves files out of its own Inbox.
    sys::SingleInstance instance(socketPath.value_or(QString()));
    if (const auto listening = socketPath ? instance.listen() : std::unexpected(socketPath.error()); !listening)
        std::fprintf(stderr, "tessadrive: cannot listen for what a second start hands over: %s\n",
                     qPrintable(listening.error().message));
    const auto open = [&delegate](const QStringList& arguments, const QString& workingDirectory) {
        for (const QString& argument : arguments) {
            if (auto url = sys::handOver(argument, workingDirectory))
                delegate.applicationHandleOpenURL(*url);
            else
                std::fprintf(stderr, "tessadrive: %s\n", qPrintable(url.error().message));
        }
    };

    ITSSProtocol::registerClass();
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
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate, root] {
        ITSSProtocol::unregisterClass();
        root->stopSharing();
        delegate.applicationWillTerminate();
    });
    quitOnStopSignals(app);
    // The first activation: the platform reports it only once the window has been shown.
    QTimer::singleShot(0, &delegate, [&delegate, &firstActivation] {
        if (firstActivation == FirstActivation::Pending) {
            firstActivation = FirstActivation::ByFallback;
            delegate.applicationDidBecomeActive();
        }
    });
    open(handedOver, QDir::currentPath());
    if (shareMode) {
        // Once the window and its list are up, as a tap on the share button would find them.
        const bool windowShown = !headless && QGuiApplication::platformName() != QLatin1String("offscreen");
        QTimer::singleShot(0, root, [root, mode = *shareMode, windowShown] { shareFromLaunch(*root, mode, windowShown); });
    }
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
