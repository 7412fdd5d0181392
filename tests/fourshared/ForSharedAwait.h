#pragma once
// Waiting for a 4shared client call in a test: its result once it has answered.
#include "fourshared/ForSharedClient.h"
#include "support/EventLoop.h"

#include <functional>
#include <optional>

namespace fourshared::testing {

// The result of a call, once it has answered.
template <typename T>
inline ForSharedResult<T> await(const std::function<std::unique_ptr<ForSharedCall>(ForSharedDone<T>)>& start)
{
    std::optional<ForSharedResult<T>> result;
    const std::unique_ptr<ForSharedCall> call = start([&](ForSharedResult<T> r) { result = std::move(r); });
    testsupport::waitUntil([&] { return result.has_value(); });
    if (!result)
        return std::unexpected(ForSharedError{ForSharedError::Network, QStringLiteral("no answer"), {}});
    return std::move(*result);
}

template <typename T>
inline ForSharedError errorOf(const ForSharedResult<T>& result)
{
    return result ? ForSharedError{ForSharedError::Network, QStringLiteral("unexpected success"), {}}
                  : result.error();
}

} // namespace fourshared::testing
