#pragma once
// The IPv4 addresses of the machine's network interfaces, by interface name. "en0" names the
// interface the web-sharing addresses are shown for: the one the setting WebSharingInterfaceKey
// names, else the first non-loopback IPv4 interface that is up.
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class MyIP {
public:
    struct InterfaceAddress {
        QString name;
        QHostAddress address;
        bool up = false;
        bool loopback = false;
    };

    static MyIP& sharedInstance();

    // Interface name to dotted-decimal IPv4 address; nullopt (after a line on standard error)
    // when the system's list cannot be read.
    std::optional<QMap<QString, QString>> ipsForInterfaces() const;

    // The map for a list of interface addresses in the system's order: IPv4 entries only, a
    // later one of an interface replacing an earlier one; "en0" as the header says, `preferred`
    // being the interface the setting names (empty for none).
    static QMap<QString, QString> ipsFor(const QList<InterfaceAddress>& list, const QString& preferred);

private:
    MyIP() = default;
};
