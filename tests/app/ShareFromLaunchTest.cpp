// The program started to share the library from the command line, on a machine without a
// display: it prints the address, a browser's request there is answered, and Ctrl-C ends it
// cleanly.
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"
#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>
#include <csignal>
#include <sys/stat.h>

namespace {

QProcessEnvironment headlessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSADRIVE_HOME", testsupport::currentHome());
    env.insert("TESSADRIVE_KEYCHAIN", "file");
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(display);
    return env;
}

// Without a display unless one is named.
void start(QProcess& process, const QStringList& arguments, const QString& display = QString())
{
    const QString bin = qEnvironmentVariable("TESSADRIVE_BIN");
    ASSERT_FALSE(bin.isEmpty()) << "TESSADRIVE_BIN names the program under test";
    QProcessEnvironment env = headlessEnvironment();
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(bin, arguments);
    ASSERT_TRUE(process.waitForStarted());
}

// The first address the program prints; empty when it ends or prints none in time.
QString printedAddress(QProcess& process, QByteArray& printed)
{
    static const QRegularExpression address(R"(^Sharing All @ (http://[0-9.]+:[0-9]+/)$)",
                                            QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        printed += process.readAllStandardOutput();
        if (const auto match = address.match(QString::fromUtf8(printed)); match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

// Loopback as the network to share on, and any free port in place of 8080.
void shareOnLoopback()
{
    auto& settings = foundation::UserDefaults::standardUserDefaults();
    settings.setString("lo", "WebSharingInterfaceKey");
    settings.setInteger(0, "WebServerTestPort");
    ASSERT_TRUE(settings.synchronize());
}

TEST(ShareFromLaunch, PrintsAnAddressThatAnswersAndStopsCleanlyOnCtrlC)
{
    shareOnLoopback();

    QProcess program;
    start(program, {"--share=all"});
    QByteArray printed;
    const QString url = printedAddress(program, printed);
    ASSERT_FALSE(url.isEmpty()) << "printed: " << printed.toStdString()
                                << "\nerrors: " << program.readAllStandardError().toStdString();
    EXPECT_TRUE(url.startsWith("http://127.0.0.1:")) << url.toStdString();

    QProcess curl;
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-m", "10", url});
    ASSERT_TRUE(curl.waitForFinished(30000));
    const QByteArray status = curl.readAllStandardOutput();
    EXPECT_EQ(curl.exitCode(), 0) << "curl got no answer from " << url.toStdString();
    EXPECT_NE(status, "000");

    ASSERT_EQ(::kill(program.processId(), SIGINT), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // Nothing listens there any more.
    curl.start("curl", {"-s", "-o", "/dev/null", "-m", "5", url});
    ASSERT_TRUE(curl.waitForFinished(10000));
    EXPECT_EQ(curl.exitCode(), 7) << "curl's code for a refused connection";
}

// Every folder and file below `root` whose mode lets group or others in, with its mode.
QStringList reachableByOthers(const QString& root)
{
    QStringList open;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    for (QString path = root; !path.isEmpty(); path = it.hasNext() ? it.next() : QString()) {
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISLNK(status.st_mode)
            && (status.st_mode & 077))
            open << QStringLiteral("%1 %2").arg(status.st_mode & 07777, 4, 8, QLatin1Char('0')).arg(path);
    }
    return open;
}

TEST(ShareFromLaunch, TheHomeAndWhatTheProgramWritesAreTheOwnersAlone)
{
    // A home as an earlier version left it, open to every local user.
    const QString home = testsupport::currentHome();
    auto& settings = foundation::UserDefaults::standardUserDefaults();
    settings.setString("lo", "WebSharingInterfaceKey");
    settings.setInteger(0, "WebServerTestPort");
    ASSERT_TRUE(settings.synchronize());
    ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
    QFile document(home + "/Documents/notes.txt");
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("notes");
    document.close();
    for (const QString& path : {home, home + "/Documents", home + "/Library", home + "/Library/Preferences"})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    ::chmod(QFile::encodeName(home + "/Documents/notes.txt").constData(), 0644);
    ::chmod(QFile::encodeName(home + "/Library/Preferences/Tessadrive.json").constData(), 0644);

    QProcess program;
    start(program, {"--share=all"});
    QByteArray printed;
    const QString url = printedAddress(program, printed);
    ASSERT_FALSE(url.isEmpty()) << "printed: " << printed.toStdString();
    // The store, its journal and the imported document are written by now; an upload through
    // the page's form adds a document of the server's making.
    QProcess curl;
    curl.start("curl", {"-s", "-m", "10", url});
    ASSERT_TRUE(curl.waitForFinished(30000));
    static const QRegularExpression formAction(R"re(<form [^>]*action="([^"]+)"[^>]*multipart)re");
    const auto action = formAction.match(QString::fromUtf8(curl.readAllStandardOutput()));
    ASSERT_TRUE(action.hasMatch()) << "the library page has an upload form";
    const QString upload = home + "/../" + QFileInfo(home).fileName() + "-upload.txt";
    QFile uploaded(upload);
    ASSERT_TRUE(uploaded.open(QIODevice::WriteOnly));
    uploaded.write("uploaded");
    uploaded.close();
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-m", "10", "-F", "file=@" + upload,
                        url + action.captured(1).replace("&amp;", "&").mid(1)});
    ASSERT_TRUE(curl.waitForFinished(30000));
    QFile::remove(upload);
    EXPECT_EQ(curl.readAllStandardOutput(), "200");
    EXPECT_EQ(QDir(home + "/Documents").entryList({"*.txt"}, QDir::Files).size(), 2) << "the upload is stored";
    EXPECT_TRUE(QFileInfo::exists(home + "/Library/Application Support/Tessadrive.sqlite"));
    const QStringList whileRunning = reachableByOthers(home);
    ASSERT_EQ(::kill(program.processId(), SIGINT), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(whileRunning, QStringList()) << "while it runs";
    EXPECT_EQ(reachableByOthers(home), QStringList()) << "after it ended";
}

// The lines of standard error that are not the program's own.
QStringList foreignLines(const QByteArray& errors)
{
    QStringList foreign;
    for (const QString& line : QString::fromUtf8(errors).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.startsWith(QStringLiteral("tessadrive: ")))
            foreign << line;
    return foreign;
}

// The engines under the window report their set-up and passing troubles at every start; none
// of that reaches the user's terminal, with or without a display.
TEST(ShareFromLaunch, StandardErrorHoldsOnlyTheProgramsOwnLines)
{
    shareOnLoopback();
    auto x = std::make_unique<testsupport::XvfbServer>();
    ASSERT_FALSE(x->display().isEmpty()) << "Xvfb did not start";
    for (const bool onDisplay : {false, true}) {
        SCOPED_TRACE(onDisplay ? "on an X display" : "without a display");
        QProcess program;
        QByteArray printed;
        QString url;
        // A loaded machine's X server has now and then refused its first client: one fresh
        // server more before that counts as the program's fault.
        for (int attempt = 0; attempt < 2 && url.isEmpty(); ++attempt) {
            if (attempt > 0) {
                x = std::make_unique<testsupport::XvfbServer>();
                ASSERT_FALSE(x->display().isEmpty()) << "Xvfb did not start again";
            }
            start(program, {QStringLiteral("--share=all")}, onDisplay ? x->display() : QString());
            printed.clear();
            url = printedAddress(program, printed);
            if (url.isEmpty()) {
                const QByteArray errors = program.readAllStandardError();
                program.waitForFinished(5000);
                if (!onDisplay || !errors.contains("could not connect to display"))
                    FAIL() << "printed: " << printed.toStdString() << "\nerrors: " << errors.toStdString();
            }
        }
        ASSERT_FALSE(url.isEmpty()) << "printed: " << printed.toStdString();
        ASSERT_EQ(::kill(program.processId(), SIGINT), 0);
        ASSERT_TRUE(program.waitForFinished(30000));
        const QByteArray errors = program.readAllStandardError();
        EXPECT_EQ(foreignLines(errors), QStringList()) << errors.toStdString();
    }
}

TEST(ShareFromLaunch, AnUnknownModeIsRefusedWithTheChoices)
{
    QProcess program;
    start(program, {"--share=everything"});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(errors.contains("all, checked or photos")) << errors.toStdString();
}

TEST(ShareFromLaunch, WithoutANetworkToShareOnItSaysSoAndEnds)
{
    auto& settings = foundation::UserDefaults::standardUserDefaults();
    settings.setString("no-such-interface", "WebSharingInterfaceKey");
    ASSERT_TRUE(settings.synchronize());
    QProcess program;
    start(program, {"--share=checked"});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(errors.contains("Network Connection Error")) << errors.toStdString();
}

} // namespace
