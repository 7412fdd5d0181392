#pragma once
// Publishing a service on the local network so that browsers and file managers nearby list
// it by name. Where no publishing daemon runs (a container, a headless server) publishing
// fails at once and the caller goes on without it: the service itself still works by address.
#include <QString>
#include <expected>
#include <memory>

namespace sys {

struct PublishError {
    QString message;
};

class DnsServicePublisher {
public:
    DnsServicePublisher();
    ~DnsServicePublisher(); // withdraws
    DnsServicePublisher(const DnsServicePublisher&) = delete;
    DnsServicePublisher& operator=(const DnsServicePublisher&) = delete;

    // Announces `name` of `type` ("_http._tcp.") on `port` of this host. A name taken on the
    // network is replaced by the daemon's next alternative. A second publish withdraws the
    // first.
    [[nodiscard]] std::expected<void, PublishError> publish(const QString& name, const QString& type, quint16 port);
    void withdraw();
    bool isPublished() const;
    // The name the service goes by now, which a collision may have changed.
    QString publishedName() const;
    // The host's own name on the local network ("host.local"), by which a browser reaches it.
    QString hostName() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sys
