// The program as a person starts it: a second start handing a file to the first, a first one
// that cannot answer, and a start killed in the middle of an import.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/system/LocalSocket.h"
#include "support/TestHome.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

QString program()
{
    const QString bin = qEnvironmentVariable("TESSADRIVE_BIN");
    EXPECT_FALSE(bin.isEmpty()) << "TESSADRIVE_BIN names the program under test";
    return bin;
}

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSADRIVE_HOME", testsupport::currentHome());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TESSADRIVE_KEYCHAIN", "file");
    return env;
}

// After the next start, every file of the library folder has exactly one record, and every
// record its file.
void expectOneRecordPerFileAfterTheNextStart()
{
    foundation::resetSharedState();
    RegisteredSettings::registerDefaults();
    TessadriveAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    delegate.applicationDidBecomeActive();
    auto records = delegate.managedObjectContext()->executeFetchRequestAs<Attachment>({"Attachment"});
    ASSERT_TRUE(records);
    QSet<QString> recordFiles;
    for (Attachment* a : *records) {
        const QString file = QFileInfo(MyStringsExp::getFilePathForAttachment(*a)).fileName();
        EXPECT_FALSE(recordFiles.contains(file)) << "two records share " << file.toStdString();
        recordFiles.insert(file);
        EXPECT_TRUE(QFileInfo::exists(MyStringsExp::getFilePathForAttachment(*a))) << file.toStdString();
    }
    for (const QString& entry : QDir(foundation::documentsDirectory()).entryList(QDir::Files))
        EXPECT_TRUE(recordFiles.contains(entry)) << "no record for " << entry.toStdString();
}

void start(QProcess& process, const QStringList& arguments = {}, const QString& workingDirectory = {})
{
    process.setProcessEnvironment(programEnvironment());
    process.setWorkingDirectory(workingDirectory);
    process.start(program(), arguments);
    ASSERT_TRUE(process.waitForStarted());
}

QStringList documents(const QString& pattern) { return QDir(foundation::documentsDirectory()).entryList({pattern}); }

bool waitForDocument(const QString& pattern)
{
    // Only a guard against a start that never gets there: an instrumented build on a loaded
    // machine takes many times a plain start.
    const QDeadlineTimer deadline(120000);
    while (documents(pattern).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    return !documents(pattern).isEmpty();
}

// Starts the first program and waits until its first launch is through (the manual is in).
void startFirst(QProcess& first)
{
    start(first);
    ASSERT_TRUE(waitForDocument("*.pdf"));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
}

// The folder a person hands "Report.DOCX" from.
QString deskWithReport()
{
    const QString folder = testsupport::currentHome() + "/desk";
    QDir().mkpath(folder);
    QFile report(folder + "/Report.DOCX");
    EXPECT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("report");
    return folder;
}

void expectHandedOver(const QString& folder)
{
    QProcess second;
    start(second, {"Report.DOCX"}, folder);
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForDocument("*.docx"));
}

TEST(Process, ASecondStartHandsItsFileToTheRunningProgram)
{
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first));
    const QString folder = deskWithReport();
    expectHandedOver(folder);
    first.terminate();
    first.waitForFinished(60000);

    EXPECT_EQ(documents("*.docx").size(), 1);
    EXPECT_TRUE(QDir(foundation::inboxDirectory()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/Report.DOCX")) << "the user's own copy stays";
    expectOneRecordPerFileAfterTheNextStart();
}

TEST(Process, ARunningProgramThatCannotAnswerStillKeepsItsHome)
{
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first));
    const QString folder = deskWithReport();

    const pid_t firstId = pid_t(first.processId());
    ASSERT_GT(firstId, 0);
    ::kill(firstId, SIGSTOP);
    QProcess second;
    start(second, {"Report.DOCX"}, folder);
    const bool ended = second.waitForFinished(60000);
    ::kill(firstId, SIGCONT);
    ASSERT_TRUE(ended) << "the second start ran on as a second program";
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));

    // Its user was told the file was not taken: the first program, awake again, does not take
    // it behind their back, and takes it once when asked again.
    expectHandedOver(folder);
    first.terminate();
    first.waitForFinished(60000);
    EXPECT_EQ(documents("*.docx").size(), 1);
}

// A socket at the name the program once used in the shared /tmp, where any local user could
// be first: it answers "ok" to everything and counts what it is told.
class Squatter {
public:
    explicit Squatter(const QString& path)
        : m_listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const auto address = sys::socketAddress(path);
        ::unlink(QFile::encodeName(path).constData());
        m_listening = address && ::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0
            && ::listen(m_listener.get(), 16) == 0;
        m_thread = std::thread([this] { serve(); });
    }
    ~Squatter()
    {
        m_stop = true;
        m_thread.join();
    }
    bool listening() const { return m_listening; }
    long told() const { return m_told; }

private:
    bool waitForInput(int fd) const
    {
        pollfd input{fd, POLLIN, 0};
        while (!m_stop)
            if (::poll(&input, 1, 50) == 1)
                return true;
        return false;
    }
    void serve()
    {
        while (waitForInput(m_listener.get())) {
            const sys::UniqueFd peer(::accept(m_listener.get(), nullptr, nullptr));
            char bytes[4096];
            ssize_t got;
            while (waitForInput(peer.get()) && (got = ::read(peer.get(), bytes, sizeof bytes)) > 0) {
                m_told += got;
                ::send(peer.get(), "ok", 2, MSG_NOSIGNAL);
            }
        }
    }

    sys::UniqueFd m_listener;
    bool m_listening = false;
    std::atomic<bool> m_stop = false;
    std::atomic<long> m_told = 0;
    std::thread m_thread;
};

TEST(Process, ASocketAtTheOldGuessableNameInTmpIsNeverTold)
{
    const QByteArray digest =
        QCryptographicHash::hash(testsupport::currentHome().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString guessable = QDir::tempPath() + "/tessadrive-" + QString::fromLatin1(digest);
    const Squatter squatter(guessable);
    ASSERT_TRUE(squatter.listening());

    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first));
    expectHandedOver(deskWithReport());
    first.terminate();
    first.waitForFinished(60000);
    QFile::remove(guessable);
    EXPECT_EQ(squatter.told(), 0);
}

TEST(Process, KilledWhileImportingLeavesOneRecordPerFile)
{
    // A first launch done, then a thousand files to take in at the next start.
    QProcess setup;
    setup.setProcessEnvironment(programEnvironment());
    setup.start(program(), {});
    ASSERT_TRUE(setup.waitForStarted());
    const QDeadlineTimer ready(120000);
    while (QDir(foundation::documentsDirectory()).entryList({"*.pdf"}).isEmpty() && !ready.hasExpired())
        QThread::msleep(50);
    setup.terminate();
    ASSERT_TRUE(setup.waitForFinished(10000));

    int cutShort = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 1000; ++i) {
            QFile f(foundation::documentsDirectory() + QString("/dropped-%1-%2.txt").arg(round).arg(i));
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        QProcess run;
        run.setProcessEnvironment(programEnvironment());
        run.start(program(), {});
        ASSERT_TRUE(run.waitForStarted());
        // Killed at a different moment of its start each round.
        QThread::msleep(40 + 60 * round);
        ::kill(pid_t(run.processId()), SIGKILL);
        run.waitForFinished(10000);
        cutShort += !QDir(foundation::documentsDirectory()).entryList({"dropped-*"}).isEmpty();
    }
    // Some rounds must have been cut short inside the import for the test to mean anything.
    EXPECT_GT(cutShort, 0);
    expectOneRecordPerFileAfterTheNextStart();
}

} // namespace
