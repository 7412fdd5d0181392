/*
 * Runs an external program to its end, turning the outcome into a gtest assertion result, and
 * waits with a millisecond limit. Both waiting helpers go through testsupport::waitUntil; settle
 * passes a condition that is never true, so it uses up its whole time.
 */
#pragma once
// Fixture files made by the tools the desktop has: ImageMagick, exiftool and ffmpeg.
#include "support/EventLoop.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace mediatest {

inline ::testing::AssertionResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // ends here with errorString giving the reason.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ::testing::AssertionFailure() << program.toStdString() << " " << arguments.join(' ').toStdString()
                                             << ": " << process.readAll().toStdString()
                                             << process.errorString().toStdString();
    return ::testing::AssertionSuccess();
}

inline bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    return testsupport::waitUntil(condition, std::chrono::milliseconds(ms));
}

// Lets whatever is on its way arrive.
inline void settle(int ms = 300)
{
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(ms));
}

} // namespace mediatest
