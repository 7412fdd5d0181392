/*
 * Announces one service on the local network through the Avahi daemon and looks for another name
 * when the wanted one is taken. Publishing stores the name, type and port and opens the client;
 * the client's state callback then adds the service, and the entry group's callback handles
 * collisions. Once started, these callbacks run on the poll thread, so the name getters read under
 * its lock, and withdrawing stops that thread before the group is forgotten.
 */
#include "platform/system/DnsServicePublisher.h"

#include "platform/system/AvahiClientThread.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <cstdio>

namespace sys {

// The daemon's callbacks run on the poll's own thread; everything they share with the caller
// is read and written under the poll's lock.
struct DnsServicePublisher::Private {
    AvahiClientThread daemon;
    AvahiEntryGroup* group = nullptr;
    QByteArray name;
    QByteArray type;
    quint16 port = 0;
    QString hostName;

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* self)
    {
        static_cast<Private*>(self)->onClientState(client, state);
    }
    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self)
    {
        static_cast<Private*>(self)->onGroupState(group, state);
    }

    void onClientState(AvahiClient* c, AvahiClientState state)
    {
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            // The client is taken from the argument because this state can be reported while open
            // is still creating it, when daemon.client() is still null.
            hostName = QString::fromUtf8(avahi_client_get_host_name_fqdn(c));
            addService(c);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host's own name is being settled; the service is announced again once it is.
            if (group)
                avahi_entry_group_reset(group);
            break;
        case AVAHI_CLIENT_FAILURE:
            std::fprintf(stderr, "tessadrive: the service is no longer published: %s\n",
                         avahi_strerror(avahi_client_errno(c)));
            break;
        default: break;
        }
    }

    // Only a collision needs work: the name is changed, as from Printer to Printer #2, the group
    // is emptied and the service is added again. If that name is taken too, the next round makes
    // it Printer #3.
    void onGroupState(AvahiEntryGroup* g, AvahiEntryGroupState state)
    {
        if (state != AVAHI_ENTRY_GROUP_COLLISION)
            return;
        char* alternative = avahi_alternative_service_name(name.constData());
        // The assignment copies the text, so Avahi's own string can be freed next.
        name = alternative;
        avahi_free(alternative);
        avahi_entry_group_reset(g);
        addService(avahi_entry_group_get_client(g));
    }

    void addService(AvahiClient* c)
    {
        if (!group)
            group = avahi_entry_group_new(c, groupChanged, this);
        // A group that already holds the service is left alone, so a repeated running state does
        // not add it twice. The resets on a collision or a host name change empty the group, which
        // lets the service be added again.
        if (!group || !avahi_entry_group_is_empty(group))
            return;
        const int added = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                        name.constData(), type.constData(), nullptr, nullptr, port,
                                                        nullptr);
        // A collision that is known at once is returned by this call, so the group callback's
        // handling is run by hand.
        if (added == AVAHI_ERR_COLLISION) {
            onGroupState(group, AVAHI_ENTRY_GROUP_COLLISION);
            return;
        }
        if (added < 0 || avahi_entry_group_commit(group) < 0)
            std::fprintf(stderr, "tessadrive: the service could not be published: %s\n",
                         avahi_strerror(avahi_client_errno(c)));
    }

    void release()
    {
        daemon.close(); // frees its entry groups too
        // The poll thread has stopped by now, so no callback can be using the pointer, which would
        // otherwise refer to a freed group.
        group = nullptr;
    }
};

DnsServicePublisher::DnsServicePublisher()
    : d(std::make_unique<Private>())
{
}

DnsServicePublisher::~DnsServicePublisher() { withdraw(); }

std::expected<void, PublishError> DnsServicePublisher::publish(const QString& name, const QString& type, quint16 port)
{
    // Stops the thread of an earlier publish, so the fields below can be written without the lock.
    // They must be set before open, which may already call clientChanged and so add the service.
    withdraw();
    d->name = name.toUtf8();
    QString bareType = type;
    if (bareType.endsWith(QLatin1Char('.')))
        bareType.chop(1); // the daemon wants the type without the root's dot
    d->type = bareType.toUtf8();
    d->port = port;
    const auto client = d->daemon.open(Private::clientChanged, d.get());
    if (!client) {
        d->release();
        return std::unexpected(PublishError{client.error()});
    }
    // Asked now, while no other thread uses the client.
    if (const char* host = avahi_client_get_host_name_fqdn(*client))
        d->hostName = QString::fromUtf8(host);
    if (auto started = d->daemon.start(); !started) {
        d->release();
        return std::unexpected(PublishError{started.error()});
    }
    return {};
}

void DnsServicePublisher::withdraw() { d->release(); }

bool DnsServicePublisher::isPublished() const { return d->daemon.client() != nullptr; }

QString DnsServicePublisher::publishedName() const
{
    // After a collision this is the alternative name, not the one passed to publish.
    return d->daemon.locked([this] { return isPublished() ? QString::fromUtf8(d->name) : QString(); });
}

QString DnsServicePublisher::hostName() const
{
    return d->daemon.locked([this] { return d->hostName; });
}

} // namespace sys
