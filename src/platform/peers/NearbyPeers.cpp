/*
 * Keeps sightings by interface, protocol and name, and folds them into one row per name only when
 * rows() is asked, so a name stays listed until its last sighting is removed.
 */
#include "platform/peers/NearbyPeers.h"

#include <QHostAddress>

namespace peers {

void NearbyPeers::resolved(int interfaceIndex, int protocol, const NearbyPeer& peer)
{
    for (Entry& entry : m_entries)
        if (entry.interfaceIndex == interfaceIndex && entry.protocol == protocol && entry.peer.name == peer.name) {
            // Overwritten in place, so a changed host or port does not move the name in the list.
            entry.peer = peer;
            return;
        }
    m_entries.append({interfaceIndex, protocol, peer});
}

void NearbyPeers::removed(int interfaceIndex, int protocol, const QString& name)
{
    m_entries.removeIf([&](const Entry& entry) {
        return entry.interfaceIndex == interfaceIndex && entry.protocol == protocol && entry.peer.name == name;
    });
}

QList<NearbyPeer> NearbyPeers::rows(const QString& ownName) const
{
    const auto isV4 = [](const NearbyPeer& peer) {
        return QHostAddress(peer.host).protocol() == QAbstractSocket::IPv4Protocol;
    };
    QList<NearbyPeer> rows;
    for (const Entry& entry : m_entries) {
        if (entry.peer.name == ownName)
            continue;
        auto same = std::find_if(rows.begin(), rows.end(), [&](const NearbyPeer& row) { return row.name == entry.peer.name; });
        if (same == rows.end())
            rows.append(entry.peer);
        else if (!isV4(*same) && isV4(entry.peer))
            *same = entry.peer;
    }
    return rows;
}

} // namespace peers
