/*
 * Turns typed text into a host and port and back, and works out the address and name this machine
 * shows to others. Parsing and formatting share one form: a host that contains colons stands in
 * square brackets, which keeps the port apart from it. The functions hold no state, so they can be
 * called in any order.
 */
#include "platform/peers/PeerAddress.h"

#include "platform/foundation/Localization.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <pwd.h>
#include <unistd.h>

namespace peers {

std::expected<PeerAddress, QString> parsePeerAddress(const QString& typed)
{
    const QString text = typed.trimmed();
    const auto invalid = [&] {
        return std::unexpected(foundation::localizedString("\"%1\" is not an address: type host:port, as the other "
                                                           "program shows it.")
                                   .arg(text));
    };
    // "[::1]:8080" splits into "[::1]" and "8080". No colon gives -1 and an empty host gives 0;
    // both are refused.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return invalid();
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return invalid(); // a bare IPv6 address leaves the port unclear
    bool ok = false;
    // An empty or non-numeric port clears ok, and the range check below refuses 65536, so the cast
    // to quint16 loses nothing.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (host.isEmpty() || !ok || port == 0 || port > 65535 || host.contains(QLatin1Char(' ')))
        return invalid();
    return PeerAddress{host, quint16(port)};
}

QString formatPeerAddress(const QString& host, quint16 port)
{
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                                           : QStringLiteral("%1:%2").arg(host).arg(port);
}

QString ownAddressText(quint16 port)
{
    // The first usable IPv6 address, kept in case no interface has an IPv4 one; link-local ones
    // are passed over, as they need an interface scope.
    QString v6;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol)
                return formatPeerAddress(ip.toString(), port);
            if (v6.isEmpty() && ip.protocol() == QAbstractSocket::IPv6Protocol && !ip.isLinkLocal())
                v6 = ip.toString();
        }
    }
    return formatPeerAddress(v6.isEmpty() ? QStringLiteral("127.0.0.1") : v6, port);
}

QString defaultDisplayName()
{
    if (const passwd* account = getpwuid(getuid()); account && account->pw_gecos) {
        // The name ends at the first comma: "Full Name,Room 12" gives "Full Name".
        const QString fullName = QString::fromLocal8Bit(account->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        if (!fullName.isEmpty())
            return fullName;
    }
    return QHostInfo::localHostName();
}

} // namespace peers
