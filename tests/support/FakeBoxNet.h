#pragma once
// The Box.net service of tests/support/fake_boxnet.py on 127.0.0.1: a REST host and an upload
// host on two free ports, a tree of folders and files in a temporary folder, strict about the
// key, the token and every query, faults on demand and a log of the requests. The including
// target defines TD_TEST_SUPPORT_DIR (the folder of the script).
#include "support/EventLoop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

class FakeBoxNet {
public:
    struct Request {
        QString action;            // the REST action, "download" or "upload"
        QStringList keys;          // the query's keys as sent, in order
        QStringList values;        // decoded; a key without "=" gives a null string
        QString contentType;       // of an upload
        QString raw;               // the request's target as it came
    };
    struct Node {
        qint64 id = 0;
        qint64 parent = -1;
        QString name;
        bool folder = false;
        QString path; // where a file's bytes are kept
    };

    static inline const QString kApiKey = QStringLiteral("abcdefghij0123456789klmnopqrstuv");
    static inline const QString kLogin = QStringLiteral("ann@example.com");
    static inline const QString kPassword = QStringLiteral("p&ss wörd=1");
    static inline const QString kToken = QStringLiteral("tok3n+/=secret");

    FakeBoxNet()
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(TD_TEST_SUPPORT_DIR "/fake_boxnet.py"), "--root", m_folder.path(),
                                "--log", logPath(), "--api-key", kApiKey, "--login", kLogin, "--password", kPassword,
                                "--token", kToken});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        static const QRegularExpression portText(QStringLiteral("(rest|upload) port (\\d+)"));
        waitUntil([&] {
            while (m_process.canReadLine() || m_process.waitForReadyRead(50)) {
                if (!m_process.canReadLine())
                    continue;
                const auto match = portText.match(QString::fromUtf8(m_process.readLine()));
                if (match.hasMatch())
                    (match.captured(1) == u"rest" ? m_restPort : m_uploadPort) = match.captured(2).toUShort();
                if (m_restPort && m_uploadPort)
                    break;
            }
            return (m_restPort && m_uploadPort) || m_process.state() == QProcess::NotRunning;
        });
    }
    ~FakeBoxNet()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    FakeBoxNet(const FakeBoxNet&) = delete;
    FakeBoxNet& operator=(const FakeBoxNet&) = delete;

    bool isRunning() const { return m_restPort != 0 && m_uploadPort != 0; }
    QUrl restAddress() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_restPort)); }
    QUrl uploadAddress() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_uploadPort)); }

    qint64 addFolder(qint64 parent, const QString& name)
    {
        return command({{"cmd", "folder"}, {"parent", parent}, {"name", name}}).value("id").toInteger(-1);
    }
    qint64 addFile(qint64 parent, const QString& name, const QByteArray& utf8Text)
    {
        return command({{"cmd", "file"}, {"parent", parent}, {"name", name}, {"data", QString::fromUtf8(utf8Text)}})
            .value("id")
            .toInteger(-1);
    }
    qint64 addFileFrom(qint64 parent, const QString& name, const QString& source)
    {
        return command({{"cmd", "file"}, {"parent", parent}, {"name", name}, {"source", source}})
            .value("id")
            .toInteger(-1);
    }
    // The token stops being accepted until the next sign-in.
    void expireToken() { command({{"cmd", "expire"}}); }
    // The next request of `on` (a REST action, "download" or "upload") meets the fault:
    // "malformed", "stall", "error_page", "cut", "unknown_status" or "no_marker".
    void fault(const QString& on, const QString& kind) { command({{"cmd", "fault"}, {"on", on}, {"kind", kind}}); }

    QList<Node> tree()
    {
        QList<Node> nodes;
        for (const QJsonValue& value : command({{"cmd", "tree"}}).value("nodes").toArray()) {
            const QJsonObject o = value.toObject();
            nodes.append({o.value("id").toInteger(), o.value("parent").toInteger(-1), o.value("name").toString(),
                          o.value("folder").toBool(), o.value("path").toString()});
        }
        return nodes;
    }
    std::optional<Node> node(qint64 id)
    {
        for (const Node& n : tree())
            if (n.id == id)
                return n;
        return std::nullopt;
    }
    std::optional<Node> find(qint64 parent, const QString& name)
    {
        for (const Node& n : tree())
            if (n.parent == parent && n.name == name)
                return n;
        return std::nullopt;
    }

    QList<Request> requests() const
    {
        QList<Request> list;
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Request r{o.value("action").toString(), {}, {}, o.value("content_type").toString(),
                      o.value("raw").toString()};
            for (const QJsonValue& key : o.value("keys").toArray())
                r.keys << key.toString();
            for (const QJsonValue& value : o.value("values").toArray())
                r.values << (value.isNull() ? QString() : value.toString());
            list.append(r);
        }
        return list;
    }
    void clearLog() const { QFile::remove(logPath()); }

private:
    QString logPath() const { return m_folder.filePath(QStringLiteral("requests.jsonl")); }

    QJsonObject command(const QJsonObject& cmd)
    {
        m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
        m_process.waitForBytesWritten();
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return {};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_restPort = 0;
    quint16 m_uploadPort = 0;
};

} // namespace testsupport
