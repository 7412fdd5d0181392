#pragma once
// The programs found nearby, as the daemon reports them: one service may be seen on several
// interfaces and address families, and our own announcement is among them.
#include <QList>
#include <QString>

namespace peers {

// The one service type the programs announce and look for.
inline constexpr char kServiceType[] = "_tessadrive-xchg._tcp";

struct NearbyPeer {
    QString name;
    QString host;
    quint16 port = 0;
    bool operator==(const NearbyPeer&) const = default;
};

class NearbyPeers {
public:
    // A service was resolved (again) on one interface and protocol.
    void resolved(int interfaceIndex, int protocol, const NearbyPeer& peer);
    void removed(int interfaceIndex, int protocol, const QString& name);
    void clear() { m_entries.clear(); }
    // One row per name, ours left out, in the order the names were first seen; an IPv4
    // address is preferred, as every host reaches it without an interface scope.
    QList<NearbyPeer> rows(const QString& ownName) const;

private:
    struct Entry {
        int interfaceIndex;
        int protocol;
        NearbyPeer peer;
    };
    QList<Entry> m_entries;
};

} // namespace peers
