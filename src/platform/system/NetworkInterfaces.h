#pragma once
// The network interfaces as the sharing screens see them. The interface that plays the part of
// the device's Wi-Fi is the first interface that is up, is not loopback and has an IPv4
// address, unless the setting below names another: a desktop has no "Wi-Fi" as such, and a
// machine with several networks (or a test) chooses which one to offer.
#include <QList>
#include <QMap>
#include <QString>

namespace sys {

// The name of the interface to share on ("wlan0", "lo" ...); empty or absent: the first one.
inline const QString kWiFiInterfaceKey = QStringLiteral("WiFiInterface");

struct InterfaceAddress {
    QString name;
    bool up = false;
    bool loopback = false;
    QString ipv4; // dotted text; empty when the interface has none
};

// Every interface that is up with an IPv4 address, by name, in dotted text.
QMap<QString, QString> ipv4AddressesByInterface();

// The interfaces of this machine, in the system's order.
QList<InterfaceAddress> interfaceAddresses();

// The Wi-Fi's stand-in among `interfaces`: `named` alone when a name is given (it may be
// loopback), else the first that is up, not loopback and has an IPv4 address. Null when none
// serves.
const InterfaceAddress* chooseWiFiInterface(const QList<InterfaceAddress>& interfaces, const QString& named);

// The address of the Wi-Fi's stand-in on this machine, as the setting chooses; null when
// there is none, which is also when the network cannot be reached "by Wi-Fi".
QString wifiAddress();

} // namespace sys
