// Publishing where no publishing daemon can be reached: it fails at once, with a reason, and
// leaves nothing behind.
#include "platform/system/DnsServicePublisher.h"

#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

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
