#pragma once
// The 4shared SOAP service of tests/support/fake_4shared.py on 127.0.0.1: one free port, a tree of
// folders and files in memory, strict about the headers, both envelope forms and the
// credentials, faults on demand and a log of the requests. The including target defines
// TD_TEST_SUPPORT_DIR (the folder of the script).
#include "support/FakeServiceProcess.h"

#include <QJsonArray>
#include <QUrl>

#include <optional>

namespace testsupport {

class FakeForShared {
public:
    struct Request {
        QString method;         // the SOAP method, empty when the envelope did not read
        QStringList params;     // the plain arguments; the password shows as "***"
        QList<qint64> fileIds;  // of the encoded form
        QList<qint64> dirIds;
        bool encoded = false;   // the encoded form (arg4 and arg5 were sent)
        QString problem;        // the rule the request broke, empty when none
        QByteArray body;        // as sent, the password masked
        // A form post ("form") or a file's GET ("GET"): the address's path and query, the
        // status answered (0 for a post dropped on purpose), and of a post the part header's
        // lines, the file name and type in it, the boundary, and whether Python's multipart
        // parser read it the same.
        QString path;
        int status = 0; // "stalled" posts read as -1

        QString header;
        QString filename;
        QString contentType;
        QString boundary;
        bool parsed = false;
    };
    // What a form post brought for an upload's id.
    struct Upload {
        qint64 size = -1;
        QString sha256;
        QString path;
    };
    struct Node {
        qint64 id = 0;
        qint64 parent = 0;
        QString name;
        bool folder = false;
        qint64 size = 0;
    };
    struct Entry {
        QString name;
        qint64 size = 0;
        QString date = QStringLiteral("2011-03-05T14:07:09Z");
        QString link;           // empty: one made from the id and name
        bool shared = false;
        std::optional<qint64> id;
    };

    static inline const QString kLogin = QStringLiteral("ann@example.com");
    static inline const QString kPassword = QStringLiteral("p&ss <wörd>=1");
    static inline const QString kNamespace = QStringLiteral("http://api.soap.shared.pmstation.com/");

    explicit FakeForShared(qint64 rootId = 1000, qint64 rootParent = 0)
    {
        m_service.start(QStringLiteral(TD_TEST_SUPPORT_DIR "/fake_4shared.py"),
                        {"--log", m_service.logPath(), "--login", kLogin, "--password", kPassword, "--namespace",
                         kNamespace, "--root-id", QString::number(rootId), "--root-parent", QString::number(rootParent)},
                        {QString(), QStringLiteral("form"), QStringLiteral("files")});
    }

    bool isRunning() const { return m_service.isRunning(); }
    // The API host's base, as the client's settings hold it.
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_service.port())); }

    qint64 rootId() { return command({{"cmd", "root"}}).value("id").toInteger(-1); }
    qint64 addFolder(qint64 parent, const QString& name, std::optional<qint64> id = std::nullopt)
    {
        QJsonObject cmd{{"cmd", "folder"}, {"parent", parent}, {"name", name}};
        if (id)
            cmd.insert("id", *id);
        return command(cmd).value("id").toInteger(-1);
    }
    qint64 addFile(qint64 parent, const Entry& entry)
    {
        QJsonObject cmd{{"cmd", "file"},        {"parent", parent},      {"name", entry.name},
                        {"size", entry.size},   {"date", entry.date},    {"shared", entry.shared}};
        if (!entry.link.isEmpty())
            cmd.insert("link", entry.link);
        if (entry.id)
            cmd.insert("id", *entry.id);
        return command(cmd).value("id").toInteger(-1);
    }
    // count files with generated names, sizes and dates; the first one's id.
    qint64 addFiles(qint64 parent, int count)
    {
        return command({{"cmd", "files"}, {"parent", parent}, {"count", count}}).value("first").toInteger(-1);
    }
    // The next request of `method` meets the fault: "soap_fault", "http_500", "not_xml",
    // "no_return", "no_parent_id", "stall", or "refuse" with the return text `value`.
    void fault(const QString& method, const QString& kind, const QString& value = {})
    {
        command({{"cmd", "fault"}, {"on", method}, {"kind", kind}, {"value", value}});
    }

    // The file's bytes, and its preview picture, come from these files.
    void setContent(qint64 id, const QString& path, const QString& preview = {})
    {
        QJsonObject cmd{{"cmd", "content"}, {"id", id}, {"path", path}};
        if (!preview.isEmpty())
            cmd.insert("preview", preview);
        command(cmd);
    }
    // The next form post is answered by "value" (value="`value`"), "500", "drop" (the
    // connection closed halfway through the body) or "stall" (half the body read, then none).
    void formReply(const QString& kind, const QString& value = {})
    {
        command({{"cmd", "form"}, {"kind", kind}, {"value", value}});
    }
    // The next GET of a file or preview: "error" (404), "cut" (half its length), "stall".
    void serveNext(const QString& kind) { command({{"cmd", "serve"}, {"kind", kind}}); }
    // What the form post for that id brought; size -1 when none came whole.
    Upload upload(qint64 id)
    {
        const QJsonObject o = command({{"cmd", "upload"}, {"id", id}});
        return {o.value("size").toInteger(-1), o.value("sha256").toString(), o.value("path").toString()};
    }

    QList<Node> tree()
    {
        QList<Node> nodes;
        for (const QJsonValue& value : command({{"cmd", "tree"}}).value("nodes").toArray()) {
            const QJsonObject o = value.toObject();
            nodes.append({o.value("id").toInteger(), o.value("parent").toInteger(), o.value("name").toString(),
                          o.value("folder").toBool(), o.value("size").toInteger()});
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

    QList<Request> requests() const
    {
        QList<Request> list;
        for (const QJsonObject& o : m_service.logEntries()) {
            Request r;
            r.method = o.value("method").toString();
            for (const QJsonValue& p : o.value("params").toArray())
                r.params << p.toString();
            r.encoded = o.value("fileIds").isArray();
            for (const QJsonValue& id : o.value("fileIds").toArray())
                r.fileIds << id.toInteger();
            for (const QJsonValue& id : o.value("dirIds").toArray())
                r.dirIds << id.toInteger();
            r.problem = o.value("problem").toString();
            r.body = o.value("body").toString().toUtf8();
            r.path = o.value("path").toString();
            r.status = o.value("status").toString() == QLatin1String("stalled") ? -1 : o.value("status").toInt();
            r.header = o.value("header").toString();
            r.filename = o.value("filename").toString();
            r.contentType = o.value("contentType").toString();
            r.boundary = o.value("boundary").toString();
            r.parsed = o.value("parsed").toBool();
            list.append(r);
        }
        return list;
    }
    QStringList methods() const
    {
        QStringList names;
        for (const Request& r : requests())
            names << r.method;
        return names;
    }
    void clearLog() const { m_service.clearLog(); }

private:
    QJsonObject command(const QJsonObject& cmd) { return m_service.command(cmd); }

    FakeServiceProcess m_service;
};

} // namespace testsupport
