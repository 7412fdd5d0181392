/*
 * Copies the system's interface list into plain values, then lets ipsFor choose among them. That
 * choice makes no system call and reads no setting, so it can be run on a made-up list;
 * ipsForInterfaces supplies the real list and the stored preference.
 */
#include "sharing/MyIP.h"

#include "core/SettingsKeysSharing.h"
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>

MyIP& MyIP::sharedInstance()
{
    static MyIP instance;
    return instance;
}

std::optional<QMap<QString, QString>> MyIP::ipsForInterfaces() const
{
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
        std::fprintf(stderr, "getifaddrs: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    QList<InterfaceAddress> list;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, and the constructor below would read
        // through the null pointer.
        if (!entry->ifa_addr)
            continue;
        list.append({QString::fromLocal8Bit(entry->ifa_name), QHostAddress(entry->ifa_addr),
                     (entry->ifa_flags & IFF_UP) != 0, (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(first);
    const QString preferred =
        foundation::UserDefaults::standardUserDefaults().stringForKey(SettingsKeys::WebSharingInterfaceKey);
    return ipsFor(list, preferred);
}

QMap<QString, QString> MyIP::ipsFor(const QList<InterfaceAddress>& list, const QString& preferred)
{
    QMap<QString, QString> ips;
    QString shared; // the interface "en0" stands for
    for (const InterfaceAddress& entry : list) {
        if (entry.address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        ips.insert(entry.name, entry.address.toString());
        if (shared.isEmpty() && preferred.isEmpty() && entry.up && !entry.loopback)
            shared = entry.name;
    }
    if (!preferred.isEmpty())
        shared = preferred;
    // A preferred interface with no IPv4 entry has no fallback: a real en0 then keeps its own
    // address, or the key is absent.
    if (ips.contains(shared))
        ips.insert(QStringLiteral("en0"), ips.value(shared));
    return ips;
}
