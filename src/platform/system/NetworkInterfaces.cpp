/*
 * Reads the machine's interfaces through Qt, reduces each to a name, two flags and one IPv4
 * address, and picks the one to share on. The choice is kept apart from the reading, so
 * chooseWiFiInterface works on any list; wifiAddress joins the two with the user's setting.
 */
#include "platform/system/NetworkInterfaces.h"

#include "platform/foundation/UserDefaults.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace sys {

QList<InterfaceAddress> interfaceAddresses()
{
    QList<InterfaceAddress> out;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        InterfaceAddress entry;
        entry.name = interface.name();
        // Both flags are needed: an interface can be enabled while it has no working link.
        entry.up = interface.flags().testFlag(QNetworkInterface::IsUp)
                   && interface.flags().testFlag(QNetworkInterface::IsRunning);
        entry.loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        // The first IPv4 address wins. An interface without one is still listed, with `ipv4`
        // empty.
        for (const QNetworkAddressEntry& address : interface.addressEntries()) {
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                entry.ipv4 = address.ip().toString();
                break;
            }
        }
        out.append(entry);
    }
    return out;
}

QMap<QString, QString> ipv4AddressesByInterface()
{
    QMap<QString, QString> out;
    for (const InterfaceAddress& interface : interfaceAddresses()) {
        if (interface.up && !interface.ipv4.isEmpty())
            out.insert(interface.name, interface.ipv4);
    }
    return out;
}

const InterfaceAddress* chooseWiFiInterface(const QList<InterfaceAddress>& interfaces, const QString& named)
{
    for (const InterfaceAddress& interface : interfaces) {
        if (!interface.up || interface.ipv4.isEmpty())
            continue;
        // A given name must match exactly, and there is no falling back to another interface. With
        // lo and wlan0 up and eth0 down, an empty name gives wlan0, "lo" gives lo and "eth0" gives
        // null.
        if (named.isEmpty() ? !interface.loopback : interface.name == named)
            return &interface;
    }
    return nullptr;
}

QString wifiAddress()
{
    const QString named = foundation::UserDefaults::standardUserDefaults().stringForKey(kWiFiInterfaceKey).trimmed();
    // The chosen pointer points into this list, so the list has to outlive its use.
    const QList<InterfaceAddress> interfaces = interfaceAddresses();
    const InterfaceAddress* chosen = chooseWiFiInterface(interfaces, named);
    return chosen ? chosen->ipv4 : QString();
}

} // namespace sys
