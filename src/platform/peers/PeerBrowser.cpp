/*
 * Browses for the service type through Avahi and keeps what it resolves in a NearbyPeers list. A
 * new service starts a resolver, whose answer enters the list; a removal takes its entry out
 * again. Both travel through post() from the daemon's thread to the owner's, and onChanged runs
 * after the list is updated. start() begins with stop(), so each browse starts with an empty list
 * and a new generation number.
 */
#include "platform/peers/PeerBrowser.h"

#include "platform/system/AvahiClientThread.h"

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <QPointer>
#include <net/if.h>

namespace peers {

// The daemon's callbacks run on the poll's own thread; they only post what they learn to the
// main thread, where the list lives.
struct PeerBrowser::Private {
    PeerBrowser* owner = nullptr;
    sys::AvahiClientThread daemon;
    // Changed only in posted calls and in stop(), which is why it has no lock.
    NearbyPeers found;
    // Bumped at every stop, so what a finished browse posted late is dropped.
    int generation = 0;

    template <class F>
    void post(F f)
    {
        // The number is taken when the call is posted and compared when it runs: a report posted
        // under generation 1 is dropped if stop() has made it 2 meanwhile.
        QMetaObject::invokeMethod(owner, [guard = QPointer<PeerBrowser>(owner), f, g = generation] {
            if (guard && guard->d->generation == g)
                f(*guard);
        }, Qt::QueuedConnection);
    }

    static void clientChanged(AvahiClient* c, AvahiClientState state, void* self)
    {
        if (state == AVAHI_CLIENT_FAILURE) {
            // Turned into text here, while the client is at hand; the posted call carries only the
            // copy.
            const QString reason = QString::fromUtf8(avahi_strerror(avahi_client_errno(c)));
            static_cast<Private*>(self)->post([reason](PeerBrowser& b) {
                // Emptied before the listener is told, so a handler that reads found() sees no
                // stale peers.
                b.d->found.clear();
                if (b.onFailed)
                    b.onFailed(reason);
            });
        }
    }

    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex iface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self)
    {
        auto* p = static_cast<Private*>(self);
        // Nothing is listed yet: a service has no address until its resolver answers, and one that
        // never resolves never shows up.
        if (event == AVAHI_BROWSER_NEW) {
            // Freed in its callback; a resolver left over at stop goes with the client.
            avahi_service_resolver_new(avahi_service_browser_get_client(browser), iface, protocol, name, type, domain,
                                       AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), resolvedCallback, p);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            // Copied because Avahi's string need not outlive this callback, while the posted call
            // runs later.
            const QString removed = QString::fromUtf8(name);
            p->post([iface, protocol, removed](PeerBrowser& b) {
                b.d->found.removed(iface, protocol, removed);
                if (b.onChanged)
                    b.onChanged();
            });
        }
    }

    static void resolvedCallback(AvahiServiceResolver* resolver, AvahiIfIndex iface, AvahiProtocol protocol,
                                 AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                                 const AvahiAddress* address, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                                 void* self)
    {
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            QString host = QString::fromLatin1(text);
            // fe80::1 seen on eth0 becomes "fe80::1%eth0"; if the index has no name, the address
            // stays without a scope.
            char ifname[IF_NAMESIZE] = {};
            // A link-local IPv6 address means nothing without its interface.
            if (address->proto == AVAHI_PROTO_INET6 && host.startsWith(QLatin1String("fe80"), Qt::CaseInsensitive)
                && if_indextoname(unsigned(iface), ifname))
                host += QLatin1Char('%') + QString::fromLatin1(ifname);
            const NearbyPeer peer{QString::fromUtf8(name), host, port};
            static_cast<Private*>(self)->post([iface, protocol, peer](PeerBrowser& b) {
                b.d->found.resolved(iface, protocol, peer);
                if (b.onChanged)
                    b.onChanged();
            });
        }
        // Freed on failure as well as success, so each resolver gives one answer at most.
        avahi_service_resolver_free(resolver);
    }
};

PeerBrowser::PeerBrowser()
    : d(std::make_unique<Private>())
{
    d->owner = this;
}

// Stops while Private is still whole, since the daemon's callbacks hold a plain pointer to it.
PeerBrowser::~PeerBrowser() { stop(); }

std::expected<void, PeerError> PeerBrowser::start()
{
    stop();
    const auto client = d->daemon.open(Private::clientChanged, d.get());
    if (!client)
        return std::unexpected(PeerError{client.error()});
    // The browser is set up on the opened client before the daemon is started below.
    if (!avahi_service_browser_new(*client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                   AvahiLookupFlags(0), Private::browsed, d.get())) {
        // Read before close(), since the error number belongs to the client.
        const QString reason = QString::fromUtf8(avahi_strerror(avahi_client_errno(*client)));
        d->daemon.close();
        return std::unexpected(PeerError{reason});
    }
    if (auto started = d->daemon.start(); !started)
        return std::unexpected(PeerError{started.error()});
    return {};
}

void PeerBrowser::stop()
{
    d->daemon.close(); // frees the browser and its resolvers too
    // Calls already queued carry the old number and so cannot refill the list cleared below.
    ++d->generation;
    d->found.clear();
}

// A reference to the live list, so its contents change with later reports and with stop().
const NearbyPeers& PeerBrowser::found() const { return d->found; }

} // namespace peers
