// The program as a person starts it: a second start handing a file to the first, and a start
// killed in the middle of an import.
#include "app/Entities.h"
#include "app/MyStringsExpPaths.h"
#include "app/RegisteredSettings.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "support/TestHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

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

TEST(Process, ASecondStartHandsItsFileToTheRunningProgram)
{
    QProcess first;
    first.setProcessEnvironment(programEnvironment());
    first.start(program(), {});
    ASSERT_TRUE(first.waitForStarted());
    // The manual appears once the first launch is through.
    const QDeadlineTimer ready(20000);
    while (QDir(foundation::documentsDirectory()).entryList({"*.pdf"}).isEmpty() && !ready.hasExpired())
        QThread::msleep(50);

    const QString folder = testsupport::currentHome() + "/desk";
    QDir().mkpath(folder);
    QFile report(folder + "/Report.DOCX");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("report");
    report.close();

    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    second.setWorkingDirectory(folder);
    second.start(program(), {"Report.DOCX"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    const QDeadlineTimer taken(20000);
    while (QDir(foundation::documentsDirectory()).entryList({"*.docx"}).isEmpty() && !taken.hasExpired())
        QThread::msleep(50);
    first.terminate();
    first.waitForFinished(10000);

    EXPECT_EQ(QDir(foundation::documentsDirectory()).entryList({"*.docx"}).size(), 1);
    EXPECT_TRUE(QDir(foundation::inboxDirectory()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/Report.DOCX")) << "the user's own copy stays";
    expectOneRecordPerFileAfterTheNextStart();
}

TEST(Process, KilledWhileImportingLeavesOneRecordPerFile)
{
    // A first launch done, then a thousand files to take in at the next start.
    QProcess setup;
    setup.setProcessEnvironment(programEnvironment());
    setup.start(program(), {});
    ASSERT_TRUE(setup.waitForStarted());
    const QDeadlineTimer ready(20000);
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
