#pragma once
// Running a call of a Google Data client (platform/clients/GDataClient.h) to its answer in a test.
#include "platform/clients/GDataClient.h"
#include "support/EventLoop.h"
#include "support/FakeGDataService.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace testsupport {

// Runs one call to its answer on the main loop.
template <typename T, typename Start>
clients::GDataResult<T> finish(Start start)
{
    std::optional<clients::GDataResult<T>> result;
    const auto call = start([&](clients::GDataResult<T> r) { result = std::move(r); });
    waitUntil([&] { return result.has_value(); });
    if (!result)
        return std::unexpected(clients::GDataError{clients::GDataError::Network, 0, QStringLiteral("no answer")});
    return std::move(*result);
}

template <typename T>
clients::GDataError errorOf(const clients::GDataResult<T>& result)
{
    return result ? clients::GDataError{clients::GDataError::Network, 0, QStringLiteral("unexpected success")}
                  : result.error();
}

template <typename T>
std::string why(const clients::GDataResult<T>& result)
{
    return result ? std::string() : result.error().reason.toStdString();
}

// A call whose answers are counted, for calls that must answer once and only once.
template <typename T>
struct CountedAnswer {
    std::optional<clients::GDataResult<T>> result;
    int answers = 0;

    clients::GDataDone<T> done()
    {
        return [this](clients::GDataResult<T> r) {
            ++answers;
            result = std::move(r);
        };
    }
    bool wait()
    {
        waitUntil([&] { return result.has_value(); });
        return result.has_value();
    }
};

// The first entry of a feed read that matches, else a failure and an empty entry.
template <typename Feed, typename Match>
auto listedIn(const clients::GDataResult<Feed>& feed, Match match, const QString& what)
{
    using Entry = typename decltype(Feed::entries)::value_type;
    EXPECT_TRUE(feed) << why(feed);
    for (const Entry& entry : feed ? feed->entries : QList<Entry>())
        if (match(entry))
            return entry;
    ADD_FAILURE() << "not listed: " << what.toStdString();
    return Entry{};
}

// The chunks of an upload of size bytes as the fake logged them: PUTs of the type, signed, their
// ranges the file's in order, in pieces of the clients' chunk size.
inline void expectUploadChunks(const QList<GDataRequest>& puts, qint64 size, const QString& type)
{
    const qint64 chunk = clients::GDataClient::kUploadChunkBytes;
    QStringList ranges;
    for (const auto& r : puts) {
        EXPECT_EQ(r.method, "PUT");
        EXPECT_EQ(r.auth, "ok");
        EXPECT_EQ(r.contentType, type);
        ranges << r.contentRange;
    }
    QStringList expected;
    for (qint64 at = 0; at < size; at += chunk)
        expected << QStringLiteral("bytes %1-%2/%3").arg(at).arg(std::min(at + chunk, size) - 1).arg(size);
    if (size == 0)
        expected << QStringLiteral("bytes */0");
    EXPECT_EQ(ranges, expected);
}

// An upload's progress (sent, total): forward only, to the whole.
inline void expectProgressToWhole(const QList<std::pair<qint64, qint64>>& progress, qint64 size)
{
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    if (size > 0) {
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.constLast(), std::make_pair(size, size));
    }
}

} // namespace testsupport
