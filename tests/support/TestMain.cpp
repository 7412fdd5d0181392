// The main of every test binary: a Qt application on the offscreen platform, and a fresh
// application home for each test case.
#include "support/TestHome.h"

#include "platform/foundation/Paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The layers without widgets are tested under a QCoreApplication: their tests neither see nor
// link Qt Widgets.
#ifdef TD_TEST_WIDGETS
#include "platform/ui/UrlSchemes.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace testsupport {
namespace {
std::unique_ptr<QTemporaryDir> g_home;
}

QString currentHome() { return g_home ? g_home->path() : QString(); }

void useFreshHome()
{
    foundation::resetSharedState();
    g_home = std::make_unique<QTemporaryDir>();
    qputenv("TESSADRIVE_HOME", g_home->path().toUtf8());
    foundation::resetSharedState();
}

namespace {
class HomePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { useFreshHome(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        foundation::resetSharedState();
        g_home.reset();
    }
};
} // namespace
} // namespace testsupport

namespace {

QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform says, for every window, what it cannot do; that is noise in a test log.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_standardHandler)
        g_standardHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    g_standardHandler = qInstallMessageHandler(quietMessages);
    // Qt wants a private runtime folder; a test run gets one of its own.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web view's engine shares GL contexts and, as root in CI, cannot use its sandbox.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Screens open on their default outside addresses (the about page, the browser's start
    // page, the speech and translation services); a test run resolves no name but loopback, so
    // the web engine, here and in the program a test starts, reaches nothing past the machine.
    // Kept in step with the flags of tests/support/headless_chromium.py.
    {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--host-resolver-rules"))
            flags += " \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"";
        if (!flags.contains("--disable-background-networking"))
            flags += " --disable-background-networking --disable-component-update --disable-domain-reliability";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
    // Tests never touch the desktop's real keyring unless a test asks for it.
    if (qEnvironmentVariableIsEmpty("TESSADRIVE_KEYCHAIN"))
        qputenv("TESSADRIVE_KEYCHAIN", "file");
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TD_TEST_WIDGETS
    // The help reader's pages come over the program's own scheme, which the web engine takes
    // only before its first page, as the program's main registers it.
    ui::registerURLScheme("itss");
#endif
    TestApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::HomePerTest);
    return RUN_ALL_TESTS();
}
