#pragma once
// One running program per application home: a second start hands its arguments to the
// first over a local socket and ends.
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace sys {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's name comes from the application home, so two homes run side by side.
    static QString keyForHome(const QString& homePath);

    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance; false when another one already answers on the key.
    // A socket left behind by a program that died is taken over.
    [[nodiscard]] bool listen();

    // Hands `arguments` to the running instance; false when none answered in time.
    static bool sendToRunning(const QString& key, const QStringList& arguments, int timeoutMs = 3000);

signals:
    void messageReceived(const QStringList& arguments);

private:
    QString m_key;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace sys
