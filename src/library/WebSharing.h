#pragma once
// The web-sharing switch of the library list without its views: which modes the sheet offers,
// what the server is given, what the share bar says, and when the desktop is kept awake. The
// server, the Wi-Fi address and the idle timer come in from outside, so tests give stand-ins.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace sys {
class IdleTimer;
}

class WebSharing {
public:
    // The values of the application delegate's iSharedAllFiles, which the connections read.
    enum Mode : int { ShareAll = 0, ShareChecked = 1, SharePhotos = 2 };

    struct ServerSettings {
        QString type;
        QUrl documentRoot;
        QString name;
        quint16 port = 0;
    };

    // The embedded server with its publishing on the local network.
    class Server {
    public:
        virtual ~Server() = default;
        // Listens, then publishes; a failed publish does not fail the start. The error is a
        // message for the user.
        [[nodiscard]] virtual std::expected<void, QString> start(const ServerSettings& settings) = 0;
        virtual void stop() = 0;
        // The port really listened on.
        virtual quint16 port() const = 0;
        // The host's name on the local network; empty while the server is not published.
        virtual QString publishedName() const = 0;
    };

    struct Platform {
        // The Wi-Fi address in dotted text; null when there is none.
        std::function<QString()> wifiAddress;
        std::function<std::unique_ptr<Server>()> makeServer;
        QString documentsDirectory;
        QString hostName;
        sys::IdleTimer* idleTimer = nullptr;
    };

    struct Labels {
        QString share;   // by address
        QString bonjour; // by name on the local network; empty when not published
    };
    struct Error {
        QString title;
        QString message;
    };

    // The sheet's mode buttons in their order (Cancel follows them), localised.
    static QStringList sheetButtons(bool hasAlbums);
    // The mode a button of a sheet of `numberOfButtons` (Cancel included) chooses; none for
    // Cancel.
    static std::optional<Mode> modeForButton(int buttonIndex, int numberOfButtons);
    static QString shareLabel(int mode, const QString& address, quint16 port);
    static QString modeName(Mode mode); // "all", "checked", "photos"
    static std::optional<Mode> modeNamed(const QString& name);

    explicit WebSharing(Platform platform);
    ~WebSharing(); // stops
    WebSharing(const WebSharing&) = delete;
    WebSharing& operator=(const WebSharing&) = delete;

    // A new server for `mode`. On failure nothing runs and the desktop may sleep.
    [[nodiscard]] std::expected<Labels, Error> start(Mode mode);
    void stop();
    bool isSharing() const;
    // The Wi-Fi address now; null when there is none.
    QString wifiAddress() const;
    // The running server (nullptr when sharing is off), and what the last one was given.
    Server* httpServer() const;
    const ServerSettings& serverSettings() const;

private:
    Platform m_platform;
    std::unique_ptr<Server> m_server;
    ServerSettings m_settings;
    bool m_sharing = false;
};
