#pragma once
// Runs the current test again in a new process of the same binary, with more in its
// environment, and fails unless it passes there. For what a process fixes once before its
// application object exists, such as the window's scale (QT_SCALE_FACTOR): the test sees the
// variable it set and takes the other branch.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>
#include <utility>

namespace testsupport {

inline void runThisTestAgain(const QList<std::pair<QString, QString>>& environment)
{
    QStringList shown;
    QProcessEnvironment inside = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        inside.insert(name, value);
        shown << name + QLatin1Char('=') + value;
    }
    SCOPED_TRACE(shown.join(QLatin1Char(' ')).toStdString());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    run.setProcessEnvironment(inside);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    // Only a guard: a web engine's first start on a busy two-core machine takes a while.
    ASSERT_TRUE(run.waitForFinished(600000));
    const QString told = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << qPrintable(told);
    EXPECT_TRUE(told.contains(QLatin1String("[  PASSED  ] 1 test"))) << qPrintable(told);
}

} // namespace testsupport
