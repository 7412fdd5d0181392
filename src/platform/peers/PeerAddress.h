#pragma once
// Addresses as the user types and reads them: "host:port", "[v6 address]:port".
#include <QString>
#include <expected>

namespace peers {

struct PeerAddress {
    QString host;
    quint16 port = 0;
};

[[nodiscard]] std::expected<PeerAddress, QString> parsePeerAddress(const QString& typed);
QString formatPeerAddress(const QString& host, quint16 port);
// Where another machine reaches this program: the first address of an interface that is up
// and not the loopback (IPv4 first), else the loopback.
QString ownAddressText(quint16 port);
// The user's full name from the account, else the host's name.
QString defaultDisplayName();

} // namespace peers
