#pragma once
// One full program per application home. The program that holds the home's lock (HomeLock)
// listens on the home's hand-over socket; a second start hands it its arguments there and
// ends. Either end talks only to a peer of its own user.
#include "platform/system/HandOver.h"

#include <QObject>
#include <QStringList>
#include <chrono>
#include <expected>
#include <memory>

namespace sys {

struct SingleInstanceLimits {
    // At most this many peers at once; a new one pushes out the one that came first.
    int maxConnections = 32;
    // A peer that sends nothing for this long is let go.
    std::chrono::milliseconds idleTimeout{5000};
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& socketPath, SingleInstanceLimits limits = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Listens on the socket path, replacing whatever is there: the caller holds the home's lock,
    // so it is what an earlier run left behind. After any failure of the socket later on, it
    // listens again by itself.
    [[nodiscard]] std::expected<void, HandOverError> listen();

    // Hands `arguments` to the program listening at `socketPath`, which may still be starting:
    // it is tried until `timeout` has passed. Succeeds only once that program has answered
    // that it took them.
    [[nodiscard]] static std::expected<void, HandOverError> sendToRunning(const QString& socketPath,
                                                                          const QStringList& arguments,
                                                                          std::chrono::milliseconds timeout);

signals:
    void messageReceived(const QStringList& arguments);

private:
    class Connection;
    void acceptPending();
    void take(int fd);
    void readFrom(Connection* connection);
    void answer(Connection* connection, const QList<QStringList>& messages);
    void drop(Connection* connection);
    void listenAgainSoon();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sys
