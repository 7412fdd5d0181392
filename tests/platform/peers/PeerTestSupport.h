#pragma once
// What the peers tests share: a recorder of a session's states and messages, and the bytes of
// the wire as another program would write them.
#include "platform/peers/PeerSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QtEndian>
#include <functional>
#include <optional>
#include <set>

namespace peerstest {

// The system bus of the tests, one address for the whole test process: the bus library reads
// the address once per process, so a later test cannot point it elsewhere. While no private
// daemon runs, nothing listens there, and listing programs nearby fails at once.
inline QString privateSystemBusPath()
{
    return QDir::tempPath() + QStringLiteral("/td-peers-%1/bus").arg(QCoreApplication::applicationPid());
}

inline QByteArray framed(const QByteArray& payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

// A greeting as a program of the given version writes it: after the name, a sender's batch
// (files, then bytes) or a receiver's mark. The first version ended at the name.
inline QByteArray greeting(const QByteArray& name, std::optional<peers::PeerBatch> sends = std::nullopt,
                           quint8 version = 2)
{
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(name.size()), length.data());
    QByteArray payload = "TDXC" + QByteArray(1, char(version)) + length + name;
    if (version == 1)
        return framed(payload);
    if (!sends)
        return framed(payload + "R");
    QByteArray batch(12, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(sends->files), batch.data());
    qToBigEndian<quint64>(quint64(sends->bytes), batch.data() + 4);
    return framed(payload + "S" + batch);
}

struct SessionLog : peers::PeerSessionDelegate, peers::PeerDataHandler {
    QList<peers::PeerConnectionState> states;
    QList<QByteArray> messages;
    std::set<QString> peerIDs;
    std::function<void(peers::PeerConnectionState)> onState;
    std::function<void(const QByteArray&)> onMessage;

    void attach(peers::PeerSession& session)
    {
        session.setDelegate(this);
        session.setDataReceiveHandler(this);
    }
    void sessionPeerDidChangeState(peers::PeerSession&, const QString& peerID, peers::PeerConnectionState state) override
    {
        peerIDs.insert(peerID);
        states << state;
        if (onState)
            onState(state);
    }
    void receiveDataFromPeer(const QByteArray& data, const QString& peerID, peers::PeerSession&) override
    {
        peerIDs.insert(peerID);
        messages << data;
        if (onMessage)
            onMessage(data);
    }
    SessionLog& operator=(const SessionLog& other)
    {
        states = other.states;
        messages = other.messages;
        peerIDs = other.peerIDs;
        return *this;
    }
};

} // namespace peerstest
