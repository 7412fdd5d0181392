#pragma once
// Waiting for a remote backend's answer, a local file written whole, and the checks of a transfer's progress reports, for
// the tests of the connectors' backends.
#include "remote/RemoteBackend.h"
#include "support/EventLoop.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace testsupport {

// Waits for the request's answer; the request stays alive until then.
template <typename T, typename Start> remote::Result<T> answerOf(Start start)
{
    std::optional<remote::Result<T>> answer;
    auto request = start([&](remote::Result<T> result) { answer = std::move(result); });
    EXPECT_FALSE(answer) << "answered inside the call";
    if (!waitUntil([&] { return answer.has_value(); }))
        return std::unexpected(remote::Failure{QStringLiteral("no answer")});
    return std::move(*answer);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline std::string why(const remote::Result<void>& result)
{
    return result ? std::string() : result.error().text.toStdString();
}

struct Transfer {
    QList<std::pair<qint64, qint64>> reports;
    remote::Progress progress()
    {
        return [this](qint64 done, qint64 total) { reports.append({done, total}); };
    }
    // Every report counts up to the whole, which the last one reaches.
    void expectWhole(qint64 size) const
    {
        ASSERT_FALSE(reports.isEmpty());
        for (qsizetype i = 1; i < reports.size(); ++i)
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        for (const auto& report : reports)
            EXPECT_EQ(report.second, size);
        EXPECT_EQ(reports.last().first, size);
    }
};

} // namespace testsupport
