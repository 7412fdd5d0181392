#pragma once
// The Box.net service of tests/support/fake_boxnet.py on 127.0.0.1: a REST host and an upload
// host on two free ports, a tree of folders and files in a temporary folder, strict about the
// key, the token and every query, faults on demand and a log of the requests. The including
// target defines TD_TEST_SUPPORT_DIR (the folder of the script).
#include "support/ScriptedFake.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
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
        : m_fake(QStringLiteral(TD_TEST_SUPPORT_DIR "/fake_boxnet.py"),
                 {"--root", m_folder.path(), "--log", logPath(), "--api-key", kApiKey, "--login", kLogin,
                  "--password", kPassword, "--token", kToken},
                 {QStringLiteral("rest"), QStringLiteral("upload")})
    {
    }

    bool isRunning() const { return m_fake.isRunning(); }
    QUrl restAddress() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_fake.port("rest"))); }
    QUrl uploadAddress() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_fake.port("upload"))); }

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
        for (const QJsonObject& o : ScriptedFake::logLines(logPath())) {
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

    QJsonObject command(const QJsonObject& cmd) { return m_fake.command(cmd); }

    QTemporaryDir m_folder;
    ScriptedFake m_fake;
};

} // namespace testsupport
