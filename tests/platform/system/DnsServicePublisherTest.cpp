// Publishing where no publishing daemon can be reached: it fails at once, with a reason, and
// leaves nothing behind.
#include "platform/system/DnsServicePublisher.h"

#include "support/ScopedEnv.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using testsupport::ScopedEnv;

TEST(DnsServicePublisher, WithoutADaemonFailsAtOnceAndCanBeRetried)
{
    // A system bus where none listens: the publishing daemon is unreachable.
    const QString socket = testsupport::currentHome() + "/no-bus";
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));

    sys::DnsServicePublisher publisher;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto published = publisher.publish("host", "_http._tcp.", 8080);
        ASSERT_FALSE(published.has_value());
        EXPECT_FALSE(published.error().message.isEmpty());
        EXPECT_FALSE(publisher.isPublished());
        EXPECT_TRUE(publisher.publishedName().isEmpty());
    }
    publisher.withdraw(); // nothing to withdraw: harmless
}

} // namespace
